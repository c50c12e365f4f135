/*
 * Draws the arpeggiator panel at a fixed size from a known 24-step pattern and judges the pictures
 * by counting pixels near or far from a given colour. The fixture binds the panel to a live
 * instance, so a change made on the engine or the manager shows in the next picture. Each picture
 * is also written to the gallery under its own name. The last test goes the other way: it draws on
 * the page with mouse events, renders the notes and compares their peaks.
 */
#include "panels/QFArpPanel.h"

#include "core/QFMusicalVocabulary.h"
#include "processor/QFManager.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MidiEvents.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Lane = QFArpSequencerType;

class ArpGalleryTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    static constexpr int width = 1070, height = 600;

    // The four lanes get different repeating values, so that bars and value texts vary from step
    // to step. All steps are filled, also those past the length of 24.
    ArpGalleryTest()
    {
        host (panel, { 0, 0, width, height });
        panel.bind (live());
        auto& arp = engine();
        arp.setSequencerActive (true, true);
        arp.setSequencerLength (24, true);
        for (int step = 0; step < QFArpSequencer::numSteps; ++step)
        {
            // The levels stay between 0.2 and 0.92, so no bar is empty: step 0 gives 0.2, step 1
            // gives 0.2 + 0.8 * 0.7 = 0.76.
            arp.setVolumeForStep (step, 0.2f + 0.8f * (float) ((step * 7) % 10) / 10.0f);
            // Pan covers -50 to 50 and wraps: step 0 gives -50, step 4 gives 52 - 50 = 2, step 8
            // gives 104 % 101 - 50 = -47.
            arp.setPanForStep (step, (float) ((step * 13) % 101 - 50));
            arp.setOctIndexForStep (step, step % 3 - 1);
            arp.setDensityForStep (step, step % 6);
        }
    }

    // The body runs while the panel member still exists, so it can be unbound here before the
    // manager's settings are put back.
    ~ArpGalleryTest() override
    {
        panel.unbind();
        arps().setShowSaveArpPanel (false);
        arps().setCurrentSequencerType (Lane::volume);
    }

    QFArpsManager& arps() { return manager().getArpsManager(); }
    QFArpEngine& engine() { return layer (0).getArpEngine(); }

    // Row heights move by animation steps, not at once. The steps are run by hand because a
    // picture taken straight after the selection would show the rows on their way.
    void selectLane (Lane lane)
    {
        arps().setCurrentSequencerType (lane);
        for (int tick = 0; tick < 4; ++tick)
            panel.animationStep();
    }

    juce::Image pictureOf (const juce::String& name)
    {
        testsupport::writeGallerySnapshot (panel, "arp", name);
        return testsupport::snapshot (panel);
    }

    // The base classes are constructed before this member, so manager() can already be called
    // here.
    QFArpPanel panel { manager().getArpsManager() };
};

// The colour is read once from the first row's first bar and expected in each lane. Each pass also
// looks at the next row, wrapping from the last lane to the first, which must be collapsed: none
// of its pixels may have the bar colour, but its white value texts must show.
TEST_F (ArpGalleryTest, ExpandedLanesShowBarsInTheLayerColour)
{
    const auto colour = panel.rows[0]->bars[0]->findColour (juce::Slider::thumbColourId);
    for (int lane = 0; lane < QFArpPanel::numLanes; ++lane)
    {
        selectLane ((Lane) lane);
        const auto picture = pictureOf ("expanded-" + QFMusicalVocabulary::arpRowNames[lane].toLowerCase());
        auto& row = *panel.rows[(size_t) lane];
        // The pixel counts mean something only once the row has its full height, so a wrong height
        // ends the test here.
        ASSERT_EQ (row.getHeight(), height * QFArpSequencer::expandedPercent / 100);
        EXPECT_GT (testsupport::countPixelsLike (picture, row.getBounds(), colour, 8), 500) << "bars drawn: " << lane;
        auto& collapsed = *panel.rows[(size_t) ((lane + 1) % QFArpPanel::numLanes)];
        EXPECT_EQ (testsupport::countPixelsLike (picture, collapsed.getBounds(), colour, 8), 0) << "squares, not bars";
        EXPECT_GT (testsupport::countPixelsLike (picture, collapsed.getBounds(), juce::Colours::white, 40), 50)
            << "values";
    }
}

// White text drawn at a lower alpha moves away from pure white and beyond the tolerance of 40, so
// fewer pixels match. The same bounds serve both pictures, which relies on the row not moving when
// the sequencer goes off.
TEST_F (ArpGalleryTest, SequencerOffHalvesTheLanes)
{
    const auto on = pictureOf ("sequencer-on");
    engine().setSequencerActive (false, true);
    const auto off = pictureOf ("sequencer-off-collapsed");
    const auto collapsedRow = panel.rows[1]->getBounds();
    EXPECT_GT (testsupport::countPixelsLike (on, collapsedRow, juce::Colours::white, 40),
               2 * testsupport::countPixelsLike (off, collapsedRow, juce::Colours::white, 40))
        << "the value texts fade";
}

