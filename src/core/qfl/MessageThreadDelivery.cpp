#include "core/qfl/MessageThreadDelivery.h"

#include <mutex>
#include <thread>

namespace qfl
{

/** The posted message. The message queue keeps its own reference while the message is queued or
    delivered, so it outlives the owner whenever a delivery is still on its way. */
class MessageThreadDelivery::Mailbox : public juce::MessageManager::MessageBase
{
public:
    explicit Mailbox (Callback toCall) : callback (std::move (toCall)) {}

    void messageCallback() override
    {
        // Recursive: a listener may run a nested message loop that delivers again.
        const std::lock_guard<std::recursive_mutex> guard (deliveryLock);
        posted.store (false);
        if (! open.load())
            return;

        const auto outer = deliveringThread.exchange (std::this_thread::get_id());
        callback (open);
        deliveringThread.store (outer);
    }

    void trigger() noexcept
    {
        if (! open.load() || posted.exchange (true))
            return;
        if (! post())
            posted.store (false);
    }

    void close()
    {
        // From inside the delivery: the lock is ours already and the callback reads the flag.
        if (deliveringThread.load() == std::this_thread::get_id())
        {
            open.store (false);
            return;
        }

        const std::lock_guard<std::recursive_mutex> guard (deliveryLock);
        open.store (false);
    }

private:
    Callback callback;
    std::recursive_mutex deliveryLock;
    std::atomic<bool> open { true };
    std::atomic<bool> posted { false };
    std::atomic<std::thread::id> deliveringThread {};
};

MessageThreadDelivery::MessageThreadDelivery (Callback callback) : mailbox (new Mailbox (std::move (callback))) {}

MessageThreadDelivery::~MessageThreadDelivery()
{
    cancel();
}

void MessageThreadDelivery::trigger() noexcept
{
    mailbox->trigger();
}

void MessageThreadDelivery::cancel()
{
    mailbox->close();
}

} // namespace qfl
