/*
 * Turns played keys into chords and works through a block's MIDI by jumping from one event, due
 * note-on or bend update to the next. A key press computes notes, velocities and strum delays into
 * built; startChord swaps them into sounding, where the delays count down until the note-ons go
 * out. In bend mode a further key leaves the sounding notes in place and keeps built as the goal
 * the ramps move toward. releaseChord ends the notes that have started and empties all three
 * lists. Lists and countdowns carry over between blocks, and prepare gives the lists their
 * capacity beforehand.
 */
#include "performance/QFChordEngine.h"

#include "performance/QFChordDefinition.h"
#include "performance/QFScaleDefinition.h"
#include "session/QFMidiManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int semitonesPerOctave = QFScaleDefinition::semitonesPerOctave;
constexpr int highestNote = 127;
constexpr int maxVelocity = 127;
constexpr int percent = 100;
/** At strumOffset 100 the notes start a quarter second apart. */
constexpr float strumSecondsPerNote = 0.25f;
/** At bendAmount 100 a glide takes five seconds. */
constexpr float glideSecondsAtFull = 5.0f;
/** Pitch-bend values a semitone up or down moves away from the centre, per semitone of depth. */
constexpr double bendUpSpan = 8191.0;
constexpr double bendDownSpan = 8192.0;
constexpr int centrePitchBend = QFMidiManager::centrePitchWheel;

constexpr juce::uint8 noteOffStatus = 0x80;
constexpr juce::uint8 noteOnStatus = 0x90;
constexpr juce::uint8 firstPassedStatus = 0xa0;
constexpr juce::uint8 pitchBendStatus = 0xe0;
constexpr juce::uint8 statusTypeMask = 0xf0;
constexpr juce::uint8 channelMask = 0x0f;
constexpr int sevenBitMask = 0x7f;
constexpr int bitsPerDataByte = 7;
constexpr int noteMessageBytes = 3;

juce::uint8 statusByte (juce::uint8 type, int channel)
{
    // Limiting the channel keeps it out of the type bits: channel 10 with type 0x90 gives 0x99.
    return (juce::uint8) (type | juce::jlimit (0, (int) channelMask, channel - 1));
}

void addMessage (juce::MidiBuffer& midi, juce::uint8 status, int data1, int data2, int time)
{
    const juce::uint8 bytes[] = { status, (juce::uint8) data1, (juce::uint8) data2 };
    midi.addEvent (bytes, noteMessageBytes, time);
}

void addNoteOff (juce::MidiBuffer& midi, const QFChordNote& note, int time)
{
    addMessage (midi, statusByte (noteOffStatus, note.channel), note.note, 0, time);
}

void addPitchBend (juce::MidiBuffer& midi, int channel, int value, int time)
{
    // The low seven bits go first, as MIDI wants: 8192 is sent as 0, 64 and 16383 as 127, 127.
    const int limited = juce::jlimit (0, QFChordEngine::maxPitchBend, value);
    addMessage (midi, statusByte (pitchBendStatus, channel), limited & sevenBitMask,
                (limited >> bitsPerDataByte) & sevenBitMask, time);
}

/** Moves a tone by whole octaves into the keyboard: above it into its top octave (116 to 127),
    below it into its bottom octave (0 to 11). */
int foldIntoKeyboard (int tone)
{
    // The number of octaves is rounded up, so one move is always enough: 128 drops one octave to
    // 116, 140 drops two to 116, and -13 rises two to 11.
    if (tone > highestNote)
        return tone - semitonesPerOctave * ((tone - highestNote + semitonesPerOctave - 1) / semitonesPerOctave);
    if (tone < 0)
        return tone + semitonesPerOctave * ((-tone + semitonesPerOctave - 1) / semitonesPerOctave);
    return tone;
}

int floorDiv (int value, int divisor)
{
    // Rounds toward minus infinity, where integer division rounds toward zero. For -1 and 12 this
    // gives -1, so the pitch class in buildChord comes out as 11 and stays a valid index into
    // snap.
    return (int) std::floor ((double) value / divisor);
}

