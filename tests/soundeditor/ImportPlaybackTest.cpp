// Samples imported through the mapping editor play on their keys, and the mapping keyboard plays
// into the selected layer only: rendered through the real model and measured.

#include "soundeditor/QFMappingsEditorKeyboard.h"
#include "soundeditor/QFSoundsMappingsEditor.h"

#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"

#include "support/ManagerFixture.h"
#include "support/MouseEvents.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Samples rendered and thrown away after a note starts, so that its onset doesn't disturb the
// measurement.
constexpr int settle = 2048;
// At 44100 Hz this is about 0.19 seconds, some 40 periods of the lowest tone used, 220 Hz.
constexpr int measured = 8192;

/** Frequency from the rising zero crossings of a stretch of signal. */
double frequencyOf (const std::vector<float>& signal, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i)
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++crossings;
        }
    // The crossings enclose one period fewer than their count. Crossings at samples 100, 300 and
    // 500 at 44100 Hz give 2 * 44100 / 400 = 220.5 Hz. With fewer than two there is no period to
    // measure, so silence gives 0.
    return crossings < 2 ? 0.0 : (double) (crossings - 1) * sampleRate / (double) (last - first);
}

// Largest absolute sample value; an empty signal gives 0.
float peakOf (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (auto value : signal)
        peak = std::max (peak, std::abs (value));
    return peak;
}

class ImportPlaybackTest : public ::testing::Test, public testsupport::ManagerFixture
{
protected:
    // Makes the shared helpers work on the same manager that the render fixture plays, so imported
    // sounds are the ones heard.
    QFManager& manager() override { return render.manager(); }

    /** Plays a note from MIDI and returns what layer 0 gives after it settled; releases it after. */
    std::vector<float> playNote (int note)
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        // The note-on goes out at the first sample of its own block, whose output is dropped.
        render.render (render.blockSize, on);
        render.renderSamples (settle, 0);
        auto collected = render.renderSamples (measured, 0);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        render.render (render.blockSize, off);
        // Past the end of the one-second recordings: nothing of this note sounds on.
        render.renderSamples (2 * 44100, 0);
        return collected;
    }

    testsupport::RenderFixture render;
};

TEST_F (ImportPlaybackTest, EachImportedFilePlaysOnItsOwnKey)
{
    // Each tone is 1.5 times the one before, so a file on the wrong key can't pass for its
    // neighbour.
    const double frequencies[] = { 220.0, 330.0, 495.0 };
    QFSoundsMappingsEditor editor (manager());
    editor.setSize (1000, 400);
    editor.bind (layer());
    for (int i = 0; i < 3; ++i)
        editor.importFiles.add (
            qfl::File (writeSample ("tone" + juce::String (i) + ".wav", frequencies[i], 44100).getFullPathName()));
    editor.dropBand = 1;
    // The three files are expected on consecutive keys from here: 60, 61 and 62.
    editor.dropTargetKey = 60;
    editor.importSamples();
    ASSERT_EQ (layer().sounds.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        const auto played = playNote (60 + i);
        EXPECT_GT (peakOf (played), 0.05f) << "key " << 60 + i;
        // A semitone is about 6 percent, so the 2 percent tolerance also catches a file transposed
        // by one key.
        EXPECT_NEAR (frequencyOf (played, render.sampleRate), frequencies[i], frequencies[i] * 0.02)
            << "key " << 60 + i;
    }
    EXPECT_LT (peakOf (playNote (63)), 1.0e-4f) << "no file was placed on key 63";
    editor.unbind();
}

TEST_F (ImportPlaybackTest, MappingKeyboardPlaysIntoTheSelectedLayerOnly)
{
    addSound (layer (0), writeSample ("tone.wav", 330.0, 44100), 60, 61);
    auto& keyboard = manager().getMidiManager().mappingKeyboardState;
    auto& editorState = manager().getEditorState();

    editorState.setSelectedLayer (0);
    keyboard.noteOn (1, 60, 0.8f);
    render.renderSamples (settle, 0);
    const auto selected = render.renderSamples (measured, 0);
    keyboard.noteOff (1, 60, 0.0f);
    // Lets the first note run out, so that it can't be mistaken for sound from the second part.
    render.renderSamples (2 * 44100, 0);
    EXPECT_NEAR (frequencyOf (selected, render.sampleRate), 330.0, 330.0 * 0.02);

    editorState.setSelectedLayer (1);
    keyboard.noteOn (1, 60, 0.8f);
    // Keeps the settling time in the measurement, so even a short burst at the note's start would
    // be noticed. It still listens to layer 0, while layer 1 is selected.
    const auto other = render.renderSamples (settle + measured, 0);
    keyboard.noteOff (1, 60, 0.0f);
    EXPECT_LT (peakOf (other), 1.0e-4f);
}

TEST_F (ImportPlaybackTest, AClickOnTheMappingKeyboardSoundsTheSampleOfThatKey)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    addSound (layer (0), writeSample ("tone.wav", 330.0, 44100), 60, 61);
    manager().getEditorState().setSelectedLayer (0);
    auto& midiManager = manager().getMidiManager();
    auto keyboard = midiManager.makeKeyboardComponent<QFMappingsEditorKeyboard> (midiManager.mappingKeyboardState);
    // These keys include 15 white ones, 300 pixels at width 20, so key 60 lies within the 500
    // pixel bounds.
    keyboard->setAvailableRange (48, 72);
    keyboard->setKeyWidth (20.0f);
    keyboard->setBounds (0, 0, 500, 80);

    {
        testsupport::DesktopWindow window (*keyboard);
        // Rules out sound from before the click, so the tone measured next must come from it.
        EXPECT_LT (peakOf (render.renderSamples (settle, 0)), 1.0e-4f) << "silent before the press";
        const auto key = keyboard->getRectangleForKey (60).getCentre().roundToInt();
        window.press (key);
        render.renderSamples (settle, 0);
        EXPECT_NEAR (frequencyOf (render.renderSamples (measured, 0), render.sampleRate), 330.0, 330.0 * 0.02);
        window.release (key);
    }
    // Runs after the inner scope has closed the window that was showing the keyboard.
    midiManager.destroyKeyboardComponent (keyboard);
}
} // namespace
