/*
 * Lends shifter instances to owners that have announced how many streams they need, from reserves
 * kept per quality and sample rate. Owners and reserves sit in two linked lists that change under
 * registryLock but are read without it: nodes are added at the head and freed only by the
 * destructor, so a lookup can walk them at any time. setDemand ties an owner's record to its
 * reserves, and acquire follows those pointers. A builder thread balances the reserves in the
 * background and marks idle ones with a rate of 0, which lets reserveFor give them to another
 * rate.
 */
#include "platform/QFShifterKitPool.h"

#include "core/qfl/RenderSingleton.h"
#include "platform/QFShifterKitReserve.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

QFShifterKitPool& QFShifterKitPool::getInstance()
{
    static const qfl::RenderSingleton<QFShifterKitPool> pool (
        [] { return std::unique_ptr<QFShifterKitPool> (new QFShifterKitPool()); });
    return pool.get();
}

QFShifterKitPool::~QFShifterKitPool()
{
    {
        // Set under the lock, so that it cannot fall between the builder's test of stopping and
        // its wait, where the wake would be lost.
        const std::lock_guard<std::mutex> guard (builderLock);
        stopping = true;
    }
    builderWake.notify_all();
    // The builder walks the reserves, so it must have ended before they are deleted.
    if (builder.joinable())
        builder.join();
    for (auto* reserve = reserves.load(); reserve != nullptr;)
        delete std::exchange (reserve, reserve->next);
    for (auto* owner = owners.load(); owner != nullptr;)
        delete std::exchange (owner, owner->next);
}

int QFShifterKitPool::indexOf (int quality) noexcept
{
    return quality == ztxQualityFine ? 0 : quality == ztxQualityFast ? 1 : -1;
}

//==================================================================================================
void QFShifterKitPool::setDemand (const void* owner, int channels, double rate, int streams)
{
    // A null id marks a vacant record, so null cannot stand for an owner.
    if (owner == nullptr)
        return;
    QFShifterKitReserve* announced[2] {};
    {
        // Announced under the lock, so that the builder frees no reserve whose owner just came back.
        const std::lock_guard<std::mutex> guard (registryLock);
        // A withdrawal only looks the owner up, so that an unknown one leaves no record behind.
        auto* record = streams > 0 ? &recordFor (owner) : findOwner (owner);
        if (record == nullptr)
            return;
        // Stored before the announcements below, which add up the records' streams.
        record->streams = std::max (0, streams);
        for (const int quality : { ztxQualityFine, ztxQualityFast })
        {
            auto& kept = record->reserves[indexOf (quality)];
            auto* before = kept.load();
            auto* now = streams > 0 ? &reserveFor (quality, rate) : nullptr;
            // The pointer moves before either reserve is announced, since the totals count the
            // records that point at a reserve. If an owner of 3 streams goes from 44100 to 48000
            // while another keeps 2 at 44100, the old reserve is announced 2 streams of one owner
            // and the new one 3 of one.
            kept.store (now, std::memory_order_release);
            for (auto* reserve : { before, now })
                if (reserve != nullptr)
                    announceDemandOf (*reserve);
            announced[indexOf (quality)] = now;
        }
        // Given up last, once both reserve pointers are null, so that the record's next owner
        // cannot be led to an old reserve.
        if (streams <= 0)
            record->id.store (nullptr, std::memory_order_release);
    }

    // Done after registryLock is let go, so that other owners' announcements need not wait for the
    // building.
    for (auto* reserve : announced)
        if (reserve != nullptr)
            reserve->buildForDemand (channels, rate);
    startBuilder();
    builderWake.notify_all();
}

