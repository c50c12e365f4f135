/*
 * Turns the keys held on a layer into a clocked stream of notes, one MIDI block at a time. While
 * the arpeggiator is on, the block's events update the held keys, its note events are stripped,
 * note-offs left from earlier blocks are written, and a per-sample clock decides where to trigger.
 * Each trigger ends the previous notes and builds new ones from the held keys and the current
 * sequencer step. While it is off, input passes through and is tracked, so that notes begun before
 * a switch can still end after it.
 */
#include "performance/QFArpPlayback.h"

#include "performance/QFArpEngine.h"
#include "session/QFPlayhead.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int lastNote = QFArpEngine::numNotes - 1;
constexpr int maxVelocity = 127;
constexpr juce::uint8 noteOffStatus = 0x80;
constexpr juce::uint8 noteOnStatus = 0x90;
constexpr juce::uint8 controllerStatus = 0xB0;
constexpr juce::uint8 dataMask = 0x7F;
/** Keeps a play head without a usable tempo from stalling or overflowing the step clock. */
constexpr double maxStepSamples = 1.0e12;

bool isNoteOn (const juce::uint8* data, int size)
{
    // A note-on with velocity 0 is a note-off in MIDI, so it is refused here and accepted by
    // isNoteOff.
    return size >= 3 && (data[0] & 0xF0) == noteOnStatus && data[2] > 0;
}

bool isNoteOff (const juce::uint8* data, int size)
{
    const auto status = data[0] & 0xF0;
    return size >= 3 && (status == noteOffStatus || (status == noteOnStatus && data[2] == 0));
}

bool isNoteEvent (const juce::uint8* data, int size)
{
    return size >= 1 && ((data[0] & 0xF0) == noteOffStatus || (data[0] & 0xF0) == noteOnStatus);
}

bool isSustainPedal (const juce::uint8* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == controllerStatus && data[1] == QFArpEngine::sustainController;
}

bool isPedalDown (const juce::uint8* data)
{
    // Controller values 0 to 63 mean up and 64 to 127 mean down; the threshold happens to equal
    // the pedal's controller number, so one constant serves both.
    return data[2] >= QFArpEngine::sustainController;
}

int noteOf (const juce::uint8* data)
{
    return data[1] & dataMask;
}

int passedIndex (const juce::uint8* data)
{
    // One bit per channel and note: with 128 notes, channel nibble 1 and note 60 give 1 * 128 + 60
    // = 188.
    return (data[0] & 0x0F) * QFArpEngine::numNotes + noteOf (data);
}

juce::MidiMessage arpNoteOff (int note)
{
    return juce::MidiMessage::noteOff (QFArpEngine::outputChannel, note, (juce::uint8) 0);
}

int semitonesOf (int octaveIndex)
{
    // The index is moved from -2..2 to 0..4 for the table. Index 2 reads 24 and is then limited to
    // 12, so it sounds the same as index 1; -2 and -1 match in the same way.
    const auto shift = QFArpEngine::octaveShifts[(size_t) (QFArpEngine::limitedOctaveIndex (octaveIndex)
                                                           - QFArpEngine::minOctaveIndex)];
    return juce::jlimit (-QFArpEngine::maxOctaveShift, QFArpEngine::maxOctaveShift, shift);
}

} // namespace

QFArpPlayback::QFArpPlayback (const QFArpEngine& engineSettings, QFPlayhead& playheadRecord)
    : settings (engineSettings), playhead (playheadRecord)
{
    random.setSeedRandomly();
    scratchMidi.ensureSize (scratchMidiBytes);
}

void QFArpPlayback::seedRandomGenerator (juce::int64 seed)
{
    random.setSeed (seed);
}

void QFArpPlayback::requestLatchedNotesClear() noexcept
{
    // The bitset itself is not atomic, so another thread may only raise this flag; processBlock
    // takes it and touches latchedNotes on the audio thread.
    latchedNotesClearRequested.store (true);
}

void QFArpPlayback::process (juce::MidiBuffer& midi, int numSamples)
{
    processBlock (midi, numSamples);
    // Published once the block is finished, so other threads do not see the count drop to 0 and
    // rise again inside each trigger.
    soundingCount.store (emittedCount, std::memory_order_relaxed);
}

