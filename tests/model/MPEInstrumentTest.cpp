/*
 * Plays the same MIDI streams into juce::MPEInstrument and QFMPEInstrument and requires both to
 * report the same notes in the same order. A table case lists messages and direct calls as steps;
 * playThrough feeds them to one instrument while a Recorder turns the callbacks into lines of
 * text, and the two logs are compared. The framework's log is the expected result, so the table
 * holds no hand-written note values. A second test covers the fixed capacity, where the expected
 * calls are spelled out instead.
 */
#include "model/QFMPEInstrument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Writes down every callback an instrument makes, with the whole note it hands over. */
struct Recorder : juce::MPEInstrument::Listener
{
    // Kept in the order the callbacks came, so two logs are equal only if the order matches too.
    // playThrough adds the final state to the same list.
    std::vector<std::string> calls;

    void noteAdded (juce::MPENote note) override { record ("added", note); }
    void notePressureChanged (juce::MPENote note) override { record ("pressure", note); }
    void notePitchbendChanged (juce::MPENote note) override { record ("bend", note); }
    void noteTimbreChanged (juce::MPENote note) override { record ("timbre", note); }
    void noteKeyStateChanged (juce::MPENote note) override { record ("key", note); }
    void noteReleased (juce::MPENote note) override { record ("released", note); }
    // Marks the moment of a layout change but not the new layout, which can only show through the
    // notes that follow.
    void zoneLayoutChanged() override { calls.emplace_back ("zones"); }

    // The inner parentheses make a std::string first; adding what and " " directly would be a sum
    // of two pointers and would not compile.
    void record (const char* what, const juce::MPENote& note) { calls.push_back (what + (" " + describe (note))); }

    static std::string describe (const juce::MPENote& note)
    {
        // An invalid note's pitch-bend total is left unset.
        if (! note.isValid())
            return "invalid";
        // The 14-bit integers compare exactly. The total bend is a float, written to four decimals
        // so that smaller rounding noise stays out of the text. The capacity test compares a note
        // it builds itself with a played one, which works because the ID follows from channel and
        // key.
        return (juce::String ("ch ") + juce::String (note.midiChannel) + " key " + juce::String (note.initialNote)
                + " id " + juce::String (note.noteID) + " on " + juce::String (note.noteOnVelocity.as14BitInt())
                + " off " + juce::String (note.noteOffVelocity.as14BitInt()) + " bend "
                + juce::String (note.pitchbend.as14BitInt()) + " pressure " + juce::String (note.pressure.as14BitInt())
                + " timbre " + juce::String (note.timbre.as14BitInt()) + " state " + juce::String ((int) note.keyState)
                + " total " + juce::String (note.totalPitchbendInSemitones, 4))
            .toStdString();
    }
};

/** One step of a stream: a MIDI message, or a call the layer makes between messages. */
struct Step
{
    enum Kind
    {
        midi,
        releaseAll,
        relayout
    };

    juce::MidiMessage message;
    // Defaults to a message, so messages() and withMidi() can build a step from a message alone.
    Kind kind = midi;
};

// With legacy set, the layout is used only by a relayout step; without it, the two legacy values
// go unused.
struct ZoneSetup
{
    juce::MPEZoneLayout layout;
    bool legacy = false;
    int legacyBendRange = 2;
    // The end is exclusive: { 1, 17 } means channels 1 to 16, and { 3, 9 } in the last case means
    // 3 to 8.
    juce::Range<int> legacyChannels { 1, 17 };
};

