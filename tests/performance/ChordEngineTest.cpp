/*
 * Tests an engine that answers each played key with a chord: which tones it builds, how loud and
 * when they start, how a held chord glides to the next key, and how the settings are stored. The
 * fixture's play() sends events through the engine block by block and returns its output at
 * absolute sample positions, so one expected list serves for any block size. The engine keeps held
 * chords, pending notes and settings between calls of play(), while positions start from 0 again
 * each time. Tests that run several cases therefore release the chord and set the values they
 * depend on before the next case.
 */
#include "performance/QFChordDefinition.h"
#include "performance/QFChordEngine.h"
#include "performance/QFScaleDefinition.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
/** One short MIDI message at an absolute sample position (across blocks). */
struct Event
{
    int sample;
    // Message type in the high four bits, channel minus one in the low four: 0x92 is a note-on on
    // channel 3.
    int status;
    int data1;
    int data2;

    bool operator== (const Event& other) const
    {
        return sample == other.sample && status == other.status && data1 == other.data1 && data2 == other.data2;
    }
    // A note-on with velocity 0 is a release in MIDI, so it does not count here. isNoteOff() does
    // not match it either, as that looks for the 0x80 status alone.
    bool isNoteOn() const { return (status & 0xf0) == 0x90 && data2 > 0; }
    bool isNoteOff() const { return (status & 0xf0) == 0x80; }
    bool isPitchBend() const { return (status & 0xf0) == 0xe0; }
    // Joins two 7-bit halves, low half first: 0x00 and 0x40 give 64 * 128 = 8192, the centre of
    // the 14-bit range.
    int pitchBend() const { return data1 | (data2 << 7); }
};

// Lets GoogleTest print readable events when lists differ, with the status in hex so that type and
// channel can be read off.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << "{" << e.sample << ": " << std::hex << e.status << std::dec << " " << e.data1 << " " << e.data2
               << "}";
}

// Channels count from 1 here, as musicians do; the status byte stores them from 0.
Event on (int sample, int note, int velocity = 100, int channel = 1)
{
    return { sample, 0x90 | (channel - 1), note, velocity };
}

Event off (int sample, int note, int channel = 1)
{
    return { sample, 0x80 | (channel - 1), note, 0 };
}

Event centre (int sample, int channel = 1)
{
    return { sample, 0xe0 | (channel - 1), 0x00, 0x40 };
}

Event controller (int sample, int number, int value)
{
    return { sample, 0xb0, number, value };
}

// Takes one of Event's own predicates, such as &Event::isNoteOn, and keeps the picked events in
// their original order.
std::vector<Event> only (const std::vector<Event>& events, bool (Event::*kind)() const)
{
    std::vector<Event> picked;
    std::copy_if (events.begin(), events.end(), std::back_inserter (picked),
                  [kind] (const Event& e) { return (e.*kind)(); });
    return picked;
}

// Keeps the chord's own order, which is not always ascending: an inversion may put a raised tone
// first.
std::vector<int> notesOf (const std::vector<QFChordNote>& chord)
{
    std::vector<int> notes;
    for (const auto& n : chord)
        notes.push_back (n.note);
    return notes;
}

struct ChordEngineFixture : ::testing::Test
{
    // The order of these three members matters. The MIDI manager belongs to the processor and the
    // engine is built on that manager, so the engine must be created last and destroyed first.
    QFProcessor processor;
    QFMidiManager& midiManager = processor.getManager().getMidiManager();
    QFChordEngine engine { midiManager };

    void SetUp() override
    {
        // A fixed seed makes the dealt velocities and the random strum order the same on every
        // run.
        engine.seedRandom (20240611);
        engine.prepare (44100.0);
        engine.setEnabled (true);
    }

