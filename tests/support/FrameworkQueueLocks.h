#pragma once

namespace testsupport
{
/** Has ThreadCallCounter watch the mutexes of the framework's message queue and of its timer list:
    those a thread other than the message thread locks when it posts a message (callAsync,
    triggerAsyncUpdate, postMessage) or starts a timer. Learned once per process; true when both
    were seen (never where the counter is not available). */
bool watchFrameworkQueueLocks();
} // namespace testsupport
