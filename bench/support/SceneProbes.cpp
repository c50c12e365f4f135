/*
 * Reaches the model behind a processor that is playing: the probes go through its manager to the
 * live state and walk that state's layers. One polls until the sample data is in, one only reads
 * the voices, and one silences them under the processor's callback lock.
 */
#include "SceneProbes.h"

#include "engine/QFReadCache.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <chrono>
#include <thread>

namespace
{
QFState& liveState (QFProcessor& processor)
{
    return processor.getManager().getModel().getLiveState();
}

bool preloadsAreIn (QFProcessor& processor)
{
    if (! processor.getManager().getReadCache().isMemoryCommitted())
        return false;
    // A layer without sounds counts as ready. Each sound must have at least one entry, because
    // front() of an empty list is undefined.
    for (int layer = 0; layer < QFState::numLayers; ++layer)
        for (auto& sound : liveState (processor).getLayer (layer).sounds)
            if (sound->entries.front().handle->getFile()->preloaded->size() == 0)
                return false;
    return true;
}
} // namespace

bool SceneProbes::waitForPreloads (QFProcessor& processor)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (preloadsAreIn (processor))
            return true;
        // Polling every 5 ms makes at most about 12,000 checks in the 60 seconds and leaves the
        // core to the loading threads in between.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

int SceneProbes::countSoundingVoices (QFProcessor& processor)
{
    int count = 0;
    for (int layer = 0; layer < QFState::numLayers; ++layer)
    {
        auto& synthesiser = liveState (processor).getLayer (layer).getRenderer().getSynthesiser();
        for (int i = 0; i < QFSynthesiser::numVoices; ++i)
            count += synthesiser.getSamplerVoice (i).isVoiceActive() ? 1 : 0;
    }
    return count;
}

void SceneProbes::stopNotes (QFProcessor& processor)
{
    // One lock spans the whole loop, so a callback that takes the same lock finds either no layer
    // stopped yet or all of them.
    const juce::ScopedLock sl (processor.getCallbackLock());
    for (int layer = 0; layer < QFState::numLayers; ++layer)
        liveState (processor).getLayer (layer).getRenderer().stopAllVoices();
}
