#include "panels/QFAnimatedStack.h"
#include "panels/QFControlBar.h"
#include "panels/QFSwitchButton.h"

#include "browser/QFLibraryPanel.h"
#include "core/QFColours.h"
#include "model/QFModel.h"
#include "model/QFState.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

// The frame's pages and bars painted for a person to look at (build/gallery/panels); each picture
// must also show something besides the page background.
TEST (FrameGallery, HomeControlsAndEffectsPagesInTheWindow)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    editor.setSize (1024, 768);
    auto& editorState = rig.getManager().getEditorState();
    const auto pageArea = QFEditor::layoutFor (1024, 768).pageArea;

    const struct
    {
        const char* name;
        QFEditorPanel panel;
        QFEditor::Page page;
    } cases[] = {
        { "home", QFEditorPanel::none, QFEditor::Page::home },
        { "controls", QFEditorPanel::controls, QFEditor::Page::controls },
        { "effects", QFEditorPanel::effects, QFEditor::Page::effects },
    };
    for (const auto& c : cases)
    {
        if (editorState.getCurrentPanel() != c.panel)
            editorState.setCurrentPanel (c.panel);
        ASSERT_TRUE (editor.getPage (c.page)->isVisible()) << c.name;
        const auto image = testsupport::snapshot (editor);
        EXPECT_GT (testsupport::countPixelsUnlike (image, pageArea, QFColours::panelBackground, 8), 500) << c.name;
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", c.name).existsAsFile());
    }
}

TEST (FrameGallery, ControlBarSwitchesAndSlotStrip)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    editor.setSize (1024, 768);
    auto* library = dynamic_cast<QFLibraryPanel*> (editor.getPage (QFEditor::Page::library));

    // Inside the window, so that the bar finds the pack colours; the controls page is current.
    QFControlBar bar (rig.getManager(), *library);
    editor.addAndMakeVisible (bar);
    bar.setBounds (5, 492, 1014, 45);
    rig.getManager().getEditorState().setCurrentPanel (QFEditorPanel::controls);
    EXPECT_TRUE (testsupport::writeGallerySnapshot (bar, "panels", "control-bar").existsAsFile());
    editor.removeChildComponent (&bar);

    juce::Component switches;
    switches.setSize (300, 120);
    QFSwitchButton labelled, plain;
    labelled.setButtonText ("LAYER 1");
    labelled.setToggleState (true, juce::dontSendNotification);
    for (auto* s : { &labelled, &plain })
        switches.addAndMakeVisible (s);
    labelled.setBounds (0, 0, 300, 60);
    plain.setBounds (0, 60, 300, 60);
    EXPECT_TRUE (testsupport::writeGallerySnapshot (switches, "panels", "switches").existsAsFile());

    QFAnimatedStack strip;
    auto& state = rig.getManager().getModel().getLiveState();
    strip.bind (&state.getMasterEffects(), &state.getModulationManager(), [] (const std::vector<int>&) {});
    strip.setSize (240, 240);
    strip.getTile (0).setSelected (true);
    EXPECT_TRUE (testsupport::writeGallerySnapshot (strip, "panels", "slot-strip").existsAsFile());
}
