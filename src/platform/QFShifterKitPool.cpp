#include "platform/QFShifterKitPool.h"

#include <chrono>

QFShifterKitPool& QFShifterKitPool::getInstance()
{
    static QFShifterKitPool pool;
    return pool;
}

QFShifterKitPool::~QFShifterKitPool()
{
    {
        const std::lock_guard<std::mutex> guard (builderLock);
        stopping = true;
    }
    builderWake.notify_all();
    if (builder.joinable())
        builder.join();
}

void QFShifterKitPool::reserve (int channels, double rate)
{
    buildRate = rate;
    buildChannels = channels;
    if (countFree (channels) == 0)
        buildOne (channels, rate);
    startBuilder();
}

QFShifterKitInstance* QFShifterKitPool::acquire (int channels) noexcept
{
    const int built = numBuilt.load (std::memory_order_acquire);
    for (int i = 0; i < built; ++i)
    {
        bool expected = false;
        if (instances[(size_t) i]->channels == channels && inUse[(size_t) i].compare_exchange_strong (expected, true))
        {
            sparesWanted = true;
            return instances[(size_t) i].get();
        }
    }
    sparesWanted = true;
    return nullptr;
}

void QFShifterKitPool::release (QFShifterKitInstance& instance) noexcept
{
    inUse[(size_t) instance.slot].store (false, std::memory_order_release);
}

int QFShifterKitPool::getNumFree() const noexcept
{
    int free = 0;
    const int built = numBuilt.load (std::memory_order_acquire);
    for (int i = 0; i < built; ++i)
        free += inUse[(size_t) i].load() ? 0 : 1;
    return free;
}

int QFShifterKitPool::countFree (int channels) const noexcept
{
    int free = 0;
    const int built = numBuilt.load (std::memory_order_acquire);
    for (int i = 0; i < built; ++i)
        free += instances[(size_t) i]->channels == channels && ! inUse[(size_t) i].load() ? 1 : 0;
    return free;
}

bool QFShifterKitPool::buildOne (int channels, double rate)
{
    const std::lock_guard<std::mutex> guard (buildLock);
    const int slot = numBuilt.load();
    if (slot >= capacity)
        return false;

    // Built completely before it is counted, so acquire never sees half an instance.
    instances[(size_t) slot] = std::make_unique<QFShifterKitInstance> (channels, rate, slot);
    numBuilt.store (slot + 1, std::memory_order_release);
    return true;
}

void QFShifterKitPool::startBuilder()
{
    const std::lock_guard<std::mutex> guard (builderLock);
    if (! builder.joinable() && ! stopping)
        builder = std::thread ([this] { runBuilder(); });
}

void QFShifterKitPool::runBuilder()
{
    std::unique_lock<std::mutex> lock (builderLock);
    while (! stopping)
    {
        builderWake.wait_for (lock, std::chrono::milliseconds (builderPollMs));
        // Spares are kept only once shifting is in use, so a process that never shifts builds one.
        if (stopping || ! sparesWanted.exchange (false))
            continue;

        lock.unlock();
        const int channels = buildChannels.load();
        while (countFree (channels) < spareInstances && buildOne (channels, buildRate.load()))
        {
        }
        lock.lock();
    }
}