void QFArpPlayback::processBlock (juce::MidiBuffer& midi, int numSamples)
{
    // Set before anything else because the note-off code compares its times with this length.
    blockLength = numSamples;
    if (latchedNotesClearRequested.exchange (false))
        latchedNotes.reset();

    if (! settings.isActive())
    {
        trackPassedNotes (midi);
        if (isSounding())
            releaseWhileOff (midi);
        return;
    }

    // The order matters. Keys must be read before their events are stripped, and carried note-offs
    // must be added after the stripping or they would be removed as input. They must also go out
    // before rendering queues new ones, whose times already count from the next block and would
    // otherwise be shortened by one block too many.
    processMidiInput (midi);
    removeConsumedNoteEvents (midi);
    deliverCarriedNoteOffs (midi);
    setStepSamples (
        playhead.noteLengths[(size_t) QFArpEngine::limitedNoteLength ((int) settings.getArpeggiatorNoteLength())]);

    if (heldCount > 0 && isLayerEnabled())
    {
        renderSteps (midi, numSamples);
        return;
    }

    // With no key to play, the clock returns to zero, so the next key sounds on the first sample
    // rendered instead of waiting for a step boundary.
    resetRun();
    if (isLayerEnabled())
        flushNoteOffs (0, midi);
    else
        releaseAllNotes (0, midi); // a switched-off layer stops being rendered once its ramp ends
}

void QFArpPlayback::processMidiInput (const juce::MidiBuffer& midi)
{
    // Events are applied in order but without their sample positions: a key pressed late in the
    // block plays from the block's first sample, and one pressed and released within it, pedal up,
    // does not sound.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        if (isNoteOn (data, size))
            addHeldNote (noteOf (data), data[2]);
        else if (isNoteOff (data, size))
            removeHeldNote (noteOf (data));
        else if (isSustainPedal (data, size))
            setSustain (isPedalDown (data));
    }
}

void QFArpPlayback::setSustain (bool down)
{
    sustainDown = down;
    if (down)
        return;

    // The pedal is up now, so these releases really remove the keys.
    for (int note = 0; note < numNotes; ++note)
        if (latchedNotes[(size_t) note])
            removeHeldNote (note);
    // removeHeldNote leaves the marks alone while the pedal is up, so they are cleared here, after
    // the loop that reads them.
    latchedNotes.reset();
}

void QFArpPlayback::addHeldNote (int note, juce::uint8 velocity)
{
    note = juce::jlimit (0, lastNote, note);
    // A key already in the list keeps its place and its first velocity. As notes are unique,
    // heldCount cannot exceed the arrays' numNotes entries.
    if (findHeldNote (note) < 0)
    {
        heldNotes[(size_t) heldCount] = note;
        heldVelocities[(size_t) heldCount] = velocity;
        ++heldCount;
    }

    // A key pressed again is held by the hand now, so lifting the pedal must not drop it.
    latchedNotes.reset ((size_t) note);
    // Any key press, even a repeated one, sends the sequencer lanes back to step 0. The clock and
    // stepIndex run on, so the timing and the mode's place in its cycle are kept.
    stepCounter = 0;
    playingStep.store (0, relaxed);
    lastRatchet = 0;
}

void QFArpPlayback::removeHeldNote (int note)
{
    note = juce::jlimit (0, lastNote, note);
    // With the pedal down the key stays in the list and goes on playing; the mark tells setSustain
    // to remove it when the pedal lifts.
    if (sustainDown)
    {
        latchedNotes.set ((size_t) note);
        return;
    }

    const int index = findHeldNote (note);
    if (index < 0)
        return;

    // Later keys move up one place, keeping the order in which they were pressed.
    for (int later = index + 1; later < heldCount; ++later)
    {
        heldNotes[(size_t) later - 1] = heldNotes[(size_t) later];
        heldVelocities[(size_t) later - 1] = heldVelocities[(size_t) later];
    }
    --heldCount;
}

int QFArpPlayback::findHeldNote (int note) const noexcept
{
    for (int index = 0; index < heldCount; ++index)
        if (heldNotes[(size_t) index] == note)
            return index;
    return -1;
}

void QFArpPlayback::setStepSamples (double samples) noexcept
{
    // NaN would slip through jlimit, since its comparisons are all false, so it is caught first.
    // The lower limit keeps advanceClock from dividing by zero: 0 becomes 1 and infinity becomes
    // maxStepSamples.
    stepSamples = std::isnan (samples) ? 1.0 : juce::jlimit (1.0, maxStepSamples, samples);
}

