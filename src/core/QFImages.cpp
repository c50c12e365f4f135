#include "core/QFImages.h"

#include "core/qfl/SharedInstanceHolder.h"

std::shared_ptr<QFImages> QFImages::getOrCreateSharedInstance()
{
    // The table is built under the holder's spin lock, so a processor made at the same moment on
    // another thread waits and then shares it.
    static qfl::SharedInstanceHolder<QFImages> holder;
    return holder.get ([] { return std::unique_ptr<QFImages> (new QFImages()); });
}