// Table lookups that stay inside the tables whatever a setter was given.
const QFChordDefinition& chordDefinition (int index)
{
    return chordDictionary[(size_t) juce::jlimit (0, (int) chordDictionary.size() - 1, index)];
}

const QFScaleDefinition& scaleDefinition (int index)
{
    return scaleTable[(size_t) juce::jlimit (0, (int) scaleTable.size() - 1, index)];
}
} // namespace

/** One stored setting: its attribute, its field and the range the chords page offers. */
struct QFChordEngine::StoredField
{
    const char* attribute;
    std::atomic<int> QFChordEngine::*field;
    int minimum;
    int maximum;
    bool isBool;
};

const std::array<QFChordEngine::StoredField, 11>& QFChordEngine::getStoredFields()
{
    // Saving and loading both walk this table, so a new setting needs a row here and a larger
    // array size in the header. The shifted settings run from 0 to 4, meaning -2 to 2.
    static const std::array<StoredField, 11> fields { {
        { "enabled", &QFChordEngine::enabled, 0, 1, true },
        { "key", &QFChordEngine::key, 0, semitonesPerOctave - 1, false },
        { "scale", &QFChordEngine::scale, 0, (int) scaleTable.size() - 1, false },
        { "chordType", &QFChordEngine::chordType, 0, (int) chordDictionary.size() - 1, false },
        { "octaveOffset", &QFChordEngine::octaveOffset, 0, 2 * neutralShift, false },
        { "inversion", &QFChordEngine::inversion, 0, 2 * neutralShift, false },
        { "velocityOffset", &QFChordEngine::velocityOffset, 0, percent, false },
        { "strumOffset", &QFChordEngine::strumOffset, 0, percent, false },
        { "strumOffsetMode", &QFChordEngine::strumOffsetMode, strumUp, strumRandom, false },
        { "bendEnabled", &QFChordEngine::bendEnabled, 0, 1, true },
        { "bendAmount", &QFChordEngine::bendAmount, 0, percent, false },
    } };
    return fields;
}

QFChordEngine::QFChordEngine (QFMidiManager& manager) : midiManager (manager) {}

QFChordEngine::~QFChordEngine() = default;

void QFChordEngine::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    // startChord swaps sounding and built, so both need room for the largest chord.
    sounding.reserve (maxChordNotes);
    built.reserve (maxChordNotes);
    ramps.reserve (maxChordNotes);
    incoming.ensureSize (reservedMidiBytes);
}

//==============================================================================
void QFChordEngine::setField (std::atomic<int>& field, int value)
{
    if (field.load (std::memory_order_relaxed) == value)
        return;

    // Stored before the listeners are called, so that one reading the getters finds the new value.
    field.store (value, std::memory_order_relaxed);
    listeners.call (&Listener::chordEngineChanged);
}

void QFChordEngine::setEnabled (bool shouldBeEnabled)
{
    setField (enabled, shouldBeEnabled ? 1 : 0);
}
void QFChordEngine::setKey (int newKey)
{
    setField (key, newKey);
}
void QFChordEngine::setScale (int newScale)
{
    setField (scale, newScale);
}
void QFChordEngine::setChordType (int newChordType)
{
    setField (chordType, newChordType);
}
void QFChordEngine::setOctaveOffset (int newOctaveOffset)
{
    setField (octaveOffset, newOctaveOffset);
}
void QFChordEngine::setInversion (int newInversion)
{
    setField (inversion, newInversion);
}
void QFChordEngine::setVelocityOffset (int newVelocityOffset)
{
    setField (velocityOffset, newVelocityOffset);
}
void QFChordEngine::setStrumOffset (int newStrumOffset)
{
    setField (strumOffset, newStrumOffset);
}
void QFChordEngine::setStrumOffsetMode (int newStrumOffsetMode)
{
    setField (strumOffsetMode, newStrumOffsetMode);
}
void QFChordEngine::setBendEnabled (bool shouldBendBeEnabled)
{
    setField (bendEnabled, shouldBendBeEnabled ? 1 : 0);
}
void QFChordEngine::setBendAmount (int newBendAmount)
{
    setField (bendAmount, newBendAmount);
}

