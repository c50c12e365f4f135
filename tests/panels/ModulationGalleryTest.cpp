/*
 * Paints the modulation page with three routings and checks the pictures by their pixels. SetUp
 * adds the links in a fixed order, so that row 0 is plain, row 1 bypassed and row 2 inverted, and
 * the row checks depend on that order. Three tests choose a shape for the selected engine, take a
 * picture and check the curve or the step bars together with the rows. The last changes the
 * routings by four routes and checks the colour of the rows after each.
 */
#include "panels/QFModulationPanel.h"

#include "core/QFSerializationMode.h"
#include "library/QFLibraryManager.h"
#include "model/QFModel.h"
#include "processor/QFUndoHistory.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;
using Kind = QFModulationDestDescriptor::Kind;

// The modulation page as the window shows it, painted for a person to look at, with three
// routings: a plain one, a bypassed one and an inverted one.
class ModulationGallery : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    void SetUp() override
    {
        editor().setSize (1024, 768);
        manager().getEditorState().setCurrentPanel (QFEditorPanel::modulation);
        auto& routing = live().getModulationManager();
        routing.addModulation (Source::engine (0), Dest::masterVolume());
        routing.addModulation (Source::engine (1), Dest::layerParameter (Kind::layerPan, 0));
        routing.addModulation (Source::engine (2), Dest::layerParameter (Kind::layerVolume, 1));
        routing.getLinks()[1]->getState().setBypassed (true);
        routing.getLinks()[2]->getState().setInverted (true);
        // Lays the list out again now that the three links exist and two have been changed.
        page().modulationList->resized();
    }

    QFState& live() { return manager().getModel().getLiveState(); }
    // Looked up through the live state on each call, so no engine is held over from a state that
    // has been replaced.
    QFModulationEngine& selected() { return live().getEngine (live().getSelectedEngine()); }
    QFModulationPanel& page()
    {
        return *dynamic_cast<QFModulationPanel*> (editor().getPage (QFEditor::Page::modulation));
    }

    // Gives the part's area in the page's coordinates, which are also those of the pictures taken
    // of the page.
    juce::Rectangle<int> onPage (juce::Component& part) { return page().getLocalArea (&part, part.getLocalBounds()); }

    /** Pictures the page, writes it into the gallery and checks that every text shows. */
    juce::Image picture (const juce::String& name)
    {
        // Brings the page up to date with the model first, as the tests change the engine
        // directly.
        page().updateView();
        const auto image = testsupport::snapshot (page());
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "panels", name).existsAsFile());
        EXPECT_EQ (testsupport::textsNotDrawn (image, page(), page()), juce::StringArray());
        return image;
    }

    // Counts pixels near the text colour, which serves for the curve, the step bars and the range
    // tracks alike.
    int curvePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        return testsupport::countPixelsLike (image, area, QFColours::text, 40);
    }

    /** Each step's bar stands above the centre line when its value is well above one half and
        hangs below it when well below. */
    void expectBarsFollowTheSteps (const juce::Image& image, int steps)
    {
        auto& sequencer = page().waveform->getSequencer();
        for (int k = 0; k < steps; ++k)
        {
            const auto value = selected().getSequencerStepValue (k);
            // A bar near the centre line is too short to judge. A value of 0.6 is only 0.1 away
            // and is skipped; 0.8 is 0.3 away and is checked.
            if (std::abs (value - 0.5f) < 0.2f)
                continue;
            const auto bar = onPage (sequencer.getSlider (k));
            // Leaves out a band around the centre line. For a bar area 100 high, the upper part
            // covers rows 0 to 41 and the lower part rows 58 to 99.
            const auto above = bar.withHeight (bar.getHeight() * 42 / 100);
            const auto below = bar.withTrimmedTop (bar.getHeight() * 58 / 100);
            SCOPED_TRACE ("step " + juce::String (k) + " at " + juce::String (value));
            // More than one full row of pixels counts as a bar. Both halves are compared in both
            // directions, so a value of 0.9 must fill the upper part and also leave the lower one
            // almost empty.
            EXPECT_EQ (curvePixels (image, above) > bar.getWidth(), value > 0.5f);
            EXPECT_EQ (curvePixels (image, below) > bar.getWidth(), value < 0.5f);
        }
    }

    void expectTheRoutingRows (const juce::Image& image)
    {
        auto* plain = page().modulationList->getRow (0);
        auto* bypassed = page().modulationList->getRow (1);
        auto* inverted = page().modulationList->getRow (2);
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_TRUE (plain != nullptr && bypassed != nullptr && inverted != nullptr);
        const auto plainTrack = curvePixels (image, onPage (*plain->rangeSlider));
        // Needed for the next check, since no count can be below a quarter of 0. If the plain
        // track has 200 pixels, the bypassed one must have fewer than 50.
        EXPECT_GT (plainTrack, 0);
        EXPECT_LT (curvePixels (image, onPage (*bypassed->rangeSlider)), plainTrack / 4)
            << "the bypassed routing's range is dimmed";
        // The plain row has both toggles off and serves as the reference: a different picture
        // means on, an equal one means off.
        EXPECT_FALSE (testsupport::imagesEqual (image.getClippedImage (onPage (*inverted->invertToggle)),
                                                image.getClippedImage (onPage (*plain->invertToggle))))
            << "INVERT shows on";
        EXPECT_TRUE (testsupport::imagesEqual (image.getClippedImage (onPage (*inverted->bypassToggle)),
                                               image.getClippedImage (onPage (*plain->bypassToggle))))
            << "only the bypassed row shows BYPASS on";
    }
};

