#pragma once

#include "platform/QFShifterKitInstance.h"
#include "platform/QFShifterKitPool.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The built shifter instances of one quality at one rate, shared by every owner (instrument
    instance) of the process that renders at that rate: what their renders shift at once through
    that quality.

    Instances are built off the audio thread (a few before setDemand returns, the rest by the
    pool's background builder, which also keeps spares ahead of the streams running) and handed
    out without locking, to any of the owners' render threads. How many it keeps follows the
    owners' demand together within the quality's prepared bound, which is the process's (it may
    change at any time: the builder builds or lets go to follow it), and within its capacity, the
    most it can ever hold: the instances kept ready grow with what the process can play at once,
    not with its owners. While no owner announces a demand the builder lets every free instance
    go, so that owners without shifted sounds hold none. A render that waits for an instance
    (createWaiting) has one built beyond the bound, within the capacity.

    An instance given back after a stream is lent again only once its history has been cleared
    (QFShifterKitInstance::clearHistory, too long for the audio thread): by the builder, or by a
    render that waits for an instance. */
class QFShifterKitReserve
{
public:
    /** For quality, with room for capacity instances, keeping up to preparedBound of them ready. */
    QFShifterKitReserve (int quality, int capacity, const std::atomic<int>& preparedBound);
    ~QFShifterKitReserve();

    const int quality;
    const int capacity;
    /** The rate of the owners whose demand it follows; 0 while it serves none and is free for
        another rate. Written only under the pool's registry lock. */
    std::atomic<double> servedRate { 0.0 };
    /** The next reserve in the pool's list: set before the reserve is published, never changed. */
    QFShifterKitReserve* next = nullptr;

    /** Under the pool's registry lock: the voices of owners owners may run up to streams streams at
        once. */
    void announce (int streams, int owners) noexcept
    {
        demand.store (std::max (0, streams));
        numOwners.store (std::max (0, owners));
    }
    /** Message thread, after announce: clears instances given back and builds, together up to
        QFShifterKitPool::immediateInstances of what the demand calls for at present, for channels
        at rate. */
    void buildForDemand (int channels, double rate);
    /** Any thread, lock-free: a free instance of channels, now in use, or null. */
    QFShifterKitInstance* acquire (int channels) noexcept;
    /** Any thread, lock-free: the instance's stream is over; it is free again once its history has
        been cleared. */
    void release (QFShifterKitInstance& instance) noexcept;
    /** Not the audio thread: an instance of channels whose stream is over, its history cleared here,
        now in use; or null when none waits to be cleared. */
    QFShifterKitInstance* acquireClearing (int channels);
    /** Not the audio thread: a render waits for an instance (+1) or has stopped waiting (-1); while
        one waits, the builder builds one beyond the bound. */
    void noteWaiting (int change) noexcept { waiting.fetch_add (change); }
    /** The pool's builder: clears the instances given back, builds what the demand, the bound, the
        waiting renders and the running streams call for and lets go what nobody needs, until
        stopping is set. */
    void balance (const std::atomic<bool>& stopping);

    int getDemand() const noexcept { return demand.load(); }
    int getNumBuilt() const noexcept { return numBuilt.load(); }
    int getNumFree() const noexcept { return countFree (0); }
    int getNumInUse() const noexcept { return inUse.load(); }
    /** True when as many instances wait free as are wanted now (or the capacity is built), none is
        kept beyond them, none is in the making and none waits to be cleared. */
    bool isSettled() const noexcept;
    /** No demand, no waiting render, no instance built, in the making or in use: it may serve
        another rate. */
    bool isIdle() const noexcept;

private:
    struct Slot
    {
        std::atomic<QFShifterKitInstance*> instance { nullptr };
        /** Held by the stream using the instance, by the builder while it fills or empties the slot,
            and while the instance waits to be cleared. */
        std::atomic<bool> taken { false };
        /** The instance's stream is over and its history still holds that stream; whoever clears
            it takes the mark. */
        std::atomic<bool> played { false };
        std::atomic<int> channels { 0 };
    };

    int countFree (int channels) const noexcept;
    /** The most instances the demand may keep: the prepared bound, within the capacity and what is
        kept for each owner. */
    int limit() const noexcept;
    /** How many free instances the demand, the waiting renders and the running streams call for at
        present. */
    int wantedFree() const noexcept;
    /** The most free instances kept: the wanted ones, and spares beyond them while there is a
        demand, within the limit. */
    int keptFree() const noexcept;
    /** Builds until wanted instances wait free, with up to threads threads. */
    void buildUntilFree (int wanted, int threads);
    /** The most instances it may hold: the limit, or one beyond those in use for each waiting
        render, within the capacity. */
    int mostHeld() const noexcept;
    /** Builds one instance into an empty slot; false at mostHeld or the capacity. */
    bool buildOne();
    std::unique_ptr<QFShifterKitInstance> makeInstance (int channels, int index);
    /** Destroys one free instance beyond those kept; false when none is. */
    bool dropOne();
    /** Takes the mark of one instance of channels (0: any) that waits to be cleared; -1 when none does. */
    int claimPlayedSlot (int channels) noexcept;
    /** Clears one instance given back, or lets it go when no more are kept free; false when none
        waits. */
    bool clearOne();
    /** Under buildLock: destroys the instance of a held slot. */
    void emptySlot (int index);
    /** Claims an empty slot for building; -1 when all are filled. */
    int claimEmptySlot() noexcept;

    const std::atomic<int>& preparedBound;
    const std::unique_ptr<Slot[]> slots;
    /** Owns what the slots point at; changed only under buildLock. */
    std::vector<std::unique_ptr<QFShifterKitInstance>> owned;
    /** Slots at and above this index have never held an instance. */
    std::atomic<int> slotsUsed { 0 };
    std::atomic<int> numBuilt { 0 };
    /** Instances in the making: each holds a claimed slot until it is published. */
    std::atomic<int> building { 0 };
    std::atomic<int> inUse { 0 };
    /** Instances given back that still hold their last stream's history. */
    std::atomic<int> awaitingClear { 0 };
    std::atomic<int> demand { 0 };
    std::atomic<int> numOwners { 0 };
    std::atomic<int> waiting { 0 };
    std::atomic<double> buildRate { 48000.0 };
    std::atomic<int> buildChannels { ztxMaxChannels };
    std::mutex buildLock;
};
