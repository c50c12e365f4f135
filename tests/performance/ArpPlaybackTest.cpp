/*
 * Plays keys and pedal moves through an arpeggiator block by block and compares the MIDI that
 * comes out, sample by sample, with what its settings call for. Input goes in through run, which
 * calls the engine's process on each block's buffer and collects what the buffer holds afterwards;
 * triggersOf, at and describeAll then reduce that to comparable values. Settings are changed
 * before a run or in the callback between blocks, except in one test that edits from a second
 * thread. The expected times rest on a step of 6000 samples, and on blocks of 512 wherever no size
 * is given.
 */
#include "ArpFixture.h"

#include <atomic>
#include <cmath>
#include <iterator>
#include <set>
#include <thread>

using namespace arptest;
using Mode = QFArpeggiatorMode;

namespace
{
// Keeps the order in which events left the engine, which matters where a note-off and a note-on
// share a sample.
std::vector<Played> at (const std::vector<Played>& played, int time)
{
    std::vector<Played> found;
    for (const auto& p : played)
        if (p.time == time)
            found.push_back (p);
    return found;
}

std::vector<std::string> describeAll (const std::vector<Played>& played)
{
    std::vector<std::string> texts;
    for (const auto& p : played)
        texts.push_back (p.describe());
    return texts;
}

// All keys land on the same sample, and the buffer keeps events of equal time in the order they
// were added, so the order of the list is the order of pressing.
std::vector<Input> pressAll (const std::vector<int>& notes, int time = 0)
{
    std::vector<Input> input;
    for (const auto note : notes)
        input.push_back ({ time, keyDown (note) });
    return input;
}

void setForAllSteps (QFArpEngine& engine, const std::function<void (QFArpEngine&, int)>& set)
{
    for (int step = 0; step < QFArpEngine::numSteps; ++step)
        set (engine, step);
}
} // namespace

// Switches on the first arpeggiator only. renewLiveState brings back the defaults and fetches the
// engines anew, so a test that calls it has to switch the arpeggiator on again, and one that uses
// another layer has to do so itself.
struct ArpPlayback : ArpFixture
{
    ArpPlayback() { arp().setActive (true, false); }
};