void QFChordEngine::saveToXml (juce::XmlElement& element) const
{
    for (const auto& stored : getStoredFields())
        element.setAttribute (stored.attribute, (this->*stored.field).load (std::memory_order_relaxed));
}

void QFChordEngine::loadFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // Goes through setField, so the listeners are called once for each setting that differs, not
    // once for the whole load.
    for (const auto& stored : getStoredFields())
    {
        const int value = stored.isBool ? (element->getBoolAttribute (stored.attribute, false) ? 1 : 0)
                                        : element->getIntAttribute (stored.attribute, 0);
        setField (this->*stored.field, juce::jlimit (stored.minimum, stored.maximum, value));
    }
}

//==============================================================================
void QFChordEngine::buildChord (int note, int velocity, int channel)
{
    built.clear();
    const auto& intervals = chordDefinition (getChordType()).intervals;
    const auto& snap = scaleDefinition (getScale()).snap;
    // The per-note arrays hold maxChordNotes entries, so a longer interval list is cut here.
    const int count = std::min ((int) intervals.size(), maxChordNotes);

    NoteValues velocities {}, delays {}, octaves {};
    // Velocities are shuffled before the delays, and each shuffle takes one number from random.
    // Swapping these calls changes what a given seed produces when the strum is random.
    fillVelocities (velocities, count, velocity);
    fillDelays (delays, count);
    fillOctaves (octaves, count, getInversion());

    const int keyShift = getKey();
    const int octaveShift = getOctaveOffset() - neutralShift;
    for (int i = 0; i < count; ++i)
    {
        // The tone is split into octave and pitch class, snapped, and only then moved by the key.
        // Key 60 with interval 4 gives 64, which is octave 5 and pitch class 4; with key setting 2
        // and no octave moves the result is 62 + snap[4].
        const int m = note + intervals[(size_t) i];
        const int pitchClass = m - semitonesPerOctave * floorDiv (m, semitonesPerOctave);
        const int tone = keyShift + semitonesPerOctave * floorDiv (m, semitonesPerOctave) + snap[(size_t) pitchClass]
                         + semitonesPerOctave * (octaves[(size_t) i] + octaveShift);
        built.push_back ({ foldIntoKeyboard (tone), velocities[(size_t) i], channel, false, delays[(size_t) i] });
    }
}

/** The velocities fall evenly from the key's velocity to (100 - velocityOffset) percent of it,
    never below 1, and are then dealt to the notes in random order. */
void QFChordEngine::fillVelocities (NoteValues& velocities, int count, int velocity)
{
    // Velocity 100 with offset 50 and three notes gives last = 50 and step = 25, so 100, 75 and
    // 50. A single note keeps the full velocity, and the test on count avoids dividing by zero.
    const float last = std::max ((float) ((percent - getVelocityOffset()) * velocity) / (float) percent, 1.0f);
    const float step = count > 1 ? ((float) velocity - last) / (float) (count - 1) : 0.0f;
    for (int i = 0; i < count; ++i)
        velocities[(size_t) i] = std::max (1, (int) ((float) velocity - (float) i * step));

    shuffle (velocities, count);
}

/** Evenly spaced onsets, ordered by the strum mode. Never negative, so the onsets always lie ahead. */
void QFChordEngine::fillDelays (NoteValues& delays, int count)
{
    // Strum 50 at 48000 Hz gives 6000 samples, so four notes start at 0, 6000, 12000 and 18000.
    // The limit of half the int range leaves room for nextOnset to add the block position.
    const float spacing = (float) getStrumOffset() * (sampleRate * strumSecondsPerNote) / (float) percent;
    for (int i = 0; i < count; ++i)
        delays[(size_t) i] =
            (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max() / 2, (double) ((float) i * spacing));

    // Only the first count entries are reordered, as the rest of the array is unused. Values other
    // than down and random keep the rising order.
    const int mode = getStrumOffsetMode();
    if (mode == strumDown)
        std::reverse (delays.begin(), delays.begin() + count);
    else if (mode == strumRandom)
        shuffle (delays, count);
}

/** Inversion above root position raises the first intervals by an octave each; below it lowers
    the last ones. */
