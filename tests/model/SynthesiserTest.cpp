/*
 * Checks how a layer's synthesiser hands out voices: poly, mono and legato playing, voice
 * stealing, key and velocity limits, round robin and the preview voice. Most sounds play a
 * constant, so the level of the last render tells how many voices sounded and which ones; sine
 * sounds are used where pitch matters. Notes go through play(), which renders after the event, and
 * the fixture's main buffer then holds the output of that latest call. Notices to listeners arrive
 * on the message loop, so tests pump messages before they read them.
 */
#include "model/QFLayerSoundListOperations.h"
#include "support/MessagePump.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <set>

using testsupport::PlayingFixture;

namespace
{
/** A layer with one sound on every key that plays a constant, so levels add up voice by voice. */
struct ConstantLayer : ::testing::Test
{
    PlayingFixture fixture;
    // Declared after the fixture because its initialiser uses it. The sound belongs to the layer,
    // and this is just a reference to it.
    QFSamplerSound& sound = fixture.addSound (PlayingFixture::describe (fixture.constant (0.25f), { 0, 127 }, 60));

    QFSamplerVoice& voice (int index) { return fixture.synthesiser().getSamplerVoice (index); }
};

// Collects notices in the order they arrive. The layer is given a plain pointer, so a test has to
// remove the listener before the object goes out of scope.
struct LayerNotices : QFLayer::Listener
{
    std::vector<int> roundRobinLayers;
    std::vector<int> samples;
    void blinkRoundRobinLayer (int layer) override { roundRobinLayers.push_back (layer); }
    void blinkSampleRoundRobinLayer (int sample) override { samples.push_back (sample); }
};
} // namespace

TEST_F (ConstantLayer, PolyStartsAVoicePerNote)
{
    fixture.play (PlayingFixture::noteOn (60), 1024);
    fixture.play (PlayingFixture::noteOn (64), 1024);
    EXPECT_EQ (fixture.activeVoices(), 2);
    // Read at the last sample, when both notes are past their attack: 2 x 0.25 = 0.5.
    EXPECT_NEAR (fixture.main.getSample (0, 1023), 0.5f, 1.0e-6f);
}

TEST_F (ConstantLayer, MonoReleasesTheSoundingVoicesBeforeTheNewOneStarts)
{
    fixture.layer().voiceMode.setStoredTyped (QFVoiceMode::mono);
    fixture.play (PlayingFixture::noteOn (60), 1024);
    fixture.play (PlayingFixture::noteOn (64), 1024);

    // The first voice goes on in its release (2 s by default), the second sounds beside it.
    EXPECT_EQ (fixture.activeVoices(), 2);
    EXPECT_LT (voice (0).getEnvelopeLevel(), 1.0f);
    // Over a 2 s release, 1024 samples take away only about 1 percent, so a level below 0.95 would
    // mean that the voice was cut and not released.
    EXPECT_GT (voice (0).getEnvelopeLevel(), 0.95f);
    EXPECT_EQ (voice (1).getEnvelopeLevel(), 1.0f);
    EXPECT_GT (fixture.main.getSample (0, 1023), 0.48f);
}

TEST (SynthesiserLegato, ASecondKeyMovesTheSoundingVoiceAndOwnsItsRelease)
{
    PlayingFixture fixture;
    fixture.layer().voiceMode.setStoredTyped (QFVoiceMode::legato);
    // With no release time, a voice that is let go ends well within one render, so the voice count
    // shows at once whether a note-off had an effect.
    fixture.layer().release.setStoredTyped (0.0f);
    fixture.addSound (PlayingFixture::describe (fixture.sine (440.0), { 0, 127 }, 69));
    const auto frequency = [&fixture] { return PlayingFixture::frequencyOf (fixture.main.getReadPointer (0), 4096); };

    fixture.play (PlayingFixture::noteOn (69), 4096);
    fixture.play (PlayingFixture::noteOn (76), 4096);
    EXPECT_EQ (fixture.activeVoices(), 1);
    // Key 76 is 7 semitones above the root, a factor of about 1.498 or 659.3 Hz. The quotient
    // makes the tolerance relative, 0.1 percent.
    EXPECT_NEAR (frequency() / (440.0 * std::pow (2.0, 7.0 / 12.0)), 1.0, 1.0e-3);

    fixture.play (PlayingFixture::noteOff (69), 4096); // the first key lets go: nothing happens
    EXPECT_EQ (fixture.activeVoices(), 1);
    // Looks at the last 96 samples, since a voice that was ending would still be loud at the start
    // of the render.
    EXPECT_GT (fixture.main.getMagnitude (0, 4000, 96), 0.4f);

    fixture.play (PlayingFixture::noteOn (69), 4096); // back to the first key, still one voice
    EXPECT_EQ (fixture.activeVoices(), 1);
    EXPECT_NEAR (frequency() / 440.0, 1.0, 1.0e-3);

    fixture.play (PlayingFixture::noteOff (69), 4096); // the key the voice now answers releases it
    EXPECT_EQ (fixture.activeVoices(), 0);
    // The first 1024 samples are left out to give the voice time to end.
    EXPECT_EQ (fixture.main.getMagnitude (0, 1024, 3072), 0.0f);
}

