#pragma once

#include "support/ManagerFixture.h"
#include "support/MessagePump.h"
#include "support/RenderFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace soundeditortest
{
/** A rendering instance with the image table that the editor's widgets draw from, a folder for
    generated samples, and a bare editor of the instance to host pages in, where they find its
    undo history as inside the window. */
class SoundEditorFixture : public testsupport::ManagerFixture
{
public:
    QFManager& manager() override { return render.manager(); }

    /** Puts the component into the instance's editor. */
    void host (juce::Component& component) { hostEditor.addAndMakeVisible (component); }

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

private:
    struct HostEditor : juce::AudioProcessorEditor
    {
        explicit HostEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor) {}
    };

    HostEditor hostEditor { render.processor };
};
} // namespace soundeditortest