// The bounds of the body and of the name field are used on the panel's picture without an offset.
// That holds as long as the dialog's origin is the panel's.
TEST_F (ArpGalleryTest, SaveDialogShowsItsBodyAndTitle)
{
    arps().setShowSaveArpPanel (true);
    panel.saveDialog.nameEditor.setText ("Rolling Chords");
    const auto picture = pictureOf ("save-dialog");
    const auto body = panel.saveDialog.getBodyBounds();
    EXPECT_GT (testsupport::countPixelsLike (picture, body.withHeight (body.getHeight() / 4), juce::Colours::white, 60),
               30)
        << "the title";
    // A third of the field is enough, because the text and the edges cover part of its fill.
    const auto field = panel.saveDialog.nameEditor.getBounds();
    EXPECT_GT (testsupport::countPixelsLike (picture, field, juce::Colour (0xff25252f), 2),
               field.getWidth() * field.getHeight() / 3);
}

// The icon is whatever differs from the bar's background, sampled in the middle of the bar two
// pixels below its top. A button's bounds are relative to the bar, so the bar's position is added
// to find them in the picture.
TEST_F (ArpGalleryTest, ThePatternBarsListButtonShowsItsIconAsLargeAsItsNeighboursDo)
{
    const auto picture = pictureOf ("pattern-bar");
    auto& bar = panel.patternController;
    const auto barBackground = picture.getPixelAt (bar.getX() + bar.getWidth() / 2, bar.getY() + 2);
    const auto iconPixels = [&] (juce::Component& button)
    { return testsupport::countPixelsUnlike (picture, button.getBounds() + bar.getPosition(), barBackground, 12); };

    const auto list = iconPixels (bar.listButton);
    const auto area = bar.listButton.getWidth() * bar.listButton.getHeight();
    // One part in 25 is 4 percent: a button of 30 by 30 pixels would need more than 36 icon
    // pixels.
    EXPECT_GT (list, area / 25) << "the icon covers a visible share of the button";
    for (auto* neighbour : { &bar.previousButton, &bar.nextButton, &bar.saveButton })
        EXPECT_GT (list, iconPixels (*neighbour) / 3) << "beside its neighbours' icons";
}

TEST_F (ArpGalleryTest, AVolumeLaneDrawnOnThePageSetsTheLevelsOfTheArpNotes)
{
    auto& processor = rig.getProcessor();
    // Rendered as fast as it goes, right after the sound is added: offline, as a bounce.
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleFileRate, blockSize);
    addSound (layer (0), writeSample ("long.wav", 440.0, 88200), 0, 128);
    // The shortest release, so that the loud run's notes have ended before the quiet run: its
    // peak is then its own notes', not how the loud run's same-pitch tails happen to add up.
    layer (0).release.setStoredTyped (0.0f);
    // Holds one note for 40 blocks and returns the peak of the first channel. The block with the
    // note-off is rendered but not measured, so the peak comes from blocks 0 to 38.
    const auto renderPeak = [&processor]
    {
        float peak = 0.0f;
        juce::AudioBuffer<float> audio (processor.getTotalNumOutputChannels(), blockSize);
        for (int block = 0; block < 40; ++block)
        {
            audio.clear();
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
            if (block == 39)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            testsupport::runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, midi); });
            if (block < 39)
                peak = juce::jmax (peak, audio.getMagnitude (0, 0, audio.getNumSamples()));
        }
        // Another 40 blocks without events let the sound die away, so the next call starts from
        // silence.
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer none;
            testsupport::runOnAudioThreadOrAbort ([&] { processor.processBlock (audio, none); });
        }
        return peak;
    };

    selectLane (Lane::volume);
    // The press lands on bar 3 only. With shift held it sets the whole lane, which is why the
    // levels are then read at steps 0 and 20.
    auto& bar = *panel.rows[0]->bars[3];
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // A level is one minus the distance from the top: 0.0 gives 1.0, and 0.75 gives 0.25.
    const auto paint = [&] (float fromTop)
    {
        const juce::Point<float> at { bar.getWidth() / 2.0f, fromTop * (float) bar.getHeight() };
        bar.mouseDown (testsupport::makeMouseEvent (bar, at, shift));
        bar.mouseUp (testsupport::makeMouseEvent (bar, at, shift));
    };
    paint (0.0f);
    ASSERT_FLOAT_EQ (engine().getVolumeForStep (0), 1.0f);
    const float loud = renderPeak();
    paint (0.75f);
    ASSERT_NEAR (engine().getVolumeForStep (20), 0.25f, 0.01f);
    const float quiet = renderPeak();
    // Also keeps the division below away from zero. The ratio cancels what both runs share, such
    // as the sample's level and the velocity.
    EXPECT_GT (loud, 0.01f) << "the arp notes sound";
    EXPECT_NEAR (quiet / loud, 0.25f, 0.05f) << "the lane's level scales the notes";
}
} // namespace
