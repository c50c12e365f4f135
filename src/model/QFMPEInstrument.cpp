/*
 * Turns one layer's MIDI into a list of sounding notes and tells the listeners whenever a note
 * starts, changes or ends. A message enters through processNextMidiEvent, the framework decodes it
 * and calls back into the overridden events, and these edit the note list under the inherited
 * lock. Beside the list stand two tables indexed by channel, the last expression values and the
 * sustain flags, which give a new note its starting state. Ending a note erases it from the list,
 * so loops that may end notes run backwards and no reference to a note is used after its removal.
 */
#include "model/QFMPEInstrument.h"

#include <algorithm>

namespace
{
/** The velocity a note gets when something other than its own note-off ends it. */
const juce::MPEValue forcedReleaseVelocity = juce::MPEValue::from7BitInt (64);

// Channels count from 1 while the per-channel tables are indexed by channel - 1, so this guards a
// table access: channel 0 would index below the start.
bool isChannel (int midiChannel) noexcept
{
    return midiChannel >= 1 && midiChannel <= QFConstants::lastMidiChannel;
}

/** A pedal's effect on one note's key state. */
juce::MPENote::KeyState pedalled (juce::MPENote::KeyState state, bool isDown) noexcept
{
    // Pressing changes only a note that is plainly down; one whose key is already up stays as it
    // is.
    if (isDown)
        return state == juce::MPENote::keyDown ? juce::MPENote::keyDownAndSustained : state;
    // Lifting the pedal ends a note that only the pedal was holding. The caller has to remove a
    // note that comes back as off.
    if (state == juce::MPENote::sustained)
        return juce::MPENote::off;
    return state == juce::MPENote::keyDownAndSustained ? juce::MPENote::keyDown : state;
}
} // namespace

// The capacity is at least 1, even when 0 or less is asked for, so a full list has an oldest note
// for addNote to release.
QFMPEInstrument::QFMPEInstrument (int noteCapacity) : capacity (std::max (1, noteCapacity))
{
    notes.reserve ((size_t) capacity);
    // The table needs its resting values before the first note, because a note on a channel with
    // no key down starts from what is stored here.
    for (int channel = 1; channel <= numChannels; ++channel)
        resetChannelValues (channel);
}

QFMPEInstrument::~QFMPEInstrument() = default;

//==================================================================================================
void QFMPEInstrument::setZoneLayout (juce::MPEZoneLayout newLayout)
{
    // The notes end while the old zones still hold. Under a new layout their channels could belong
    // to another zone or to none, and pedals and note-offs would no longer find them.
    releaseAllNotes();
    juce::MPEInstrument::setZoneLayout (newLayout);
}

void QFMPEInstrument::enableLegacyMode (int pitchbendRange, juce::Range<int> channelRange)
{
    // When legacy mode is already on, both arguments are ignored; the two setters below change the
    // range and the bend depth.
    if (isLegacyModeEnabled())
        return;
    releaseAllNotes();
    juce::MPEInstrument::enableLegacyMode (pitchbendRange, channelRange);
}

void QFMPEInstrument::setLegacyModeChannelRange (juce::Range<int> channelRange)
{
    // A note on a channel that drops out of the range would be stranded, since noteOff and reachOf
    // both ignore channels outside it.
    releaseAllNotes();
    juce::MPEInstrument::setLegacyModeChannelRange (channelRange);
}

void QFMPEInstrument::setLegacyModePitchbendRange (int pitchbendRange)
{
    // A note's total bend is stored in semitones worked out from the old range, so the sounding
    // notes end rather than keep an outdated total.
    releaseAllNotes();
    juce::MPEInstrument::setLegacyModePitchbendRange (pitchbendRange);
}

void QFMPEInstrument::releaseAllNotes()
{
    const juce::ScopedLock sl (lock);
    // Runs from the newest note to the oldest: erasing entry i moves only the entries behind it,
    // which are already done.
    for (int i = (int) notes.size(); --i >= 0;)
        releaseAndRemove (i);
}

int QFMPEInstrument::getNumPlayingNotes() const noexcept
{
    return (int) notes.size();
}

