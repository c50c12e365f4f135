/*
 * Shows held MIDI notes as discs over a bare on-screen keyboard. NoteList takes the keyboard
 * state's note-on and note-off callbacks and edits its list under a mutex. The keyboard's timer
 * copies a changed list into a snapshot and rebuilds the NoteComponent markers from it, so no
 * component is created inside a note callback. The static key painters keep no state, which lets
 * the MPE keyboard call them too.
 */
#include "soundeditor/QFKeyboard.h"

#include "editor/QFFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float labelKerning = 0.1f;
constexpr int notesPerOctave = 12;
constexpr int labelOctaveOffset = 24;
// Equal to the fixed 5 in discRadius, so with ring at 0.5 the ring has the radius of a disc at
// velocity 0.5. Changing only one of the two breaks that match.
constexpr float markerMargin = 5.0f;
} // namespace

//==================================================================================================
QFKeyboard::NoteList::NoteList (juce::MidiKeyboardState& keyboardState) : state (keyboardState)
{
    heldNotes.reserve (reservedNotes);
    snapshot.reserve (reservedNotes);
    // Registered last, because callbacks may arrive from another thread as soon as the listener is
    // added.
    state.addListener (this);
}

QFKeyboard::NoteList::~NoteList()
{
    // Runs before the members go, so no callback can reach a destroyed mutex or list. The keyboard
    // state must outlive this object.
    state.removeListener (this);
}

void QFKeyboard::NoteList::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    const std::scoped_lock lock (mutex);
    // Keeps one entry per channel and note pair: a repeated note-on only updates the velocity,
    // while the same note on two channels gives two entries.
    const auto same =
        std::find_if (heldNotes.begin(), heldNotes.end(),
                      [channel, note] (const HeldNote& held) { return held.channel == channel && held.note == note; });
    if (same != heldNotes.end())
        same->velocity = velocity;
    else
        heldNotes.push_back ({ channel, note, velocity });
    notesChanged = true;
}

void QFKeyboard::NoteList::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    const std::scoped_lock lock (mutex);
    std::erase_if (heldNotes,
                   [channel, note] (const HeldNote& held) { return held.channel == channel && held.note == note; });
    notesChanged = true;
}

bool QFKeyboard::NoteList::takeSnapshotIfChanged()
{
    const std::scoped_lock lock (mutex);
    if (! notesChanged)
        return false;
    // The flag is cleared under the same lock as the copy, so a later change sets it again and is
    // not lost. The caller reads the snapshot without the lock, so this must be called on the
    // thread that reads it.
    notesChanged = false;
    snapshot = heldNotes;
    return true;
}

//==================================================================================================
QFKeyboard::NoteComponent::NoteComponent (QFKeyboard& keyboard, int noteNumber, float size, float noteVelocity)
    : owner (keyboard), note (noteNumber), baseSize (size), velocity (noteVelocity)
{
}

void QFKeyboard::NoteComponent::paint (juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    g.setColour (juce::Colour (markerColour));
    const auto disc = 2.0f * discRadius (baseSize, velocity);
    g.fillEllipse (juce::Rectangle<float> (disc, disc).withCentre (centre));
    // With a base size of 16 the ring's radius is 16 * 2 * 0.5 + 5 = 21. The disc grows from 5 at
    // velocity 0 through 21 at 0.5 to 37 at 1, passing beyond the ring.
    const auto ringDiameter = 2.0f * (baseSize * 2.0f * ring + markerMargin);
    g.drawEllipse (juce::Rectangle<float> (ringDiameter, ringDiameter).withCentre (centre), 1.0f);
}

