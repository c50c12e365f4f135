#pragma once

#include "core/QFConstants.h"
#include "core/qfl/ListenerList.h"
#include "performance/QFChordNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <random>
#include <vector>

class QFMidiManager;

/** A layer's chord engine: while it is on, every played key is replaced by a chord of the chosen
    type, snapped into a scale in a key, inverted, moved by octaves, with a velocity falloff across
    its notes and an optional strum that spreads their onsets. In bend mode a new key does not
    start a new chord while one sounds: the sounding notes glide to the new chord by pitch-bends.

    The chord follows the last key pressed; releasing that key ends it. A key that passed through
    while the engine was off keeps its note-off when released after the engine was switched on.

    Settings are single ints written whole on the message thread and read by the audio thread, so
    they need no lock. The run-time state (chord lists, strum delays, bend ramps) belongs to the
    audio thread and carries over from block to block, so strums and glides run across blocks. */
class QFChordEngine
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Any setting changed or was loaded. */
        virtual void chordEngineChanged() = 0;
    };

    /** currentRoot while no chord is active. */
    static constexpr int noChord = 128;
    /** The largest chord of the dictionary. */
    static constexpr int maxChordNotes = 5;
    /** Pitch-bends of a glide are sent this often, not every sample. */
    static constexpr int bendUpdateInterval = 32;
    static constexpr int maxPitchBend = 16383;
    static constexpr float defaultSampleRate = 44100.0f;
    /** Room kept for the copy of a block's MIDI. */
    static constexpr int reservedMidiBytes = 1544;

    static constexpr int defaultScale = 2;
    static constexpr int defaultChordType = 4;
    /** octaveOffset and inversion are stored shifted by this much: 2 means no shift. */
    static constexpr int neutralShift = 2;
    /** strumOffsetMode values. */
    static constexpr int strumUp = 0;
    static constexpr int strumDown = 1;
    static constexpr int strumRandom = 2;

    explicit QFChordEngine (QFMidiManager& midiManager);
    ~QFChordEngine();

    /** Stores the rate and reserves the chord lists and the MIDI copy, so that process allocates
        nothing. Called while the audio thread does not run this engine. */
    void prepare (double sampleRate);

    /** Audio thread, once per render call before the arpeggiator. While on, replaces the block's
        notes by chord notes at their sample positions and lets every other event through. While
        off it leaves midi untouched, except that the first call after switching off releases the
        chord still held (note-offs at sample 0, in front of the block's own events). */
    void process (juce::MidiBuffer& midi, int numSamples);

    /** Fills the built chord for one key (channel 1 to 16). */
    void buildChord (int note, int velocity, int channel);
    const std::vector<QFChordNote>& getBuiltChord() const noexcept { return built; }

    /** The key that started or last moved the chord; noChord while none is active. Audio thread. */
    int getCurrentRoot() const noexcept { return currentRoot; }

    /** Message thread; each notifies only when the value changes. Values are taken as given. */
    void setEnabled (bool shouldBeEnabled);
    void setKey (int newKey);
    void setScale (int newScale);
    void setChordType (int newChordType);
    void setOctaveOffset (int newOctaveOffset);
    void setInversion (int newInversion);
    void setVelocityOffset (int newVelocityOffset);
    void setStrumOffset (int newStrumOffset);
    void setStrumOffsetMode (int newStrumOffsetMode);
    void setBendEnabled (bool shouldBendBeEnabled);
    void setBendAmount (int newBendAmount);

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed) != 0; }
    int getKey() const noexcept { return key.load (std::memory_order_relaxed); }
    int getScale() const noexcept { return scale.load (std::memory_order_relaxed); }
    int getChordType() const noexcept { return chordType.load (std::memory_order_relaxed); }
    int getOctaveOffset() const noexcept { return octaveOffset.load (std::memory_order_relaxed); }
    int getInversion() const noexcept { return inversion.load (std::memory_order_relaxed); }
    int getVelocityOffset() const noexcept { return velocityOffset.load (std::memory_order_relaxed); }
    int getStrumOffset() const noexcept { return strumOffset.load (std::memory_order_relaxed); }
    int getStrumOffsetMode() const noexcept { return strumOffsetMode.load (std::memory_order_relaxed); }
    bool isBendEnabled() const noexcept { return bendEnabled.load (std::memory_order_relaxed) != 0; }
    int getBendAmount() const noexcept { return bendAmount.load (std::memory_order_relaxed); }

    /** Fills the layer's "Chords" element. */
    void saveToXml (juce::XmlElement& element) const;
    /** Reads the layer's "Chords" element; null changes nothing. A missing attribute reads as 0
        (false), an out-of-range one is limited to what the chords page offers. */
    void loadFromXml (const juce::XmlElement* element);
    /** The same, for a layer that has already found its "Chords" child. */
    void loadFromXml (const juce::XmlElement& element) { loadFromXml (&element); }

    /** Makes the random orders (velocities, random strum) repeatable. */
    void seedRandom (juce::int64 seed) { random.setSeed (seed); }

