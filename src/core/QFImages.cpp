#include "core/QFImages.h"

#include <mutex>

std::shared_ptr<QFImages> QFImages::getOrCreateSharedInstance()
{
    static std::mutex mutex;
    static std::weak_ptr<QFImages> weak;

    const std::scoped_lock sl (mutex);
    auto shared = weak.lock();
    if (shared == nullptr)
    {
        shared.reset (new QFImages());
        weak = shared;
    }
    return shared;
}
