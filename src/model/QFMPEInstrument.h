#pragma once

#include "core/QFConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

/** A layer's MPE instrument: it turns the layer's MIDI into MPE notes for the layer's MPE
    synthesiser while MPE input is on. Its zone layout follows the instance's pitch-bend depths.

    It behaves as the framework's instrument, but keeps its notes in room made at construction, so
    that notes starting and stopping on the audio thread allocate nothing. The framework's part
    still reads the MIDI (the zone messages and the controllers' bytes included) and keeps the zone
    layout and legacy mode; the note events it hands on, all virtual, are overridden here and act
    on this class's notes. The framework's own note list stays empty, so its functions that are
    not virtual and touch notes are hidden here by versions that act on these notes: callers reach
    them through this class. Listeners added here hear of the notes, and of zone changes through
    the framework's list.

    With noteCapacity notes held, a new note first releases the oldest one, as the synthesiser
    would take a voice of the oldest notes once its voices run out. A channel's expression goes to
    the last note played on it (the framework's default tracking; the other modes are not used). */
class QFMPEInstrument : public juce::MPEInstrument
{
public:
    static constexpr int maxListeners = 4;

    explicit QFMPEInstrument (int noteCapacity);
    ~QFMPEInstrument() override;

    /** Releases every note, then sets the layout and leaves legacy mode. */
    void setZoneLayout (juce::MPEZoneLayout newLayout);
    /** Releases every note, unless legacy mode is on already, then turns it on. */
    void enableLegacyMode (int pitchbendRange = 2, juce::Range<int> channelRange = juce::Range<int> (1, 17));
    void setLegacyModeChannelRange (juce::Range<int> channelRange);
    void setLegacyModePitchbendRange (int pitchbendRange);
    /** Releases every note (the listeners hear each one released) and forgets them. */
    void releaseAllNotes();

    int getNumPlayingNotes() const noexcept;
    /** The oldest note first; an invalid note past the end. */
    juce::MPENote getNote (int index) const noexcept;
    juce::MPENote getNote (int midiChannel, int midiNoteNumber) const noexcept;

    /** Whether the note's key is down, sustained by a pedal or not. */
    static bool isKeyDown (const juce::MPENote& note) noexcept
    {
        return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
    }

    /** At most maxListeners; message thread, before notes play. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void processNextMidiEvent (const juce::MidiMessage& message) override;
    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;
    void pressure (int midiChannel, juce::MPEValue value) override;
    void timbre (int midiChannel, juce::MPEValue value) override;
    void polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value) override;
    void sustainPedal (int midiChannel, bool isDown) override;
    void sostenutoPedal (int midiChannel, bool isDown) override;

private:
    static constexpr int numChannels = QFConstants::numMidiChannels;
    enum Dimension
    {
        pitchbendDimension,
        pressureDimension,
        timbreDimension,
        numDimensions
    };
    using ChannelValues = std::array<juce::MPEValue, numChannels>;

    static juce::MPEValue& valueOf (juce::MPENote& note, Dimension dimension) noexcept;
    static juce::MPEValue restingValue (Dimension dimension) noexcept;

    void resetChannelValues (int midiChannel) noexcept;
    juce::MPEValue initialValue (int midiChannel, Dimension dimension) const noexcept;
    juce::MPENote makeNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) const noexcept;
    void addNote (const juce::MPENote& note);
    /** Ends the note as the framework ends notes that no note-off of their own ended. */
    void releaseAndRemove (int index);
    /** Tells the listeners the note is released and forgets it. */
    void remove (int index);
    void releaseNotesOfChannelOrZone (int midiChannel);
    void applyPedal (int midiChannel, bool isDown, bool isSostenuto);
    void followSustainOnNewNotes (int midiChannel, bool isDown, const juce::MPEZone& zone) noexcept;

    int indexOf (int midiChannel, int midiNoteNumber) const noexcept;
    /** The newest note on the channel whose key is down, or -1. */
    int lastPlayedIndex (int midiChannel) const noexcept;
    void updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value);
    void updateFromMaster (const juce::MPEZone& zone, Dimension dimension, juce::MPEValue value);
    void updateNoteValue (juce::MPENote& note, Dimension dimension, juce::MPEValue value);
    void updateTotalPitchbend (juce::MPENote& note, const juce::MPEZoneLayout& layout) const noexcept;
    /** The zone a pedal, reset or master message on midiChannel acts on. */
    juce::MPEZone zoneOfMaster (int midiChannel) const noexcept;

    /** The notes a pedal or a reset on one channel reaches: that channel's in legacy mode, its
        zone's in MPE, where only the zone's master channel sends them. */
    struct ChannelReach
    {
        bool legacy;
        int midiChannel;
        juce::MPEZone zone;

        bool reaches (const juce::MPENote& note) const noexcept;
    };
    /** Empty when a message on midiChannel reaches no note. */
    std::optional<ChannelReach> reachOf (int midiChannel) const noexcept;

    void tellDimensionChanged (const juce::MPENote& note, Dimension dimension);
    template <typename Call>
    void tellListeners (Call&& call);

    const int capacity;
    /** In the order they started; never holds more than capacity, so it never reallocates. */
    std::vector<juce::MPENote> notes;
    std::array<ChannelValues, numDimensions> lastValueOnChannel;
    std::array<bool, numChannels> sustainedChannel {};
    std::array<Listener*, maxListeners> listeners {};
    int numListeners = 0;

    JUCE_DECLARE_NON_COPYABLE (QFMPEInstrument)
};