private:
    struct StoredField;
    static const std::array<StoredField, 11>& getStoredFields();
    void setField (std::atomic<int>& field, int value);

    using Ramp = juce::LinearSmoothedValue<float>;
    using NoteValues = std::array<int, maxChordNotes>;

    // buildChord, step by step.
    void fillVelocities (NoteValues& velocities, int count, int velocity);
    void fillDelays (NoteValues& delays, int count);
    static void fillOctaves (NoteValues& octaves, int count, int inversionSetting);
    template <typename Values>
    void shuffle (Values& values, int count);

    // process, step by step.
    void handleEvent (const juce::uint8* data, int numBytes, int time, juce::MidiBuffer& midi);
    void handleKeyDown (int note, int velocity, int channel, int time, juce::MidiBuffer& midi);
    void startChord (int note, int velocity, int channel);
    void glideTo (int note, int velocity, int channel);
    void releaseChord (int time, juce::MidiBuffer& midi);
    void releaseOnSwitchOff (juce::MidiBuffer& midi);
    /** While off: remembers the notes that pass to the synthesisers unchanged. */
    void trackPassedNotes (const juce::MidiBuffer& midi);
    /** While on: lets the note-off of a note that passed while off through; true when it did. */
    bool passNoteOffOfPassedNote (const juce::uint8* data, int numBytes, int time, juce::MidiBuffer& midi);
    int nextOnset (int time, int numSamples) const;
    void sendDueOnsets (int time, juce::MidiBuffer& midi);
    void sendBendUpdate (int time, juce::MidiBuffer& midi);
    bool anyRampMoving() const;
    void advance (int numSamples);

    static int bendTarget (int semitones, int depthSemitones);

    std::atomic<int> enabled { 0 };
    std::atomic<int> key { 0 };
    std::atomic<int> scale { defaultScale };
    std::atomic<int> chordType { defaultChordType };
    std::atomic<int> octaveOffset { neutralShift };
    std::atomic<int> inversion { neutralShift };
    std::atomic<int> velocityOffset { 0 };
    std::atomic<int> strumOffset { 0 };
    std::atomic<int> strumOffsetMode { strumUp };
    std::atomic<int> bendEnabled { 0 };
    std::atomic<int> bendAmount { 0 };

    QFMidiManager& midiManager;
    float sampleRate = defaultSampleRate;
    int currentRoot = noChord;
    std::vector<QFChordNote> sounding;
    std::vector<QFChordNote> built;
    std::vector<Ramp> ramps;
    int bendCountdown = 0;
    /** Notes that reached the synthesisers while the engine was off, by channel and note. */
    std::bitset<QFConstants::numMidiChannels * QFConstants::numMidiNotes> passedNotes;
    juce::MidiBuffer incoming;
    juce::Random random;
    /** Reseeded from random for every order it draws. */
    std::mt19937 shuffler;

public:
    // Declared last so that it is destroyed first, dropping deliveries still queued.
    qfl::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (QFChordEngine)
};
