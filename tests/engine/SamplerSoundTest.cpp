/*
 * Checks how a sound built from pooled recordings keeps its settings: the text record it is saved
 * to, the limits put on incoming values, the region and its loop in fractions or beats, and the
 * choice, tempo and waveform of its entries. The fixture writes short recordings to disk, takes a
 * handle for each from the processor's pool and moves the handles into a new sound. Tests then
 * drive the sound through its setters or a description and read its public fields back. Many
 * expectations depend on the order of the calls, because a setter limits its value against the
 * positions already stored.
 */
#include "engine/QFSamplerSound.h"
#include "engine/QFSoundFilePool.h"
#include "processor/QFProcessor.h"
#include "support/SampleFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// The low rate keeps recordings small while a beat stays a whole number of samples. samplesPerBeat
// is written out rather than computed, so it has to change along with the rate or the tempo.
constexpr double beatRate = 4800.0;
constexpr int beatTempo = 120;
constexpr int samplesPerBeat = 2400; // 4800 Hz x 60 / 120

// A record with every field away from its default (written by hand from the record layout).
const juce::String goldenRecord =
    "87.v....vC...P......5C...zOZlYl9LyLy7SyLybOMyLS9zLyL0CL....HA...D.........f+.E.......vu9++++q.....d....ADP......"
    ".....D.";
// The same record as an earlier version wrote it: it ends after the velocity range.
const juce::String goldenLegacyRecord =
    "75.v....vC...P......5C...zOZlYl9LyLy7SyLybOMyLS9zLyL0CL....HA...D.........f+.E.......vu9++++q.....d....";

// Holds the settings that goldenRecord encodes. The record test compares the two in both
// directions, so a value changed here needs the text changed with it. The values also have to lie
// within the sound's limits, because they must come out of applyDescription unaltered.
QFSoundDescription goldenDescription()
{
    QFSoundDescription d;
    // Equals the start of keyRange below, which is how setSoundRange leaves the two fields on a
    // sound.
    d.lowKey = 48;
    d.rootNote = 60;
    d.loopOn = true;
    d.start = 0.25f;
    d.end = 0.75f;
    d.loopStart = 0.3f;
    d.loopEnd = 0.7f;
    d.fadeIn = 0.1f;
    d.fadeOut = 0.2f;
    d.loopCrossfade = 0.05f;
    d.keyRange = { 48, 72 };
    d.reverse = true;
    d.volume = 80;
    d.pan = -0.5f;
    d.tune = -2;
    d.velocityRange = { 10, 120 };
    // A sound accepts this mode for recordings of up to a minute, so the record test needs a short
    // one.
    d.repitchMode = QFRepitchMode::repitch;
    d.formantMode = QFFormantMode::formantB;
    d.tempoSync = true;
    d.speedFactor = 2.0;
    return d;
}

// GoogleTest builds a new fixture for each test, so pool, files and thumbnail cache start afresh.
// Sounds are locals of the test bodies and are destroyed before these members, which they were
// built from.
struct SoundFixture : ::testing::Test
{
    QFProcessor processor;
    SampleFolder samples;
    juce::AudioThumbnailCache thumbnails { 8 };

    QFSoundFilePool& pool() { return processor.getManager().getSoundFilePool(); }

    // Builds a sound with one entry for each pair of file and tempo, in the given order, so index
    // 0 is the first pair. A tempo of 0 or below asks the sound to guess one. The key becomes a
    // range of one key: 60 gives 60..61, the end being exclusive.
    std::unique_ptr<QFSamplerSound> makeSound (const std::vector<std::pair<juce::File, int>>& files, int key = 60,
                                               bool withThumbnail = false)
    {
        std::vector<QFSampleEntry> entries;
        for (const auto& [file, bpm] : files)
        {
            const qfl::File location (file.getFullPathName());
            auto handle = pool().acquire (location, 0);
            // A fatal assertion cannot be used in a function that returns a value, so a failed
            // acquire is reported here and the null handle still goes into the entry.
            EXPECT_NE (handle, nullptr) << file.getFullPathName();
            entries.emplace_back (location, std::move (handle), bpm);
        }
        return std::make_unique<QFSamplerSound> (pool(), std::move (entries), key,
                                                 processor.getManager().getFormatManager(), thumbnails, 0,
                                                 withThumbnail);
    }

