#pragma once

#include <functional>

namespace testsupport
{
/** Delivers pending messages on the calling (message) thread for the given time. */
void pumpMessagesFor (int milliseconds);

/** Delivers messages until the condition holds or the timeout passes; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

/** Delivers the messages that are already waiting (the framework's and the deliveries of
    qfl::MessageThreadDelivery), and those they post or trigger in turn, until none is left or the
    deadline passes; returns how many it delivered. Nothing waits for new ones. */
int deliverPendingMessages (int timeoutMilliseconds = 5000);
} // namespace testsupport