//==================================================================================================
QFKeyboard::QFKeyboard (juce::MidiKeyboardState& state)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard),
      noteList (std::make_unique<NoteList> (state))
{
    setScrollButtonsVisible (false);
    setBlackNoteLengthProportion (blackNoteLength);
    // The base class still paints its own background, shadow and separators, so their colours are
    // made transparent to leave just the custom key drawing.
    for (auto id :
         { whiteNoteColourId, blackNoteColourId, textLabelColourId, shadowColourId, keySeparatorLineColourId })
        setColour (id, juce::Colours::transparentBlack);
}

QFKeyboard::~QFKeyboard()
{
    noteComponents.clear();
    noteList.reset();
}

void QFKeyboard::timerCallback()
{
    // The base class updates its pressed keys in this callback, so leaving out the call would stop
    // that.
    juce::MidiKeyboardComponent::timerCallback();
    if (noteList->takeSnapshotIfChanged())
        updateNoteComponents();
}

void QFKeyboard::updateNoteComponents()
{
    noteComponents.clear();
    const auto baseSize = getKeyWidth() / baseSizeDivisor;
    for (const auto& held : noteList->snapshot)
    {
        if (held.note < getRangeStart() || held.note > getRangeEnd())
            continue;
        auto marker = std::make_unique<NoteComponent> (*this, held.note, baseSize, held.velocity);
        // Without this a marker would take the clicks and drags meant for the key beneath it.
        marker->setInterceptsMouseClicks (false, false);
        marker->setBounds (markerBounds (held.note, baseSize, held.velocity));
        addAndMakeVisible (*marker);
        noteComponents.push_back (std::move (marker));
    }
}

juce::Rectangle<int> QFKeyboard::markerBounds (int note, float baseSize, float velocity) const
{
    // Takes the larger of ring and disc radius, so a loud note's disc is not clipped and a soft
    // note still has room for its ring.
    const auto radius = std::max (baseSize + markerMargin, NoteComponent::discRadius (baseSize, velocity));
    const auto numNotes = (float) (getRangeEnd() - getRangeStart() + 1);
    const auto step = getTotalKeyboardWidth() / numNotes * 0.5f;
    const auto key = getRectangleForKey (note);
    const auto cx = key.getX() + key.getWidth() / 2.0f + step;
    const auto cy = (float) getHeight() / 2.0f;
    const auto left = (int) std::floor (cx - radius);
    const auto top = (int) std::floor (cy - radius);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, (int) std::ceil (cx + radius),
                                                     (int) std::ceil (cy + radius));
}

juce::String QFKeyboard::labelForNote (int note)
{
    // Integer division towards zero: note 0 gives C-2, as (0 - 24) / 12 does.
    return "C" + juce::String ((note - labelOctaveOffset) / notesPerOctave);
}

void QFKeyboard::paintWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    if (note % notesPerOctave != 0)
        return;
    g.setColour (juce::Colour (labelColour));
    g.setFont (QFFonts::getMediumFont (area.getWidth() * labelFontPercentOfWidth / 100.0f, labelKerning));
    // The box is as tall as the key but starts 26.7% down, so for a height of 100 the text is
    // centred at 76.7. It is wider than the key to give the label room. The top ignores the area's
    // y, so the key must start at 0.
    const juce::Rectangle<float> box (area.getX(), area.getHeight() * labelTopPercentOfHeight / 100.0f,
                                      std::max (0.0f, area.getWidth() * labelWidthPercentOfWidth / 100.0f),
                                      area.getHeight());
    g.drawText (labelForNote (note), box, juce::Justification::centred, false);
}

void QFKeyboard::paintBlackKey (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colours::white);
    // For a black key 70 high the line starts at about 9.6 and is about 30.2 long, on the key's
    // left edge.
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getHeight() * blackLineTopPercent / 100.0f, 1.0f,
                                        std::max (0.0f, area.getHeight() * blackLineLengthPercent / 100.0f)));
}

void QFKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool, juce::Colour,
                                juce::Colour)
{
    paintWhiteKey (note, g, area);
}

void QFKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool, bool, juce::Colour)
{
    paintBlackKey (g, area);
}
