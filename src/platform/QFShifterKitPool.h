#pragma once

#include "platform/QFShifterKitInstance.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QFShifterKitReserve;

/** The kit's reserves of built shifter instances, one for each owner (an instrument instance).

    A stretcher costs milliseconds and over a megabyte to build, more than the audio thread may
    spend, so instances are built off the audio thread and handed out without locking. How many
    wait ready follows what each owner says its voices may run at once (setDemand), within the
    bound of one render: a host renders its instances on threads of their own, so each owner has a
    reserve and a bound of its own. An owner's reserve is made when it first announces a demand,
    empties once it withdraws it, and is then free for the next owner. One background builder
    serves them all: it keeps spares ahead of the streams running and lets instances go that
    nobody needs any more. */
class QFShifterKitPool
{
public:
    /** The most shifted streams that sound at once for one owner, and so the most instances its
        reserve holds: what one core renders within the deadline of a 512-sample block at 44.1 kHz
        (a steady shifted block of 512 costs 0.64 to 0.9 ms of the 11.6 ms, so 16 streams take most
        of it). A demand above it is taken as it; a voice beyond it finds no instance and plays
        resampled. */
    static constexpr int maxStreams = 16;
    /** While an owner's demand stands, the builder keeps this many free beyond its running streams
        (for voices no demand foresaw), and lets free ones go only beyond the wanted count plus
        this many. */
    static constexpr int spareInstances = 4;
    /** setDemand builds up to this many free instances before it returns (a chord right after a
        state has loaded), with up to immediateBuilders threads at once. */
    static constexpr int immediateInstances = 16;
    static constexpr int immediateBuilders = 4;
    /** How often the builder looks whether the running streams call for more instances. */
    static constexpr int builderPollMs = 10;

    static QFShifterKitPool& getInstance();
    ~QFShifterKitPool();

    /** Off the audio thread: owner's voices may run up to streams streams of channels at once, at
        rate (0 withdraws it: its instances go once they are free). */
    void setDemand (const void* owner, int channels, double rate, int streams);
    /** Any thread, lock-free: a free instance of channels from owner's reserve, now in use, or
        null (counted as a miss). */
    QFShifterKitInstance* acquire (const void* owner, int channels) noexcept;
    /** Any thread, lock-free: the instance is free again. */
    void release (QFShifterKitInstance& instance) noexcept;
    /** Any thread, lock-free: a stream has stalled. */
    void noteStall() noexcept { stalls.fetch_add (1, std::memory_order_relaxed); }

    /** Summed over every owner's reserve. */
    int getNumBuilt() const noexcept;
    int getNumFree() const noexcept;
    int getNumInUse() const noexcept;
    /** The sum of every owner's streams, as announced. */
    int getDemand() const noexcept;
    /** Creates that found no free instance, since the process started. */
    long getNumMisses() const noexcept { return misses.load(); }
    /** Streams that stalled, since the process started. */
    long getNumStalls() const noexcept { return stalls.load(); }
    /** True when every owner's reserve has as many instances free as it wants now. */
    bool isSettled() const noexcept;
    /** For tests and diagnostics: while set, acquire finds no instance (and counts misses), as when
        every instance is in use. */
    void setLendingSuspended (bool suspended) noexcept { lendingSuspended = suspended; }

private:
    QFShifterKitPool() = default;
    /** Lock-free: owner's reserve, or null when it has none. */
    QFShifterKitReserve* find (const void* owner) const noexcept;
    /** Under registryLock: owner's reserve, taking over a free one or making one when it has none. */
    QFShifterKitReserve& reserveFor (const void* owner);
    template <typename Value>
    int sum (Value value) const noexcept;
    void startBuilder();
    void runBuilder();
    /** Balances every reserve, and frees those whose owner withdrew once they are empty. */
    void balance();

    /** The reserves, newest first: a reserve is prepended under registryLock and kept until the
        pool goes, so that the audio thread walks the list without a lock. */
    std::atomic<QFShifterKitReserve*> reserves { nullptr };
    std::mutex registryLock;
    std::atomic<bool> lendingSuspended { false };
    std::atomic<long> misses { 0 };
    std::atomic<long> stalls { 0 };

    std::mutex builderLock;
    std::condition_variable builderWake;
    /** Set under builderLock, read by the builder between builds. */
    std::atomic<bool> stopping { false };
    std::thread builder;
};
