// Pictures of the sounds-editor page with the sound editor filled in, for a person to look at,
// with probes for what each must show.

#include "soundeditor/QFSoundsEditorPanel.h"

#include "core/QFColours.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayerSoundListOperations.h"
#include "processor/QFProcessor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Hosts the whole page at 1200 by 800, bound to the fixture's layer. The page is a member here and
// the manager comes from a base class, so the page is destroyed first; the destructor unbinds it
// before that.
class SoundEditorGalleryTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    SoundEditorGalleryTest()
    {
        host (page, { 0, 0, 1200, 800 });
        page.bind (layer());
    }
    ~SoundEditorGalleryTest() override { page.unbind(); }

    QFSamplerSound& addLoadedSound (const juce::String& name, int low, int high)
    {
        return addLoadedSound (writeSample (name, 220.0, 88200), low, high);
    }

    // The change is announced by hand after the sound has been added, so that listeners find it
    // already in the layer.
    QFSamplerSound& addLoadedSound (const juce::File& file, int low, int high)
    {
        auto& sound = addSound (layer(), file, low, high);
        layer().listeners.call (&QFLayer::Listener::soundListChanged);
        return sound;
    }

    /** Shows the page once the selected sound's waveform has been read. */
    juce::Image pictureWhenLoaded (QFSamplerSound& sound)
    {
        // The page is painted once before the wait, and the picture handed back is a second one,
        // taken after the thumbnail has been read. A thumbnail that does not exist yet counts as
        // not loaded. If the wait runs out, the test is marked as failed but still gets a picture.
        page.updateView();
        testsupport::snapshot (page);
        EXPECT_TRUE (testsupport::pumpMessagesUntil (
            [&]
            {
                auto* thumbnail = sound.getThumbnail();
                return thumbnail != nullptr && thumbnail->isFullyLoaded();
            }));
        return testsupport::snapshot (page);
    }

    // Drives the processor directly, with no audio device, for 20 blocks. No note-off is sent, so
    // the note has not been released when the caller takes its picture.
    void playNote (int note)
    {
        auto& processor = rig.getProcessor();
        // Rendered as fast as it goes: offline, as a bounce, so that a shifted start is waited for.
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleFileRate, blockSize);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            // Emptied after the first block, or the same note-on would be played again in each
            // later one.
            midi.clear();
        }
    }

    void expectEveryTextDrawn (const juce::Image& image)
    {
        auto missing = testsupport::textsNotDrawn (image, page, *page.soundEditor);
        // The loop boxes draw their titles through their title labels, which the probe checks too.
        missing.removeString ("START LOOP");
        missing.removeString ("END LOOP");
        EXPECT_EQ (missing.joinIntoString ("|"), "");
    }

    QFSoundsEditorPanel page { manager() };
};

TEST_F (SoundEditorGalleryTest, LoopedSoundWithMarkersFadesAndAPlayingVoice)
{
    // The loop, 0.35 to 0.75, lies well within the sample range, 0.1 to 0.9, so that the markers
    // stand apart in the picture.
    auto& sound = addLoadedSound ("Strings_Loop.wav", 36, 60);
    sound.setStartSoundPosition (0.1f);
    sound.setEndSoundPosition (0.9f);
    sound.loopOn = true;
    sound.setStartLoopPosition (0.35f);
    sound.setEndLoopPosition (0.75f);
    sound.setLoopCrossfade (0.2f);
    sound.fadeIn = 0.1f;
    sound.fadeOut = 0.15f;
    layer().getSoundListOperations().selectOnly (&sound);
    // Taken before the note is played, as the reference for the pixel count at the end.
    const auto still = pictureWhenLoaded (sound);

    playNote (48);
    auto& waveform = page.soundEditor->waveform;
    // The voice shows only after messages have been delivered. The test stops here if it never
    // does, since the comparison below would then prove nothing.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return waveform.isShowingVoices(); }));
    const auto playing = testsupport::snapshot (page);
    EXPECT_TRUE (testsupport::writeGalleryImage (playing, "soundeditor", "sound_editor_looped").existsAsFile());

    expectEveryTextDrawn (playing);
    EXPECT_EQ (page.soundEditor->loopButton.getButtonText(), "LOOP ON");
    const auto waveArea = page.getLocalArea (&waveform, waveform.getLocalBounds());
    // A line drawn from top to bottom changes about one pixel in each row, so more than half the
    // height in changed pixels is enough to tell that it is there.
    auto differing = 0;
    for (int y = waveArea.getY(); y < waveArea.getBottom(); ++y)
        for (int x = waveArea.getX(); x < waveArea.getRight(); ++x)
            differing += still.getPixelAt (x, y) != playing.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, waveArea.getHeight() / 2) << "the voice line shows over the waveform";
}

