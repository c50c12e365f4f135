#pragma once

#include "core/QFImages.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"

#include "support/EditorRig.h"
#include "support/MessagePump.h"
#include "support/SampleFolder.h"

#include <memory>

namespace testsupport
{
/** An instance with an editor to put components into (so that they find its undo history and
    pack colours, as inside the window), the image table and a folder for generated samples. */
class EditorComponentFixture
{
public:
    QFManager& manager() { return rig.getManager(); }
    QFEditor& editor() { return *rig.getEditor(); }
    QFState& live() { return manager().getModel().getLiveState(); }
    QFLayer& layer (int index = 0) { return live().getLayer (index); }
    QFUndoHistory& history() { return manager().getUndoHistory(); }
    QFPopupController& popups() { return manager().getPopupController(); }

    /** Puts the component into the editor, where it finds the instance. */
    void host (juce::Component& component, juce::Rectangle<int> bounds)
    {
        editor().addAndMakeVisible (component);
        component.setBounds (bounds);
    }

    QFSamplerSound& addSound (QFLayer& target, int low, int high)
    {
        const auto file = samples.writeSine ("s" + juce::String (++numSamples) + ".wav", 440.0, 0.5f, 4410, 44100.0);
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.lowKey = description.rootNote = low;
        description.keyRange = { low, high };
        description.velocityRange = { 0, 127 };
        target.addSound (description, 0, target.selectedRoundRobinLayer, false);
        return *target.sounds.back();
    }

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
    testsupport::EditorRig rig;
    SampleFolder samples;
    int numSamples = 0;
};
} // namespace testsupport