juce::MPENote QFMPEInstrument::getNote (int index) const noexcept
{
    // The check also turns away negative indices, so the -1 that indexOf gives for an unknown note
    // comes back as an invalid note in the overload below.
    return juce::isPositiveAndBelow (index, (int) notes.size()) ? notes[(size_t) index] : juce::MPENote();
}

juce::MPENote QFMPEInstrument::getNote (int midiChannel, int midiNoteNumber) const noexcept
{
    return getNote (indexOf (midiChannel, midiNoteNumber));
}

void QFMPEInstrument::addListener (Listener* listener)
{
    // The framework's list still tells it of zone changes.
    juce::MPEInstrument::addListener (listener);
    const auto end = listeners.begin() + numListeners;
    // A listener is entered once, and null never gets in, so tellListeners can call the first
    // numListeners slots without checking them.
    if (listener == nullptr || std::find (listeners.begin(), end, listener) != end)
        return;
    jassert (numListeners < maxListeners);
    if (numListeners < maxListeners)
        listeners[(size_t) numListeners++] = listener;
}

void QFMPEInstrument::removeListener (Listener* listener)
{
    juce::MPEInstrument::removeListener (listener);
    const auto end = listeners.begin() + numListeners;
    const auto found = std::find (listeners.begin(), end, listener);
    if (found == end)
        return;
    // Later listeners move down one slot, which keeps their order and leaves no gap. With A, B and
    // C held, removing B puts C in slot 1, clears slot 2 and leaves a count of 2.
    std::move (found + 1, end, found);
    listeners[(size_t) --numListeners] = nullptr;
}

template <typename Call>
void QFMPEInstrument::tellListeners (Call&& call)
{
    for (int i = 0; i < numListeners; ++i)
        call (*listeners[(size_t) i]);
}

//==================================================================================================
void QFMPEInstrument::processNextMidiEvent (const juce::MidiMessage& message)
{
    // The framework's part follows the zone messages and calls the overridden note events; a
    // reset of all controllers and all-notes-off it applies to its own, empty, note list.
    juce::MPEInstrument::processNextMidiEvent (message);
    // These two messages end notes whatever the pedals hold, because the release sets the state
    // straight to off. In MPE they count only on a zone's master channel.
    if (message.isResetAllControllers() || message.isAllNotesOff())
        releaseNotesOfChannelOrZone (message.getChannel());
}

void QFMPEInstrument::releaseNotesOfChannelOrZone (int midiChannel)
{
    const auto reach = reachOf (midiChannel);
    if (! reach)
        return;

    const juce::ScopedLock sl (lock);
    for (int i = (int) notes.size(); --i >= 0;)
        if (reach->reaches (notes[(size_t) i]))
            releaseAndRemove (i);
}

void QFMPEInstrument::releaseAndRemove (int index)
{
    auto& note = notes[(size_t) index];
    // State and velocity are written before the removal, so the listeners receive a note that is
    // already off and carries the forced velocity.
    note.keyState = juce::MPENote::off;
    note.noteOffVelocity = forcedReleaseVelocity;
    remove (index);
}

void QFMPEInstrument::remove (int index)
{
    // The listeners get a copy, taken while the note is still in the list. The erase that follows
    // shifts the later notes down, so indices and references from this one on no longer hold for
    // the caller.
    tellListeners ([note = notes[(size_t) index]] (Listener& l) { l.noteReleased (note); });
    notes.erase (notes.begin() + index);
}

//==================================================================================================
void QFMPEInstrument::noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    if (! isUsingChannel (midiChannel))
        return;

    const juce::ScopedLock sl (lock);
    // The new note is built before an older one with the same key is released. In MPE that older
    // note, if its key is still down, makes the channel busy, so the restart begins at rest;
    // releasing it first would hand the new note the channel's last values instead.
    auto newNote = makeNote (midiChannel, midiNoteNumber, velocity);
    // The total includes a master bend that is already held, so it must be ready before noteAdded
    // goes out.
    updateTotalPitchbend (newNote, getZoneLayout());

    // A second note-on for a sounding note starts it again.
    if (const int playing = indexOf (midiChannel, midiNoteNumber); playing >= 0)
        releaseAndRemove (playing);
    addNote (newNote);
}