    /** A one-entry sound whose recording is a whole number of beats at 120 bpm. */
    std::unique_ptr<QFSamplerSound> makeBeatSound (int beats)
    {
        // The beat count is part of the file name, so recordings of different lengths do not
        // overwrite each other within a test. For 8 beats the file holds 19200 samples, which is 4
        // seconds.
        return makeSound (
            { { samples.writeWav ("beats" + juce::String (beats) + ".wav", beats * samplesPerBeat, beatRate),
                beatTempo } });
    }

    std::unique_ptr<QFSamplerSound> makePlainSound() { return makeBeatSound (8); }
};

// Turns a synced loop position, stored as beat / 100, back into its beat number.
int beatOf (float loopValue)
{
    // Rounding is needed because most hundredths have no exact float: 0.53f x 100 comes out just
    // below 53, and a plain cast would give beat 52.
    return (int) std::lround (loopValue * 100.0f);
}

// Compares with exact equality, floats included, since a record has to return the same values it
// was given and not near ones. The checks are not fatal, so one run reports every field that
// differs. A setting added to the description goes unchecked until it is added here too.
void expectSameSettings (const QFSoundDescription& a, const QFSoundDescription& b)
{
    EXPECT_EQ (a.lowKey, b.lowKey);
    EXPECT_EQ (a.rootNote, b.rootNote);
    EXPECT_EQ (a.loopOn, b.loopOn);
    EXPECT_EQ (a.pingPong, b.pingPong);
    EXPECT_EQ (a.start, b.start);
    EXPECT_EQ (a.end, b.end);
    EXPECT_EQ (a.loopStart, b.loopStart);
    EXPECT_EQ (a.loopEnd, b.loopEnd);
    EXPECT_EQ (a.fadeIn, b.fadeIn);
    EXPECT_EQ (a.fadeOut, b.fadeOut);
    EXPECT_EQ (a.loopCrossfade, b.loopCrossfade);
    EXPECT_EQ (a.keyRange, b.keyRange);
    EXPECT_EQ (a.reverse, b.reverse);
    EXPECT_EQ (a.zoomLeft, b.zoomLeft);
    EXPECT_EQ (a.zoomRight, b.zoomRight);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.pan, b.pan);
    EXPECT_EQ (a.tune, b.tune);
    EXPECT_EQ (a.velocityRange, b.velocityRange);
    EXPECT_EQ (a.repitchMode, b.repitchMode);
    EXPECT_EQ (a.formantMode, b.formantMode);
    EXPECT_EQ (a.tempoSync, b.tempoSync);
    EXPECT_EQ (a.speedFactor, b.speedFactor);
    EXPECT_EQ (a.loopSync, b.loopSync);
}
} // namespace

//==================================================================================================
TEST_F (SoundFixture, SettingsRecordMatchesTheGoldenText)
{
    auto sound = makePlainSound();
    sound->applyDescription (goldenDescription());
    EXPECT_EQ (sound->saveToBlob(), goldenRecord);

    QFSoundDescription read;
    // The target starts from the defaults, so each value that differs from its default must have
    // come out of the record.
    QFSamplerSound::loadFromBlob (goldenRecord, read);
    expectSameSettings (read, goldenDescription());

    // Another sound built from what was read writes the same record.
    auto copy = makePlainSound();
    copy->applyDescription (read);
    EXPECT_EQ (copy->saveToBlob(), goldenRecord);
}

TEST_F (SoundFixture, LegacyRecordLoadsTheFieldsAddedLaterAsTheirLegacyValues)
{
    // Both values set below differ from the legacy ones, so a loader that merely left absent
    // fields alone would fail.
    QFSoundDescription read;
    read.loopSync = true; // whatever the description held, the legacy record decides
    read.speedFactor = 3.0;
    QFSamplerSound::loadFromBlob (goldenLegacyRecord, read);

    // Fields up to the velocity range are in the shorter record and keep their golden values; the
    // ones replaced below come after its end.
    auto expected = goldenDescription();
    expected.repitchMode = QFRepitchMode::legacy;
    expected.formantMode = QFFormantMode::formantA;
    expected.tempoSync = false;
    expected.speedFactor = 1.0;
    expected.loopSync = false;
    expectSameSettings (read, expected);
}

