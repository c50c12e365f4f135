#pragma once

#include "platform/QFShifterKitInstance.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QFShifterKitReserve;

/** The kit's reserves of built shifter instances, one for each quality and rate, shared by the
    owners (instrument instances) that render at that rate.

    A shifter costs from one to twenty milliseconds and up to megabytes to build, more than the audio
    thread may spend, so instances are built off the audio thread and handed out without locking.
    How many of a quality wait ready follows what the owners say their voices may run at once
    (setDemand), together, within the quality's prepared bound (the process's, changed at any time
    with setPreparedBound, as the budget of what the process can shift at once follows its cores)
    and the capacity of a reserve. A host renders its instances on threads of their own, and any of
    them takes a free instance from the shared reserve without a lock: what the process keeps ready
    follows what it can play at once, not how many instances it has. A reserve is made when the
    first owner at its rate announces a demand, empties once every such owner has withdrawn, and is
    then free for another rate. One background builder serves them all: it keeps spares ahead of
    the streams running, follows the bounds, and lets instances go that nobody needs any more. */
class QFShifterKitPool
{
public:
    /** The fine quality's prepared bound unless setPreparedBound changes it: what one core renders
        within the deadline of a 512-sample block at 44.1 kHz (a steady fine block of 512 costs 0.64
        to 0.9 ms of the 11.6 ms, so 16 streams take most of it). A voice beyond the bound finds no
        fine instance. */
    static constexpr int maxStreams = 16;
    /** The most fast instances kept ready for each owner whatever the bound: as many streams as a
        layer's synthesiser has voices. Fast ones are cheap, so the process's bound follows what it
        can play at once, and this keeps what few owners hold as it was. */
    static constexpr int fastPerOwner = 64;
    /** The fast quality's prepared bound unless setPreparedBound changes it. */
    static constexpr int defaultFastBound = fastPerOwner;
    /** The most instances of a quality one reserve can hold, whatever the bound: room for a render
        that waits for its instance. */
    static constexpr int fineCapacity = 128;
    static constexpr int fastCapacity = 256;
    /** For the counts: every quality together. */
    static constexpr int everyQuality = 0;
    /** While a demand stands, the builder keeps this many free beyond the running streams (for
        voices no demand foresaw), and lets free ones go only beyond the wanted count plus this
        many. */
    static constexpr int spareInstances = 4;
    /** setDemand builds up to this many free instances of each quality before it returns (a chord
        right after a state has loaded), with up to immediateBuilders threads at once. */
    static constexpr int immediateInstances = 16;
    static constexpr int immediateBuilders = 4;
    /** How often the builder looks whether the running streams or the bounds call for more
        instances or fewer. */
    static constexpr int builderPollMs = 10;

    /** Made on first use; left to the system when the process exits while an instance lives
        (qfl::RenderSingleton). */
    static QFShifterKitPool& getInstance();
    ~QFShifterKitPool();

    /** The capacity of a reserve of quality; 0 for a quality that is not the kit's. */
    static constexpr int capacityOf (int quality) noexcept
    {
        return quality == ztxQualityFine ? fineCapacity : quality == ztxQualityFast ? fastCapacity : 0;
    }
    /** The most instances of quality a reserve keeps ready for each owner it serves. */
    static constexpr int perOwnerLimitOf (int quality) noexcept
    {
        return quality == ztxQualityFast ? fastPerOwner : capacityOf (quality);
    }

    /** Off the audio thread: owner's voices may run up to streams streams of channels at once, at
        rate, through either quality (0 withdraws it: what it held ready goes once no other owner
        at its rate needs it). */
    void setDemand (const void* owner, int channels, double rate, int streams);
    /** Any thread, lock-free and allocation-free: the bound the builder follows for quality, within
        0 and its capacity. */
    void setPreparedBound (int quality, int streams) noexcept;
    int getPreparedBound (int quality) const noexcept;
    /** Any thread, lock-free: a free instance of quality and channels from the reserve owner's
        demand is kept at, now in use, or null (counted as a miss). */
    QFShifterKitInstance* acquire (const void* owner, int quality, int channels) noexcept;
    /** Never the audio thread: as acquire, but when none is free it clears one given back after a
        stream, or has one built beyond the bound (within the capacity) and waits up to waitMs for
        it. Null (a miss) when none came in time. */
    QFShifterKitInstance* acquireWaiting (const void* owner, int quality, int channels, int waitMs);
    /** Any thread, lock-free: the instance's stream is over; the builder clears it for the next. */
    void release (QFShifterKitInstance& instance) noexcept;
    /** Any thread, lock-free: a stream has stalled. */
    void noteStall() noexcept { stalls.fetch_add (1, std::memory_order_relaxed); }

