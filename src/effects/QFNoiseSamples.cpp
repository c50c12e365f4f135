/*
 * Decodes the embedded recordings into one set, each at its own index, and hands that set out
 * through a process-wide holder.
 */
#include "effects/QFNoiseSamples.h"

#include "core/qfl/SharedInstanceHolder.h"

std::shared_ptr<QFNoiseSamples> QFNoiseSamples::getSharedInstance()
{
    static qfl::SharedInstanceHolder<QFNoiseSamples> holder;
    return holder.get();
}

QFNoiseSamples::QFNoiseSamples()
{
    for (size_t index = 0; index < recordings.size(); ++index)
    {
        const auto& embedded = QFNoiseRecordings::embeddedRecordings[index];
        recordings[index] = std::make_unique<QFNoiseSound> (embedded.data, embedded.size);
    }
    ++numSetsDecoded;
}
