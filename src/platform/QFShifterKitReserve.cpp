#include "platform/QFShifterKitReserve.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
/** An engine sets up process-wide tables in its first instance: the first of each quality is
    built alone. */
std::mutex firstBuildLock;
std::atomic<bool> firstBuilt[2] { false, false };
} // namespace

QFShifterKitReserve::QFShifterKitReserve (int reserveQuality, int reserveCapacity, const std::atomic<int>& bound)
    : quality (reserveQuality),
      capacity (reserveCapacity),
      preparedBound (bound),
      slots (std::make_unique<Slot[]> ((size_t) reserveCapacity)),
      owned ((size_t) reserveCapacity)
{
}

QFShifterKitReserve::~QFShifterKitReserve() = default;

//==================================================================================================
void QFShifterKitReserve::buildForDemand (int channels, double rate)
{
    if (demand.load() <= 0)
        return;
    buildChannels = channels;
    buildRate = rate;
    // Instances given back since the builder last looked are ready at once, as built ones are,
    // up to as many as would be built here; the builder clears the rest.
    const auto wantedNow = [this] { return std::min (QFShifterKitPool::immediateInstances, wantedFree()); };
    while (countFree (buildChannels.load()) < wantedNow() && clearOne())
    {
    }
    buildUntilFree (wantedNow(), QFShifterKitPool::immediateBuilders);
}