TEST_F (ArpPlayback, NoteOrderByModeAndPressOrder)
{
    struct Case
    {
        const char* name;
        Mode mode;
        std::vector<int> pressed;
        std::vector<std::vector<int>> expected;
    };
    // Order follows the pressing, not the pitch: for keys pressed as 67, 64, 60, up plays 67 first
    // and down plays 60 first. The turning notes of up+down sound once per turn, so four keys make
    // a cycle of six steps.
    const Case cases[] = {
        { "up", Mode::up, { 60, 64, 67 }, { { 60 }, { 64 }, { 67 }, { 60 }, { 64 }, { 67 } } },
        { "up follows the order of pressing", Mode::up, { 67, 64, 60 }, { { 67 }, { 64 }, { 60 }, { 67 } } },
        { "down", Mode::down, { 60, 64, 67 }, { { 67 }, { 64 }, { 60 }, { 67 } } },
        { "down from the last pressed", Mode::down, { 67, 64, 60 }, { { 60 }, { 64 }, { 67 }, { 60 } } },
        { "up+down does not repeat the turning notes",
          Mode::upDown,
          { 60, 62, 64, 65 },
          { { 60 }, { 62 }, { 64 }, { 65 }, { 64 }, { 62 }, { 60 }, { 62 } } },
        { "down+up does not repeat the turning notes",
          Mode::downUp,
          { 60, 62, 64, 65 },
          { { 65 }, { 64 }, { 62 }, { 60 }, { 62 }, { 64 }, { 65 }, { 64 } } },
        { "up+down with one key repeats it", Mode::upDown, { 60 }, { { 60 }, { 60 }, { 60 } } },
        { "up+down with two keys alternates", Mode::upDown, { 60, 62 }, { { 60 }, { 62 }, { 60 }, { 62 } } },
        { "down+up with one key repeats it", Mode::downUp, { 60 }, { { 60 }, { 60 } } },
        { "down+up with two keys alternates", Mode::downUp, { 60, 62 }, { { 62 }, { 60 }, { 62 }, { 60 } } },
        { "all plays every key at once", Mode::all, { 64, 60, 67 }, { { 64, 60, 67 }, { 64, 60, 67 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        renewLiveState();
        arp().setActive (true, false);
        arp().setArpeggiatorMode (c.mode, false);

        // Triggers fall at 0, 6000 and so on, so a run of n steps ends just before trigger n + 1
        // and holds exactly as many as are expected.
        const auto played = run (pressAll (c.pressed), (int) c.expected.size() * sixteenth);
        const auto triggers = triggersOf (played);
        ASSERT_EQ (triggers.size(), c.expected.size());
        for (size_t step = 0; step < triggers.size(); ++step)
        {
            EXPECT_EQ (triggers[step].first, (int) step * sixteenth);
            EXPECT_EQ (triggers[step].second, c.expected[step]);
        }
    }
}

TEST_F (ArpPlayback, AnUnknownModePlaysNothing)
{
    // The cast makes a mode that the engine has no note order for; it must stay silent even with a
    // key held.
    arp().setArpeggiatorMode ((Mode) 9, false);
    EXPECT_TRUE (triggersOf (run (pressAll ({ 60 }), 3 * sixteenth)).empty());
}

TEST_F (ArpPlayback, RunStartsAtTheFirstSampleOfTheBlockTheFirstKeyArrivesIn)
{
    arp().setArpeggiatorMode (Mode::up, false);
    // The key at 1100 arrives in the block from 1024 to 1535, so the run starts at 1024, ahead of
    // the key's own sample. The extra sample in the length lets the third trigger, at 13024, into
    // the run.
    const auto starts = startTimesOf (run ({ { 1100, keyDown (60) } }, 1024 + 2 * sixteenth + 1));
    EXPECT_EQ (starts, (std::vector<int> { 1024, 1024 + sixteenth, 1024 + 2 * sixteenth }));
}

TEST_F (ArpPlayback, SwingSplitsEachPairOfSteps)
{
    struct Case
    {
        int swing;
        std::vector<int> starts;
    };
    // The second step of a pair starts at swing / 127 x 0.25 + 0.5 of the pair (12000 samples).
    const Case cases[] = {
        { 0, { 0, 6000, 12000, 18000, 24000 } },
        { 100, { 0, 8363, 12000, 20363, 24000 } }, // 0.697 of the pair, about 2.3 : 1
        { 127, { 0, 9000, 12000, 21000, 24000 } }, // 3 : 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.swing);
        renewLiveState();
        arp().setActive (true, false);
        arp().setSwing (c.swing, false);
        EXPECT_EQ (startTimesOf (run (pressAll ({ 60 }), 24001)), c.starts);
    }
}

TEST_F (ArpPlayback, DensityRepeatsEachStepEvenlyWhileTheSequencerIsOn)
{
    for (int density = 0; density < (int) QFArpEngine::ratchetCounts.size(); ++density)
    {
        for (const bool sequencerOn : { true, false })
        {
            SCOPED_TRACE ("density " + std::to_string (density) + (sequencerOn ? " sequencer on" : " sequencer off"));
            renewLiveState();
            arp().setActive (true, false);
            arp().setSequencerActive (sequencerOn, false);
            setForAllSteps (arp(), [density] (QFArpEngine& e, int step) { e.setDensityForStep (step, density); });

            const auto starts = startTimesOf (run (pressAll ({ 60 }), 2 * sixteenth));
            // The density lane belongs to the sequencer. With the sequencer off, the same lane
            // values must still give one trigger per step.
            const int repeats = sequencerOn ? QFArpEngine::ratchetCounts[(size_t) density] : 1;
            ASSERT_EQ ((int) starts.size(), 2 * repeats); // the first and the second step of a pair
            // A step need not divide evenly by the repeat count, and the expected value is cut to
            // a whole sample, so a difference of one sample is allowed.
            for (int index = 0; index < (int) starts.size(); ++index)
                EXPECT_NEAR (starts[(size_t) index], index * sixteenth / repeats, 1.0) << "trigger " << index;
        }
    }
}

TEST_F (ArpPlayback, StepVolumeSetsTheVelocityWhateverTheKeyVelocity)
{
    arp().setSequencerActive (true, false);
    setForAllSteps (arp(), [] (QFArpEngine& e, int step) { e.setVolumeForStep (step, 0.5f); });
    // This has to come after the loop, which would otherwise set step 1 back to 0.5.
    arp().setVolumeForStep (1, 0.0f);

    // The key is struck at 20 and must not be heard at that strength: 0.5 x 127 = 63.5 is cut to
    // 63.
    const auto played = run ({ { 0, keyDown (60, 20) } }, 2 * sixteenth + 1);
    ASSERT_FALSE (at (played, 0).empty());
    // The last event at a sample is the step's own note, since the note-off for the previous step
    // may come before it.
    EXPECT_EQ (at (played, 0).back().message.getVelocity(), 63);
    // A volume of 0 is a note-on of velocity 0, which ends the note instead of playing it.
    EXPECT_TRUE (at (played, sixteenth).back().isOff());
}

TEST_F (ArpPlayback, OctaveLaneShiftsByOneOctaveAtMostAndStaysOnTheKeyboard)
{
    struct Case
    {
        int octaveIndex, key, expected;
    };
    // Octave indices beyond 1 or -1 act as 1 or -1, so 9 still adds 12 semitones. The shifted note
    // is then held to 0..127: 120 + 12 = 132 becomes 127, and 5 - 12 = -7 becomes 0.
    const Case cases[] = {
        { 0, 60, 60 },  { 1, 60, 72 }, { 2, 60, 72 },   { -1, 60, 48 },
        { -2, 60, 48 }, { 9, 60, 72 }, { 2, 120, 127 }, { -2, 5, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("index " + std::to_string (c.octaveIndex) + " key " + std::to_string (c.key));
        renewLiveState();
        arp().setActive (true, false);
        arp().setSequencerActive (true, false);
        arp().setOctIndexForStep (0, c.octaveIndex);
        // A run of one sample is long enough, because the first trigger falls on sample 0.
        const auto triggers = triggersOf (run (pressAll ({ c.key }), 1));
        ASSERT_EQ (triggers.size(), 1u);
        EXPECT_EQ (triggers[0].second, std::vector<int> { c.expected });
    }
}

TEST_F (ArpPlayback, KeysShiftedOntoOneNoteRestartItAndEndItOnce)
{
    arp().setArpeggiatorMode (Mode::all, false);
    arp().setSequencerActive (true, false);
    setForAllSteps (arp(), [] (QFArpEngine& e, int step) { e.setOctIndexForStep (step, 1); });

    // Both 125 + 12 and 127 + 12 are held at 127. The second key therefore has to end the first
    // one's note before starting it again. At 6000 a single note-off closes what is left of the
    // previous step, not one for each key, and then the same restart follows.
    const auto played = run (pressAll ({ 125, 127 }), sixteenth + 1);
    EXPECT_EQ (describeAll (at (played, 0)), (std::vector<std::string> { "0 on 127", "0 off 127", "0 on 127" }));
    EXPECT_EQ (describeAll (at (played, sixteenth)),
               (std::vector<std::string> { "6000 off 127", "6000 on 127", "6000 off 127", "6000 on 127" }));
}

TEST_F (ArpPlayback, GateEndsNotesAtTheNextTriggerInPolyAndLaterInMonoAndLegato)
{
    struct Case
    {
        const char* name;
        QFVoiceMode voiceMode;
        float glide;
        int gate;
    };
    // In mono and legato the gate is 0.5 + 0.4 x glide of a step: a glide of 0.5 gives 0.7 x 6000
    // = 4200. Poly mode ignores the glide, which is why its case sets it to full and still expects
    // no overlap.
    const Case cases[] = {
        { "poly: no gap, no overlap", QFVoiceMode::poly, 1.0f, 0 },
        { "mono without glide: half a step", QFVoiceMode::mono, 0.0f, 3000 },
        { "mono with full glide: 0.9 of a step", QFVoiceMode::mono, 1.0f, 5400 },
        { "legato with half glide", QFVoiceMode::legato, 0.5f, 4200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        renewLiveState();
        layer().voiceMode.setStoredTyped (c.voiceMode);
        layer().glide.setStoredValue (c.glide);
        arp().setActive (true, false);
        arp().setArpeggiatorMode (Mode::up, false);

        // Two keys: each note ends gate samples after the next one starts (before it in poly mode).
        const int length = 3 * sixteenth + 1;
        std::vector<std::string> expected { "0 on 60" };
        for (int step = 1; step <= 3; ++step)
        {
            const int time = step * sixteenth;
            const auto previous = std::to_string (step % 2 == 1 ? 60 : 64);
            const auto next = std::to_string (step % 2 == 1 ? 64 : 60);
            // In poly mode the old note has to end before the new one starts on the same sample.
            if (c.gate == 0)
                expected.push_back (std::to_string (time) + " off " + previous);
            expected.push_back (std::to_string (time) + " on " + next);
            if (c.gate > 0 && time + c.gate < length)
                expected.push_back (std::to_string (time + c.gate) + " off " + previous);
        }
        EXPECT_EQ (describeAll (run (pressAll ({ 60, 64 }), length)), expected);
    }
}

TEST_F (ArpPlayback, MonoRepeatedNoteIsCutGateSamplesIntoTheNextStep)
{
    layer().voiceMode.setStoredTyped (QFVoiceMode::mono);
    // With no glide the gate is 3000 samples. The first note's end is set only when the second
    // trigger starts, so it lands at 6000 + 3000 = 9000 and cuts the repeated note, as both share
    // one pitch.
    const auto played = run (pressAll ({ 60 }), 2 * sixteenth + 1);
    EXPECT_EQ (describeAll (played),
               (std::vector<std::string> { "0 on 60", "6000 on 60", "9000 off 60", "12000 on 60" }));
}

TEST_F (ArpPlayback, NoteOffsPastTheBlockEndArriveInTheBlockTheyFallIn)
{
    layer().voiceMode.setStoredTyped (QFVoiceMode::mono);
    layer().glide.setStoredValue (0.7f);
    const std::vector<Input> input {
        { 0, keyDown (60) }, { 700, keyDown (64) }, { 13000, keyDown (67) }, { 20000, keyUp (60) }
    };
    const int length = 6 * sixteenth;

    for (const int blockSize : { 37, 128, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        // Keys act from the start of the block they arrive in, so they are put on block starts;
        // rendered sample by sample, every note-off lands in a later block than its trigger.
        std::vector<Input> aligned;
        // Integer division rounds down to a block start: with blocks of 512, a time of 700 becomes
        // 512. With blocks of 4096 it becomes 0, so the first two keys arrive together.
        for (const auto& in : input)
            aligned.push_back ({ in.time / blockSize * blockSize, in.message });

        std::vector<std::string> runs[2];
        // The sample-by-sample run is the reference. Both runs get the same aligned input and
        // fresh settings, so any difference in the output can only come from the block size.
        for (const int size : { 1, blockSize })
        {
            renewLiveState();
            arp().setActive (true, false);
            arp().setSequencerActive (true, false);
            arp().setSwing (60, false);
            setForAllSteps (arp(), [] (QFArpEngine& e, int step) { e.setDensityForStep (step, step % 3); });
            runs[size == 1 ? 0 : 1] = describeAll (run (aligned, length, size));
        }
        // Guards against two short or empty runs passing as equal.
        EXPECT_GT (runs[0].size(), 15u);
        EXPECT_EQ (runs[1], runs[0]);
    }
}

TEST_F (ArpPlayback, SwitchingOffEndsEverythingItSounds)
{
    struct Case
    {
        const char* name;
        QFVoiceMode voiceMode;
        bool layerOff; // else the arpeggiator is switched off
    };
    const Case cases[] = {
        { "arpeggiator off in poly mode", QFVoiceMode::poly, false },
        { "arpeggiator off with a note-off still waiting", QFVoiceMode::mono, false },
        { "layer off in poly mode", QFVoiceMode::poly, true },
        { "layer off with a note-off still waiting", QFVoiceMode::mono, true },
    };
    // It has to be a multiple of the block size of 512, here 12 x 512, because the callback
    // compares it with block starts.
    const int switchTime = 6144; // just after the second trigger; in mono its note-off waits for 9000

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        renewLiveState();
        layer().voiceMode.setStoredTyped (c.voiceMode);
        arp().setActive (true, false);

        const auto played = run (pressAll ({ 60 }), 3 * sixteenth, 512,
                                 [&] (int blockStart)
                                 {
                                     if (blockStart != switchTime)
                                         return;
                                     if (c.layerOff)
                                         layer().enabled.setStoredTyped (false);
                                     else
                                         arp().setActive (false, false);
                                 });

        EXPECT_TRUE (hangingNotes (played).empty());
        ASSERT_FALSE (played.empty());
        // Everything must end on the first sample of the block after the switch. In mono the
        // waiting note-off is brought forward from 9000 to 6144 and must not turn up a second time
        // later on.
        EXPECT_TRUE (played.back().isOff());
        EXPECT_EQ (played.back().time, switchTime) << "nothing after the switch";
    }
}

TEST_F (ArpPlayback, KeyPressedAsTheArpeggiatorGoesOffIsNotCutByItsNoteOffs)
{
    const int switchTime = 1024;
    // The second key is pressed on the very sample where the engine, now off, ends its own note
    // 60. The note-off has to come first in the buffer, or it would silence the key that is now
    // passed straight through.
    const auto played = run ({ { 0, keyDown (60) }, { switchTime, keyDown (60) } }, 2048, 512,
                             [this] (int blockStart)
                             {
                                 if (blockStart == switchTime)
                                     arp().setActive (false, false);
                             });
    EXPECT_EQ (describeAll (at (played, switchTime)), (std::vector<std::string> { "1024 off 60", "1024 on 60" }));
}

TEST_F (ArpPlayback, KeyReleasedAfterSwitchingOnStillReachesTheSynthesisers)
{
    arp().setActive (false, false);
    const auto played = run ({ { 0, keyDown (62) }, { 2000, keyUp (62) } }, 3000, 512,
                             [this] (int blockStart)
                             {
                                 if (blockStart == 1024)
                                     arp().setActive (true, false);
                             });
    // The key went through while the arpeggiator was off, so its release has to go through as
    // well, or the note would hang. There is also no trigger at 1024: a key pressed while it was
    // off does not join the arpeggio when it is switched on.
    EXPECT_EQ (describeAll (played), (std::vector<std::string> { "0 on 62", "2000 off 62" }));
    EXPECT_EQ (arp().getHeldCount(), 0);
}

TEST_F (ArpPlayback, KeyReleasedWhileOffStaysInTheArpeggio)
{
    run ({ { 0, keyDown (60) } }, 512);
    arp().setActive (false, false);
    // A release that arrives while the arpeggiator is off does not remove a key taken in while it
    // was on. Switching it on again therefore resumes at once, with a trigger on the first sample.
    run ({ { 0, keyUp (60) } }, 512);
    arp().setActive (true, false);
    EXPECT_EQ (arp().getHeldCount(), 1);
    EXPECT_EQ (triggersOf (run ({}, 1)).size(), 1u);
}

TEST_F (ArpPlayback, SustainLatchesReleasedKeysUntilThePedalGoesUp)
{
    const auto played =
        run ({ { 0, pedal (true) }, { 0, keyDown (60) }, { 0, keyUp (60) }, { sixteenth + 600, pedal (false) } },
             3 * sixteenth, 512,
             [this] (int blockStart)
             {
                 if (blockStart == 512)
                 {
                     EXPECT_EQ (arp().getHeldCount(), 1) << "released but latched";
                 }
             });
    EXPECT_EQ (startTimesOf (played), (std::vector<int> { 0, sixteenth }));
    EXPECT_EQ (arp().getHeldCount(), 0);
    EXPECT_TRUE (hangingNotes (played).empty());
}

TEST_F (ArpPlayback, KeyPressedAgainUnderThePedalStaysWhenThePedalGoesUp)
{
    // Passes messages to the key tracking alone, with no clock or output, so the held count can be
    // read between two groups of events.
    const auto feed = [this] (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        arp().getPlayback().processMidiInput (midi);
    };

    // The first release marks the key as held by the pedal only. Pressing it again has to undo
    // that mark, or lifting the pedal would drop a key that is still down. The count of 1 also
    // shows that the second press is not counted as another key.
    feed ({ pedal (true), keyDown (60), keyUp (60), keyDown (60), pedal (false) });
    EXPECT_EQ (arp().getHeldCount(), 1) << "the key is still down";
    feed ({ keyUp (60) });
    EXPECT_EQ (arp().getHeldCount(), 0);
}

TEST_F (ArpPlayback, PedalLiftedWhileOffLatchesNothingAfterwards)
{
    run ({ { 0, pedal (true) } }, 512);
    arp().setActive (false, false);
    // The pedal has to be followed even while the arpeggiator is off. Had the lift been missed,
    // the release at 1024 in the last run would be taken as latched and the held count would stay
    // at 1.
    run ({ { 0, pedal (false) } }, 512);
    arp().setActive (true, false);
    const auto played = run ({ { 0, keyDown (60) }, { 1024, keyUp (60) } }, sixteenth);
    EXPECT_EQ (arp().getHeldCount(), 0);
    EXPECT_TRUE (hangingNotes (played).empty());
}

TEST_F (ArpPlayback, NewKeyRestartsTheSequencerButNeitherTheClockNorTheNoteOrder)
{
    arp().setArpeggiatorMode (Mode::up, false);
    arp().setSequencerActive (true, false);
    // Gives each step a velocity of its own, so the velocity of a trigger tells which step of the
    // sequencer it came from.
    setForAllSteps (arp(), [] (QFArpEngine& e, int step) { e.setVolumeForStep (step, (float) (step + 1) / 40.0f); });

    // 30720 is the first block start after step 5 began; release and press land in one block.
    const auto played =
        run ({ { 0, keyDown (60) }, { 30720, keyUp (60) }, { 30800, keyDown (62) } }, 8 * sixteenth + 1);
    std::vector<int> velocities, starts;
    for (const auto& p : played)
        if (p.isOn())
        {
            velocities.push_back (p.message.getVelocity());
            starts.push_back (p.time);
        }
    EXPECT_EQ (starts, (std::vector<int> { 0, 6000, 12000, 18000, 24000, 30000, 36000, 42000, 48000 }));
    // Step velocities floor((step + 1) / 40 x 127): the sequencer restarts, counting from step 1.
    EXPECT_EQ (velocities, (std::vector<int> { 3, 6, 9, 12, 15, 19, 6, 9, 12 }));
}

TEST_F (ArpPlayback, RandomModeDrawsFromItsOwnGenerator)
{
    // Two equal arpeggiators; one also randomises its lanes on the message thread between blocks.
    for (auto* engine : { &arp (0), &arp (1) })
    {
        engine->setActive (true, false);
        engine->setArpeggiatorMode (Mode::random, false);
        // Equal seeds make the two engines draw the same notes, as long as nothing else takes
        // numbers from the generator used for the playback.
        engine->seedRandomGenerators (77);
    }
    const auto keys = pressAll ({ 60, 62, 64, 65, 67 });
    const auto plain = triggersOf (runEngine (arp (0), keys, 40 * sixteenth, 512));
    const auto disturbed = triggersOf (runEngine (arp (1), keys, 40 * sixteenth, 512,
                                                  [this] (int)
                                                  {
                                                      arp (1).randomVolumeSequence();
                                                      arp (1).randomDensitySequence();
                                                  }));
    EXPECT_EQ (plain, disturbed);

    std::set<int> heard;
    for (const auto& trigger : plain)
        heard.insert (trigger.second.begin(), trigger.second.end());
    // With 40 triggers over five keys, each key is expected to be heard; this rules out a
    // generator stuck on a few of them.
    EXPECT_EQ (heard, (std::set<int> { 60, 62, 64, 65, 67 }));
}

TEST_F (ArpPlayback, UnusableSequencerLengthNeverStopsThePlayback)
{
    arp().setSequencerActive (true, false);
    // A length of 0 leaves no step to move to. The clock must go on triggering, and the sequencer
    // stays on step 0.
    arp().setSequencerLength (0, false); // setters pass what they are given
    const auto starts = startTimesOf (run (pressAll ({ 60 }), 3 * sixteenth));
    EXPECT_EQ (starts, (std::vector<int> { 0, sixteenth, 2 * sixteenth }));
    EXPECT_EQ (arp().getPlayingStep(), 0);
}

TEST_F (ArpPlayback, EditsDuringPlaybackLeaveNothingHanging)
{
    // The keys come on channel 2, so what passes through while the arpeggiator is off is told
    // apart from its own notes on channel 1.
    const auto key = [] (bool down, int note)
    { return down ? juce::MidiMessage::noteOn (2, note, (juce::uint8) 90) : juce::MidiMessage::noteOff (2, note); };
    // In mono, note-offs wait for later blocks, so edits keep arriving while some are pending.
    layer().voiceMode.setStoredTyped (QFVoiceMode::mono);
    constexpr int minBlocks = 2000;
    constexpr int numRounds = 400;
    std::atomic<bool> editsDone { false };
    // Only the audio thread writes to this until it has been joined; the main thread adds to it
    // afterwards, so it needs no lock.
    std::vector<Played> played;
    std::atomic<int> numBlocks { 0 };

    // Both sides keep going until the other has done its share, and every round of edits waits
    // for a few blocks, so they overlap however the threads are scheduled.
    std::thread audio (
        [&]
        {
            juce::Random keys (5);
            // Runs at least 2000 blocks and then on until the edits are finished. The main thread
            // waits on this counter, so stopping early would leave it spinning.
            for (; numBlocks < minBlocks || ! editsDone; ++numBlocks)
            {
                juce::MidiBuffer midi;
                // Presses and releases draw their notes independently, so releases of keys that
                // were never down and repeated presses both occur.
                if (numBlocks % 7 == 0)
                    midi.addEvent (key (true, 48 + keys.nextInt (24)), 0);
                if (numBlocks % 11 == 0)
                    midi.addEvent (key (false, 48 + keys.nextInt (24)), 3);
                arp().process (midi, 128);
                for (const auto metadata : midi)
                    played.push_back ({ numBlocks * 128 + metadata.samplePosition, metadata.getMessage() });
            }
        });

    juce::Random edits (9);
    for (int round = 0; round < numRounds; ++round)
    {
        // The count is read once on entry; the loop then yields until the audio thread has
        // finished four more blocks.
        for (const int blocksBefore = numBlocks; numBlocks < blocksBefore + 4;)
            std::this_thread::yield();
        arp().setActive (edits.nextInt (4) != 0, true);
        arp().setSequencerActive (edits.nextBool(), true);
        arp().setArpeggiatorMode ((Mode) edits.nextInt (QFArpEngine::numModes), true);
        arp().setArpeggiatorNoteLength ((QFNoteLength) (10 + edits.nextInt (10)), true);
        arp().setSwing (edits.nextInt (101), true);
        arp().setSequencerLength (2 + edits.nextInt (31), true);
        arp().randomDensitySequence();
        arp().randomOctSequence();
        arp().randomVolumeSequence();
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    // The flag has to be set before the join, or the audio loop would never end.
    editsDone = true;
    audio.join();

    arp().setActive (false, true);
    juce::MidiBuffer last;
    // One more block with the arpeggiator off gives it the chance to write its outstanding
    // note-offs. The audio thread has ended, so processing here does not overlap with it.
    arp().process (last, 128);
    for (const auto metadata : last)
        played.push_back ({ numBlocks * 128 + metadata.samplePosition, metadata.getMessage() });

    std::vector<Played> own;
    std::copy_if (played.begin(), played.end(), std::back_inserter (own),
                  [] (const Played& p) { return p.message.getChannel() == QFArpEngine::outputChannel; });
    // Makes sure that the arpeggiator did play, since an empty list would pass the check for
    // hanging notes.
    EXPECT_GT (own.size(), 20u);
    EXPECT_TRUE (hangingNotes (own).empty());
}

TEST_F (ArpPlayback, SoundingCountFollowsTheNotesOfTheLastTrigger)
{
    EXPECT_EQ (arp().getSoundingCount(), 0);
    arp().setActive (true, false);

    // The run ends 100 samples after the trigger at 12000, while the notes of that trigger are
    // still sounding.
    const auto played = run (pressAll ({ 60, 64, 67 }), 2 * sixteenth + 100);
    const auto triggers = triggersOf (played);
    ASSERT_FALSE (triggers.empty());
    EXPECT_EQ (arp().getSoundingCount(), (int) triggers.back().second.size());
    EXPECT_GT (arp().getSoundingCount(), 0);

    arp().setActive (false, false);
    // Switching off alone does not settle the count; the note-offs are written while the next
    // block is processed.
    run ({}, 512);
    EXPECT_EQ (arp().getSoundingCount(), 0);
}
