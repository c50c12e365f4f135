#pragma once

#include "core/QFImages.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayer.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"

#include "support/MessagePump.h"
#include "support/RenderFixture.h"
#include "support/SampleFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace soundeditortest
{
/** A rendering instance with the image table that the editor's widgets draw from, and a folder for
    generated samples. */
class SoundEditorFixture
{
public:
    QFManager& manager() { return render.manager(); }
    QFLayer& layer (int index = 0) { return render.live().getLayer (index); }
    QFPopupController& popups() { return manager().getPopupController(); }
    QFUndoHistory& history() { return manager().getUndoHistory(); }

    /** A short sine recording at a path relative to the sample folder. */
    juce::File writeSample (const juce::String& name, double frequency = 440.0, int numSamples = 4410) const
    {
        return samples.writeSine (name, frequency, 0.5f, numSamples, render.sampleRate);
    }

    /** Adds a sound for the file on keys [low, high) and velocities [velocityLow, velocityHigh]. */
    QFSamplerSound& addSound (QFLayer& target, const juce::File& file, int low, int high, int velocityLow = 0,
                              int velocityHigh = 127)
    {
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.lowKey = description.rootNote = low;
        description.keyRange = { low, high };
        description.velocityRange = { velocityLow, velocityHigh };
        target.addSound (description, 0, target.selectedRoundRobinLayer, false);
        return *target.sounds.back();
    }

    /** The newest open popup, or null. */
    const QFPopupController::Message* newestPopup()
    {
        const auto& messages = popups().getMessages();
        return messages.empty() ? nullptr : &messages.back();
    }

    void answerNewest (int result)
    {
        if (const auto* message = newestPopup())
            popups().answer (message->id, result);
    }

    /** Swaps a fresh state in and renders until the old one has faded out and been deleted, so
        that anything still pointing into it points at freed memory. */
    void swapStateAndFreeTheOldOne()
    {
        manager().loadInitState();
        auto& model = render.model();
        for (int i = 0; i < 200 && model.getNumFadingStates() + model.getNumRetiredStates() > 0; ++i)
        {
            render.render (render.blockSize);
            testsupport::deliverPendingMessages();
        }
    }

    bool oldStatesAreGone() { return render.model().getNumFadingStates() + render.model().getNumRetiredStates() == 0; }

    testsupport::RenderFixture render;
    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
    SampleFolder samples;
};
} // namespace soundeditortest