TEST_F (SoundFixture, RecordCutAnywhereReadsTheFieldsItHoldsAndKeepsTheRest)
{
    const auto full = goldenDescription();
    juce::MemoryBlock bytes;
    // The text starts with its size in bytes, then a dot and the data. Decoding it first lets the
    // cuts below be made at byte positions instead of characters.
    ASSERT_TRUE (bytes.fromBase64Encoding (goldenRecord));

    const juce::Range<int> fullRange (0, 127);
    // One cut of the record: how many bytes are left, and which values the loader should then
    // report. At 42 bytes the key range's start 48 has been read while its end is still the
    // default 127; at 46 bytes both are there.
    struct Case
    {
        int length;
        juce::Range<int> keyRange, velocityRange;
        bool hasRepitch, hasSpeed;
    };
    // Fields are read one by one: a range whose end was cut keeps the description's end.
    const Case cases[] = {
        { 0, fullRange, fullRange, false, false },     { 10, fullRange, fullRange, false, false },
        { 42, { 48, 127 }, fullRange, false, false },  { 46, { 48, 72 }, fullRange, false, false },
        { 74, { 48, 72 }, { 10, 127 }, false, false }, { 75, { 48, 72 }, { 10, 120 }, false, false },
        { 76, { 48, 72 }, { 10, 120 }, true, false },  { 80, { 48, 72 }, { 10, 120 }, true, false },
        { 86, { 48, 72 }, { 10, 120 }, true, true },   { 87, { 48, 72 }, { 10, 120 }, true, true },
    };

    for (const auto& c : cases)
    {
        // The cut bytes are encoded again, so the text is well formed and its size prefix matches
        // the shorter data. Even the cut to 0 bytes decodes, to an empty record, and therefore
        // takes the legacy values instead of being ignored.
        juce::MemoryBlock cut (bytes.getData(), (size_t) c.length);
        QFSoundDescription read;
        read.repitchMode = QFRepitchMode::repitch;
        // 3.0 is neither the golden 2.0 nor the legacy 1.0, so the check can tell a kept value
        // from one that was read or reset.
        read.speedFactor = 3.0;
        QFSamplerSound::loadFromBlob (cut.toBase64Encoding(), read);

        EXPECT_EQ (read.rootNote, c.length >= 8 ? full.rootNote : 60) << c.length;
        EXPECT_EQ (read.keyRange, c.keyRange) << c.length;
        EXPECT_EQ (read.velocityRange, c.velocityRange) << c.length;
        // The five newest fields take their legacy values when absent, whatever the description held.
        EXPECT_EQ (read.repitchMode, c.hasRepitch ? QFRepitchMode::repitch : QFRepitchMode::legacy) << c.length;
        EXPECT_EQ (read.speedFactor, c.hasSpeed ? full.speedFactor : 1.0) << c.length;
    }
}

TEST_F (SoundFixture, RecordThatDoesNotDecodeChangesNothing)
{
    // Samples of text that holds no usable record: empty, a size without a dot, a negative size, a
    // character outside the encoding's alphabet, and plain words.
    for (const juce::String text : { "", "87", "-87.AAAA", "87.AA*A", "not a record" })
    {
        QFSoundDescription read;
        read.rootNote = 33;
        QFSamplerSound::loadFromBlob (text, read);
        EXPECT_EQ (read.rootNote, 33) << text;
        // The default mode has to survive. Finding legacy here would mean that the values for
        // absent fields were filled in although nothing had been decoded.
        EXPECT_EQ (read.repitchMode, QFRepitchMode::repitch) << text;
    }
}