void QFChordEngine::fillOctaves (NoteValues& octaves, int count, int inversionSetting)
{
    std::fill (octaves.begin(), octaves.end(), 0);
    // For three notes, setting 4 is a shift of 2 and gives 1, 1, 0. Setting 1 is a shift of -1: 1,
    // 0, 0 is reversed and negated to 0, 0, -1. A shift larger than the chord wraps round and
    // raises the first notes again.
    const int shift = inversionSetting - neutralShift;
    for (int k = 0; k < std::abs (shift); ++k)
        octaves[(size_t) (k % count)] += 1;

    if (shift < 0)
    {
        std::reverse (octaves.begin(), octaves.begin() + count);
        for (int i = 0; i < count; ++i)
            octaves[(size_t) i] = -octaves[(size_t) i];
    }
}

template <typename Values>
void QFChordEngine::shuffle (Values& values, int count)
{
    shuffler.seed ((std::mt19937::result_type) random.nextInt());
    std::shuffle (values.begin(), values.begin() + count, shuffler);
}

//==============================================================================
void QFChordEngine::process (juce::MidiBuffer& midi, int numSamples)
{
    // Read once per block, so a switch made during a block takes effect at the next one.
    if (! isEnabled())
    {
        releaseOnSwitchOff (midi);
        trackPassedNotes (midi);
        return;
    }

    // midi is both input and output, so its events are copied out before it is emptied and
    // refilled.
    incoming.clear();
    incoming.addEvents (midi, 0, -1, 0);
    midi.clear();

    auto event = incoming.cbegin();
    const auto end = incoming.cend();
    int time = 0;
    while (time < numSamples)
    {
        // Events outside the block are taken at its nearest sample rather than lost.
        const int next =
            event != end ? juce::jlimit (time, std::max (time, numSamples - 1), (*event).samplePosition) : numSamples;
        // Events at this sample are taken one per turn before any note-on is sent, so a chord
        // started here with no delay still sounds at the key's own position.
        if (next == time)
        {
            const auto metadata = *event;
            handleEvent (metadata.data, metadata.numBytes, time, midi);
            ++event;
            continue;
        }

        const int onset = nextOnset (time, numSamples);
        if (onset == time)
            sendDueOnsets (time, midi);

        if (bendCountdown < 1)
            sendBendUpdate (time, midi);

        // When note-ons have just gone out, onset equals time and this turn moves by zero samples.
        // The next turn finds those notes marked as sounding and goes on.
        int stop = std::min (next, onset);
        // bendCountdown is at least 1 here, because the update above refills it, so it cannot hold
        // the walk at the present sample.
        if (anyRampMoving())
            stop = std::min ({ stop, time + bendCountdown, numSamples });

        advance (stop - time);
        time = stop;
    }
}

void QFChordEngine::handleEvent (const juce::uint8* data, int numBytes, int time, juce::MidiBuffer& midi)
{
    const bool isNote = numBytes >= noteMessageBytes && data[0] >= noteOffStatus && data[0] < firstPassedStatus;
    if (! isNote)
    {
        midi.addEvent (data, numBytes, time);
        return;
    }

    const int note = data[1];
    const int velocity = data[2];
    // A note-on with velocity 0 counts as a release. The passed-note test comes first because it
    // also forwards the note-off; if that key is the current root as well, the chord is still
    // released. Roots are compared by note number alone, whatever the channel.
    if ((data[0] & statusTypeMask) == noteOnStatus && velocity > 0)
        handleKeyDown (note, velocity, (data[0] & channelMask) + 1, time, midi);
    else if (passNoteOffOfPassedNote (data, numBytes, time, midi) && note != currentRoot)
        return;
    else if (note == currentRoot)
        releaseChord (time, midi);
    // The release of any earlier key changes nothing: the chord follows the last key pressed.
}

void QFChordEngine::handleKeyDown (int note, int velocity, int channel, int time, juce::MidiBuffer& midi)
{
    // The old chord's note-offs are written here, while the new note-ons wait for a later turn of
    // process, so at a shared sample the releases come first.
    if (! isBendEnabled())
    {
        // Releasing first also centres the channel when bend mode was switched off mid-glide.
        releaseChord (time, midi);
        startChord (note, velocity, channel);
    }
    else if (currentRoot == noChord)
    {
        startChord (note, velocity, channel);
        ramps.clear();
    }
    else
    {
        glideTo (note, velocity, channel);
    }
}