/** What an instrument told its listener and the notes it holds at the end of the stream. */
template <typename Instrument>
std::vector<std::string> playThrough (Instrument& instrument, const ZoneSetup& setup, const std::vector<Step>& steps)
{
    Recorder recorder;
    // Attached before the set-up, so callbacks made by setting the mode or the layout are compared
    // as well.
    instrument.addListener (&recorder);
    if (setup.legacy)
        instrument.enableLegacyMode (setup.legacyBendRange, setup.legacyChannels);
    else
        instrument.setZoneLayout (setup.layout);

    for (const auto& step : steps)
    {
        // The two direct calls carry an empty message that is not read. A relayout sends the
        // set-up's own layout again, so it tests the act of setting one while notes are held.
        if (step.kind == Step::releaseAll)
            instrument.releaseAllNotes();
        else if (step.kind == Step::relayout)
            instrument.setZoneLayout (setup.layout);
        else
            instrument.processNextMidiEvent (step.message);
    }

    // Held notes are logged by index, so both instruments must also keep them in the same order.
    for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
        recorder.calls.push_back ("held " + Recorder::describe (instrument.getNote (i)));
    // Searches by channel and key instead of index. The first case ends with on (3, 64, 70) and
    // finds that note; the second plays only key 62 on channel 3, so it logs "invalid".
    recorder.calls.push_back ("lookup " + Recorder::describe (instrument.getNote (3, 64)));
    // The instrument belongs to the caller and outlives the recorder, so it must not keep the
    // pointer.
    instrument.removeListener (&recorder);
    return recorder.calls;
}

// Channel 1 is the master and members count up from 2, so 15 members take channels 2 to 16. Ranges
// are in semitones: with 48, bend (2, 12000) moves a note by (12000 - 8192) / 8191 * 48, about
// 22.3.
juce::MPEZoneLayout lowerZone (int members, int perNoteRange, int masterRange)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (members, perNoteRange, masterRange);
    return layout;
}

// The lower zone takes channels 1 to 8 and the upper one 16 down to 10. Channel 9 is in neither,
// so on (9, 50) in the two-zone case falls outside both.
juce::MPEZoneLayout bothZones()
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (7, 48, 2);
    layout.setUpperZone (6, 24, 12);
    return layout;
}

juce::MidiMessage on (int channel, int key, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity);
}

// The default of 40 differs from the 64 that the capacity test expects on a release the instrument
// makes itself, so the text tells the two apart.
juce::MidiMessage off (int channel, int key, int velocity = 40)
{
    return juce::MidiMessage::noteOff (channel, key, (juce::uint8) velocity);
}

// The value runs from 0 to 16383, with 8192 as the centre.
juce::MidiMessage bend (int channel, int value)
{
    return juce::MidiMessage::pitchWheel (channel, value);
}

juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

juce::MidiMessage press (int channel, int value)
{
    return juce::MidiMessage::channelPressureChange (channel, value);
}

juce::MidiMessage touch (int channel, int key, int value)
{
    return juce::MidiMessage::aftertouchChange (channel, key, value);
}

// The low part of a 14-bit value goes out before its high part, because the framework's instrument
// stores the low part and acts when the high one arrives: 5 and then 100 give a pressure of 100 *
// 128 + 5 = 12805.
constexpr int sustain = 64, sostenuto = 66, timbre = 74, pressureMsb = 70, pressureLsb = 102, timbreLsb = 106;

std::vector<Step> messages (std::initializer_list<juce::MidiMessage> list)
{
    std::vector<Step> steps;
    for (const auto& message : list)
        steps.push_back ({ message });
    return steps;
}

std::vector<Step> withMidi (std::vector<Step> steps, const juce::MidiBuffer& buffer)
{
    // A zone message is a run of controller events, and each becomes its own step. Their order is
    // kept and their sample positions are dropped.
    for (const auto metadata : buffer)
        steps.push_back ({ metadata.getMessage() });
    return steps;
}

std::vector<Step> operator+ (std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const Step releaseAll { {}, Step::releaseAll };
const Step relayout { {}, Step::relayout };
} // namespace

