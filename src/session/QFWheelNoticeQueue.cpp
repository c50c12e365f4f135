#include "session/QFWheelNoticeQueue.h"

QFWheelNoticeQueue::QFWheelNoticeQueue (int capacity, Delivery deliver)
    : delivery (std::move (deliver)), fifo (capacity), notices ((size_t) capacity)
{
    startTimer (deliveryIntervalMs);
}

QFWheelNoticeQueue::~QFWheelNoticeQueue()
{
    stopTimer();
}

void QFWheelNoticeQueue::push (Notice notice) noexcept
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 == 0)
    {
        latestBeside[(size_t) notice.pitch].store (notice.value);
        return;
    }
    notices[(size_t) scope.startIndex1] = notice;
}

void QFWheelNoticeQueue::deliverPending()
{
    // A listener that runs a nested message loop must not see the same moves again.
    if (delivering)
        return;

    const juce::ScopedValueSetter<bool> inDelivery (delivering, true);
    {
        // Only what was written when the call began: a listener may move a wheel again meanwhile.
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([this] (int index) { delivery (notices[(size_t) index]); });
    }
    // Taken once the queue has room again: a move put beside the full queue after they were taken
    // would be handed on after newer moves the freed queue took, leaving a listener on the older.
    deliverLatestBesideTheQueue();
}

void QFWheelNoticeQueue::deliverLatestBesideTheQueue()
{
    for (const bool pitch : { true, false })
        if (const int value = latestBeside[(size_t) pitch].exchange (noMove); value != noMove)
            delivery ({ pitch, value });
}