void QFArpPlayback::resetRun() noexcept
{
    stepIndex = 0;
    // Exactly 0 is what advanceClock takes as the start of a run.
    position = 0.0;
}

int QFArpPlayback::playingSequencerLength() const noexcept
{
    // At least 1, so the modulo in advanceClock is defined, and at most numSteps, so the result
    // stays inside the step array.
    return juce::jlimit (QFArpEngine::minSequencerLength, QFArpEngine::numSteps, settings.getSequencerLength());
}

void QFArpPlayback::renderSteps (juce::MidiBuffer& out, int numSamples)
{
    blockLength = numSamples;
    // The first step's share of a pair: swing 0 gives 0.5, 64 gives about 0.626 and 127 gives
    // 0.75. It stays well inside 0 to 1, so advanceClock can divide by both split and 1 - split.
    const double split = juce::jlimit (0, QFArpEngine::maxSwing, settings.getSwing()) / (double) QFArpEngine::maxSwing
                             * QFArpEngine::swingRange
                         + QFArpEngine::evenSplit;
    const bool sequencerOn = settings.isSequencerActive();

    for (int sample = 0; sample < numSamples; ++sample)
    {
        advanceClock (sample, split, sequencerOn, out);
        position += 1.0;
    }
}

void QFArpPlayback::advanceClock (int sampleIndex, double split, bool sequencerOn, juce::MidiBuffer& out)
{
    // Comparing a double exactly works here because position starts at 0 and grows by whole
    // samples. The first step triggers at once, without advancing stepCounter.
    if (position == 0.0)
    {
        trigger (sampleIndex, out);
        return;
    }

    // Two steps form a pair; swing moves the boundary between them.
    const double x = position / (2.0 * stepSamples);
    // With 6000 samples per step and a split of 0.75, position 9000 gives x = 0.75, so pair 0,
    // second half, step 1. Without swing that step would have begun at 6000.
    const double pair = std::floor (x);
    const double fraction = x - pair;
    const bool secondOfPair = fraction >= split;
    const int step = 2 * (int) pair + (secondOfPair ? 1 : 0);

    if (step != stepIndex)
    {
        // Two counters run side by side: stepIndex counts from the start of the run and picks the
        // held key, while stepCounter counts from the last key press and picks the sequencer step.
        // With length 16, a stepCounter of 17 plays step 1. playingStep must be stored before
        // trigger, which reads the step's values through it.
        ++stepCounter;
        stepIndex = step;
        playingStep.store (stepCounter % playingSequencerLength(), relaxed);
        lastRatchet = 0;
        trigger (sampleIndex, out);
        return;
    }

    if (! sequencerOn)
        return;

    const int density = QFArpEngine::limitedDensity (settings.getDensityForStep (getPlayingStep()));
    // Density 0 means a single trigger, and that one was made when the step began.
    if (density == 0)
        return;

    // Repeats fall at even points of the step's own swung length, the first at its start.
    const double passed = secondOfPair ? (fraction - split) / (1.0 - split) : fraction / split;
    // Density 3 means 4 triggers: halfway through the step this gives 2, so repeats fall at 0,
    // 1/4, 1/2 and 3/4. The first is the step's own trigger, which is why lastRatchet starts at 0.
    const int ratchet = (int) std::floor (QFArpEngine::ratchetCounts[(size_t) density] * passed);
    if (ratchet != lastRatchet)
    {
        lastRatchet = ratchet;
        trigger (sampleIndex, out);
    }
}

void QFArpPlayback::trigger (int sampleIndex, juce::MidiBuffer& out)
{
    // Must come before buildStepNotes, which overwrites the list of notes still to be ended.
    flushNoteOffs (sampleIndex, out);
    const int count = buildStepNotes();
    for (int index = 0; index < count; ++index)
    {
        const int note = soundingNotes[(size_t) index];
        // The same note twice in one trigger (an octave shift clamped at the keyboard's end).
        if (noteCounts[(size_t) note] != 0)
            out.addEvent (arpNoteOff (note), sampleIndex);
        // Counts note-ons per note so that flushNoteOffs ends a doubled note once. Held notes 120
        // and 125 shifted up by 12 both become 127 in the all mode: the count reaches 2, and the
        // second decrement sends the note-off.
        ++noteCounts[(size_t) note];
        out.addEvent (juce::MidiMessage::noteOn (QFArpEngine::outputChannel, note, soundingVelocities[(size_t) index]),
                      sampleIndex);
    }
}

