/*
 * Takes snapshots of the editor's pages, a control bar, two switches and a slot strip, writes each
 * to the gallery and checks it by its texts or by counting pixels. The counts use a colour
 * tolerance and a minimum or a margin instead of exact numbers, so smoothed edges do not upset
 * them. Each test builds its own rig, and the pages are reached by changing the current panel in
 * the editor state.
 */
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
    // Computed for the same size as the editor was given above; the two must be changed together,
    // or the pixels are counted in the wrong place.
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
        // A row whose panel is already the current one goes straight to the checks.
        if (editorState.getCurrentPanel() != c.panel)
            editorState.setCurrentPanel (c.panel);
        ASSERT_TRUE (editor.getPage (c.page)->isVisible()) << c.name;
        const auto image = testsupport::snapshot (editor);
        // Counts inside the page area only, so the rest of the window cannot make up for an empty
        // page.
        EXPECT_GT (testsupport::countPixelsUnlike (image, pageArea, QFColours::panelBackground, 8), 500) << c.name;
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", c.name).existsAsFile());
    }
}

TEST (FrameGallery, ControlBarSwitchesAndSlotStrip)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    editor.setSize (1024, 768);
    // The editor hands out its pages as a more general type, but the bar needs the library panel
    // itself, so this page has to be a QFLibraryPanel.
    auto* library = dynamic_cast<QFLibraryPanel*> (editor.getPage (QFEditor::Page::library));

    // Inside the window, so that the bar finds the pack colours; the controls page is current.
    QFControlBar bar (rig.getManager(), *library);
    editor.addAndMakeVisible (bar);
    bar.setBounds (5, 492, 1014, 33); // the top 12.4 % of the layers panel
    rig.getManager().getEditorState().setCurrentPanel (QFEditorPanel::controls);
    const auto barImage = testsupport::snapshot (bar);
    EXPECT_TRUE (testsupport::writeGalleryImage (barImage, "panels", "control-bar").existsAsFile());
    // Comes first because a bar without texts would have none missing and pass the next check.
    EXPECT_FALSE (testsupport::picturedTexts (bar, bar).isEmpty());
    EXPECT_EQ (testsupport::textsNotDrawn (barImage, bar, bar).joinIntoString (", "), "");
    editor.removeChildComponent (&bar);

    // Gives the switches the panel's colour to stand on, since a plain juce::Component paints
    // nothing itself.
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (QFColours::panelBackground); }
    } switches;
    switches.setSize (300, 120);
    QFSwitchButton labelled, plain;
    labelled.setButtonText ("LAYER 1");
    labelled.setToggleState (true, juce::dontSendNotification);
    for (auto* s : { &labelled, &plain })
        switches.addAndMakeVisible (s);
    labelled.setBounds (0, 0, 300, 60);
    plain.setBounds (0, 60, 300, 60);
    const auto switchesImage = testsupport::snapshot (switches);
    EXPECT_TRUE (testsupport::writeGalleryImage (switchesImage, "panels", "switches").existsAsFile());
    // The white knob rests at the track's right end while on and at its left end while off; the
    // labelled switch writes its name at its left.
    const auto knobPixels = [&switchesImage] (const QFSwitchButton& s, float fromPercent)
    {
        // fromPercent is a fraction of the width. With a width of 300 the slices are 45 pixels
        // wide: 0.35 covers x from 105 to 150 and 0.5 from 150 to 195, so they meet in the middle
        // of the switch, and the knob lies more in one or the other.
        const auto b = s.getBounds();
        const auto half = juce::Rectangle<int> (b.getX() + juce::roundToInt ((float) b.getWidth() * fromPercent),
                                                b.getY(), b.getWidth() * 15 / 100, b.getHeight());
        return testsupport::countPixelsLike (switchesImage, half, juce::Colours::white, 20);
    };
    EXPECT_GT (knobPixels (labelled, 0.5f), 100 + knobPixels (labelled, 0.35f)) << "on: knob right";
    EXPECT_GT (knobPixels (plain, 0.35f), 100 + knobPixels (plain, 0.5f)) << "off: knob left";
    // The first 90 pixels end before the left slice begins at 105, so the knob's white is not
    // taken for the name.
    EXPECT_GT (testsupport::countPixelsLike (switchesImage, labelled.getBounds().withWidth (90), juce::Colours::white,
                                             40),
               30)
        << "the switch's name";

    QFAnimatedStack strip;
    auto& state = rig.getManager().getModel().getLiveState();
    // No tile is dragged here, so the handler has nothing to do.
    strip.bind (&state.getMasterEffects(), &state.getModulationManager(), [] (const std::vector<int>&) {});
    strip.setSize (240, 240);
    strip.getTile (0).setSelected (true);
    const auto stripImage = testsupport::snapshot (strip);
    EXPECT_TRUE (testsupport::writeGalleryImage (stripImage, "panels", "slot-strip").existsAsFile());
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto tile = strip.getTile (slot).getBounds();
        // The expected colour is asked for with each tile's own selection, so the first tile is
        // compared with the selected colour.
        const auto fill = QFEffectSelector::boxColour (strip.getTile (slot).getSelected(), false);
        // A quarter of the tile's area is enough, which leaves room for the icon and the controls
        // drawn over the fill.
        EXPECT_GT (testsupport::countPixelsLike (stripImage, tile, fill, 6), tile.getWidth() * tile.getHeight() / 4)
            << "slot " << slot << " is drawn in its place";
    }
}