// Sends nothing itself. The caller must have released any earlier chord, since the notes in
// sounding are swapped away and cleared without note-offs.
void QFChordEngine::startChord (int note, int velocity, int channel)
{
    currentRoot = note;
    buildChord (note, velocity, channel);
    // The built chord becomes the sounding one; its notes wait for their onsets.
    std::swap (sounding, built);
    // An empty built marks a chord that has not glided, which releaseChord relies on.
    built.clear();
}

/** Bends the sounding notes toward the new chord; the notes struck first stay the reference. */
void QFChordEngine::glideTo (int note, int velocity, int channel)
{
    currentRoot = note;
    buildChord (note, velocity, channel);
    // Ramps, built and sounding are paired by index, so the target gets exactly one entry per
    // sounding note.
    built.resize (sounding.size(), QFChordNote { 0, 0, channel, false, 0 });

    // Amount 50 at 48000 Hz gives 120000 samples, or 2.5 seconds. Amount 0 is taken as 1, which is
    // 50 milliseconds.
    const int rampLength = (int) ((float) std::max (getBendAmount(), 1) * sampleRate * glideSecondsAtFull / percent);
    if (ramps.size() != built.size())
    {
        ramps.resize (built.size());
        for (auto& ramp : ramps)
        {
            ramp.reset (rampLength);
            ramp.setCurrentAndTargetValue ((float) centrePitchBend);
        }
    }
    else
    {
        for (auto& ramp : ramps)
        {
            // reset jumps to the ramp's target, so the target is first moved to the present value.
            // In the other order, a key pressed in mid-glide would make the pitch leap to the old
            // goal.
            ramp.setCurrentAndTargetValue (ramp.getCurrentValue());
            ramp.reset (rampLength);
        }
    }

    const int depth = midiManager.getMpePitchBendDepth();
    for (size_t j = 0; j < ramps.size(); ++j)
        ramps[j].setTargetValue ((float) bendTarget (built[j].note - sounding[j].note, depth));
}

/** The pitch-bend value that moves a note by the given semitones at the MPE per-note depth, kept
    in the 14-bit range. The depth is taken as the MPE zone uses it (0 to 96); at 0 a note cannot
    be bent, so it stays at the centre. */
int QFChordEngine::bendTarget (int semitones, int depthSemitones)
{
    const int range = juce::jlimit (0, QFMidiManager::maxZonePitchBendDepth, depthSemitones);
    if (range == 0)
        return centrePitchBend;

    // With depth 48 and centre 8192, two semitones up give 8533 and two down give 7850. Zero takes
    // the lower branch and lands on the centre. Intervals beyond the depth stop at the end of the
    // range.
    const double value =
        semitones > 0 ? semitones * bendUpSpan / range + centrePitchBend : (semitones + range) * bendDownSpan / range;
    return juce::jlimit (0, maxPitchBend, (int) value);
}

/** Note-offs for the notes that have started, each followed by a centred pitch-bend when the
    chord has glided; notes still waiting for their strum are dropped without a message. */
void QFChordEngine::releaseChord (int time, juce::MidiBuffer& midi)
{
    // Must be read before the lists are cleared below.
    const bool glided = ! built.empty();
    for (const auto& note : sounding)
    {
        if (! note.sounding)
            continue;

        addNoteOff (midi, note, time);
        if (glided)
            addPitchBend (midi, note.channel, centrePitchBend, time);
    }

    sounding.clear();
    built.clear();
    ramps.clear();
    currentRoot = noChord;
}

/** Switched off while a chord is held: its notes end at once, ahead of the block's own events,
    so nothing is left sounding that no later note-off would reach. */