TEST_F (ModulationGallery, SineWithThreeRoutings)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sine);
    const auto image = picture ("modulation-sine");
    EXPECT_FALSE (page().waveform->getSequencer().isVisible());

    // One peak reaches the top strip and one trough the bottom strip, in opposite halves; the
    // cursor's column at the left edge is left out.
    const auto curve = onPage (*page().waveform).withTrimmedLeft (4);
    const auto strip = curve.getHeight() / 10;
    const auto left = curve.withWidth (curve.getWidth() / 2), right = curve.withTrimmedLeft (curve.getWidth() / 2);
    const auto top = [strip] (juce::Rectangle<int> r) { return r.withHeight (strip); };
    const auto bottom = [strip] (juce::Rectangle<int> r) { return r.withTrimmedTop (r.getHeight() - strip); };
    // Comparing two booleans for inequality asks that exactly one is true, so the checks hold
    // whichever half has the peak. With the peak on the left, the left half touches the top strip
    // only and the right half the bottom strip only.
    EXPECT_NE (curvePixels (image, top (left)) > 0, curvePixels (image, top (right)) > 0);
    EXPECT_NE (curvePixels (image, bottom (left)) > 0, curvePixels (image, bottom (right)) > 0);
    EXPECT_NE (curvePixels (image, top (left)) > 0, curvePixels (image, bottom (left)) > 0);
    expectTheRoutingRows (image);
}

TEST_F (ModulationGallery, StepSequenceWithThreeRoutings)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    selected().setSequencerLenghtStepsNumber (8);
    // Each value lies at least 0.3 from one half, so no step is skipped by the bar check. The
    // repeated 1.0 puts two high bars side by side.
    const float pattern[] = { 1.0f, 0.0f, 0.9f, 0.1f, 1.0f, 1.0f, 0.0f, 0.8f };
    for (int k = 0; k < 8; ++k)
        selected().setSequencerStepValue (k, pattern[k]);
    const auto image = picture ("modulation-steps");
    ASSERT_TRUE (page().waveform->getSequencer().isVisible());
    expectBarsFollowTheSteps (image, 8);
    expectTheRoutingRows (image);
}