    /** Runs the engine over totalSamples in blocks of blockSize, feeding the input events in their
        blocks, and gives every output event at its absolute position. */
    std::vector<Event> play (const std::vector<Event>& input, int totalSamples, int blockSize = 128)
    {
        std::vector<Event> output;
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            // The last block is shortened so that the run covers exactly totalSamples. Input at or
            // beyond that position is not fed.
            const int n = std::min (blockSize, totalSamples - start);
            juce::MidiBuffer midi;
            // Positions inside a MidiBuffer count from the start of its block, so the start is
            // subtracted here and added back on the output. Events at the same sample keep the
            // order of the input list.
            for (const auto& e : input)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (juce::MidiMessage (e.status, e.data1, e.data2), e.sample - start);

            // The engine rewrites the buffer in place: what is read afterwards is its output,
            // including anything it let through.
            engine.process (midi, n);
            for (const auto metadata : midi)
                output.push_back ({ metadata.samplePosition + start, metadata.data[0], metadata.data[1],
                                    metadata.numBytes > 2 ? metadata.data[2] : 0 });
        }
        return output;
    }

    // Builds the chord directly, without playing it, so no note is left held in the engine.
    std::vector<int> tonesOf (int note)
    {
        engine.buildChord (note, 100, 1);
        return notesOf (engine.getBuiltChord());
    }

    // Sorted because the engine deals the velocities to the tones in random order.
    std::vector<int> sortedVelocitiesOf (int note, int velocity)
    {
        engine.buildChord (note, velocity, 1);
        std::vector<int> velocities;
        for (const auto& n : engine.getBuiltChord())
            velocities.push_back (n.velocity);
        std::sort (velocities.begin(), velocities.end());
        return velocities;
    }

    /** Plays firstKey, then secondKey as a glide, and gives every pitch-bend sent. */
    std::vector<Event> glideBends (int firstKey, int secondKey, int glideAt, int totalSamples)
    {
        // Bend mode stays on and secondKey stays held afterwards. A caller that goes on to another
        // pair has to release that key first.
        engine.setBendEnabled (true);
        return only (play ({ on (0, firstKey), on (glideAt, secondKey) }, totalSamples), &Event::isPitchBend);
    }
};