void QFChordEngine::releaseOnSwitchOff (juce::MidiBuffer& midi)
{
    if (currentRoot == noChord)
        return;

    // The block's events are set aside because MidiBuffer places a new event behind those already
    // at the same sample; the note-offs would otherwise follow the events at sample 0.
    incoming.clear();
    incoming.addEvents (midi, 0, -1, 0);
    midi.clear();
    releaseChord (0, midi);
    midi.addEvents (incoming, 0, -1, 0);
}

namespace
{
size_t passedNoteIndex (const juce::uint8* data)
{
    // With 128 notes per channel, note 60 on channel 3 has index 2 * 128 + 60 = 316. The masks
    // keep both parts in range.
    return (size_t) ((data[0] & channelMask) * QFConstants::numMidiNotes + (data[1] & sevenBitMask));
}

bool isNoteOff (const juce::uint8* data, int numBytes)
{
    const int type = data[0] & statusTypeMask;
    return numBytes >= noteMessageBytes && (type == noteOffStatus || (type == noteOnStatus && data[2] == 0));
}

bool isNoteOn (const juce::uint8* data, int numBytes)
{
    return numBytes >= noteMessageBytes && (data[0] & statusTypeMask) == noteOnStatus && data[2] > 0;
}
} // namespace

void QFChordEngine::trackPassedNotes (const juce::MidiBuffer& midi)
{
    // One bit per note, not a count: a repeated note-on changes nothing and the first note-off
    // clears it. process calls this only while the engine is off.
    for (const auto metadata : midi)
    {
        if (isNoteOn (metadata.data, metadata.numBytes))
            passedNotes.set (passedNoteIndex (metadata.data));
        else if (isNoteOff (metadata.data, metadata.numBytes))
            passedNotes.reset (passedNoteIndex (metadata.data));
    }
}

bool QFChordEngine::passNoteOffOfPassedNote (const juce::uint8* data, int numBytes, int time, juce::MidiBuffer& midi)
{
    if (! isNoteOff (data, numBytes) || ! passedNotes.test (passedNoteIndex (data)))
        return false;

    // Cleared so that just one note-off gets through; a later release of the same key belongs to
    // the chord logic.
    passedNotes.reset (passedNoteIndex (data));
    midi.addEvent (data, numBytes, time);
    return true;
}

int QFChordEngine::nextOnset (int time, int numSamples) const
{
    // The result is a position in the block, capped at its end. A delay of 6000 at time 100 in a
    // 512-sample block returns 512, and if nothing comes between, advance leaves 5588 for later
    // blocks.
    int onset = numSamples;
    if (currentRoot == noChord)
        return onset;

    for (const auto& note : sounding)
        if (! note.sounding)
            onset = std::min (onset, time + note.delay);
    return onset;
}

void QFChordEngine::sendDueOnsets (int time, juce::MidiBuffer& midi)
{
    for (auto& note : sounding)
    {
        // The walk stops at each onset, so a waiting delay reaches exactly 0 and does not pass it.
        if (note.sounding || note.delay > 0)
            continue;

        addMessage (midi, statusByte (noteOnStatus, note.channel), note.note, std::min (note.velocity, maxVelocity),
                    time);
        note.sounding = true;
    }
}

void QFChordEngine::sendBendUpdate (int time, juce::MidiBuffer& midi)
{
    for (size_t j = 0; j < ramps.size() && j < sounding.size(); ++j)
    {
        // Skips as many samples as lie between two updates. Near the end of a glide the skip lands
        // on the target itself, so the last bend sent is the exact goal.
        ramps[j].skip (bendUpdateInterval);
        addPitchBend (midi, sounding[j].channel, (int) ramps[j].getCurrentValue(), time);
    }
    bendCountdown = bendUpdateInterval;
}

bool QFChordEngine::anyRampMoving() const
{
    return std::any_of (ramps.begin(), ramps.end(), [] (const Ramp& ramp) { return ramp.isSmoothing(); });
}

void QFChordEngine::advance (int numSamples)
{
    for (auto& note : sounding)
        if (! note.sounding)
            note.delay -= numSamples;

    // Counts only while a ramp moves. A glide that ran to its end leaves the countdown full, so
    // the next one sends its first bend 32 samples after it starts.
    if (anyRampMoving())
        bendCountdown -= numSamples;
}
