#pragma once

#include "platform/QFShifterKitInstance.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** The kit's process-wide reserve of built shifter instances.

    A stretcher costs milliseconds and over a megabyte to build, more than the audio thread may
    spend, so instances are built off the audio thread and handed out without locking. How many
    wait ready follows what the owners (the instruments' models) say their voices may run at once:
    a few are built before setDemand returns, the rest by a background builder, which also keeps
    spares ahead of the streams running and lets instances go that nobody needs any more. */
class QFShifterKitPool
{
public:
    /** The most shifted streams that sound at once in a process, and so the most instances that
        exist: what one core renders within the deadline of a 512-sample block at 44.1 kHz (a
        steady shifted block of 512 costs 0.64 to 0.9 ms of the 11.6 ms, so 16 streams take most
        of it). A demand above it is taken as it; a voice beyond it finds no instance and plays
        resampled. */
    static constexpr int maxStreams = 16;
    /** While streams run, the builder keeps this many free beyond them (for voices no demand
        foresaw), and lets free ones go only beyond the wanted count plus this many. */
    static constexpr int spareInstances = 4;
    /** setDemand builds up to this many free instances before it returns (a chord right after a
        state has loaded), with up to immediateBuilders threads at once. */
    static constexpr int immediateInstances = 16;
    static constexpr int immediateBuilders = 4;
    /** How often the builder looks whether the running streams call for more instances. */
    static constexpr int builderPollMs = 10;

    static QFShifterKitPool& getInstance();
    ~QFShifterKitPool();

    /** Message thread: makes sure a free instance of channels waits ready; new ones are built for rate. */
    void reserve (int channels, double rate);
    /** Message thread: owner's voices may run up to streams streams at once (0 withdraws it). */
    void setDemand (const void* owner, int channels, double rate, int streams);
    /** Any thread, lock-free: a free instance of channels, now in use, or null (counted as a miss). */
    QFShifterKitInstance* acquire (int channels) noexcept;
    /** Any thread, lock-free: the instance is free again. */
    void release (QFShifterKitInstance& instance) noexcept;
    /** Any thread, lock-free: a stream has stalled. */
    void noteStall() noexcept { stalls.fetch_add (1, std::memory_order_relaxed); }

    int getNumBuilt() const noexcept { return numBuilt.load(); }
    int getNumFree() const noexcept;
    int getNumInUse() const noexcept { return inUse.load(); }
    /** The sum of every owner's streams, as announced: the pool builds for at most maxStreams. */
    int getDemand() const noexcept { return totalDemand.load(); }
    /** Creates that found no free instance, since the process started. */
    long getNumMisses() const noexcept { return misses.load(); }
    /** Streams that stalled, since the process started. */
    long getNumStalls() const noexcept { return stalls.load(); }
    /** True when as many instances wait free as are wanted now (or maxStreams are built). */
    bool isSettled() const noexcept;
    /** For tests and diagnostics: while set, acquire finds no instance (and counts misses), as when
        every instance is in use. */
    void setLendingSuspended (bool suspended) noexcept { lendingSuspended = suspended; }

private:
    struct Slot
    {
        std::atomic<QFShifterKitInstance*> instance { nullptr };
        /** Held by the stream using the instance, or by the builder while it fills or empties the slot. */
        std::atomic<bool> taken { false };
        std::atomic<int> channels { 0 };
    };

    struct Demand
    {
        const void* owner;
        int streams;
    };

    QFShifterKitPool() = default;
    int countFree (int channels) const noexcept;
    /** How many free instances the demands and the running streams call for now. */
    int wantedFree() const noexcept;
    /** Builds until wanted instances wait free, with up to threads threads. */
    void buildUntilFree (int wanted, int threads);
    /** Builds one instance into an empty slot; false at maxStreams. */
    bool buildOne();
    std::unique_ptr<QFShifterKitInstance> makeInstance (int channels, int index);
    /** Destroys one free instance beyond the wanted ones and the spares; false when none is. */
    bool dropOne();
    /** Claims an empty slot for building; -1 when all are filled. */
    int claimEmptySlot() noexcept;
    void startBuilder();
    void runBuilder();
    void balance();

    std::array<Slot, maxStreams> slots;
    /** Owns what the slots point at; changed only under buildLock. */
    std::array<std::unique_ptr<QFShifterKitInstance>, maxStreams> owned;
    /** Slots at and above this index have never held an instance. */
    std::atomic<int> slotsUsed { 0 };
    std::atomic<int> numBuilt { 0 };
    /** Instances in the making: each holds a claimed slot until it is published. */
    std::atomic<int> building { 0 };
    std::atomic<int> inUse { 0 };
    std::atomic<int> totalDemand { 0 };
    /** Free instances kept whatever the demand, once reserve was called. */
    std::atomic<int> reservedFree { 0 };
    std::atomic<bool> lendingSuspended { false };
    std::atomic<long> misses { 0 };
    std::atomic<long> stalls { 0 };
    std::atomic<double> buildRate { 48000.0 };
    std::atomic<int> buildChannels { ztxMaxChannels };

    std::mutex demandLock;
    std::vector<Demand> demands;
    std::mutex buildLock;
    std::mutex firstBuildLock;
    std::atomic<bool> firstBuilt { false };
    std::mutex builderLock;
    std::condition_variable builderWake;
    /** Set under builderLock, read by the builder between builds. */
    std::atomic<bool> stopping { false };
    std::thread builder;
};
