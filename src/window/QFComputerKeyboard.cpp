/*
 * Turns the state of the computer keys into note-ons and note-offs. Key events carry no data in:
 * keyStateChanged asks the environment which keys are down, compares that with the notes recorded
 * as held and acts on the difference. A key found up only gets a due time there; one timer later
 * stops the note, or drops the release if the key is down again. Losing the keys, a modifier or an
 * octave step skips that delay and stops the held notes at once.
 */
#include "window/QFComputerKeyboard.h"

#include <algorithm>

QFComputerKeyboard::QFComputerKeyboard (juce::MidiKeyboardState& noteState, Environment env)
    : environment (std::move (env)), notes (noteState)
{
    // A character's index is its offset in semitones from the octave's C: 'a' gets 0, 'w' 1 and
    // ';' 16.
    const juce::String keys (noteKeys);
    for (int offset = 0; offset < keys.length(); ++offset)
        setKeyPressForNote (juce::KeyPress (keys[offset], juce::ModifierKeys(), 0), offset);
}

QFComputerKeyboard::~QFComputerKeyboard()
{
    stopTimer();
}

void QFComputerKeyboard::setKeyPressForNote (const juce::KeyPress& key, int offset)
{
    // Runs backwards, so that a removal does not shift entries still to be visited. Both arrays
    // change together, since an index must mean the same key in each.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes[i] == offset)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
    }
    keyPresses.add (key);
    keyPressNotes.add (offset);
}

bool QFComputerKeyboard::isModifierHeld() const
{
    const auto modifiers = environment.getModifiers();
    return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
}

bool QFComputerKeyboard::isPlainKeyDown (int keyCode) const
{
    return environment.isKeyDown (keyCode) && ! isModifierHeld();
}

void QFComputerKeyboard::rememberOctaveKeys()
{
    zKeyDown = environment.isKeyDown (octaveDownKey);
    xKeyDown = environment.isKeyDown (octaveUpKey);
}

bool QFComputerKeyboard::keyStateChanged (bool isTarget)
{
    if (! isTarget || isModifierHeld())
    {
        releaseHeldKeys();
        // Records the octave keys without the modifier test. After ctrl+z, letting go of ctrl
        // first finds z already known as down, so the octave does not step.
        rememberOctaveKeys();
        return false;
    }

    followOctaveKey (octaveDownKey, zKeyDown, lowestOctaveDown, highestOctaveDown, -1);
    followOctaveKey (octaveUpKey, xKeyDown, lowestOctaveUp, highestOctaveUp, 1);
    return followNoteKeys();
}

void QFComputerKeyboard::followOctaveKey (int keyCode, bool& wasDown, int lowest, int highest, int step)
{
    const bool down = isPlainKeyDown (keyCode);
    if (down == wasDown)
        return;

    // Stored also when the octave is out of range, so one press is judged once. The ranges keep
    // the result within 1 to 8: down works from 2 to 9, up from 0 to 7.
    wasDown = down;
    const int octave = environment.getOctave();
    if (down && octave >= lowest && octave <= highest)
    {
        environment.setOctave (octave + step);
        // The held keys now stand for other notes. followNoteKeys runs next and starts those still
        // down in the new octave.
        releaseHeldKeys();
    }
}

bool QFComputerKeyboard::followNoteKeys()
{
    bool used = false;
    const int octaveStart = 12 * environment.getOctave();
    for (int i = keyPresses.size(); --i >= 0;)
    {
        // In octave 5, 'd' (offset 4) gives 60 + 4 = 64. In octave 10, offsets from 8 up pass 127
        // and are skipped.
        const int note = keyPressNotes[i] + octaveStart;
        if (! juce::isPositiveAndBelow (note, numNotes))
            continue;

        auto& channel = heldNoteChannels[(size_t) note];
        auto& due = releaseDue[(size_t) note];
        if (isPlainKeyDown (keyPresses.getReference (i).getKeyCode()))
        {
            if (channel == 0)
            {
                channel = channelForNewNote();
                notes.noteOn (channel, note, noteOnVelocity);
                used = true;
            }
            else if (due != 0)
            {
                // The press of a key repeat: the note sounds on.
                due = 0;
                used = true;
            }
        }
        else if (channel != 0 && due == 0)
        {
            // Zero means that no release waits, so a sum that wraps round to 0 becomes 1.
            due = juce::jmax (1u, juce::Time::getMillisecondCounter() + (juce::uint32) releaseConfirmMilliseconds);
            if (! isTimerRunning())
                startTimer (releaseConfirmMilliseconds);
            used = true;
        }
    }
    return used;
}

void QFComputerKeyboard::timerCallback()
{
    stopTimer();
    const auto now = juce::Time::getMillisecondCounter();
    int nextWait = 0;
    for (int note = 0; note < numNotes; ++note)
    {
        const auto due = releaseDue[(size_t) note];
        if (due == 0)
            continue;

        if (isNoteKeyDown (note))
            releaseDue[(size_t) note] = 0;
        else if ((juce::int32) (now - due) >= 0)
            stopNote (note);
        else
        {
            // The signed difference above survives the counter's wrap: with due 5 and now
            // 0xFFFFFFFE it is -7, so 7 ms remain. The timer restarts for the shortest wait.
            const auto wait = (int) (due - now);
            nextWait = nextWait == 0 ? wait : juce::jmin (nextWait, wait);
        }
    }
    if (nextWait > 0)
        startTimer (nextWait);
}

bool QFComputerKeyboard::isNoteKeyDown (int note) const
{
    // Looked up from the octave of now: a note of another octave has no key held for it.
    const int index = keyPressNotes.indexOf (note - 12 * environment.getOctave());
    return index >= 0 && isPlainKeyDown (keyPresses.getReference (index).getKeyCode());
}

bool QFComputerKeyboard::hasReleasesToConfirm() const
{
    return std::any_of (releaseDue.begin(), releaseDue.end(), [] (juce::uint32 due) { return due != 0; });
}

void QFComputerKeyboard::stopNote (int note)
{
    auto& channel = heldNoteChannels[(size_t) note];
    if (channel != 0)
        notes.noteOff (channel, note, 0.0f);
    channel = 0;
    releaseDue[(size_t) note] = 0;
}

int QFComputerKeyboard::channelForNewNote() const
{
    if (environment.isMpeEnabled())
        return mpeChannel;
    const int inputChannel = environment.getInputChannel();
    // Input channel 0, meaning all, and channel 1 both play on 1; channel 5 plays on 5.
    return inputChannel >= 2 ? inputChannel : 1;
}

bool QFComputerKeyboard::keyPressed (const juce::KeyPress& key, bool isTarget) const
{
    const auto modifiers = key.getModifiers();
    if (! isTarget || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    return keyPresses.contains (key) || key == juce::KeyPress (octaveDownKey) || key == juce::KeyPress (octaveUpKey);
}

void QFComputerKeyboard::focusChanged (bool isTarget)
{
    if (! isTarget)
        releaseHeldKeys();
    // An octave key already down when the focus arrives counts as seen and does not step the
    // octave.
    zKeyDown = isPlainKeyDown (octaveDownKey);
    xKeyDown = isPlainKeyDown (octaveUpKey);
}

void QFComputerKeyboard::releaseHeldKeys()
{
    stopTimer();
    for (int note = 0; note < numNotes; ++note)
        stopNote (note);
}
