/*
 * Puts a C interface over a shared pool of stream instances: a create takes an instance and starts
 * it, process and start-ahead run it, and destroy hands it back. Create, set-property, process and
 * destroy calls are also described in a ztxCall and reported to one process-wide observer, even
 * when the instance is null. A refused create returns null, which the later calls accept, so a
 * caller can run through the same sequence without an instance.
 */
#include "platform/QFShifterKit.h"

#include "platform/QFShifterKitPool.h"

#include <atomic>
#include <cmath>

namespace
{
struct Observer
{
    // Null means nobody listens; report then skips the call.
    std::atomic<ztxCallObserver> callback { nullptr };
    std::atomic<void*> user { nullptr };
};

Observer& observer()
{
    static Observer instance;
    return instance;
}

void report (const ztxCall& call)
{
    auto& o = observer();
    // This acquire pairs with the release store in ztxSetCallObserver: whoever sees a new callback
    // also sees the user pointer stored before it. The callback runs on the reporting thread, and
    // the ztxCall is a local of the kit function, so its address must not be kept.
    if (auto* callback = o.callback.load (std::memory_order_acquire))
        callback (&call, o.user.load (std::memory_order_acquire));
}

ztxCall describe (ztxCallKind kind, const QFShifterKitInstance* instance)
{
    ztxCall call {};
    call.kind = kind;
    call.instance = instance;
    return call;
}

bool isKitStream (int mode, int quality, ztxPullCallback pull, float rate)
{
    // Checked before the pool is asked for anything. Infinity would pass the comparison with zero,
    // hence isfinite.
    return mode == ztxModeStreaming && (quality == ztxQualityFine || quality == ztxQualityFast) && pull != nullptr
           && std::isfinite (rate) && rate > 0.0f;
}

/** Starts the stream on the instance taken (if any) and reports the create. A create that may wait
    is made where there is no deadline (offline). */
QFShifterKitInstance* begin (QFShifterKitInstance* instance, int mode, int quality, int channels, float rate,
                             ztxPullCallback pull, void* user, bool realTime)
{
    if (instance != nullptr)
        instance->start (pull, user, realTime);

    auto call = describe (ztxCallCreate, instance);
    call.mode = mode;
    call.quality = quality;
    call.channels = channels;
    call.rate = rate;
    report (call);
    return instance;
}
} // namespace

extern "C"
{
    void ztxSetDemand (const void* owner, int channels, float rate, int streams)
    {
        // Zero or fewer streams is handled before channels and rate are looked at, so a demand can
        // be dropped with any values there. Otherwise a bad channel count or rate leaves the
        // pool's demand untouched.
        if (owner == nullptr)
            return;
        if (streams <= 0)
            QFShifterKitPool::getInstance().setDemand (owner, 0, 0.0, 0);
        else if (channels >= 1 && channels <= ztxMaxChannels && std::isfinite (rate) && rate > 0.0f)
            QFShifterKitPool::getInstance().setDemand (owner, channels, (double) rate, streams);
    }

    void ztxSetPreparedBound (int quality, int streams)
    {
        QFShifterKitPool::getInstance().setPreparedBound (quality, streams);
    }

    QFShifterKitInstance* ztxCreate (const void* owner, int mode, int quality, int channels, float rate,
                                     ztxPullCallback pull, void* user)
    {
        auto* instance = isKitStream (mode, quality, pull, rate)
                             ? QFShifterKitPool::getInstance().acquire (owner, quality, channels)
                             : nullptr;
        return begin (instance, mode, quality, channels, rate, pull, user, true);
    }

    QFShifterKitInstance* ztxCreateWaiting (const void* owner, int mode, int quality, int channels, float rate,
                                            ztxPullCallback pull, void* user, int waitMs)
    {
        auto* instance = isKitStream (mode, quality, pull, rate)
                             ? QFShifterKitPool::getInstance().acquireWaiting (owner, quality, channels, waitMs)
                             : nullptr;
        return begin (instance, mode, quality, channels, rate, pull, user, false);
    }

    int ztxSetProperty (QFShifterKitInstance* instance, int property, double value)
    {
        auto call = describe (ztxCallSetProperty, instance);
        call.property = property;
        call.value = value;
        // Reported before the value is applied, so refused settings are seen too.
        report (call);
        return instance != nullptr ? instance->setProperty (property, value) : ztxRefused;
    }

    int ztxProcess (float* const* outputs, int numSamples, QFShifterKitInstance* instance, void* user)
    {
        auto call = describe (ztxCallProcess, instance);
        call.numSamples = numSamples;
        report (call);
        if (instance == nullptr || outputs == nullptr || numSamples <= 0)
            return 0;
        // Taken before processing, so that only the call in which a stall first appears is noted:
        // if hasStalled() is already true, another ztxStalled result adds nothing. ztxStartAhead
        // uses the same test.
        const bool wasStalled = instance->hasStalled();
        const int written = instance->process (outputs, numSamples, user);
        if (written == ztxStalled && ! wasStalled)
            QFShifterKitPool::getInstance().noteStall();
        return written;
    }

    int ztxStartAhead (QFShifterKitInstance* instance, void* user)
    {
        if (instance == nullptr)
            return ztxRefused;
        const bool wasStalled = instance->hasStalled();
        const int result = instance->startAhead (user);
        if (result == ztxStalled && ! wasStalled)
            QFShifterKitPool::getInstance().noteStall();
        return result;
    }

    void ztxDestroy (QFShifterKitInstance* instance)
    {
        // Reported first, while the instance still belongs to the caller.
        report (describe (ztxCallDestroy, instance));
        if (instance != nullptr)
            QFShifterKitPool::getInstance().release (*instance);
    }

    void ztxSetCallObserver (ztxCallObserver callback, void* user)
    {
        auto& o = observer();
        // The order matters: replacing A with user 1 by B with user 2 stores null/1, null/2, then
        // B/2, so the new callback is published only once its user pointer is in place.
        o.callback.store (nullptr, std::memory_order_release);
        o.user.store (user, std::memory_order_release);
        o.callback.store (callback, std::memory_order_release);
    }
}