TEST (SynthesiserLegato, TheVoiceGlidesToTheNewPitch)
{
    PlayingFixture fixture;
    fixture.layer().voiceMode.setStoredTyped (QFVoiceMode::legato);
    fixture.layer().glide.setStoredTyped (0.2f); // 0.2 s
    fixture.addSound (PlayingFixture::describe (fixture.sine (440.0), { 0, 127 }, 69));

    fixture.play (PlayingFixture::noteOn (69), 4096);
    fixture.play (PlayingFixture::noteOn (81), 22050);
    const auto* out = fixture.main.getReadPointer (0);
    // At 44100 the glide takes 8820 samples. This window runs from 2205 to 4410, inside the glide,
    // and the next one starts at 11025, after its end.
    const double during = PlayingFixture::frequencyOf (out + 2205, 2205);
    const double after = PlayingFixture::frequencyOf (out + 11025, 8820);
    // The glide goes from 440 to 880 Hz, so bounds well inside that span rule out both a jump and
    // a voice that has not moved.
    EXPECT_GT (during, 500.0);
    EXPECT_LT (during, 800.0);
    EXPECT_NEAR (after / 880.0, 1.0, 1.0e-3);
}

TEST_F (ConstantLayer, WhenAllVoicesSoundANewNoteTakesOne)
{
    // One note per render, each on its own key, so that every voice is held by a different note
    // when the next one comes.
    for (int note = 0; note < QFSynthesiser::numVoices; ++note)
        fixture.play (PlayingFixture::noteOn (note), 32);
    ASSERT_EQ (fixture.activeVoices(), QFSynthesiser::numVoices);

    fixture.play (PlayingFixture::noteOn (100), 256);
    EXPECT_EQ (fixture.activeVoices(), QFSynthesiser::numVoices);
    int playingNewNote = 0;
    // The voices are searched because the test does not fix which of them is taken. Counting also
    // catches a note that took two.
    for (int i = 0; i < QFSynthesiser::numVoices; ++i)
        if (voice (i).isVoiceActive() && voice (i).getNoteNumber() == 100 && voice (i).getSound() == &sound)
            ++playingNewNote;
    EXPECT_EQ (playingNewNote, 1) << "the stolen voice plays the new note";
}

TEST_F (ConstantLayer, SilentVoicesAreLeftOutAndAVoiceThatStartsAgainSounds)
{
    auto& synthesiser = fixture.synthesiser();
    for (int note : { 60, 62, 64 })
        fixture.play (PlayingFixture::noteOn (note), 256);
    // Bit i stands for voice i, and the three notes have taken voices 0, 1 and 2.
    EXPECT_EQ (synthesiser.getSoundingVoices().get(), 0b111u);

    // Without a tail the voice ends at once, and after the next render its bit is expected to be
    // clear.
    voice (1).stopNote (0.0f, false);
    fixture.render (256);
    EXPECT_EQ (synthesiser.getSoundingVoices().get(), 0b101u) << "the silent voice is no longer visited";

    fixture.play (PlayingFixture::noteOn (66), 1024);
    // The new note went to the freed voice 1, so its bit has to be set again; a voice left out
    // here would be active but silent.
    EXPECT_EQ (synthesiser.getSoundingVoices().get(), 0b111u);
    EXPECT_NEAR (fixture.main.getSample (0, 1023), 0.75f, 1.0e-6f) << "the new note sounds beside the others";
}

