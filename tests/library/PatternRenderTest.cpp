#include "effects/QFEffectsStack.h"
#include "engine/QFSoundDescription.h"
#include "library/LibraryFixture.h"
#include "library/QFArpsManager.h"
#include "model/QFLayer.h"
#include "performance/QFArpEngine.h"
#include "support/SampleFolder.h"

#include <cmath>
#include <map>
#include <set>

using namespace librarytest;

namespace
{
constexpr int clickLength = 32;
/** Two bars at the default 120 beats per minute. */
constexpr int renderedSamples = 4 * 44100;
constexpr float onsetLevel = 1.0e-3f;
/** An onset is a sample above onsetLevel after this many samples of silence. */
constexpr int silenceBefore = 256;
/** Onsets are compared on this grid: a repitched click may start a sample or two apart. */
constexpr int onsetGrid = 8;
} // namespace

/** Layer 0 of a real instance plays a short click on every key; a held chord through its
    arpeggiator turns each pattern into audible onsets. */
class PatternRenderFixture : public LibraryFixture
{
public:
    PatternRenderFixture()
    {
        juce::AudioBuffer<float> click (1, clickLength);
        juce::FloatVectorOperations::fill (click.getWritePointer (0), 0.5f, clickLength);
        const auto file = samples.write ("click.wav", click, render.sampleRate);

        QFSoundDescription description;
        description.files.push_back ({ qfl::File (file.getFullPathName()), 120 });
        description.keyRange = { 0, 128 };
        description.lowKey = 0;
        description.rootNote = 60;
        description.repitchMode = QFRepitchMode::legacy;
        layer().addSound (description, 0, 0, false);
        layer().getEffects().getVolumePanState().volume.setStoredValue (1.0f);
        testsupport::RenderFixture::prepareForMeasuring (render.live());
    }

    QFLayer& layer() { return render.live().getLayer (0); }

    /** Holds C major for two bars and returns the onsets heard, in samples from the first. */
    std::vector<int> playHeldChord()
    {
        juce::MidiBuffer chord;
        for (const int note : { 60, 64, 67 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        render.render (render.blockSize, chord);
        auto heard = levelsOf (render.main, render.blockSize);
        const auto rest = render.renderSamples (renderedSamples - render.blockSize);
        for (const auto level : rest)
            heard.push_back (std::abs (level));

        juce::MidiBuffer release;
        for (const int note : { 60, 64, 67 })
            release.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        render.render (render.blockSize, release);
        render.renderSamples (renderedSamples / 4);
        return onsetsIn (heard);
    }

private:
    static std::vector<float> levelsOf (const juce::AudioBuffer<float>& buffer, int n)
    {
        std::vector<float> levels;
        for (int i = 0; i < n; ++i)
            levels.push_back (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i))));
        return levels;
    }

    static std::vector<int> onsetsIn (const std::vector<float>& levels)
    {
        std::vector<int> onsets;
        int quietRun = silenceBefore;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            if (levels[i] > onsetLevel)
            {
                if (quietRun >= silenceBefore)
                    onsets.push_back ((int) i);
                quietRun = 0;
            }
            else
                ++quietRun;
        }
        for (auto& onset : onsets)
            onset = (int) std::lround ((double) (onset - onsets.front()) / onsetGrid);
        return onsets;
    }

    SampleFolder samples;
};

TEST_F (PatternRenderFixture, EveryBuiltInPatternPlaysItsOwnAudibleRhythm)
{
    auto& arps = manager().getArpsManager();
    std::map<std::vector<int>, juce::String> rhythms;
    for (const auto* file : QFArpsManager::builtInPatternFiles)
    {
        const auto name = juce::String (file).upToLastOccurrenceOf (".", false, false);
        SCOPED_TRACE (name);
        ASSERT_TRUE (arps.loadPattern (name));
        EXPECT_TRUE (layer().getArpEngine().isSequencerActive());
        EXPECT_TRUE (layer().getArpEngine().isActive());

        const auto onsets = playHeldChord();
        EXPECT_GE (onsets.size(), 8u);
        const auto [other, isNew] = rhythms.emplace (onsets, name);
        EXPECT_TRUE (isNew) << name << " sounds like " << other->second;
    }
    EXPECT_TRUE (takePopups().empty());
}

TEST_F (PatternRenderFixture, TripletDriveAccentsEveryThirdSixteenth)
{
    ASSERT_TRUE (manager().getArpsManager().loadPattern ("Triplet Drive"));
    const auto onsets = playHeldChord();

    // Its first steps sound on 0 and 3, then keep sounding on every third sixteenth.
    const double sixteenth = 44100.0 * 60.0 / 120.0 / 4.0 / onsetGrid;
    ASSERT_GE (onsets.size(), 3u);
    EXPECT_EQ (onsets[0], 0);
    EXPECT_NEAR (onsets[1], 3 * sixteenth, 1.0);
    EXPECT_NEAR (onsets[2], 6 * sixteenth, 1.0);
}
