#pragma once

#include "platform/QFShifterKitInstance.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/** The kit's process-wide reserve of built shifter instances.

    A stretcher costs milliseconds and megabytes to build, far too much for every voice of every
    layer to own one, and more than the audio thread may spend. So the reserve builds instances off
    the audio thread, hands free ones out without locking, and keeps a few spares ready: when one is
    taken, a background builder tops the spares up again, up to a fixed capacity. */
class QFShifterKitPool
{
public:
    /** No more instances than this exist in a process: more than the shifters that fit in real time. */
    static constexpr int capacity = 64;
    /** The builder keeps this many free instances ready once shifting is in use. */
    static constexpr int spareInstances = 4;
    /** How often the builder looks whether spares were taken. */
    static constexpr int builderPollMs = 20;

    static QFShifterKitPool& getInstance();
    ~QFShifterKitPool();

    /** Message thread: makes sure a free instance of channels waits ready; new ones are built for rate. */
    void reserve (int channels, double rate);
    /** Any thread, lock-free: a free instance of channels, now in use, or null. */
    QFShifterKitInstance* acquire (int channels) noexcept;
    /** Any thread, lock-free: the instance is free again. */
    void release (QFShifterKitInstance& instance) noexcept;

    int getNumBuilt() const noexcept { return numBuilt.load(); }
    int getNumFree() const noexcept;

private:
    QFShifterKitPool() = default;
    int countFree (int channels) const noexcept;
    /** Builds one instance under the build lock; false at capacity. */
    bool buildOne (int channels, double rate);
    void startBuilder();
    void runBuilder();

    std::array<std::unique_ptr<QFShifterKitInstance>, capacity> instances;
    std::array<std::atomic<bool>, capacity> inUse {};
    std::atomic<int> numBuilt { 0 };
    std::atomic<double> buildRate { 48000.0 };
    std::atomic<int> buildChannels { ztxMaxChannels };
    std::atomic<bool> sparesWanted { false };

    std::mutex buildLock;
    std::mutex builderLock;
    std::condition_variable builderWake;
    bool stopping = false;
    std::thread builder;
};