TEST_F (ConstantLayer, KeyAndVelocityEdges)
{
    sound.setSoundRange ({ 48, 72 });
    // These limits and the key range above hold for the table; the loop after it replaces the
    // velocity range.
    sound.setMappedVelocity ({ 40, 104 });
    struct Case
    {
        int note;
        juce::uint8 velocity;
        bool plays;
    };
    const Case cases[] = {
        { 47, 100, false }, { 48, 100, true }, { 71, 100, true }, { 72, 100, false }, // the key range's end is outside
        { 60, 39, false },  { 60, 40, true },  { 60, 104, true }, { 60, 105, false }, // both velocity ends are inside
    };
    for (const auto& c : cases)
    {
        fixture.play (PlayingFixture::noteOn (c.note, c.velocity), 64);
        EXPECT_EQ (fixture.activeVoices() == 1, c.plays) << "note " << c.note << " velocity " << (int) c.velocity;
        // A voice left over from this case would add to the count of one that the next case
        // expects.
        fixture.layer().getRenderer().stopAllVoices();
    }

    // Every MIDI velocity is matched as itself (its float form would truncate some to one less).
    for (int velocity = 1; velocity <= 127 - QFSamplerSound::minimumVelocitySpan; ++velocity)
    {
        sound.setMappedVelocity ({ velocity, 127 });
        // Makes sure that the range was stored as asked, so a failure below is about matching and
        // not about an adjusted range.
        ASSERT_EQ (sound.velocityRange.load().getStart(), velocity);
        fixture.play (PlayingFixture::noteOn (60, (juce::uint8) velocity), 32);
        ASSERT_EQ (fixture.activeVoices(), 1) << velocity;
        fixture.layer().getRenderer().stopAllVoices();
    }
}

TEST_F (ConstantLayer, TwoMatchingSoundsStartTwoVoicesAndBlinkTheRoundRobinLayerOnce)
{
    fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 60));
    LayerNotices notices;
    fixture.layer().listeners.add (&notices);

    fixture.play (PlayingFixture::noteOn (60), 1024);
    EXPECT_EQ (fixture.activeVoices(), 2);
    // Both sounds answer the key, and their levels add up: 0.25 + 0.5.
    EXPECT_NEAR (fixture.main.getSample (0, 1023), 0.75f, 1.0e-6f);
    // Waits for both sample notices; the single layer notice is then checked for an extra one.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return notices.samples.size() == 2; }));
    EXPECT_EQ (notices.roundRobinLayers, std::vector<int> { 0 });
    fixture.layer().listeners.remove (&notices);
}

TEST_F (ConstantLayer, ANoteSelectsItsSoundWhenSelectingFromMidi)
{
    // The range's end is outside, so this sound covers key 70 alone. The fixture's own sound
    // answers that key too, yet the selection has to end with just this one.
    auto& other = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 70, 71 }, 70));
    auto& operations = fixture.layer().getSoundListOperations();
    operations.selectFromMidi = true;
    fixture.play (PlayingFixture::noteOn (70), 64);
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return operations.selection.count (&other) == 1; }));
    EXPECT_EQ (operations.selection.size(), 1u);
}

//==================================================================================================
namespace
{
/** Three round-robin layers, one sound in each. */
struct RoundRobin : ::testing::Test
{
    PlayingFixture fixture;

    void SetUp() override
    {
        // Each round-robin layer gets one sound, so the sound that plays tells which layer was
        // chosen.
        fixture.layer().roundRobinLayers = 3;
        fixture.layer().release.setStoredTyped (0.0f);
        // A fixed seed makes the random modes give the same sequence in every run.
        fixture.layer().getRenderer().seedRandomGenerator (20240611);
        for (int rr = 0; rr < 3; ++rr)
            fixture.addSound (PlayingFixture::describe (fixture.constant (0.1f), { 0, 127 }, 60), 0, rr);
    }

    /** The round-robin layer of the sound each of count strikes of note played (-1 when not
        exactly one sound played). */
    std::vector<int> strike (int note, int count)
    {
        std::vector<int> played;
        for (int i = 0; i < count; ++i)
        {
            fixture.play (PlayingFixture::noteOn (note), 64);
            // Read while the key is still held, as the note-off below ends the voice and it would
            // no longer be listed.
            const auto sounding = fixture.soundingSounds();
            played.push_back (sounding.size() == 1 ? sounding[0]->roundRobinLayer.load() : -1);
            // Renders long enough for the voice to end, so that the next strike finds no other
            // sound playing.
            fixture.play (PlayingFixture::noteOff (note), 1024);
        }
        return played;
    }
};
} // namespace

TEST_F (RoundRobin, SequentialCyclesPerNote)
{
    LayerNotices notices;
    fixture.layer().listeners.add (&notices);
    EXPECT_EQ (strike (60, 4), (std::vector<int> { 0, 1, 2, 0 }));
    EXPECT_EQ (strike (62, 2), (std::vector<int> { 0, 1 })) << "another note keeps its own count";
    // Key 60 was struck four times and last played layer 0, so it goes on at 1 although key 62 was
    // played in between.
    EXPECT_EQ (strike (60, 1), std::vector<int> { 1 });
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return notices.roundRobinLayers.size() == 7; }));
    // One notice per strike, in the order of playing: four for key 60, two for 62 and one more for
    // 60.
    EXPECT_EQ (notices.roundRobinLayers, (std::vector<int> { 0, 1, 2, 0, 0, 1, 1 }));
    fixture.layer().listeners.remove (&notices);
}

