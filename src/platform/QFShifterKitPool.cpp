#include "platform/QFShifterKitPool.h"

#include "platform/QFShifterKitReserve.h"

#include <chrono>
#include <memory>
#include <utility>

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
    for (auto* reserve = reserves.load(); reserve != nullptr;)
        delete std::exchange (reserve, reserve->next);
}

//==================================================================================================
void QFShifterKitPool::setDemand (const void* owner, int channels, double rate, int streams)
{
    QFShifterKitReserve* reserve = nullptr;
    {
        // Announced under the lock, so that the builder frees no reserve whose owner just came back.
        const std::lock_guard<std::mutex> guard (registryLock);
        reserve = find (owner);
        if (reserve == nullptr && streams > 0)
            reserve = &reserveFor (owner);
        if (reserve != nullptr)
            reserve->announce (streams);
    }
    if (reserve == nullptr)
        return;

    reserve->buildForDemand (channels, rate);
    startBuilder();
    builderWake.notify_all();
}

QFShifterKitReserve* QFShifterKitPool::find (const void* owner) const noexcept
{
    if (owner == nullptr)
        return nullptr;
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr; reserve = reserve->next)
        if (reserve->owner.load (std::memory_order_acquire) == owner)
            return reserve;
    return nullptr;
}

QFShifterKitReserve& QFShifterKitPool::reserveFor (const void* owner)
{
    for (auto* reserve = reserves.load(); reserve != nullptr; reserve = reserve->next)
        if (reserve->owner.load() == nullptr && reserve->isIdle())
        {
            reserve->owner.store (owner, std::memory_order_release);
            return *reserve;
        }

    auto made = std::make_unique<QFShifterKitReserve>();
    made->owner.store (owner, std::memory_order_relaxed);
    made->next = reserves.load();
    reserves.store (made.get(), std::memory_order_release);
    return *made.release();
}

//==================================================================================================
QFShifterKitInstance* QFShifterKitPool::acquire (const void* owner, int channels) noexcept
{
    auto* reserve = lendingSuspended ? nullptr : find (owner);
    if (auto* instance = reserve != nullptr ? reserve->acquire (channels) : nullptr)
        return instance;
    misses.fetch_add (1, std::memory_order_relaxed);
    return nullptr;
}

void QFShifterKitPool::release (QFShifterKitInstance& instance) noexcept
{
    if (instance.reserve != nullptr)
        instance.reserve->release (instance);
}

//==================================================================================================
template <typename Value>
int QFShifterKitPool::sum (Value value) const noexcept
{
    int total = 0;
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr; reserve = reserve->next)
        total += value (*reserve);
    return total;
}

int QFShifterKitPool::getNumBuilt() const noexcept
{
    return sum ([] (const QFShifterKitReserve& reserve) { return reserve.getNumBuilt(); });
}

int QFShifterKitPool::getNumFree() const noexcept
{
    return sum ([] (const QFShifterKitReserve& reserve) { return reserve.getNumFree(); });
}

int QFShifterKitPool::getNumInUse() const noexcept
{
    return sum ([] (const QFShifterKitReserve& reserve) { return reserve.getNumInUse(); });
}

int QFShifterKitPool::getDemand() const noexcept
{
    return sum ([] (const QFShifterKitReserve& reserve) { return reserve.getDemand(); });
}

bool QFShifterKitPool::isSettled() const noexcept
{
    return sum ([] (const QFShifterKitReserve& reserve) { return reserve.isSettled() ? 0 : 1; }) == 0;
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