TEST_F (ModulationGallery, RandomSequenceWithThreeRoutings)
{
    selected().setSelectedShapeType (QFModulationShapeTypes::sequence);
    selected().setSequencerLenghtStepsNumber (16);
    // A fixed seed makes the sequence the same on every run. Values that fall near one half are
    // passed over by the bar check.
    selected().seedRandomGenerator (59);
    selected().randomizeSequence();
    const auto image = picture ("modulation-random");
    ASSERT_TRUE (page().waveform->getSequencer().isVisible());
    expectBarsFollowTheSteps (image, 16);
    expectTheRoutingRows (image);
}
// Rows made after the page was bound (a new routing) and rows of a page bound afresh by the editor
// (undo, redo, a preset load) show their range and live values in the pack's colour from their
// first paint, without anything resizing the list.
TEST_F (ModulationGallery, RoutingRowsShowThePackColourFromTheirFirstPaint)
{
    constexpr juce::uint8 rangePackColourIndex = 7;
    const auto packColour = manager().getLibraryManager().getCurrentPackColour (rangePackColourIndex);
    auto& history = manager().getUndoHistory();
    // The cases run in order and build on each other: three rows become four, undo takes one away,
    // redo brings it back, and the preset load keeps four.
    struct Case
    {
        const char* name;
        std::function<void()> act;
        int rows;
    };
    const Case cases[] = {
        { "new-routing",
          [&]
          {
              // Recorded before the link is added, so that undo returns to three routings.
              history.recordState();
              live().getModulationManager().addModulation (Source::engine (3),
                                                           Dest::layerParameter (Kind::layerPan, 2));
          },
          4 },
        { "undo", [&] { history.undo(); }, 3 },
        { "redo", [&] { history.redo(); }, 4 },
        { "preset-load",
          [&]
          {
              // Writes the current state out as a preset and reads it straight back, so the row
              // count must not change.
              juce::XmlElement preset ("Quillfen.Plinkmoor_State");
              manager().getState (preset, QFSerializationMode::preset);
              ASSERT_TRUE (manager().setState (&preset, QFSerializationMode::preset));
          },
          4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act();
        // Queued messages run first, so the page has caught up with the action before the rows are
        // pictured and counted.
        testsupport::deliverPendingMessages();
        const auto image = picture (juce::String ("modulation-rows-after-") + c.name);
        ASSERT_EQ (page().modulationList->getListBox().getModel()->getNumRows(), c.rows);
        for (int row = 0; row < c.rows; ++row)
        {
            auto* item = page().modulationList->getRow (row);
            ASSERT_NE (item, nullptr);
            // A bypassed row is drawn dimmed, so the full pack colour is not expected there.
            if (item->isShownBypassed())
                continue;
            SCOPED_TRACE ("row " + juce::String (row));
            // The range spans the whole track; the dots hang below its middle.
            const auto slider = onPage (*item->rangeSlider);
            const auto trackCentre = slider.getCentre();
            // For a slider 50 high this is rows 31 to 40, clear of the track at the middle.
            const auto dots = slider.withTrimmedTop (slider.getHeight() * 62 / 100).withHeight (slider.getHeight() / 5);
            // The track's centre must match the pack colour exactly; the dots only need some
            // pixels near it.
            EXPECT_EQ (image.getPixelAt (trackCentre.x, trackCentre.y), packColour);
            EXPECT_GT (testsupport::countPixelsLike (image, dots, packColour, 60), 0);
            EXPECT_EQ (testsupport::countPixelsLike (image, slider, juce::Colours::black, 8), 0);
        }
    }

    // The editor's colour refresh reaches the rows as it reaches the other pages.
    auto& first = *page().modulationList->getRow (0);
    // Puts a wrong colour in first, so the check passes only if the refresh replaces it.
    first.setRangeColour (juce::Colours::red);
    editor().updateLayerColours();
    EXPECT_EQ (first.rangeSlider->findColour (juce::Slider::thumbColourId), packColour);
}
} // namespace
