#pragma once

#include "platform/QFShifterKitInstance.h"
#include "platform/QFShifterKitPool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

/** One owner's built shifter instances: what one instrument instance's render shifts at once.

    Instances are built off the audio thread (a few before setDemand returns, the rest by the
    pool's background builder, which also keeps spares ahead of the streams running) and handed
    out without locking, at most QFShifterKitPool::maxStreams. While the owner announces no demand
    the builder lets every free instance go, so that an owner without shifted sounds holds none. */
class QFShifterKitReserve
{
public:
    QFShifterKitReserve() = default;
    ~QFShifterKitReserve();

    /** The owner whose demand it follows; null while it is free for another owner. Written only
        under the pool's registry lock, read by the audio thread to find its owner's reserve. */
    std::atomic<const void*> owner { nullptr };
    /** The next reserve in the pool's list: set before the reserve is published, never changed. */
    QFShifterKitReserve* next = nullptr;

    /** Under the pool's registry lock: the owner's voices may run up to streams streams at once. */
    void announce (int streams) noexcept { demand.store (std::max (0, streams)); }
    /** Message thread, after announce: builds up to QFShifterKitPool::immediateInstances of what the
        demand calls for at present, for channels at rate. */
    void buildForDemand (int channels, double rate);
    /** Any thread, lock-free: a free instance of channels, now in use, or null. */
    QFShifterKitInstance* acquire (int channels) noexcept;
    /** Any thread, lock-free: the instance is free again. */
    void release (QFShifterKitInstance& instance) noexcept;
    /** The pool's builder: builds what the demand and the running streams call for and lets go
        what nobody needs, until stopping is set. */
    void balance (const std::atomic<bool>& stopping);

    int getDemand() const noexcept { return demand.load(); }
    int getNumBuilt() const noexcept { return numBuilt.load(); }
    int getNumFree() const noexcept { return countFree (0); }
    int getNumInUse() const noexcept { return inUse.load(); }
    /** True when as many instances wait free as are wanted now (or maxStreams are built). */
    bool isSettled() const noexcept;
    /** No demand, no instance built, in the making or in use: another owner may take it over. */
    bool isIdle() const noexcept;

private:
    static constexpr int maxStreams = QFShifterKitPool::maxStreams;

    struct Slot
    {
        std::atomic<QFShifterKitInstance*> instance { nullptr };
        /** Held by the stream using the instance, or by the builder while it fills or empties the slot. */
        std::atomic<bool> taken { false };
        std::atomic<int> channels { 0 };
    };

    int countFree (int channels) const noexcept;
    /** How many free instances the demand and the running streams call for at present. */
    int wantedFree() const noexcept;
    /** How many free instances are kept beyond the wanted ones: spares only while there is a demand. */
    int keptBeyondWanted() const noexcept;
    /** Builds until wanted instances wait free, with up to threads threads. */
    void buildUntilFree (int wanted, int threads);
    /** Builds one instance into an empty slot; false at maxStreams. */
    bool buildOne();
    std::unique_ptr<QFShifterKitInstance> makeInstance (int channels, int index);
    /** Destroys one free instance beyond the wanted ones and the spares; false when none is. */
    bool dropOne();
    /** Claims an empty slot for building; -1 when all are filled. */
    int claimEmptySlot() noexcept;

    std::array<Slot, maxStreams> slots;
    /** Owns what the slots point at; changed only under buildLock. */
    std::array<std::unique_ptr<QFShifterKitInstance>, maxStreams> owned;
    /** Slots at and above this index have never held an instance. */
    std::atomic<int> slotsUsed { 0 };
    std::atomic<int> numBuilt { 0 };
    /** Instances in the making: each holds a claimed slot until it is published. */
    std::atomic<int> building { 0 };
    std::atomic<int> inUse { 0 };
    std::atomic<int> demand { 0 };
    std::atomic<double> buildRate { 48000.0 };
    std::atomic<int> buildChannels { ztxMaxChannels };
    std::mutex buildLock;
};