int QFArpPlayback::buildStepNotes()
{
    emittedCount = 0;
    const int n = heldCount;
    if (n == 0)
        return 0;

    const bool sequencerOn = settings.isSequencerActive();
    const int k = std::max (0, stepIndex);
    const int turn = 2 * n - 2; // an up-and-down cycle does not repeat its turning notes

    // Up and down follow the order in which the keys were pressed, not their pitch. In the
    // formulas below, k is the step of the run and n the number of held keys.
    switch (settings.getArpeggiatorMode())
    {
        case QFArpeggiatorMode::up:
            addStepNote (k % n, sequencerOn);
            break;
        case QFArpeggiatorMode::down:
            addStepNote (n - 1 - k % n, sequencerOn);
            break;
        case QFArpeggiatorMode::upDown:
        {
            // For three keys turn is 4 and the indices run 0, 1, 2, 1, then repeat. A single key
            // would make turn 0, so it skips the modulo.
            const int m = n == 1 ? 0 : k % turn;
            addStepNote (m < n ? m : turn - m, sequencerOn);
            break;
        }
        case QFArpeggiatorMode::downUp:
        {
            // The mirror image of upDown: three keys give 2, 1, 0, 1, then repeat.
            const int m = n == 1 ? 0 : k % turn;
            addStepNote (m < n ? n - 1 - m : m - n + 1, sequencerOn);
            break;
        }
        case QFArpeggiatorMode::random:
            addStepNote (random.nextInt (n), sequencerOn);
            break;
        case QFArpeggiatorMode::all:
            for (int index = 0; index < n; ++index)
                addStepNote (index, sequencerOn);
            break;
        default:
            break; // an unknown mode plays nothing
    }
    return emittedCount;
}

void QFArpPlayback::addStepNote (int heldIndex, bool sequencerOn)
{
    int shift = 0;
    int velocity = heldVelocities[(size_t) heldIndex];
    currentPan = 0.0f;
    if (sequencerOn)
    {
        const int step = getPlayingStep();
        shift = semitonesOf (settings.getOctIndexForStep (step));
        // The step's volume replaces the key's velocity instead of scaling it. A volume of 0.5
        // gives 63; below 1/127 the result is 0, a note-on that MIDI treats as a note-off, so the
        // step is silent.
        velocity = (int) std::floor (settings.getVolumeForStep (step) * (float) maxVelocity);
        currentPan = settings.getPanForStep (step);
    }

    soundingNotes[(size_t) emittedCount] = juce::jlimit (0, lastNote, heldNotes[(size_t) heldIndex] + shift);
    soundingVelocities[(size_t) emittedCount] = (juce::uint8) juce::jlimit (0, maxVelocity, velocity);
    ++emittedCount;
}

bool QFArpPlayback::isLayerEnabled() const
{
    return settings.getOwner().isLayerEnabled();
}

juce::int64 QFArpPlayback::currentGate() const
{
    const auto& owner = settings.getOwner();
    // In poly mode notes end on the very sample of the next trigger, with no overlap.
    if (owner.getVoiceMode() == QFVoiceMode::poly)
        return 0;

    const double glide = juce::jlimit (0.0, 1.0, (double) owner.getGlide());
    // From 0.5 to 0.9 of an unswung step: with 6000 samples per step, a glide of 0.5 gives 0.7 *
    // 6000 = 4200 samples.
    return (juce::int64) std::floor ((QFArpEngine::minGate + QFArpEngine::glideGate * glide) * stepSamples);
}

void QFArpPlayback::flushNoteOffs (int samplePos, juce::MidiBuffer& out)
{
    const auto gate = emittedCount > 0 ? currentGate() : 0;
    for (int index = 0; index < emittedCount; ++index)
    {
        const int note = soundingNotes[(size_t) index];
        auto& count = noteCounts[(size_t) note];
        // Only the last of several note-ons for the same note schedules its end.
        if (count > 0 && --count == 0)
            scheduleNoteOff (note, samplePos, gate, out);
    }
    emittedCount = 0;
}