// The same streams through the framework's instrument and ours give the same callbacks with the
// same notes, and leave the same notes held.
TEST (MPEInstrumentBehaviour, CallbacksMatchTheFrameworksInstrumentTable)
{
    const auto layerLayout = lowerZone (15, 48, 2);
    const struct
    {
        const char* name;
        ZoneSetup setup;
        // In the zone message case the zone shrinks from 15 members to 4, so on (9, 64) then falls
        // outside it while on (5, 65) lands on its last member.
        std::vector<Step> steps;
    } cases[] = {
        { "notes with velocity, a note-on of velocity 0, a second note-on of a held note",
          { layerLayout },
          messages ({ on (2, 60, 1), on (3, 64, 127), on (4, 67, 64),
                      juce::MidiMessage::noteOn (2, 60, (juce::uint8) 0), on (3, 64, 90), off (4, 67, 12), off (5, 70),
                      on (3, 64, 70) }) },
        { "per-note and master bend, pressure, timbre, 14-bit values and poly aftertouch",
          { layerLayout },
          messages ({ on (2, 60), on (3, 62), bend (2, 12000), bend (2, 12000), bend (1, 300), press (3, 90),
                      press (3, 90), cc (3, timbre, 20), cc (3, pressureLsb, 5), cc (3, pressureMsb, 100),
                      cc (3, timbreLsb, 9), cc (3, timbre, 33), press (1, 70), cc (1, timbre, 10), touch (1, 60, 50),
                      on (1, 50), touch (1, 50, 80), bend (1, 16383), off (2, 60) }) },
        { "a note takes its channel's last values; a second note on a busy channel starts at rest",
          { layerLayout },
          messages ({ bend (2, 1000), press (2, 60), cc (2, timbre, 100), on (2, 60), bend (2, 2000), on (2, 62),
                      bend (2, 3000), off (2, 62), off (2, 60), on (2, 64), bend (1, 9000), on (5, 65) }) },
        { "sustain holds the notes down and the notes to come; sostenuto only the notes down",
          { layerLayout },
          messages ({ on (2, 60), cc (1, sustain, 127), on (3, 62), off (2, 60), off (3, 62), on (4, 64),
                      cc (1, sustain, 0), off (4, 64), on (5, 65), cc (1, sostenuto, 127), on (6, 67), off (5, 65),
                      off (6, 67), cc (1, sostenuto, 0), cc (2, sustain, 127), on (2, 70), off (2, 70) }) },
        { "two zones: each master bends, holds and resets its own notes",
          { bothZones() },
          messages ({ on (2, 60), on (15, 72), on (9, 50), bend (16, 12000), bend (1, 4000), cc (16, sustain, 127),
                      off (15, 72), on (14, 74), bend (14, 200), press (16, 30), cc (16, sustain, 0), on (12, 76),
                      juce::MidiMessage::allNotesOff (16), on (13, 77), juce::MidiMessage::allControllersOff (1) }) },
        { "all-notes-off and a reset of all controllers from the master, ignored from a member",
          { layerLayout },
          messages ({ on (2, 60), on (3, 62), juce::MidiMessage::allNotesOff (2), juce::MidiMessage::allNotesOff (1),
                      on (4, 64), on (5, 65), juce::MidiMessage::allControllersOff (1), on (6, 67) }) },
        { "a zone message in the stream changes the layout and keeps the notes",
          { layerLayout },
          withMidi (messages ({ on (2, 60), on (9, 62) }), juce::MPEMessages::setLowerZone (4, 24, 12))
              + messages ({ bend (1, 12000), on (9, 64), on (5, 65), bend (5, 0), off (2, 60) }) },
        { "new layout and releasing all notes end every held note",
          { layerLayout },
          messages ({ on (2, 60), on (3, 64), cc (1, sustain, 127), off (3, 64) }) + std::vector<Step> { relayout }
              + messages ({ on (4, 66), on (5, 67) }) + std::vector<Step> { releaseAll }
              + messages ({ off (4, 66), on (6, 68), off (6, 68) }) },
        { "legacy mode: every channel plays notes; bends, pedals and resets act per channel",
          { {}, true, 12 },
          messages ({ bend (1, 12000), on (1, 60), on (1, 64), bend (1, 4000), press (1, 40), on (2, 60),
                      cc (2, sustain, 127), off (2, 60), cc (1, sustain, 127), off (1, 60), cc (2, sustain, 0),
                      on (3, 62), juce::MidiMessage::allNotesOff (1), touch (3, 62, 99), cc (3, timbre, 90) }) },
        { "legacy mode over channels 3 to 8 with a bend range of 7: other channels are ignored",
          { {}, true, 7, { 3, 9 } },
          messages ({ on (1, 60), on (3, 64), on (9, 62), on (8, 70), bend (3, 0), bend (9, 16383), off (8, 70),
                      cc (3, sustain, 127), off (3, 64), juce::MidiMessage::allNotesOff (2), cc (3, sustain, 0) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MPEInstrument framework;
        // A capacity of 64 is more than the notes in any of these streams, so no note is pushed
        // out and the logs stay comparable.
        QFMPEInstrument ours (64);
        const auto expected = playThrough (framework, c.setup, c.steps);
        const auto heard = playThrough (ours, c.setup, c.steps);
        EXPECT_EQ (heard, expected);
        // Two nearly empty logs would also be equal. The first case has 8 steps, so its log must
        // have at least 5 lines.
        EXPECT_GT (expected.size(), c.steps.size() / 2) << "the stream reached the notes";
    }
}

// Beyond its capacity a new note first releases the oldest held note, which the listener hears
// like a release by all-notes-off; the released note's note-off is then ignored.
TEST (MPEInstrumentBehaviour, ANoteBeyondTheCapacityReleasesTheOldestFirst)
{
    QFMPEInstrument instrument (3);
    Recorder recorder;
    instrument.addListener (&recorder);
    instrument.setZoneLayout (lowerZone (15, 48, 2));

    // Fills all three places. Key 62 is let go under the pedal, so it is sustained and still takes
    // up its place.
    for (const auto& message : { on (2, 60), on (3, 62), cc (1, sustain, 127), on (4, 64), off (3, 62) })
        instrument.processNextMidiEvent (message);
    // Drops the calls made while filling up, so the indices below start at the first note beyond
    // the capacity.
    recorder.calls.clear();

    instrument.processNextMidiEvent (on (5, 65));
    instrument.processNextMidiEvent (on (6, 67));
    // Key 60 is already gone, so this must add no call; the count of five below depends on it.
    instrument.processNextMidiEvent (off (2, 60));
    instrument.processNextMidiEvent (bend (5, 12000));

    // After the on-velocity come bend, pressure and timbre, all at their resting values because
    // channel 2 received nothing but the note.
    juce::MPENote oldest (2, 60, juce::MPEValue::from7BitInt (100), juce::MPEValue::centreValue(),
                          juce::MPEValue::minValue(), juce::MPEValue::centreValue(), juce::MPENote::keyDown);
    // The listener gets the note with its key state already off.
    oldest.keyState = juce::MPENote::off;
    oldest.noteOffVelocity = juce::MPEValue::from7BitInt (64);
    // An assertion, because the checks below index the list.
    ASSERT_EQ (recorder.calls.size(), 5u);
    EXPECT_EQ (recorder.calls[0], "released " + Recorder::describe (oldest));
    // Compares the text only as far as the key label; 14 is the length of the expected prefix.
    EXPECT_EQ (recorder.calls[1].substr (0, 14), "added ch 5 key");
    EXPECT_EQ (recorder.calls[2].substr (0, 24), "released ch 3 key 62 id ") << "the sustained note goes next";
    EXPECT_EQ (recorder.calls[3].substr (0, 14), "added ch 6 key");
    EXPECT_EQ (recorder.calls[4].substr (0, 18), "bend ch 5 key 65 i");

    // The remaining notes stay in order of arrival, with the newest last.
    ASSERT_EQ (instrument.getNumPlayingNotes(), 3);
    EXPECT_EQ (instrument.getNote (0).initialNote, 64);
    EXPECT_EQ (instrument.getNote (1).initialNote, 65);
    EXPECT_EQ (instrument.getNote (2).initialNote, 67);
    // An index past the last held note gives an invalid note.
    EXPECT_FALSE (instrument.getNote (3).isValid());
    instrument.removeListener (&recorder);
}