QFShifterKitInstance* QFShifterKitReserve::acquire (int channels) noexcept
{
    const int used = slotsUsed.load (std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (slot.taken.load (std::memory_order_relaxed) || slot.instance.load (std::memory_order_relaxed) == nullptr
            || slot.channels.load (std::memory_order_relaxed) != channels)
            continue;

        bool expected = false;
        if (! slot.taken.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            continue;
        // Held now: the builder neither fills nor empties the slot until it is given back.
        if (auto* instance = slot.instance.load (std::memory_order_acquire);
            instance != nullptr && instance->channels == channels)
        {
            inUse.fetch_add (1);
            return instance;
        }
        slot.taken.store (false, std::memory_order_release);
    }
    return nullptr;
}

void QFShifterKitReserve::release (QFShifterKitInstance& instance) noexcept
{
    // The slot stays taken until the history is cleared.
    awaitingClear.fetch_add (1);
    inUse.fetch_sub (1);
    slots[(size_t) instance.slot].played.store (true, std::memory_order_release);
}

QFShifterKitInstance* QFShifterKitReserve::acquireClearing (int channels)
{
    const int index = claimPlayedSlot (channels);
    if (index < 0)
        return nullptr;
    auto* instance = slots[(size_t) index].instance.load (std::memory_order_acquire);
    instance->clearHistory();
    // Counted in use before it stops waiting, so that the builder never sees it as neither.
    inUse.fetch_add (1);
    awaitingClear.fetch_sub (1);
    return instance;
}

int QFShifterKitReserve::claimPlayedSlot (int channels) noexcept
{
    const int used = slotsUsed.load (std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (channels != 0 && slot.channels.load (std::memory_order_relaxed) != channels)
            continue;
        bool expected = true;
        if (slot.played.load (std::memory_order_relaxed)
            && slot.played.compare_exchange_strong (expected, false, std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

void QFShifterKitReserve::balance (const std::atomic<bool>& stopping)
{
    while (! stopping && clearOne())
    {
    }
    // Counted afresh before every build: streams start and end meanwhile.
    while (! stopping && countFree (buildChannels.load()) < wantedFree() && buildOne())
    {
    }
    while (! stopping && dropOne())
    {
    }
}

//==================================================================================================
int QFShifterKitReserve::countFree (int channels) const noexcept
{
    int free = 0;
    const int used = slotsUsed.load (std::memory_order_acquire);
    for (int i = 0; i < used; ++i)
    {
        const auto& slot = slots[(size_t) i];
        if (slot.instance.load() != nullptr && ! slot.taken.load()
            && (channels == 0 || slot.channels.load() == channels))
            ++free;
    }
    return free;
}

int QFShifterKitReserve::limit() const noexcept
{
    const int forOwners = QFShifterKitPool::perOwnerLimitOf (quality) * std::max (1, numOwners.load());
    return std::clamp (preparedBound.load (std::memory_order_relaxed), 0, std::min (capacity, forOwners));
}

int QFShifterKitReserve::wantedFree() const noexcept
{
    const int running = inUse.load();
    const int wanted = demand.load();
    const int forDemand = wanted <= 0 ? 0
                                      : std::clamp (std::max (wanted - running, QFShifterKitPool::spareInstances), 0,
                                                    std::max (0, limit() - running));
    // A waiting render has its instance built beyond the bound.
    return std::min (std::max (forDemand, waiting.load()), capacity - running);
}

int QFShifterKitReserve::keptFree() const noexcept
{
    const int wanted = wantedFree();
    if (demand.load() <= 0)
        return wanted;
    return std::max (wanted, std::min (wanted + QFShifterKitPool::spareInstances, limit() - inUse.load()));
}

bool QFShifterKitReserve::isSettled() const noexcept
{
    const int free = countFree (buildChannels.load());
    // An instance counts as built a moment before its slot is free: none may be in the making.
    return (numBuilt.load() >= capacity || free >= wantedFree()) && countFree (0) <= keptFree() && building.load() == 0
           && awaitingClear.load() == 0;
}

bool QFShifterKitReserve::isIdle() const noexcept
{
    return demand.load() == 0 && numBuilt.load() == 0 && building.load() == 0 && inUse.load() == 0
           && waiting.load() == 0;
}

//==================================================================================================
void QFShifterKitReserve::buildUntilFree (int wanted, int threads)
{
    const int missing = wanted - countFree (buildChannels.load());
    if (missing <= 0)
        return;

    std::atomic<int> tickets { missing };
    const auto work = [this, &tickets]
    {
        while (tickets.fetch_sub (1) > 0 && buildOne())
        {
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min (threads, missing); ++i)
        helpers.emplace_back (work);
    work();
    for (auto& helper : helpers)
        helper.join();

    // The background builder may hold the last slots: its instances count once they are out.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (building.load() > 0 && countFree (buildChannels.load()) < wanted
           && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

int QFShifterKitReserve::claimEmptySlot() noexcept
{
    for (int i = 0; i < capacity; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (slot.instance.load() != nullptr)
            continue;
        bool expected = false;
        if (! slot.taken.compare_exchange_strong (expected, true))
            continue;
        if (slot.instance.load() == nullptr)
            return i;
        slot.taken.store (false);
    }
    return -1;
}

int QFShifterKitReserve::mostHeld() const noexcept
{
    return std::min (capacity, std::max (limit(), inUse.load() + waiting.load()));
}

bool QFShifterKitReserve::buildOne()
{
    // Counted before it is built: builders that look at once never build beyond the bound between
    // them (an instance counts as built before it stops counting as in the making).
    const int inTheMaking = building.fetch_add (1) + 1;
    const int index = numBuilt.load() + inTheMaking <= mostHeld() ? claimEmptySlot() : -1;
    if (index < 0)
    {
        building.fetch_sub (1);
        return false;
    }

    // Built outside the lock, so several builders work at once; published complete.
    const int channels = buildChannels.load();
    auto instance = makeInstance (channels, index);
    auto& slot = slots[(size_t) index];
    {
        const std::lock_guard<std::mutex> guard (buildLock);
        slot.channels.store (channels);
        slot.instance.store (instance.get(), std::memory_order_release);
        owned[(size_t) index] = std::move (instance);
        numBuilt.fetch_add (1);
        if (slotsUsed.load() <= index)
            slotsUsed.store (index + 1, std::memory_order_release);
    }
    slot.taken.store (false, std::memory_order_release);
    building.fetch_sub (1);
    return true;
}

std::unique_ptr<QFShifterKitInstance> QFShifterKitReserve::makeInstance (int channels, int index)
{
    auto& first = firstBuilt[quality == ztxQualityFast ? 1 : 0];
    if (first.load())
        return std::make_unique<QFShifterKitInstance> (channels, buildRate.load(), index, this, quality);

    const std::lock_guard<std::mutex> guard (firstBuildLock);
    auto instance = std::make_unique<QFShifterKitInstance> (channels, buildRate.load(), index, this, quality);
    first = true;
    return instance;
}

bool QFShifterKitReserve::dropOne()
{
    const std::lock_guard<std::mutex> guard (buildLock);
    // Asked again under the lock: a demand announced since the caller looked keeps its instances.
    // What is kept is read before the free ones are counted: a stream that takes one meanwhile
    // then lowers the count after it was seen in use, so that an instance still needed never looks
    // spare.
    const int kept = keptFree();
    if (countFree (0) <= kept)
        return false;
    // From the top, so that acquire's scan stays short.
    for (int i = slotsUsed.load() - 1; i >= 0; --i)
    {
        auto& slot = slots[(size_t) i];
        bool expected = false;
        if (slot.instance.load() == nullptr || ! slot.taken.compare_exchange_strong (expected, true))
            continue;
        emptySlot (i);
        slot.taken.store (false, std::memory_order_release);
        return true;
    }
    return false;
}

bool QFShifterKitReserve::clearOne()
{
    const int index = claimPlayedSlot (0);
    if (index < 0)
        return false;
    auto& slot = slots[(size_t) index];
    {
        const std::lock_guard<std::mutex> guard (buildLock);
        // Asked under the lock and in the order of dropOne: nobody needs it free, so it is not
        // worth clearing.
        const int kept = keptFree();
        if (countFree (0) >= kept)
            emptySlot (index);
    }
    if (auto* instance = slot.instance.load (std::memory_order_acquire))
        instance->clearHistory();
    awaitingClear.fetch_sub (1);
    slot.taken.store (false, std::memory_order_release);
    return true;
}

void QFShifterKitReserve::emptySlot (int index)
{
    slots[(size_t) index].instance.store (nullptr);
    owned[(size_t) index].reset();
    numBuilt.fetch_sub (1);
}
