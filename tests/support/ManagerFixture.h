#pragma once

#include "core/QFImages.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"

#include "support/SampleFolder.h"

#include <memory>

namespace testsupport
{
/** What the user interface tests reach through one instance's manager (its live state, layers,
    undo history and popups), the image table that the widgets draw from, and a folder for
    generated samples. The fixture on top owns the instance. */
class ManagerFixture
{
public:
    /** The rate of the generated samples. */
    static constexpr double sampleFileRate = 44100.0;

    virtual ~ManagerFixture() = default;

    virtual QFManager& manager() = 0;
    QFState& live() { return manager().getModel().getLiveState(); }
    QFLayer& layer (int index = 0) { return live().getLayer (index); }
    QFUndoHistory& history() { return manager().getUndoHistory(); }
    QFPopupController& popups() { return manager().getPopupController(); }

    /** A short sine recording at a path relative to the sample folder. */
    juce::File writeSample (const juce::String& name, double frequency = 440.0, int numSamples = 4410) const
    {
        return samples.writeSine (name, frequency, 0.5f, numSamples, sampleFileRate);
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

    void closeAllPopups()
    {
        while (newestPopup() != nullptr)
            answerNewest (QFPopupController::resultNo);
    }

    std::shared_ptr<QFImages> images = QFImages::getOrCreateSharedInstance();
    SampleFolder samples;
};
} // namespace testsupport