juce::MPENote QFMPEInstrument::makeNote (int midiChannel, int midiNoteNumber, juce::MPEValue velocity) const noexcept
{
    // With the sustain pedal held, a note starts as keyDownAndSustained, and its note-off then
    // leaves it sounding.
    return { midiChannel,
             midiNoteNumber,
             velocity,
             initialValue (midiChannel, pitchbendDimension),
             initialValue (midiChannel, pressureDimension),
             initialValue (midiChannel, timbreDimension),
             sustainedChannel[(size_t) midiChannel - 1] ? juce::MPENote::keyDownAndSustained : juce::MPENote::keyDown };
}

juce::MPEValue QFMPEInstrument::initialValue (int midiChannel, Dimension dimension) const noexcept
{
    // In MPE a channel's values belong to its note: a second note on a busy channel starts at
    // rest. In legacy mode a note takes what the channel last received.
    if (! isLegacyModeEnabled() && lastPlayedIndex (midiChannel) >= 0)
        return restingValue (dimension);
    // This also serves an MPE channel with no key down, so a bend sent just ahead of the note-on
    // shapes the note from its start.
    return lastValueOnChannel[(size_t) dimension][(size_t) midiChannel - 1];
}

void QFMPEInstrument::addNote (const juce::MPENote& note)
{
    // The oldest note goes even if its key is still held. With a capacity of 8 and 8 notes held,
    // the release leaves 7 and the push makes 8 again, within the reserved room.
    if ((int) notes.size() >= capacity)
        releaseAndRemove (0);
    notes.push_back (note);
    tellListeners ([&] (Listener& l) { l.noteAdded (note); });
}

void QFMPEInstrument::noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue velocity)
{
    const juce::ScopedLock sl (lock);
    if (notes.empty() || ! isUsingChannel (midiChannel))
        return;

    const int index = indexOf (midiChannel, midiNoteNumber);
    if (index < 0)
        return;

    auto& note = notes[(size_t) index];
    // A note that the pedal holds as well lives on as sustained; in any other state it ends. The
    // state must change before the channel check below, which looks for keys still down and would
    // otherwise count this one.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // The channel's last key is up: its next note starts from rest.
    if (! isLegacyModeEnabled() && lastPlayedIndex (midiChannel) < 0)
        resetChannelValues (midiChannel);

    // The removal comes last because it invalidates the reference. A sustained note stays in the
    // list until a pedal lift or a release ends it.
    if (note.keyState == juce::MPENote::off)
        remove (index);
    else
        tellListeners ([&] (Listener& l) { l.noteKeyStateChanged (note); });
}

//==================================================================================================
void QFMPEInstrument::pitchbend (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, pitchbendDimension, value);
}

void QFMPEInstrument::pressure (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, pressureDimension, value);
}

void QFMPEInstrument::timbre (int midiChannel, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    updateDimension (midiChannel, timbreDimension, value);
}

void QFMPEInstrument::polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value)
{
    const juce::ScopedLock sl (lock);
    for (int i = (int) notes.size(); --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        // The value goes to the note alone and not into the channel table, so later notes do not
        // inherit it. An unchanged pressure is not reported.
        if (note.midiChannel == midiChannel && note.initialNote == midiNoteNumber && note.pressure != value)
        {
            note.pressure = value;
            tellDimensionChanged (note, pressureDimension);
        }
    }
}

void QFMPEInstrument::updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value)
{
    if (! isChannel (midiChannel))
        return;

    // Stored even when nothing sounds, since the next note may start from it. It also has to
    // precede the master update below, which reads the master's bend back from this table.
    lastValueOnChannel[(size_t) dimension][(size_t) midiChannel - 1] = value;
    if (notes.empty())
        return;

    if (isMemberChannel (midiChannel))
    {
        // Only the newest note with its key down follows the channel. A note held by the pedal
        // alone keeps its expression, and with no key down the value is just stored.
        if (const int index = lastPlayedIndex (midiChannel); index >= 0)
            updateNoteValue (notes[(size_t) index], dimension, value);
    }
    else if (isMasterChannel (midiChannel))
    {
        updateFromMaster (zoneOfMaster (midiChannel), dimension, value);
    }
}