void QFArpPlayback::scheduleNoteOff (int note, int samplePos, juce::int64 gate, juce::MidiBuffer& out)
{
    // With a block of 512, a note ended at sample 500 with a gate of 4200 falls at 4700. That is
    // past the block, so it is queued with due = 4188, counted from the next block's start.
    const auto time = (juce::int64) samplePos + gate;
    if (time < blockLength)
    {
        out.addEvent (arpNoteOff (note), (int) time);
        return;
    }

    if (numPendingNoteOffs < maxPendingNoteOffs)
    {
        pendingNoteOffs[(size_t) numPendingNoteOffs++] = { note, time - blockLength };
        return;
    }

    // No room to wait: end the note now rather than leave it hanging.
    out.addEvent (arpNoteOff (note), samplePos);
}

void QFArpPlayback::deliverCarriedNoteOffs (juce::MidiBuffer& out)
{
    int kept = 0;
    for (int index = 0; index < numPendingNoteOffs; ++index)
    {
        // Entries still waiting are moved down to fill the gaps. kept cannot pass index, so no
        // unread entry is overwritten. Each wait shrinks by one block: 4188 becomes 3676 after a
        // block of 512. Running this twice in a block would end notes early.
        auto pending = pendingNoteOffs[(size_t) index];
        if (pending.due < blockLength)
        {
            out.addEvent (arpNoteOff (pending.note), (int) pending.due);
            continue;
        }
        pending.due -= blockLength;
        pendingNoteOffs[(size_t) kept++] = pending;
    }
    numPendingNoteOffs = kept;
}

void QFArpPlayback::releaseAllNotes (int samplePos, juce::MidiBuffer& out)
{
    for (int index = 0; index < emittedCount; ++index)
    {
        auto& count = noteCounts[(size_t) soundingNotes[(size_t) index]];
        if (count > 0)
            out.addEvent (arpNoteOff (soundingNotes[(size_t) index]), samplePos);
        // Zeroed after the first note-off, so a note listed twice is ended once. Queued notes had
        // already reached 0 when they were scheduled.
        count = 0;
    }
    emittedCount = 0;

    for (int index = 0; index < numPendingNoteOffs; ++index)
        out.addEvent (arpNoteOff (pendingNoteOffs[(size_t) index].note), samplePos);
    numPendingNoteOffs = 0;
}

void QFArpPlayback::removeConsumedNoteEvents (juce::MidiBuffer& midi)
{
    scratchMidi.clear();
    // The buffer is copied and refilled, since it cannot be filtered while it is being iterated. A
    // length of -1 takes all events.
    scratchMidi.addEvents (midi, 0, -1, 0);
    midi.clear();

    for (const auto metadata : scratchMidi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        bool keep = ! isNoteEvent (data, size);
        // A note that reached the synthesisers while the arpeggiator was off gets its note-off
        // through once; the bit is then cleared, and later note-offs for that key are consumed
        // again.
        if (isNoteOff (data, size) && passedNotes[(size_t) passedIndex (data)])
        {
            passedNotes.reset ((size_t) passedIndex (data));
            keep = true;
        }
        if (keep)
            midi.addEvent (data, size, metadata.samplePosition);
    }
}

void QFArpPlayback::trackPassedNotes (const juce::MidiBuffer& midi)
{
    // Keys pressed while off are not added to the held list, so they do not start playing when the
    // arpeggiator is switched on.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int size = metadata.numBytes;
        if (isNoteOn (data, size))
            passedNotes.set ((size_t) passedIndex (data));
        else if (isNoteOff (data, size))
            passedNotes.reset ((size_t) passedIndex (data));
        else if (isSustainPedal (data, size))
            sustainDown = isPedalDown (data); // a pedal lifted meanwhile must not latch keys later
    }
}

void QFArpPlayback::releaseWhileOff (juce::MidiBuffer& midi)
{
    // The note-offs go first, so a key pressed at sample 0 of this block is not cut by them.
    scratchMidi.clear();
    // Events added at the same sample go after those already there, so the input is set aside and
    // added back behind the note-offs.
    scratchMidi.addEvents (midi, 0, -1, 0);
    midi.clear();
    releaseAllNotes (0, midi);
    midi.addEvents (scratchMidi, 0, -1, 0);
    resetRun();
}
