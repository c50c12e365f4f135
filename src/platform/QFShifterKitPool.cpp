#include "platform/QFShifterKitPool.h"

#include "core/qfl/RenderSingleton.h"
#include "platform/QFShifterKitReserve.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

QFShifterKitPool& QFShifterKitPool::getInstance()
{
    static const qfl::RenderSingleton<QFShifterKitPool> pool (
        [] { return std::unique_ptr<QFShifterKitPool> (new QFShifterKitPool()); });
    return pool.get();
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
    for (auto* reserve = reserves.load(); reserve != nullptr;)
        delete std::exchange (reserve, reserve->next);
}

int QFShifterKitPool::indexOf (int quality) noexcept
{
    return quality == ztxQualityFine ? 0 : quality == ztxQualityFast ? 1 : -1;
}

//==================================================================================================
void QFShifterKitPool::setDemand (const void* owner, int channels, double rate, int streams)
{
    QFShifterKitReserve* announced[2] {};
    {
        // Announced under the lock, so that the builder frees no reserve whose owner just came back.
        const std::lock_guard<std::mutex> guard (registryLock);
        for (const int quality : { ztxQualityFine, ztxQualityFast })
        {
            auto* reserve = find (owner, quality);
            if (reserve == nullptr && streams > 0)
                reserve = &reserveFor (owner, quality);
            if (reserve != nullptr)
                reserve->announce (streams);
            announced[indexOf (quality)] = reserve;
        }
    }
    if (announced[0] == nullptr && announced[1] == nullptr)
        return;

    for (auto* reserve : announced)
        if (reserve != nullptr)
            reserve->buildForDemand (channels, rate);
    startBuilder();
    builderWake.notify_all();
}

void QFShifterKitPool::setPreparedBound (int quality, int streams) noexcept
{
    if (const int index = indexOf (quality); index >= 0)
        preparedBounds[index].store (std::clamp (streams, 0, capacityOf (quality)), std::memory_order_relaxed);
}

int QFShifterKitPool::getPreparedBound (int quality) const noexcept
{
    const int index = indexOf (quality);
    return index >= 0 ? preparedBounds[index].load (std::memory_order_relaxed) : 0;
}

QFShifterKitReserve* QFShifterKitPool::find (const void* owner, int quality) const noexcept
{
    if (owner == nullptr)
        return nullptr;
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr; reserve = reserve->next)
        if (reserve->quality == quality && reserve->owner.load (std::memory_order_acquire) == owner)
            return reserve;
    return nullptr;
}

QFShifterKitReserve& QFShifterKitPool::reserveFor (const void* owner, int quality)
{
    for (auto* reserve = reserves.load(); reserve != nullptr; reserve = reserve->next)
        if (reserve->quality == quality && reserve->owner.load() == nullptr && reserve->isIdle())
        {
            reserve->owner.store (owner, std::memory_order_release);
            return *reserve;
        }

    auto made = std::make_unique<QFShifterKitReserve> (quality, capacityOf (quality),
                                                       preparedBounds[quality == ztxQualityFast ? 1 : 0]);
    made->owner.store (owner, std::memory_order_relaxed);
    made->next = reserves.load();
    reserves.store (made.get(), std::memory_order_release);
    return *made.release();
}

//==================================================================================================
QFShifterKitInstance* QFShifterKitPool::acquire (const void* owner, int quality, int channels) noexcept
{
    auto* reserve = lendingSuspended ? nullptr : find (owner, quality);
    if (auto* instance = reserve != nullptr ? reserve->acquire (channels) : nullptr)
        return instance;
    noteMiss (quality);
    return nullptr;
}

QFShifterKitInstance* QFShifterKitPool::acquireWaiting (const void* owner, int quality, int channels, int waitMs)
{
    auto* reserve = lendingSuspended ? nullptr : find (owner, quality);
    if (reserve == nullptr)
    {
        noteMiss (quality);
        return nullptr;
    }
    // A render that may wait clears an instance given back itself rather than wait for the builder.
    const auto acquireAny = [reserve, channels]
    {
        auto* free = reserve->acquire (channels);
        return free != nullptr ? free : reserve->acquireClearing (channels);
    };
    if (auto* instance = acquireAny())
        return instance;

    reserve->noteWaiting (1);
    startBuilder();
    builderWake.notify_all();
    // Polled: the audio threads give instances back without waking anyone.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, waitMs));
    QFShifterKitInstance* instance = nullptr;
    while ((instance = acquireAny()) == nullptr && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    reserve->noteWaiting (-1);
    if (instance == nullptr)
        noteMiss (quality);
    return instance;
}

void QFShifterKitPool::release (QFShifterKitInstance& instance) noexcept
{
    if (instance.reserve != nullptr)
        instance.reserve->release (instance);
}

void QFShifterKitPool::noteMiss (int quality) noexcept
{
    if (const int index = indexOf (quality); index >= 0)
        misses[index].fetch_add (1, std::memory_order_relaxed);
}

//==================================================================================================
template <typename Value>
int QFShifterKitPool::sum (int quality, Value value) const noexcept
{
    int total = 0;
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr; reserve = reserve->next)
        if (quality == everyQuality || reserve->quality == quality)
            total += value (*reserve);
    return total;
}

int QFShifterKitPool::getNumBuilt (int quality) const noexcept
{
    return sum (quality, [] (const QFShifterKitReserve& reserve) { return reserve.getNumBuilt(); });
}

int QFShifterKitPool::getNumFree (int quality) const noexcept
{
    return sum (quality, [] (const QFShifterKitReserve& reserve) { return reserve.getNumFree(); });
}

int QFShifterKitPool::getNumInUse (int quality) const noexcept
{
    return sum (quality, [] (const QFShifterKitReserve& reserve) { return reserve.getNumInUse(); });
}

int QFShifterKitPool::getDemand() const noexcept
{
    // Announced to the reserves of every quality alike: counted once.
    return sum (ztxQualityFine, [] (const QFShifterKitReserve& reserve) { return reserve.getDemand(); });
}

long QFShifterKitPool::getNumMisses (int quality) const noexcept
{
    const int index = indexOf (quality);
    return index >= 0 ? misses[index].load() : misses[0].load() + misses[1].load();
}

bool QFShifterKitPool::isSettled() const noexcept
{
    return sum (everyQuality, [] (const QFShifterKitReserve& reserve) { return reserve.isSettled() ? 0 : 1; }) == 0;
}

//==================================================================================================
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
        if (stopping)
            break;
        lock.unlock();
        balance();
        lock.lock();
    }
}

void QFShifterKitPool::balance()
{
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr && ! stopping;
         reserve = reserve->next)
    {
        if (reserve->owner.load() == nullptr)
            continue;
        reserve->balance (stopping);
        if (reserve->isIdle())
        {
            const std::lock_guard<std::mutex> guard (registryLock);
            if (reserve->isIdle())
                reserve->owner.store (nullptr, std::memory_order_release);
        }
    }
}