void QFMPEInstrument::updateFromMaster (const juce::MPEZone& zone, Dimension dimension, juce::MPEValue value)
{
    if (! zone.isActive())
        return;

    const auto layout = getZoneLayout();
    for (int i = (int) notes.size(); --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        // The zone counts its master channel as its own, so notes played on the master channel are
        // updated too.
        if (! zone.isUsing (note.midiChannel))
            continue;

        // The master's bend adds to each note's own, which stays as it is.
        if (dimension == pitchbendDimension)
        {
            updateTotalPitchbend (note, layout);
            tellDimensionChanged (note, pitchbendDimension);
        }
        else if (valueOf (note, dimension) != value)
        {
            // Unlike bend, the master's pressure or timbre replaces the note's own value, which
            // lasts until the next change on either channel.
            valueOf (note, dimension) = value;
            tellDimensionChanged (note, dimension);
        }
    }
}

void QFMPEInstrument::updateNoteValue (juce::MPENote& note, Dimension dimension, juce::MPEValue value)
{
    if (valueOf (note, dimension) == value)
        return;

    valueOf (note, dimension) = value;
    // The total derives from the bend just written, so it is brought up to date before the
    // listeners read the note.
    if (dimension == pitchbendDimension)
        updateTotalPitchbend (note, getZoneLayout());
    tellDimensionChanged (note, dimension);
}

void QFMPEInstrument::updateTotalPitchbend (juce::MPENote& note, const juce::MPEZoneLayout& layout) const noexcept
{
    if (isLegacyModeEnabled())
    {
        // The signed value runs from -1 to 1 with 0 at the centre: with a range of 2, a bend
        // halfway up gives 1 semitone.
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) getLegacyModePitchbendRange();
        return;
    }

    auto zone = layout.getLowerZone();
    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        zone = layout.getUpperZone();
        if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
            return; // a note outside both zones keeps its bend
    }

    // A note on the master channel itself follows only the master's bend.
    const float ownBend = zone.isUsingChannelAsMemberChannel (note.midiChannel)
                              ? note.pitchbend.asSignedFloat() * (float) zone.perNotePitchbendRange
                              : 0.0f;
    const auto masterBend = lastValueOnChannel[pitchbendDimension][(size_t) zone.getMasterChannel() - 1];
    // Both bends are scaled by their own range and then added. With a per-note range of 48 and a
    // master range of 2, an own bend of 0.5 gives 24, a master bend fully down gives -2, and the
    // total is 22.
    note.totalPitchbendInSemitones = ownBend + masterBend.asSignedFloat() * (float) zone.masterPitchbendRange;
}

void QFMPEInstrument::tellDimensionChanged (const juce::MPENote& note, Dimension dimension)
{
    switch (dimension)
    {
        case pitchbendDimension:
            tellListeners ([&] (Listener& l) { l.notePitchbendChanged (note); });
            break;
        case pressureDimension:
            tellListeners ([&] (Listener& l) { l.notePressureChanged (note); });
            break;
        case timbreDimension:
            tellListeners ([&] (Listener& l) { l.noteTimbreChanged (note); });
            break;
        // This enumerator only counts the dimensions and sizes the value table; no note value
        // belongs to it.
        case numDimensions:
            break;
    }
}

//==================================================================================================
void QFMPEInstrument::sustainPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    applyPedal (midiChannel, isDown, false);
}

void QFMPEInstrument::sostenutoPedal (int midiChannel, bool isDown)
{
    const juce::ScopedLock sl (lock);
    applyPedal (midiChannel, isDown, true);
}

void QFMPEInstrument::applyPedal (int midiChannel, bool isDown, bool isSostenuto)
{
    // In MPE a pedal on a member channel ends here, leaving both the notes and the sustain flags
    // untouched.
    const auto reach = reachOf (midiChannel);
    if (! reach)
        return;

    for (int i = (int) notes.size(); --i >= 0;)
    {
        auto& note = notes[(size_t) i];
        if (! reach->reaches (note))
            continue;

        note.keyState = pedalled (note.keyState, isDown);
        // A note ended by the pedal keeps the velocity of its own earlier note-off, which is why
        // it goes through remove and not releaseAndRemove. Notes that stay are reported even when
        // their state is the same as before.
        if (note.keyState == juce::MPENote::off)
            remove (i);
        else
            tellListeners ([&] (Listener& l) { l.noteKeyStateChanged (note); });
    }

    // The sostenuto holds only the notes down now; the sustain also holds the notes to come.
    if (! isSostenuto)
        followSustainOnNewNotes (midiChannel, isDown, reach->zone);
}