TEST_F (RoundRobin, RandomNonRepeatingNeverPlaysALayerTwiceInARow)
{
    fixture.layer().roundRobinMode = 1;
    const auto played = strike (60, 30);
    std::set<int> seen (played.begin(), played.end());
    // The comparison also fails on a -1, so it checks that each strike played exactly one sound.
    EXPECT_EQ (seen, (std::set<int> { 0, 1, 2 }));
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_NE (played[i], played[i - 1]) << i;
}

TEST_F (RoundRobin, RandomStaysWithinTheLayers)
{
    fixture.layer().roundRobinMode = 2;
    for (const int layer : strike (60, 20))
        EXPECT_TRUE (juce::isPositiveAndBelow (layer, 3)) << layer;
}

TEST_F (RoundRobin, TheRandomModesRepeatWithTheSameSeed)
{
    auto& renderer = fixture.layer().getRenderer();
    for (const int mode : { 1, 2 })
    {
        // Two notes that both start at round-robin layer 0.
        fixture.layer().roundRobinMode = mode;
        renderer.seedRandomGenerator (5);
        // Each sequence uses a key not struck before, because a key keeps its position between
        // strikes and a used one would start elsewhere.
        const auto first = strike (60 + mode, 12);
        renderer.seedRandomGenerator (5);
        // The generator was seeded again just before, so the same twelve choices have to come out
        // on a different key.
        EXPECT_EQ (strike (70 + mode, 12), first) << mode;
    }
}

TEST_F (RoundRobin, AnIndexBeyondTheLayersLeftPlaysTheFirst)
{
    EXPECT_EQ (strike (60, 2), (std::vector<int> { 0, 1 }));
    fixture.layer().removeRoundRobinLayer (0); // the note's next index, 2, no longer exists
    // Two layers are left, so the index 2 falls back to 0 and the cycle is now 0, 1, 0. The key's
    // next index is then 1, which the second removal takes away in turn.
    EXPECT_EQ (strike (60, 3), (std::vector<int> { 0, 1, 0 }));
    fixture.layer().removeRoundRobinLayer (1);
    EXPECT_EQ (strike (60, 3), (std::vector<int> { 0, 0, 0 })) << "one round-robin layer plays layer 0 every time";
}

//==================================================================================================
TEST_F (ConstantLayer, APreviewPlaysAtTheRootAndANewOneCutsTheOld)
{
    // A second sound at twice the level, so that the output tells which preview is sounding.
    auto& louder = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 0, 127 }, 72));
    auto& synthesiser = fixture.synthesiser();

    synthesiser.startPreview (sound);
    fixture.render (1024);
    EXPECT_EQ (synthesiser.getPreviewSound(), &sound);
    EXPECT_NEAR (fixture.main.getSample (0, 1023), 0.25f, 1.0e-6f);
    EXPECT_EQ (fixture.activeVoices(), 0) << "the preview has its own voice";

    synthesiser.startPreview (louder);
    fixture.render (1024);
    // The first sample is the new preview's start, so any level left of the old one would show
    // here.
    EXPECT_EQ (fixture.main.getSample (0, 0), 0.0f) << "the old preview stops at once";
    EXPECT_NEAR (fixture.main.getSample (0, 1023), 0.5f, 1.0e-6f);

    fixture.layer().getRenderer().stopAllVoices(); // the preview goes into its release
    fixture.render (1024);
    // The preview was at 0.5. After 1024 samples of release it has to be lower, but not yet far
    // down.
    EXPECT_GT (fixture.main.getSample (0, 1023), 0.4f);
    EXPECT_LT (fixture.main.getSample (0, 1023), 0.5f);
}

TEST_F (ConstantLayer, APreviewEndsWithItsRecordingAndEmptiesTheSlot)
{
    // The recording is 600 samples long and the preview plays it at its root, so it is over well
    // within the render of 1024.
    auto& shortSound = fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f, 600), { 0, 127 }, 60));
    fixture.synthesiser().startPreview (shortSound);
    fixture.render (1024);
    EXPECT_EQ (fixture.synthesiser().getPreviewSound(), nullptr);
    // From sample 600, where the recording ends, the remaining 424 samples have to be exactly
    // silent.
    EXPECT_EQ (fixture.main.getMagnitude (0, 600, 424), 0.0f);
}