TEST_F (SoundFixture, HostileSettingsAreLimitedOrIgnored)
{
    // NaN compares false with every number, so limiting by comparison alone can let it through.
    // The expectations below want a usable value in its place: 0 for a start or a fade, 1 for an
    // end or a speed.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    QFSoundDescription d;
    d.start = nan;
    d.end = std::numeric_limits<float>::infinity();
    d.loopStart = nan;
    d.loopEnd = -nan;
    d.fadeIn = -3.0f;
    d.fadeOut = nan;
    d.loopCrossfade = 7.0f;
    d.pan = 9.0f;
    d.tune = std::numeric_limits<int>::max();
    d.volume = std::numeric_limits<int>::max();
    d.rootNote = -40;
    d.lowKey = std::numeric_limits<int>::min();
    // The length of this range does not fit into an int, so limiting has to work on the two ends
    // and not on their difference.
    d.keyRange = { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    d.velocityRange = { -50, 900 };
    d.speedFactor = std::numeric_limits<double>::quiet_NaN();

    auto sound = makePlainSound();
    sound->applyDescription (d);
    EXPECT_EQ (sound->start.load(), 0.0f);
    EXPECT_EQ (sound->end.load(), 1.0f);
    EXPECT_EQ (sound->loopStart.load(), 0.0f);
    EXPECT_EQ (sound->loopEnd.load(), 1.0f);
    EXPECT_EQ (sound->fadeIn.load(), 0.0f);
    EXPECT_EQ (sound->fadeOut.load(), 0.0f);
    EXPECT_EQ (sound->loopCrossfade.load(), 0.5f);
    EXPECT_EQ (sound->pan.load(), 1.0f);
    EXPECT_EQ (sound->tune.load(), QFSamplerSound::highestTune);
    EXPECT_EQ (sound->volume.load(), QFSamplerSound::highestVolume);
    EXPECT_EQ (sound->rootNote.load(), 0);
    EXPECT_EQ (sound->keyRange.load(), juce::Range<int> (0, 127));
    EXPECT_EQ (sound->velocityRange.load(), juce::Range<int> (0, 127));
    EXPECT_EQ (sound->speedFactor.load(), 1.0);

    // The second pass turns the extremes round to reach the opposite limits. Tune is limited
    // symmetrically about 0, whereas volume has a lowest value of its own.
    d.speedFactor = 100.0;
    d.tune = std::numeric_limits<int>::min();
    d.volume = std::numeric_limits<int>::min();
    sound->applyDescription (d);
    EXPECT_EQ (sound->speedFactor.load(), 4.0);
    EXPECT_EQ (sound->tune.load(), -QFSamplerSound::highestTune);
    EXPECT_EQ (sound->volume.load(), QFSamplerSound::lowestVolume);
}

//==================================================================================================
TEST_F (SoundFixture, KeyRangeEndIsExclusiveAndVelocityEndsKeepTheirGap)
{
    auto sound = makePlainSound();
    EXPECT_EQ (sound->keyRange.load(), juce::Range<int> (60, 61));
    sound->setSoundRange ({ 48, 72 });
    EXPECT_EQ (sound->lowKey.load(), 48);
    EXPECT_FALSE (sound->appliesToNote (47));
    EXPECT_TRUE (sound->appliesToNote (48));
    EXPECT_TRUE (sound->appliesToNote (71));
    EXPECT_FALSE (sound->appliesToNote (72));

    // The request is dropped whole and not widened to one key, so the earlier range stays in
    // force.
    sound->setSoundRange ({ 50, 50 }); // narrower than one key: ignored
    EXPECT_EQ (sound->keyRange.load(), juce::Range<int> (48, 72));
    sound->setSoundRange ({ 0, 127 });
    EXPECT_FALSE (sound->appliesToNote (127)); // never mapped once a range is set

    // The result of setMappedVelocity depends on the range held before the call, so each case
    // names that range as well as the request.
    struct VelocityCase
    {
        juce::Range<int> before, requested, after;
    };
    // The low end may be at most the old end - 9, and the high end at least the old start + 9.
    // Starting from 60..127, a request for 60..62 keeps 60, as 127 - 9 = 118, but raises 62 to 60
    // + 9 = 69. Starting from 0..127 the high end needs just 9, so 62 stays.
    const VelocityCase cases[] = {
        { { 0, 127 }, { 120, 127 }, { 118, 127 } }, // a low bound above end - 9 is cut
        { { 0, 127 }, { 60, 62 }, { 60, 62 } },     // each end keeps its gap from the other end's old value
        { { 60, 127 }, { 60, 62 }, { 60, 69 } },
        { { 0, 127 }, { 0, 5 }, { 0, 9 } }, // so a stored narrow range widens on load
        { { 0, 127 }, { -20, 50 }, { 0, 50 } },
        { { 0, 127 }, { 10, 900 }, { 10, 127 } },
    };
    for (const auto& c : cases)
    {
        // Written straight to the field, because going through the setter would limit it against
        // the previous case's result.
        sound->velocityRange = c.before;
        sound->setMappedVelocity (c.requested);
        EXPECT_EQ (sound->velocityRange.load(), c.after) << c.requested.getStart() << ".." << c.requested.getEnd();
    }

    // Unlike the key range, this range includes its end. The velocity is scaled by 127 and
    // truncated before the comparison, so 9.9 counts as 9 and falls below the range, while 120.9
    // counts as 120 and is still in it.
    sound->velocityRange = juce::Range<int> (10, 120);
    EXPECT_FALSE (sound->appliesToVelocity (9.9f / 127.0f));
    EXPECT_TRUE (sound->appliesToVelocity (10.5f / 127.0f));
    EXPECT_TRUE (sound->appliesToVelocity (120.9f / 127.0f)); // int(velocity x 127) is 120
    EXPECT_FALSE (sound->appliesToVelocity (121.0f / 127.0f));
}

TEST_F (SoundFixture, RegionKeepsItsGapAndTheLoopInside)
{
    auto sound = makePlainSound();
    sound->setStartSoundPosition (0.995f); // at or past 1 - gap: ignored
    EXPECT_EQ (sound->start.load(), 0.0f);

    // The gap is 0.01. With the end at 0.985, a start of 0.98 leaves too little room, so the start
    // is taken as asked and the end is pushed up to 0.98 + 0.01 = 0.99.
    sound->setEndSoundPosition (0.985f);
    sound->setStartSoundPosition (0.98f);
    EXPECT_EQ (sound->start.load(), 0.98f);
    EXPECT_FLOAT_EQ (sound->end.load(), 0.99f);
    EXPECT_FLOAT_EQ (sound->loopStart.load(), 0.98f); // the loop follows the region, a gap long
    EXPECT_FLOAT_EQ (sound->loopEnd.load(), 0.99f);

    sound->setEndSoundPosition (0.5f); // below start + gap: the start moves down
    EXPECT_FLOAT_EQ (sound->start.load(), 0.49f);
    EXPECT_FLOAT_EQ (sound->loopEnd.load(), 0.5f);
    EXPECT_FLOAT_EQ (sound->loopStart.load(), 0.49f);

    sound->setEndSoundPosition (0.005f); // at or below the gap: ignored
    // An end beyond the recording is ignored like one that is too low, and not limited to 1, so
    // the end is still exactly 0.5 afterwards.
    sound->setEndSoundPosition (1.5f);
    EXPECT_EQ (sound->end.load(), 0.5f);

    // The region is now 0.49..0.5, a single gap long, which leaves the loop one possible place:
    // both setters end up on the region's own bounds.
    sound->setStartLoopPosition (0.1f); // limited to the region
    EXPECT_FLOAT_EQ (sound->loopStart.load(), 0.49f);
    sound->setEndLoopPosition (0.1f);
    EXPECT_FLOAT_EQ (sound->loopEnd.load(), 0.5f);
}

//==================================================================================================
namespace
{
enum class Move
{
    start,
    end
};

// One move of a region edge while the loop is synced. Loop positions are whole beats, but the edge
// may land between beats, as targetBeat does. When sync is lost the expected beats are not read,
// so those cases hold 0.
struct FitCase
{
    const char* label;
    int beats;
    int loopStartBeat, loopEndBeat;
    Move move;
    float targetBeat;
    bool syncStays;
    int expectedStart, expectedEnd; // when sync stays
};
} // namespace

TEST_F (SoundFixture, MovingTheRegionFitsASyncedLoopIntoItsWholeBeats)
{
    // The region counts by the whole beats inside it. Start at 3.5 of 8 leaves beats 4..8, so a
    // loop on 2..6 is cut to 4..6. A loop left wholly outside moves in and keeps its length if it
    // fits: 2..4 becomes 6..8 for a start at 5.5, while 2..5 has only two beats left there and
    // shrinks to 6..8. With no whole beat left, sync goes off. The case at beats 53..57 uses
    // hundredths that floats store slightly low, which truncation would shift by a beat.
    const FitCase cases[] = {
        { "start into the loop", 8, 2, 6, Move::start, 3.5f, true, 4, 6 },
        { "start leaves less than a beat", 8, 2, 6, Move::start, 7.5f, false, 0, 0 },
        { "start past the loop, room to spare", 16, 2, 4, Move::start, 5.5f, true, 6, 8 },
        { "start past the loop, region shorter than it", 8, 2, 5, Move::start, 5.5f, true, 6, 8 },
        { "start before the loop", 8, 2, 6, Move::start, 1.5f, true, 2, 6 },
        { "end into the loop", 8, 2, 6, Move::end, 5.5f, true, 2, 5 },
        { "end before the loop", 8, 4, 6, Move::end, 3.5f, true, 1, 3 },
        { "end leaves less than a beat", 8, 2, 6, Move::end, 0.5f, false, 0, 0 },
        { "end after the loop", 8, 2, 6, Move::end, 7.5f, true, 2, 6 },
        { "loop on beats 53..57 stays on them", 64, 53, 57, Move::start, 54.5f, true, 55, 57 },
    };

    for (const auto& c : cases)
    {
        auto sound = makeBeatSound (c.beats);
        sound->setLoopPositionSync (true);
        ASSERT_TRUE (sound->loopSync.load()) << c.label;
        // While synced, the setters take beat / 100 and not a fraction of the file. The start goes
        // first, while the loop still reaches to the end of the recording; the asserts then
        // confirm that neither call moved the other end.
        sound->setStartLoopPosition ((float) c.loopStartBeat / 100.0f);
        sound->setEndLoopPosition ((float) c.loopEndBeat / 100.0f);
        ASSERT_EQ (beatOf (sound->loopStart), c.loopStartBeat) << c.label;
        ASSERT_EQ (beatOf (sound->loopEnd), c.loopEndBeat) << c.label;

        // Region edges remain fractions of the recording even when the loop is synced: beat 3.5 of
        // 8 is 0.4375.
        const float fraction = c.targetBeat / (float) c.beats;
        if (c.move == Move::start)
            sound->setStartSoundPosition (fraction);
        else
            sound->setEndSoundPosition (fraction);

        EXPECT_EQ (sound->loopSync.load(), c.syncStays) << c.label;
        if (c.syncStays)
        {
            EXPECT_EQ (beatOf (sound->loopStart), c.expectedStart) << c.label;
            EXPECT_EQ (beatOf (sound->loopEnd), c.expectedEnd) << c.label;
        }
        else
        {
            // Back to fractions, inside the region.
            EXPECT_GE (sound->loopStart.load(), sound->start.load()) << c.label;
            EXPECT_LE (sound->loopEnd.load(), sound->end.load()) << c.label;
            EXPECT_LT (sound->loopStart.load(), sound->loopEnd.load()) << c.label;
        }
    }
}

TEST_F (SoundFixture, SwitchingLoopSyncMovesTheLoopOntoBeatsAndBack)
{
    auto whole = makeBeatSound (8);
    whole->setLoopPositionSync (true); // a loop over the whole recording keeps running to its end
    EXPECT_EQ (beatOf (whole->loopStart), 0);
    // The end is stored one beat past the recording's 8, as 0.09, so its relative position is 9 /
    // 8 and lies beyond the file.
    EXPECT_EQ (beatOf (whole->loopEnd), 9);
    EXPECT_FLOAT_EQ (whole->getEndLoopPositionRel(), 9.0f / 8.0f);

    auto sound = makeBeatSound (8);
    sound->setEndSoundPosition (0.75f); // beats 2..6
    sound->setStartSoundPosition (0.25f);
    sound->setStartLoopPosition (0.3f); // beat 2.4
    sound->setEndLoopPosition (0.6f);   // beat 4.8
    // Each loop end goes to its nearest beat: 2.4 becomes 2 and 4.8 becomes 5. Over the
    // recording's 8 beats those are the fractions 0.25 and 0.625.
    sound->setLoopPositionSync (true);
    EXPECT_TRUE (sound->loopSync.load());
    EXPECT_EQ (beatOf (sound->loopStart), 2);
    EXPECT_EQ (beatOf (sound->loopEnd), 5);
    EXPECT_FLOAT_EQ (sound->getStartLoopPositionRel(), 0.25f);
    EXPECT_FLOAT_EQ (sound->getEndLoopPositionRel(), 0.625f);

    sound->setStartLoopPosition (0.01f); // synced bounds: the region's whole beats
    EXPECT_EQ (beatOf (sound->loopStart), 2);
    // Beat 7 is limited to 6, where the region ends. The loop end was on 5 and has to follow, to
    // 7, so a synced end can lie one beat past the region.
    sound->setStartLoopPosition (0.07f);
    EXPECT_EQ (beatOf (sound->loopStart), 6);
    EXPECT_EQ (beatOf (sound->loopEnd), 7); // pushed one beat past the start

    sound->setEndLoopPosition (0.03f);
    EXPECT_EQ (beatOf (sound->loopEnd), 3);
    EXPECT_EQ (beatOf (sound->loopStart), 2); // pulled one beat before the end

    // Turning sync off converts the beats to fractions of the recording and does not bring back
    // the earlier unsynced positions: beats 2 and 3 of 8 become 0.25 and 0.375.
    sound->setLoopPositionSync (false);
    EXPECT_FLOAT_EQ (sound->loopStart.load(), 0.25f);
    EXPECT_FLOAT_EQ (sound->loopEnd.load(), 0.375f);

    auto tiny = makeBeatSound (8);
    tiny->setEndSoundPosition (0.55f);
    tiny->setStartSoundPosition (0.5f); // beats 4..4.4: no whole beat
    // The request is refused, because a synced loop needs at least one whole beat inside the
    // region.
    tiny->setLoopPositionSync (true);
    EXPECT_FALSE (tiny->loopSync.load());
}

TEST_F (SoundFixture, PreloadRangesFollowTheRegionAndTheReferenceEntrysBeatGrid)
{
    const auto slow = samples.writeWav ("slow.wav", 8 * samplesPerBeat, beatRate);     // 8 beats at 120
    // Both files have 19200 samples, so equal fractions give equal sample positions in them and
    // just the beat length differs: 9600 Hz x 60 / 180 is 3200 samples.
    const auto fast = samples.writeWav ("fast.wav", 8 * samplesPerBeat, beatRate * 2); // 180 bpm: 3200 samples a beat
    auto sound = makeSound ({ { slow, 120 }, { fast, 180 } });

    sound->setEndSoundPosition (0.75f);
    sound->setStartSoundPosition (0.25f);
    // The first pair of numbers is the region and the second the loop, in samples: 0.25 and 0.75
    // of 19200 are 4800 and 14400.
    EXPECT_EQ (sound->getPreloadRanges (0), (QFSamplerSound::PreloadRanges { 4800, 14400, 4800, 14400 }));
    EXPECT_EQ (sound->getPreloadRanges (1), (QFSamplerSound::PreloadRanges { 4800, 14400, 4800, 14400 }));

    // Beats 2..6 of the reference entry, as fractions that the reader applies to every entry; the
    // blocks it wraps to in the other entry are the ones preloaded.
    sound->setLoopPositionSync (true);
    EXPECT_EQ (sound->getPreloadRanges (0), (QFSamplerSound::PreloadRanges { 4800, 14400, 4800, 14400 }));
    EXPECT_EQ (sound->getPreloadRanges (1), (QFSamplerSound::PreloadRanges { 4800, 14400, 4800, 14400 }));

    // Selecting an entry makes it the reference for the beat grid. The stored beats stay 2 and 6
    // and the region stays put, so the loop's range now ends beyond the region's 14400.
    sound->selectedSample = 1; // beats of 3200 samples now: 2..6 is 6400..19200 in both
    EXPECT_EQ (sound->getPreloadRanges (0), (QFSamplerSound::PreloadRanges { 4800, 14400, 6400, 19200 }));
    EXPECT_EQ (sound->getPreloadRanges (1), (QFSamplerSound::PreloadRanges { 4800, 14400, 6400, 19200 }));
}

//==================================================================================================
TEST_F (SoundFixture, EntriesPlayInTurnOrNeverTwiceInARow)
{
    const auto a = samples.writeWav ("a.wav", 1000, 44100.0);
    const auto b = samples.writeWav ("b.wav", 1000, 44100.0);
    const auto c = samples.writeWav ("c.wav", 1000, 44100.0);
    auto sound = makeSound ({ { a, 100 }, { b, 100 }, { c, 100 } });
    // A fixed seed makes the random modes below draw the same entries on every run, so the checks
    // on which entries were seen cannot fail by chance.
    sound->seedRandomGenerator (20240611);

    // A voice plays playingSample, then the synthesiser moves it on.
    std::vector<int> played;
    for (int note = 0; note < 5; ++note)
    {
        played.push_back (sound->playingSample);
        sound->selectNextSample();
    }
    // A new sound starts on its last entry, index 2, and the turn wraps from there to 0.
    EXPECT_EQ (played, (std::vector<int> { 2, 0, 1, 2, 0 }));

    sound->sampleRoundRobinMode = 1;
    std::set<int> seen;
    for (int note = 0; note < 300; ++note)
    {
        // Copied before the call, because selectNextSample overwrites the field.
        const int before = sound->playingSample;
        sound->selectNextSample();
        ASSERT_NE (sound->playingSample.load(), before);
        seen.insert (sound->playingSample);
    }
    EXPECT_EQ (seen.size(), 3u);

    // This mode may pick the same entry again, so the test asks just that each entry turns up and
    // that no index falls outside the three.
    sound->sampleRoundRobinMode = 2;
    seen.clear();
    for (int note = 0; note < 300; ++note)
    {
        sound->selectNextSample();
        seen.insert (sound->playingSample);
    }
    EXPECT_EQ (seen, (std::set<int> { 0, 1, 2 }));

    // With one entry there is no other to change to, so the mode that avoids repeats has to return
    // and stay on index 0.
    auto single = makeSound ({ { a, 100 } });
    single->sampleRoundRobinMode = 1;
    single->selectNextSample();
    EXPECT_EQ (single->playingSample.load(), 0);
}

TEST_F (SoundFixture, RandomEntriesRepeatWithTheSameSeed)
{
    const auto a = samples.writeWav ("a.wav", 1000, 44100.0);
    const auto b = samples.writeWav ("b.wav", 1000, 44100.0);
    const auto c = samples.writeWav ("c.wav", 1000, 44100.0);
    for (const int mode : { 1, 2 })
    {
        std::vector<int> runs[2];
        for (auto& played : runs)
        {
            // Each run needs a new sound, not just a new seed. In mode 1 the next entry depends on
            // the current one, and a reused sound would begin where the first run stopped.
            auto sound = makeSound ({ { a, 100 }, { b, 100 }, { c, 100 } });
            sound->sampleRoundRobinMode = mode;
            sound->seedRandomGenerator (5);
            for (int note = 0; note < 20; ++note)
            {
                sound->selectNextSample();
                played.push_back (sound->playingSample);
            }
        }
        EXPECT_EQ (runs[0], runs[1]) << mode;
    }
}

TEST_F (SoundFixture, RepitchIsRefusedForRecordingsLongerThanAMinute)
{
    // 60000 samples at 1000 Hz last exactly 60 seconds, which is still accepted. The low rate
    // keeps the file small.
    auto minute = makeSound ({ { samples.writeWav ("minute.wav", 60 * 1000, 1000.0), 120 } });
    EXPECT_TRUE (minute->setRepitchMode (QFRepitchMode::repitch));

    // One long entry is enough to refuse the mode for the whole sound, even though the first entry
    // lasts a second.
    auto longer = makeSound ({ { samples.writeWav ("short.wav", 1000, 1000.0), 120 },
                               { samples.writeWav ("long.wav", 61 * 1000, 1000.0), 120 } });
    EXPECT_FALSE (longer->setRepitchMode (QFRepitchMode::repitch));
    EXPECT_EQ (longer->repitchMode.load(), QFRepitchMode::legacy);

    // A default description carries the repitch mode, so this checks that loading settings cannot
    // get round the refusal.
    longer->applyDescription (QFSoundDescription {}); // the description asks for repitch
    EXPECT_EQ (longer->repitchMode.load(), QFRepitchMode::legacy);
}

TEST_F (SoundFixture, EntriesWithoutTempoGetAGuessAndStoredTemposStay)
{
    const auto named = samples.writeWav ("Loop 128 Amin.wav", 1000, 44100.0);
    const auto unnamed = samples.writeWav ("pad.wav", 4 * 22050, 44100.0); // 4 beats at 120
    // The first file is far too short to suggest a tempo by its length, so 128 has to come from
    // its name. The second has no number in its name and lasts 2 seconds, which is 4 beats at 120.
    // The third shows that a stored 97 wins over the 128 in the name.
    auto sound = makeSound ({ { named, 0 }, { unnamed, 0 }, { named, 97 }, { unnamed, -5 } });
    EXPECT_EQ (sound->entries[0].bpm.load(), 128);
    EXPECT_EQ (sound->entries[1].bpm.load(), 120);
    EXPECT_EQ (sound->entries[2].bpm.load(), 97);
    EXPECT_EQ (sound->entries[3].bpm.load(), 120); // a negative tempo is no tempo
}

TEST_F (SoundFixture, ThumbnailShowsTheSelectedEntryAndTheHandlesGoBack)
{
    // The two files differ in length, 1 second against 0.5, so the length read below shows which
    // of them the thumbnail was given.
    const auto a = samples.writeWav ("a.wav", 44100, 44100.0);
    const auto b = samples.writeWav ("b.wav", 22050, 44100.0, 2);
    {
        auto sound = makeSound ({ { a, 100 }, { b, 100 } }, 60, true);
        EXPECT_EQ (pool().getNumHandles(), 2);
        ASSERT_NE (sound->thumbnail, nullptr);

        sound->selectedSample = 1;
        // Records which entry the waveform belongs to but does not open the file; that waits for
        // getThumbnail.
        sound->updateThumbnailSource();
        EXPECT_EQ (sound->thumbnailSampleIndex, 1);
        // Nothing is read until a view asks for the waveform.
        EXPECT_EQ (sound->thumbnail->getTotalLength(), 0.0);
        auto* thumbnail = sound->getThumbnail();
        // Fatal, because the pointer is dereferenced next. The sound keeps ownership, and the
        // caller gets the same object that the field holds.
        ASSERT_EQ (thumbnail, sound->thumbnail.get());
        EXPECT_DOUBLE_EQ (thumbnail->getTotalLength(), 0.5);
        EXPECT_EQ (thumbnail->getNumChannels(), 2);
    }
    // The inner block has destroyed the sound, and its entries must have given both handles back
    // to the pool.
    EXPECT_EQ (pool().getNumHandles(), 0);
}