void QFMPEInstrument::followSustainOnNewNotes (int midiChannel, bool isDown, const juce::MPEZone& zone) noexcept
{
    // makeNote reads this flag for notes still to come. In legacy mode the pedal's own channel is
    // enough; in MPE the members must be flagged too, because the pedal arrives on the master
    // channel while notes start on the members.
    sustainedChannel[(size_t) midiChannel - 1] = isDown;
    if (isLegacyModeEnabled())
        return;

    // An upper zone numbers its members downwards from 15, so its first can be above its last.
    // With three members they are 15 and 13, and the loop runs from 13 to 15.
    const int first = std::min (zone.getFirstMemberChannel(), zone.getLastMemberChannel());
    const int last = std::max (zone.getFirstMemberChannel(), zone.getLastMemberChannel());
    for (int channel = first; channel <= last; ++channel)
        sustainedChannel[(size_t) channel - 1] = isDown;
}

//==================================================================================================
int QFMPEInstrument::indexOf (int midiChannel, int midiNoteNumber) const noexcept
{
    // At most one note can match, since noteOn releases a sounding note of the same channel and
    // key before adding the new one.
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].midiChannel == midiChannel && notes[i].initialNote == midiNoteNumber)
            return (int) i;
    return -1;
}

int QFMPEInstrument::lastPlayedIndex (int midiChannel) const noexcept
{
    // Searches from the newest note back and skips those whose key is up. If key 60 is down and
    // the later key 64 is only sustained, the result is key 60's index.
    for (int i = (int) notes.size(); --i >= 0;)
        if (notes[(size_t) i].midiChannel == midiChannel && isKeyDown (notes[(size_t) i]))
            return i;
    return -1;
}

juce::MPEZone QFMPEInstrument::zoneOfMaster (int midiChannel) const noexcept
{
    const auto layout = getZoneLayout();
    // Any channel other than 1 yields the upper zone, so the answer means something only for a
    // master channel. In legacy mode reachOf stores it too, but nothing there acts on it.
    return midiChannel == 1 ? layout.getLowerZone() : layout.getUpperZone();
}

std::optional<QFMPEInstrument::ChannelReach> QFMPEInstrument::reachOf (int midiChannel) const noexcept
{
    const bool legacy = isLegacyModeEnabled();
    // The range's end is exclusive: the default of 1 to 17 covers channels 1 to 16.
    if (legacy ? ! getLegacyModeChannelRange().contains (midiChannel) : ! isMasterChannel (midiChannel))
        return std::nullopt;
    return ChannelReach { legacy, midiChannel, zoneOfMaster (midiChannel) };
}

bool QFMPEInstrument::ChannelReach::reaches (const juce::MPENote& note) const noexcept
{
    return legacy ? note.midiChannel == midiChannel : zone.isUsing (note.midiChannel);
}

void QFMPEInstrument::resetChannelValues (int midiChannel) noexcept
{
    // The channel must be valid, as it is used as an index unchecked. The sustain flag is left
    // alone, so a held pedal still catches the channel's next note.
    for (auto dimension : { pitchbendDimension, pressureDimension, timbreDimension })
        lastValueOnChannel[(size_t) dimension][(size_t) midiChannel - 1] = restingValue (dimension);
}

juce::MPEValue& QFMPEInstrument::valueOf (juce::MPENote& note, Dimension dimension) noexcept
{
    // The result refers into the note itself, so assigning to it changes the note. A new dimension
    // needs its own case here, or it would fall through to the bend.
    if (dimension == pressureDimension)
        return note.pressure;
    return dimension == timbreDimension ? note.timbre : note.pitchbend;
}

// The centre reads as 0 when taken as a signed value, so a note starting at rest adds no bend of
// its own to the total.
juce::MPEValue QFMPEInstrument::restingValue (Dimension dimension) noexcept
{
    // Pressure rests at its minimum, bend and timbre at their centre.
    return dimension == pressureDimension ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();
}