    /** Summed over every reserve of quality (everyQuality: of both). */
    int getNumBuilt (int quality = everyQuality) const noexcept;
    int getNumFree (int quality = everyQuality) const noexcept;
    int getNumInUse (int quality = everyQuality) const noexcept;
    /** The sum of every owner's streams, as announced. */
    int getDemand() const noexcept;
    /** Creates of quality that found no free instance, since the process started. */
    long getNumMisses (int quality = everyQuality) const noexcept;
    /** Streams that stalled, since the process started. */
    long getNumStalls() const noexcept { return stalls.load(); }
    /** True when every reserve has as many instances free as it wants now and keeps none beyond
        them. */
    bool isSettled() const noexcept;
    /** For tests and diagnostics: while set, acquire finds no instance (and counts misses), as when
        every instance is in use. */
    void setLendingSuspended (bool suspended) noexcept { lendingSuspended = suspended; }
    /** For tests: withdraws every owner's demand, as when every instrument instance has gone. */
    void withdrawEveryDemandForTests();

private:
    /** One owner's announced demand and the reserves it is kept at. */
    struct Owner
    {
        /** Null while the record is free for another owner. Written under registryLock, read by the
            audio threads to find their owner's reserves. */
        std::atomic<const void*> id { nullptr };
        /** Of each quality (by indexOf); null while it announces no demand. */
        std::atomic<QFShifterKitReserve*> reserves[2] { nullptr, nullptr };
        /** Under registryLock. */
        int streams = 0;
        /** The next record in the pool's list: set before the record is published, never changed. */
        Owner* next = nullptr;
    };

    QFShifterKitPool() = default;
    /** 0 for the fine quality, 1 for the fast one, -1 for any other. */
    static int indexOf (int quality) noexcept;
    /** Lock-free: owner's record, or null when it has announced no demand. */
    Owner* findOwner (const void* owner) const noexcept;
    /** Under registryLock: owner's record, taking over a free one or making one when it has none. */
    Owner& recordFor (const void* owner);
    /** Under registryLock: the reserve of quality at rate, taking over a free one or making one
        when there is none. */
    QFShifterKitReserve& reserveFor (int quality, double rate);
    /** Under registryLock: tells the reserve the demand of every owner kept at it. */
    void announceDemandOf (QFShifterKitReserve& reserve) noexcept;
    /** Lock-free: the reserve of quality owner's demand is kept at, or null. */
    QFShifterKitReserve* find (const void* owner, int quality) const noexcept;
    template <typename Value>
    int sum (int quality, Value value) const noexcept;
    void noteMiss (int quality) noexcept;
    void startBuilder();
    void runBuilder();
    /** Balances every reserve, and frees those no owner needs once they are empty. */
    void balance();

    /** The reserves and the owners' records, newest first: each is prepended under registryLock and
        kept for good, so that the audio threads walk the lists without a lock. */
    std::atomic<QFShifterKitReserve*> reserves { nullptr };
    std::atomic<Owner*> owners { nullptr };
    std::mutex registryLock;
    std::atomic<int> preparedBounds[2] { maxStreams, defaultFastBound };
    std::atomic<bool> lendingSuspended { false };
    std::atomic<long> misses[2] { 0, 0 };
    std::atomic<long> stalls { 0 };

    std::mutex builderLock;
    std::condition_variable builderWake;
    /** Set under builderLock, read by the builder between builds. */
    std::atomic<bool> stopping { false };
    std::thread builder;
};