void QFShifterKitPool::withdrawEveryDemandForTests()
{
    // The ids are copied first because setDemand takes registryLock itself and would deadlock if
    // called while it is held here.
    std::vector<const void*> announced;
    {
        const std::lock_guard<std::mutex> guard (registryLock);
        for (auto* owner = owners.load(); owner != nullptr; owner = owner->next)
            if (const auto* id = owner->id.load())
                announced.push_back (id);
    }
    for (const auto* owner : announced)
        setDemand (owner, 0, 0.0, 0);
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

QFShifterKitPool::Owner* QFShifterKitPool::findOwner (const void* owner) const noexcept
{
    if (owner == nullptr)
        return nullptr;
    // The acquire loads pair with recordFor's release stores: a reader that sees a record also
    // sees its contents.
    for (auto* record = owners.load (std::memory_order_acquire); record != nullptr; record = record->next)
        if (record->id.load (std::memory_order_acquire) == owner)
            return record;
    return nullptr;
}

// The caller holds registryLock. Vacant records are reused first, so the list grows no longer than
// the largest number of owners present at once.
QFShifterKitPool::Owner& QFShifterKitPool::recordFor (const void* owner)
{
    if (auto* record = findOwner (owner))
        return *record;
    for (auto* record = owners.load(); record != nullptr; record = record->next)
        if (record->id.load() == nullptr)
        {
            record->id.store (owner, std::memory_order_release);
            return *record;
        }

    auto made = std::make_unique<Owner>();
    made->id.store (owner, std::memory_order_relaxed);
    // Filled in and linked before the head is stored, so that a reader without the lock meets
    // either the old list or a complete record.
    made->next = owners.load();
    owners.store (made.get(), std::memory_order_release);
    return *made.release();
}

// The caller holds registryLock. Rates must match exactly; failing that, an idle reserve whose
// rate is 0 takes the new rate, and only then is another one made.
QFShifterKitReserve& QFShifterKitPool::reserveFor (int quality, double rate)
{
    for (auto* reserve = reserves.load(); reserve != nullptr; reserve = reserve->next)
        if (reserve->quality == quality && reserve->servedRate.load() == rate)
            return *reserve;
    for (auto* reserve = reserves.load(); reserve != nullptr; reserve = reserve->next)
        if (reserve->quality == quality && reserve->servedRate.load() == 0.0 && reserve->isIdle())
        {
            reserve->servedRate.store (rate, std::memory_order_release);
            return *reserve;
        }

    auto made = std::make_unique<QFShifterKitReserve> (quality, capacityOf (quality),
                                                       preparedBounds[quality == ztxQualityFast ? 1 : 0]);
    made->servedRate.store (rate, std::memory_order_relaxed);
    made->next = reserves.load();
    reserves.store (made.get(), std::memory_order_release);
    return *made.release();
}

void QFShifterKitPool::announceDemandOf (QFShifterKitReserve& reserve) noexcept
{
    // Counted afresh from all records under registryLock rather than adjusted by differences, so
    // that repeated or changed demands cannot make the totals drift.
    int streams = 0, served = 0;
    for (auto* owner = owners.load(); owner != nullptr; owner = owner->next)
        if (owner->reserves[indexOf (reserve.quality)].load() == &reserve)
        {
            streams += owner->streams;
            ++served;
        }
    reserve.announce (streams, served);
}

QFShifterKitReserve* QFShifterKitPool::find (const void* owner, int quality) const noexcept
{
    const int index = indexOf (quality);
    auto* record = index >= 0 ? findOwner (owner) : nullptr;
    return record != nullptr ? record->reserves[index].load (std::memory_order_acquire) : nullptr;
}

//==================================================================================================
QFShifterKitInstance* QFShifterKitPool::acquire (const void* owner, int quality, int channels) noexcept
{
    // The lookup takes no lock, and a failure is not retried: it counts as a miss and gives null.
    // While lendingSuspended is set, every request ends that way.
    auto* reserve = lendingSuspended ? nullptr : find (owner, quality);
    if (auto* instance = reserve != nullptr ? reserve->acquire (channels) : nullptr)
        return instance;
    noteMiss (quality);
    return nullptr;
}

QFShifterKitInstance* QFShifterKitPool::acquireWaiting (const void* owner, int quality, int channels, int waitMs)
{
    auto* reserve = lendingSuspended ? nullptr : find (owner, quality);
    // Without a reserve the owner has no demand announced for this quality, so waiting would bring
    // nothing.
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

    // Raised for the whole wait and lowered again below, whether or not an instance came.
    reserve->noteWaiting (1);
    startBuilder();
    builderWake.notify_all();
    // Polled: the audio threads give instances back without waking anyone.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, waitMs));
    QFShifterKitInstance* instance = nullptr;
    // It tries before it looks at the clock, so a waitMs of 0 or less still gets one more attempt.
    while ((instance = acquireAny()) == nullptr && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    reserve->noteWaiting (-1);
    // One miss per call, however many attempts it took.
    if (instance == nullptr)
        noteMiss (quality);
    return instance;
}

void QFShifterKitPool::release (QFShifterKitInstance& instance) noexcept
{
    // The instance goes back to the reserve it names, not to the one its owner has now, which may
    // serve another rate. One without a reserve is left alone.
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
    // Reserves that serve no rate at present are counted as well.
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
    // An index of -1, as for everyQuality, gives the misses of both qualities together.
    return index >= 0 ? misses[index].load() : misses[0].load() + misses[1].load();
}

bool QFShifterKitPool::isSettled() const noexcept
{
    // Each unsettled reserve counts 1, so a total of 0 means that none has work left; an empty
    // list is settled too.
    return sum (everyQuality, [] (const QFShifterKitReserve& reserve) { return reserve.isSettled() ? 0 : 1; }) == 0;
}

//==================================================================================================
void QFShifterKitPool::startBuilder()
{
    // The lock lets two callers at once start only one thread, and the test of stopping keeps a
    // late call from starting one after the destructor has begun.
    const std::lock_guard<std::mutex> guard (builderLock);
    if (! builder.joinable() && ! stopping)
        builder = std::thread ([this] { runBuilder(); });
}

void QFShifterKitPool::runBuilder()
{
    std::unique_lock<std::mutex> lock (builderLock);
    while (! stopping)
    {
        // The timeout makes up for a wake sent while balance was running, which nobody was waiting
        // for; waking without cause costs just one more pass.
        builderWake.wait_for (lock, std::chrono::milliseconds (builderPollMs));
        if (stopping)
            break;
        // Released while balancing, so that startBuilder and the destructor do not wait for a
        // whole pass.
        lock.unlock();
        balance();
        lock.lock();
    }
}

void QFShifterKitPool::balance()
{
    // Walked without registryLock: a reserve added at the head meanwhile is met on the next pass.
    // Testing stopping between reserves cuts the pass short at shutdown.
    for (auto* reserve = reserves.load (std::memory_order_acquire); reserve != nullptr && ! stopping;
         reserve = reserve->next)
    {
        if (reserve->servedRate.load() == 0.0)
            continue;
        reserve->balance (stopping);
        if (reserve->isIdle())
        {
            // Idle means no demand: no owner's record points at it, and none can while the lock is held.
            const std::lock_guard<std::mutex> guard (registryLock);
            // Asked again because demand may have been announced between the first test and the
            // lock; the first test spares busy reserves the locking.
            if (reserve->isIdle())
                reserve->servedRate.store (0.0, std::memory_order_release);
        }
    }
}
