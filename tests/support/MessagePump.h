#pragma once

#include <functional>

namespace testsupport
{
/** Delivers pending messages on the calling (message) thread for the given time. */
void pumpMessagesFor (int milliseconds);

/** Delivers messages until the condition holds or the timeout passes; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** Delivers the messages that are already waiting, and those they post in turn, until the queue is
    empty or the deadline passes; returns how many it delivered. Nothing waits for new ones. */
int deliverPendingMessages (int timeoutMilliseconds = 5000);
} // namespace testsupport
