#include "window/QFComputerKeyboard.h"

QFComputerKeyboard::QFComputerKeyboard (juce::MidiKeyboardState& noteState, Environment env)
    : environment (std::move (env)), notes (noteState)
{
    const juce::String keys (noteKeys);
    for (int offset = 0; offset < keys.length(); ++offset)
        setKeyPressForNote (juce::KeyPress (keys[offset], juce::ModifierKeys(), 0), offset);
}

void QFComputerKeyboard::setKeyPressForNote (const juce::KeyPress& key, int offset)
{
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

    wasDown = down;
    const int octave = environment.getOctave();
    if (down && octave >= lowest && octave <= highest)
    {
        environment.setOctave (octave + step);
        releaseHeldKeys();
    }
}

bool QFComputerKeyboard::followNoteKeys()
{
    bool used = false;
    const int octaveStart = 12 * environment.getOctave();
    for (int i = keyPresses.size(); --i >= 0;)
    {
        const int note = keyPressNotes[i] + octaveStart;
        if (! juce::isPositiveAndBelow (note, numNotes))
            continue;

        auto& channel = heldNoteChannels[(size_t) note];
        if (isPlainKeyDown (keyPresses.getReference (i).getKeyCode()))
        {
            if (channel == 0)
            {
                channel = channelForNewNote();
                notes.noteOn (channel, note, noteOnVelocity);
                used = true;
            }
        }
        else if (channel != 0)
        {
            notes.noteOff (channel, note, 0.0f);
            channel = 0;
            used = true;
        }
    }
    return used;
}

int QFComputerKeyboard::channelForNewNote() const
{
    if (environment.isMpeEnabled())
        return mpeChannel;
    const int inputChannel = environment.getInputChannel();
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
    zKeyDown = isPlainKeyDown (octaveDownKey);
    xKeyDown = isPlainKeyDown (octaveUpKey);
}

void QFComputerKeyboard::releaseHeldKeys()
{
    for (int note = 0; note < numNotes; ++note)
    {
        auto& channel = heldNoteChannels[(size_t) note];
        if (channel != 0)
        {
            notes.noteOff (channel, note, 0.0f);
            channel = 0;
        }
    }
}