// Counts calls without saying which field changed, so a test has to know how many fields it
// alters.
struct CountingListener : QFChordEngine::Listener
{
    void chordEngineChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

//==============================================================================
TEST (ChordTables, EveryChordStartsOnItsKeyAscendsAndFitsTheEngineAndEveryScaleStaysInItsOctave)
{
    for (const auto& chord : chordDictionary)
    {
        SCOPED_TRACE (chord.name);
        // These two stop the test on failure, because front() below needs a list that is not
        // empty.
        ASSERT_GE (chord.intervals.size(), 3u);
        ASSERT_LE (chord.intervals.size(), (size_t) QFChordEngine::maxChordNotes);
        EXPECT_EQ (chord.intervals.front(), 0);
        EXPECT_TRUE (std::is_sorted (chord.intervals.begin(), chord.intervals.end()));
    }

    // A snap target is a position within one octave, so 12 or more would move a tone out of it.
    for (const auto& scale : scaleTable)
        for (auto target : scale.snap)
            EXPECT_LT (target, 12) << scale.name;

    // Settings store chord types and scales as table positions. Inserting or moving an entry would
    // change what stored settings play, so a few positions are pinned to their names.
    EXPECT_STREQ (chordDictionary[4].name, "Minor Scale");
    EXPECT_STREQ (chordDictionary[51].shortName, "M9sus4");
    EXPECT_STREQ (scaleTable[2].name, "Minor");
    EXPECT_STREQ (scaleTable[41].name, "Wholetone");
}

TEST_F (ChordEngineFixture, ToneTableCoversKeysScalesChordTypesOctavesInversionsAndKeyboardEnds)
{
    struct Case
    {
        const char* what;
        // An octaveOffset of 2 means no shift, with 0 and 4 two octaves down and up. An inversion
        // of 2 is the root position; 3 and 4 raise the first one or two tones by an octave, 1 and
        // 0 lower the last one or two.
        int key, scale, chordType, octaveOffset, inversion, note;
        // Listed in the engine's order, not by pitch.
        std::vector<int> tones;
    };
    const int chromatic = 0, major = 1, minor = 2, harmonicMinor = 3, pentatonic = 5;
    // The key shifts the played note before the scale applies: with key 5, C4 gives 65, 69, 72,
    // which the pentatonic row moves to 66, 68, 71. Tones outside 0 to 127 move by whole octaves
    // until they fit. Note 127 two octaves up gives 151, 155, 158, which fold to 127, 119, 122.
    const Case cases[] = {
        { "defaults at C4", 0, minor, 4, 2, 2, 60, { 60, 63, 67 } },
        { "defaults at E4 snap into C minor", 0, minor, 4, 2, 2, 64, { 63, 67, 70 } },
        { "key D turns C4 into a D major triad", 2, major, 0, 2, 2, 60, { 62, 66, 69 } },
        { "key F pentatonic moves the key itself up", 5, pentatonic, 0, 2, 2, 60, { 66, 68, 71 } },
        { "harmonic minor sends 8 to 7", 0, harmonicMinor, 12, 2, 2, 60, { 60, 63, 67 } },
        { "five notes in major", 0, major, 26, 2, 2, 60, { 60, 64, 67, 69, 74 } },
        { "first inversion raises the first interval", 0, chromatic, 0, 2, 3, 60, { 72, 64, 67 } },
        { "second inversion raises the first two", 0, chromatic, 0, 2, 4, 60, { 72, 76, 67 } },
        { "inversion 1 lowers the last interval", 0, chromatic, 0, 2, 1, 60, { 60, 64, 55 } },
        { "inversion 0 lowers the last two", 0, chromatic, 0, 2, 0, 60, { 60, 52, 55 } },
        { "two octaves up", 0, chromatic, 0, 4, 2, 60, { 84, 88, 91 } },
        { "two octaves down", 0, chromatic, 0, 0, 2, 60, { 36, 40, 43 } },
        { "tones past 127 fold into the top octave", 0, chromatic, 0, 4, 2, 127, { 127, 119, 122 } },
        { "tones below 0 fold into the bottom octave", 0, chromatic, 0, 0, 0, 0, { 0, 4, 7 } },
        { "a key above the top still folds", 11, chromatic, 3, 4, 4, 120, { 119, 123, 126, 118, 121 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Sets all five values for each case, since the engine would otherwise keep those of the
        // previous one.
        engine.setKey (c.key);
        engine.setScale (c.scale);
        engine.setChordType (c.chordType);
        engine.setOctaveOffset (c.octaveOffset);
        engine.setInversion (c.inversion);
        EXPECT_EQ (tonesOf (c.note), c.tones);
    }
}

TEST_F (ChordEngineFixture, VelocitiesFallEvenlyToTheOffsetAndAreDealtInRandomOrder)
{
    struct Case
    {
        int velocityOffset, velocity, chordType;
        std::vector<int> velocities;
    };
    // The offset is the percentage by which the last velocity lies below the played one, with even
    // steps between and fractions cut off. For 50 at velocity 100 over five notes: 100, 87.5, 75,
    // 62.5, 50 become 100, 87, 75, 62, 50. Nothing falls below 1, since a note-on with velocity 0
    // would be a release.
    const Case cases[] = {
        { 100, 100, 4, { 1, 50, 100 } }, { 0, 90, 4, { 90, 90, 90 } },          { 50, 100, 3, { 50, 62, 75, 87, 100 } },
        { 100, 1, 4, { 1, 1, 1 } },      { 30, 127, 1, { 88, 101, 114, 127 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocityOffset);
        engine.setVelocityOffset (c.velocityOffset);
        engine.setChordType (c.chordType);
        EXPECT_EQ (sortedVelocitiesOf (60, c.velocity), c.velocities);
    }

    engine.setVelocityOffset (100);
    engine.setChordType (4);
    // Collects where the loudest tone landed over 30 builds. More than one position proves that
    // the velocities are not tied to the order of the tones.
    std::set<size_t> loudestPositions;
    for (int i = 0; i < 30; ++i)
    {
        engine.buildChord (60, 100, 1);
        const auto& chord = engine.getBuiltChord();
        // The three velocities are 1, 50 and 100, so the maximum is unique.
        const auto loudest =
            std::max_element (chord.begin(), chord.end(), [] (auto& a, auto& b) { return a.velocity < b.velocity; });
        loudestPositions.insert ((size_t) (loudest - chord.begin()));
    }
    EXPECT_GT (loudestPositions.size(), 1u);
}

TEST_F (ChordEngineFixture, NoteOnVelocitiesAreLimitedTo127)
{
    // The steps now go up: 100, 150, 200. The last two have to be limited to 127, which is why
    // exactly two notes are expected at that value below.
    engine.setVelocityOffset (-100); // rising velocities, as only a setter can give
    const auto notes = only (play ({ on (0, 60, 100) }, 128), &Event::isNoteOn);
    ASSERT_EQ (notes.size(), 3u);
    for (const auto& n : notes)
        EXPECT_LE (n.data2, 127);
    EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (auto& n) { return n.data2 == 127; }), 2);
}

TEST_F (ChordEngineFixture, StrumOnsetsFollowTheModeAndCarryAcrossBlocksOfAnySize)
{
    engine.prepare (48000.0);
    // At 48000 Hz a strum offset of 100 puts 12000 samples, a quarter of a second, between onsets.
    // A run of 30000 samples therefore includes the third note at 24100.
    engine.setStrumOffset (100);

    // The gap between two notes spans many blocks at 128 but only a few at 4096, so the waiting
    // time has to be carried over correctly in both cases.
    for (int blockSize : { 128, 509, 4096 })
    {
        SCOPED_TRACE (blockSize);
        engine.setStrumOffsetMode (QFChordEngine::strumUp);
        EXPECT_EQ (only (play ({ on (100, 60) }, 30000, blockSize), &Event::isNoteOn),
                   (std::vector<Event> { on (100, 60), on (12100, 63), on (24100, 67) }));
        // Ends the chord before the next mode is tried, so the following run starts with nothing
        // held and its onsets count from its own key.
        play ({ off (0, 60) }, 1);

        engine.setStrumOffsetMode (QFChordEngine::strumDown);
        EXPECT_EQ (only (play ({ on (100, 60) }, 30000, blockSize), &Event::isNoteOn),
                   (std::vector<Event> { on (100, 67), on (12100, 63), on (24100, 60) }));
        play ({ off (0, 60) }, 1);

        engine.setStrumOffsetMode (QFChordEngine::strumRandom);
        const auto random = only (play ({ on (100, 60) }, 30000, blockSize), &Event::isNoteOn);
        // The order is random, so the moments and the notes are compared as separate sets: each
        // onset is used and each tone is heard.
        std::set<int> onsets, notes;
        for (const auto& e : random)
        {
            onsets.insert (e.sample);
            notes.insert (e.data1);
        }
        EXPECT_EQ (onsets, (std::set<int> { 100, 12100, 24100 }));
        EXPECT_EQ (notes, (std::set<int> { 60, 63, 67 }));
        play ({ off (0, 60) }, 1);
    }
}

TEST_F (ChordEngineFixture, ReleaseBeforeAStrummedNoteSoundsDropsThatNoteSilently)
{
    // The tones are due at 0, 12000 and 24000. The release at 13000 comes before the third, which
    // must then produce neither a note-on nor a note-off, even though the run continues well past
    // its time.
    engine.prepare (48000.0);
    engine.setStrumOffset (100);
    EXPECT_EQ (play ({ on (0, 60), off (13000, 60) }, 40000, 333),
               (std::vector<Event> { on (0, 60), on (12000, 63), off (13000, 60), off (13000, 63) }));
}

TEST_F (ChordEngineFixture, WithoutBendANewKeyReplacesTheChordAndOnlyTheLastKeyEndsIt)
{
    // The release of 60 at 2000 has no effect, since 64 has taken over by then. The note-on with
    // velocity 0 at 3000 is the release that ends the chord, and the controller passes through
    // unchanged.
    const std::vector<Event> input { on (0, 60), controller (500, 7, 90), on (1000, 64), off (2000, 60),
                                     on (3000, 64, 0) };
    // At 1000 the old chord ends before the new one starts. Both contain 63 and 67, so the
    // opposite order would cut off the tones just started.
    EXPECT_EQ (play (input, 4000, 256), (std::vector<Event> {
                                            on (0, 60),
                                            on (0, 63),
                                            on (0, 67),
                                            controller (500, 7, 90),
                                            off (1000, 60),
                                            off (1000, 63),
                                            off (1000, 67),
                                            on (1000, 63),
                                            on (1000, 67),
                                            on (1000, 70),
                                            off (3000, 63),
                                            off (3000, 67),
                                            off (3000, 70),
                                        }));
}

TEST_F (ChordEngineFixture, GlideBendsEvery32SamplesToTheNewChordAndCentresOnRelease)
{
    engine.setBendEnabled (true);
    engine.setBendAmount (10); // half a second: 22050 samples
    // A channel other than 1 shows that notes, bends and centring all stay on the channel of the
    // played key.
    const int channel = 3;
    const auto output = play ({ on (0, 60, 100, channel), on (1000, 65, 100, channel), off (5000, 60, channel),
                                off (30000, 65, channel) },
                              31000, 500);

    EXPECT_EQ (only (output, &Event::isNoteOn),
               (std::vector<Event> { on (0, 60, 100, channel), on (0, 63, 100, channel), on (0, 67, 100, channel) }));

    const auto bends = only (output, &Event::isPitchBend);
    // The centre is 8192 and a full bend covers 48 semitones, so five of them add 8192 * 5 / 48 =
    // 853 and give 9045.
    const int target = 9045; // five semitones up at the default depth of 48
    // 22050 / 32 is a little over 689, so a 690th update is needed to reach the target.
    const int updates = 690; // ceil (22050 / 32)
    // Each update sends one bend per sounding note, and the release adds one centring message for
    // each of the three.
    ASSERT_EQ (bends.size(), (size_t) (updates * 3 + 3));
    int previous = 8192;
    for (int u = 0; u < updates; ++u)
        for (int note = 0; note < 3; ++note)
        {
            const auto& bend = bends[(size_t) (u * 3 + note)];
            EXPECT_EQ (bend.sample, 1000 + 32 * (u + 1));
            EXPECT_EQ (bend.status, 0xe0 | (channel - 1));
            // Within one update all three notes are held against the last value of the previous
            // update, so the glide may pause but not step back.
            EXPECT_GE (bend.pitchBend(), previous);
            if (note == 2)
                previous = bend.pitchBend();
        }
    EXPECT_EQ (bends[(size_t) (updates * 3 - 1)].pitchBend(), target);

    // The releases name 60, 63 and 67, the notes that were started, although 65 was the last key:
    // a glide bends sounding notes and starts no new ones. Each is followed by a return to the
    // centre, so the next chord does not begin bent.
    const std::vector<Event> release (output.end() - 6, output.end());
    EXPECT_EQ (release,
               (std::vector<Event> { off (30000, 60, channel), centre (30000, channel), off (30000, 63, channel),
                                     centre (30000, channel), off (30000, 67, channel), centre (30000, channel) }));
}

TEST_F (ChordEngineFixture, ASecondGlideStartsFromWhereTheFirstHasGot)
{
    engine.setBendAmount (10);
    engine.setBendEnabled (true);
    const auto bends = only (play ({ on (0, 60), on (1000, 65), on (4990, 67) }, 30000, 128), &Event::isPitchBend);

    // Finds the last bend sent up to the moment of the third key and the first one after it. The
    // first glide lasts 22050 samples from 1000, so it is still on its way at 4990.
    const auto before = std::find_if (bends.begin(), bends.end(), [] (auto& e) { return e.sample > 4990; }) - 1;
    const auto after = before + 1;
    EXPECT_LT (before->pitchBend(), 9045);
    EXPECT_GT (after->pitchBend(), before->pitchBend());
    // A glide that started from the first one's target of 9045, or from the centre, would fail one
    // of these checks.
    EXPECT_LT (after->pitchBend() - before->pitchBend(), 40); // no jump: one 32-sample step
    EXPECT_EQ (bends.back().pitchBend(), 9386);               // seven semitones up
}

TEST_F (ChordEngineFixture, BendTargetsStayInTheFourteenBitRangeForAnyDepth)
{
    struct Case
    {
        const char* what;
        int depth, firstKey, secondKey, finalValue;
    };
    // Five semitones at depth 2 would need more than twice the full range, so the value stops at
    // 16383 or 0. A depth of 120 is treated as 96: 8192 + 8192 * 5 / 96 is 8618 after cutting the
    // fraction.
    const Case cases[] = {
        { "five up at 48", 48, 60, 65, 9045 },
        { "five down at 48", 48, 65, 60, 7338 },
        { "depth 0 cannot bend: stays centred", 0, 60, 65, 8192 },
        { "a negative stored depth counts as 0", -3, 60, 65, 8192 },
        { "wider than the depth upward is limited, not wrapped", 2, 60, 65, 16383 },
        { "wider than the depth downward is limited, not wrapped", 2, 65, 60, 0 },
        { "a stored depth above the zone's 96 bends as the zone does", 120, 60, 65, 8618 },
    };
    // The chromatic scale moves no tones, so both chords have the same shape and each tone travels
    // exactly five semitones.
    engine.setScale (0);
    engine.setChordType (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        midiManager.setMpePitchBendDepth (c.depth);
        const auto bends = glideBends (c.firstKey, c.secondKey, 100, 3000);
        if (c.finalValue == 8192)
            EXPECT_TRUE (bends.empty()); // nothing moves, so nothing is sent
        else
            for (auto it = bends.end() - 3; it != bends.end(); ++it)
                EXPECT_EQ (it->pitchBend(), c.finalValue);
        // Without this release the next case's first key would glide from the held chord instead
        // of starting a new one.
        play ({ off (0, c.secondKey) }, 1);
    }
}

TEST_F (ChordEngineFixture, SwitchingOffReleasesTheHeldChordOnceThenPassesMidiThrough)
{
    engine.setStrumOffset (100); // notes at 0, 11025 and 22050
    engine.setBendEnabled (true);
    // Stops at 12000, when two of the three strummed notes sound and the third still waits. The
    // second key starts a glide, so both sounding notes have to be centred as well as released.
    play ({ on (0, 60), on (100, 65) }, 12000);

    engine.setEnabled (false);
    const std::vector<Event> passing { on (0, 72), controller (10, 1, 5) };
    // The release comes at the start of the next block, ahead of the input, which passes through
    // as played. The third tone gets no note-off because it never started.
    EXPECT_EQ (play (passing, 128), (std::vector<Event> { off (0, 60), centre (0), off (0, 63), centre (0), on (0, 72),
                                                          controller (10, 1, 5) }));
    // Runs past the time at which the waiting note was due, and repeats neither the releases nor
    // the centring.
    EXPECT_EQ (play (passing, 30000), passing); // the note still waiting never starts
    EXPECT_EQ (engine.getCurrentRoot(), QFChordEngine::noChord);

    // After being switched on again, the engine builds full chords with nothing left over from
    // before.
    engine.setEnabled (true);
    engine.setStrumOffset (0);
    EXPECT_EQ (only (play ({ on (0, 60) }, 128), &Event::isNoteOn).size(), 3u);
}

// A note passed through while the engine was off still sounds in whatever receives it. Its
// note-off must therefore get out after the engine is switched on, even if that key has no chord.
TEST_F (ChordEngineFixture, KeyHeldWhenSwitchedOnKeepsItsNoteOff)
{
    struct Case
    {
        const char* name;
        std::vector<Event> afterSwitchingOn;
        // Left empty for the last case, whose list depends on the chord tones and is computed
        // below instead.
        std::vector<Event> expectedNoteOffs;
    };
    const Case cases[] = {
        { "released alone", { off (10, 72) }, { off (10, 72) } },
        { "released on its own channel", { off (10, 72, 3) }, { off (10, 72, 3) } },
        { "released while a chord of another key sounds", { on (0, 60), off (10, 72) }, { off (10, 72) } },
        { "pressed again as a chord key, then released", { on (0, 72), off (10, 72) }, {} },
    };
    // Note 72 appears twice: once for the passed note and once for the chord's own first tone. The
    // list is sorted by note number so that the order of the releases does not matter.
    std::vector<Event> chordOf72Released { off (10, 72) }; // the passed note's, then the chord's
    for (const int tone : tonesOf (72))
        chordOf72Released.push_back (off (10, tone));
    std::sort (chordOf72Released.begin(), chordOf72Released.end(),
               [] (const Event& a, const Event& b) { return a.data1 < b.data1; });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.setEnabled (false);
        // The low four bits count channels from 0, while on() and off() count from 1, hence the +
        // 1 where it is used. The first event of each case decides on which channel the key was
        // held.
        const int channel = c.afterSwitchingOn.front().status & 0x0f;
        EXPECT_EQ (play ({ on (0, 72, 100, channel + 1) }, 128), (std::vector<Event> { on (0, 72, 100, channel + 1) }));

        engine.setEnabled (true);
        auto noteOffs = only (play (c.afterSwitchingOn, 128), &Event::isNoteOff);
        std::sort (noteOffs.begin(), noteOffs.end(), [] (const Event& a, const Event& b) { return a.data1 < b.data1; });
        EXPECT_EQ (noteOffs, c.expectedNoteOffs.empty() ? chordOf72Released : c.expectedNoteOffs);

        // Once passed, the note-off is not sent again.
        EXPECT_TRUE (only (play ({ off (0, 72, channel + 1) }, 128), &Event::isNoteOff).empty());
        // Ends the chord on 60 that the third case leaves held, so that the next case starts
        // without one.
        play ({ off (0, 60) }, 128);
    }
}

TEST_F (ChordEngineFixture, BendModeSwitchedOffMidGlideCentresBeforeTheNextChord)
{
    engine.setBendEnabled (true);
    engine.setBendAmount (0);
    play ({ on (0, 60), on (10, 65) }, 3000);

    engine.setBendEnabled (false);
    const auto output = play ({ on (0, 67) }, 128);
    // The old notes are released and centred first. Their channel is also used by the new chord,
    // which would otherwise start detuned by the earlier bend.
    EXPECT_EQ (std::vector<Event> (output.begin(), output.begin() + 6),
               (std::vector<Event> { off (0, 60), centre (0), off (0, 63), centre (0), off (0, 67), centre (0) }));
    EXPECT_EQ (only (output, &Event::isNoteOn).size(), 3u);
}

//==============================================================================
TEST_F (ChordEngineFixture, StoredFormWritesEveryFieldInOrder)
{
    // Each value lies within its range and differs from 0, which is what a missing attribute reads
    // as. A field that was not written or not read therefore shows up.
    engine.setKey (3);
    engine.setScale (7);
    engine.setChordType (26);
    engine.setOctaveOffset (1);
    engine.setInversion (4);
    engine.setVelocityOffset (40);
    engine.setStrumOffset (55);
    engine.setStrumOffsetMode (2);
    engine.setBendEnabled (true);
    engine.setBendAmount (80);

    juce::XmlElement element ("Chords");
    engine.saveToXml (element);
    const juce::StringArray names { "enabled",         "key",         "scale",          "chordType",
                                    "octaveOffset",    "inversion",   "velocityOffset", "strumOffset",
                                    "strumOffsetMode", "bendEnabled", "bendAmount" };
    const juce::StringArray values { "1", "3", "7", "26", "1", "4", "40", "55", "2", "1", "80" };
    // Stops here if the count differs, so the loop compares matching positions and no extra
    // attribute goes unnoticed.
    ASSERT_EQ (element.getNumAttributes(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (element.getAttributeName (i), names[i]);
        EXPECT_EQ (element.getAttributeValue (i), values[i]);
    }

    // A second engine starts from its own defaults, so equal output must come from what it loaded.
    // Passing false below makes the attribute order count too.
    QFChordEngine copy { midiManager };
    copy.loadFromXml (element);
    juce::XmlElement again ("Chords");
    copy.saveToXml (again);
    EXPECT_TRUE (again.isEquivalentTo (&element, false));
}

TEST_F (ChordEngineFixture, MissingAttributesReadAsZeroAndEachChangedFieldNotifiesOnce)
{
    CountingListener listener;
    engine.listeners.add (&listener);

    // A null element changes nothing, unlike an empty element, which sets the fields to 0.
    engine.loadFromXml (nullptr);
    EXPECT_EQ (listener.changes, 0);

    const juce::XmlElement empty ("Chords");
    engine.loadFromXml (&empty);
    // enabled, scale, chordType, octaveOffset and inversion differed from 0.
    EXPECT_EQ (listener.changes, 5);
    EXPECT_FALSE (engine.isEnabled());
    EXPECT_EQ (engine.getScale(), 0);
    EXPECT_EQ (engine.getChordType(), 0);
    EXPECT_EQ (engine.getOctaveOffset(), 0);
    EXPECT_EQ (engine.getInversion(), 0);
    EXPECT_FALSE (engine.isBendEnabled());

    // The fields are already 0 by now, so neither a second load nor setting key 0 counts as a
    // change.
    engine.loadFromXml (&empty);
    engine.setKey (0);
    EXPECT_EQ (listener.changes, 5);
    engine.setKey (4);
    engine.setKey (4);
    EXPECT_EQ (listener.changes, 6);
    // The listener is local and goes away before the engine, so it has to be taken off the list
    // here.
    engine.listeners.remove (&listener);
}

TEST_F (ChordEngineFixture, HostileStoredValuesAreLimitedAndStillPlay)
{
    // Mixes text, negative and oversized numbers. A word where a number belongs reads as 0, "yes"
    // reads as true, and the rest end at the nearest limit, such as 999 at chord type 51.
    auto element = juce::parseXML (R"(<Chords enabled="yes" key="abc" scale="-4" chordType="999"
        octaveOffset="77" inversion="1000000000" velocityOffset="-20" strumOffset="-50"
        strumOffsetMode="9" bendEnabled="0" bendAmount="100000"/>)");
    ASSERT_NE (element, nullptr);
    engine.loadFromXml (element.get());

    EXPECT_TRUE (engine.isEnabled());
    EXPECT_EQ (engine.getKey(), 0);
    EXPECT_EQ (engine.getScale(), 0);
    EXPECT_EQ (engine.getChordType(), 51);
    EXPECT_EQ (engine.getOctaveOffset(), 4);
    EXPECT_EQ (engine.getInversion(), 4);
    EXPECT_EQ (engine.getVelocityOffset(), 0);
    EXPECT_EQ (engine.getStrumOffset(), 0);
    EXPECT_EQ (engine.getStrumOffsetMode(), 2);
    EXPECT_FALSE (engine.isBendEnabled());
    EXPECT_EQ (engine.getBendAmount(), 100);

    // The highest key with the highest octave offset puts the tones above 127, so they have to be
    // folded back. All five tones of chord type 51 must still start.
    const auto notes = only (play ({ on (0, 127) }, 128), &Event::isNoteOn);
    EXPECT_EQ (notes.size(), 5u);
}

//==============================================================================
TEST_F (ChordEngineFixture, NothingIsLeftSoundingWhileSettingsChangeDuringPlay)
{
    // One thread plays while the other changes settings, so a chord may end under different
    // settings from those it started with. Its releases must still match the notes that were
    // started, not those the new settings would give.
    std::atomic<bool> running { true };
    // Filled by the audio thread until join(), and by this thread only after that.
    std::map<int, int> balance; // note-ons minus note-offs per note
    std::thread audio (
        [&]
        {
            std::mt19937 keys (7);
            int block = 0;
            // Plays at least 500 blocks, even if the loop that changes the settings finishes
            // sooner.
            while (running.load() || block < 500)
            {
                const int key = 36 + (int) (keys() % 48);
                std::vector<Event> input { on (0, key) };
                // Every third block releases its key in the middle. In the others the key stays
                // down and the next block's key takes over from it, so both ways of ending a chord
                // occur.
                if (block % 3 == 0)
                    input.push_back (off (64, key));
                for (const auto& e : play (input, 128))
                    balance[e.data1] += e.isNoteOn() ? 1 : e.isNoteOff() ? -1 : 0;
                ++block;
            }
        });

    // The remainders walk through all 52 chord types, all 42 scales, all five inversions and strum
    // offsets from 0 to 100, while bend mode goes on and off between glides.
    for (int i = 0; i < 2000; ++i)
    {
        engine.setChordType (i % 52);
        engine.setScale (i % 42);
        engine.setInversion (i % 5);
        engine.setStrumOffset ((i * 7) % 101);
        engine.setBendEnabled (i % 3 == 0);
        engine.setBendAmount (i % 4);
    }
    running = false;
    audio.join();

    // Switching off drops notes still waiting for their strum, and the empty block that follows
    // sends the releases of those still sounding. They have to be counted before the balance is
    // checked.
    engine.setEnabled (false);
    for (const auto& e : play ({}, 128))
        balance[e.data1] += e.isNoteOn() ? 1 : e.isNoteOff() ? -1 : 0;
    // A positive count means a note left sounding, a negative one a release sent too often.
    for (const auto& [note, count] : balance)
        EXPECT_EQ (count, 0) << "note " << note;
}