TEST_F (SoundEditorGalleryTest, ReversedSound)
{
    // A struck bell: loud at first, dying away, so that the reversed picture shows which end is which.
    juce::AudioBuffer<float> bell (1, 88200);
    // The envelope falls from 1 to exp (-4), about 0.018, over the 88200 samples, so the two ends
    // differ plainly.
    for (int i = 0; i < bell.getNumSamples(); ++i)
        bell.setSample (0, i, 0.9f * std::exp (-4.0f * (float) i / 88200.0f) * std::sin ((float) i * 0.06f));
    auto& sound = addLoadedSound (samples.write ("Bell_Reverse.wav", bell, sampleFileRate), 36, 60);
    sound.reverse = true;
    sound.fadeIn = 0.2f;
    layer().getSoundListOperations().selectOnly (&sound);
    const auto image = pictureWhenLoaded (sound);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "soundeditor", "sound_editor_reversed").existsAsFile());

    expectEveryTextDrawn (image);
    const auto& reverse = page.soundEditor->reverseButton;
    // The picture is of the whole page, so the button's bounds are first moved into the page's
    // coordinates.
    const auto bounds = page.getLocalArea (&reverse, reverse.getLocalBounds());
    EXPECT_GT (testsupport::countPixelsLike (image, bounds, QFColours::accentDark, 8),
               bounds.getWidth() * bounds.getHeight() / 2)
        << "REVERSE shows on";

    // Reversed, the bell's loud strike is drawn at the right end.
    const auto& waveform = page.soundEditor->waveform;
    const auto area = page.getLocalArea (&waveform, waveform.getLocalBounds());
    const auto quarter = area.getWidth() / 4;
    const auto inked = [&] (juce::Rectangle<int> part)
    { return testsupport::countPixelsUnlike (image, part, QFColours::darkBackground, 40); };
    // Compares the last quarter with the second eighth. The right part is twice as wide, so evenly
    // spread ink would make both sides equal; the check passes only if the ink on the right is
    // denser.
    EXPECT_GT (inked (area.withTrimmedLeft (3 * quarter)),
               2 * inked (area.withWidth (quarter).withTrimmedLeft (quarter / 2)));
}

// Takes the empty layer's picture before any sound has been shown, then shows a sound and returns
// to the empty layer. The two pictures must match, which catches a control that keeps an old
// value.
TEST_F (SoundEditorGalleryTest, LoopEndAtTheSampleEndAndThenAnEmptyLayer)
{
    // The picture of an empty layer as the page shows it first.
    page.bind (layer (1));
    page.updateView();
    const auto firstEmpty = testsupport::snapshot (*page.soundEditor);
    page.bind (layer());

    auto& sound = addLoadedSound ("Pad_Loop.wav", 36, 60);
    sound.loopOn = true;
    // The loop end is not set in this test. Its box must still read 75.51%, because the loop
    // cannot run past the sample end.
    sound.setEndSoundPosition (0.7551f);
    sound.setStartLoopPosition (0.3f);
    sound.volume = 80;
    sound.tune = 5;
    layer().getSoundListOperations().selectOnly (&sound);
    const auto looped = pictureWhenLoaded (sound);
    EXPECT_TRUE (testsupport::writeGalleryImage (looped, "soundeditor", "sound_editor_loop_at_end").existsAsFile());
    expectEveryTextDrawn (looped);
    auto& endLoop = page.soundEditor->endLoopBox.slider;
    EXPECT_EQ (endLoop.getTextFromValue (endLoop.getValue()), "75.51%");

    page.bind (layer (1));
    page.updateView();
    const auto empty = testsupport::snapshot (*page.soundEditor);
    EXPECT_TRUE (testsupport::writeGalleryImage (empty, "soundeditor", "sound_editor_empty_layer").existsAsFile());
    EXPECT_TRUE (testsupport::imagesEqual (empty, firstEmpty)) << "nothing of the sound before stays";
    testsupport::writeGalleryImage (firstEmpty, "soundeditor", "sound_editor_first_empty_layer");
}

TEST_F (SoundEditorGalleryTest, MultipleSelection)
{
    auto& a = addLoadedSound ("Kick.wav", 36, 40);
    auto& b = addLoadedSound ("Snare.wav", 40, 44);
    auto& operations = layer().getSoundListOperations();
    operations.selectOnly (&a);
    operations.addToSelection (&b);
    // Three layers give three buttons and the +, the four counted at the end. The field is set
    // directly and reaches the page through the updateView in pictureWhenLoaded.
    layer().roundRobinLayers = 3;
    const auto image = pictureWhenLoaded (a);
    EXPECT_TRUE (testsupport::writeGalleryImage (image, "soundeditor", "sound_editor_multi").existsAsFile());

    expectEveryTextDrawn (image);
    auto& editor = *page.soundEditor;
    // Stops the test on a wrong count, because the next line reads element 0.
    ASSERT_EQ (editor.sampleButtons.size(), 1u);
    EXPECT_FALSE (editor.sampleButtons[0]->isEnabled());
    EXPECT_EQ (editor.roundRobinButtons.size(), 4u);
}
} // namespace
