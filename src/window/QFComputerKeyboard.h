#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The stand-alone program's computer-keyboard note input: seventeen character keys play a
    chromatic run upwards from the C of the keyboard octave, z and x move that octave down and up.
    Notes go into a keyboard state whose events the processor merges into every audio block.

    The window system's key repeat sends a held key as releases and presses; the framework drops
    such a release only when it finds the press already queued. So a release stops its note only
    when the key is still up a moment later: a press within that moment keeps the note sounding.

    The window owns one and feeds it its key and focus events. Everything it asks of the outside
    (keys held, modifiers, octave, MPE switch, input channel) goes through Environment, so tests
    drive it without a keyboard. Message thread only. */
class QFComputerKeyboard : private juce::Timer
{
public:
    static constexpr const char* noteKeys = "awsedftgyhujkolp;";
    static constexpr int octaveDownKey = 'z';
    static constexpr int octaveUpKey = 'x';
    static constexpr float noteOnVelocity = 80.0f / 127.0f;
    static constexpr int mpeChannel = 2;
    /** Octave down works from here up, octave up from lowestOctaveUp to highestOctaveUp. */
    static constexpr int lowestOctaveDown = 2;
    static constexpr int highestOctaveDown = 9;
    static constexpr int lowestOctaveUp = 0;
    static constexpr int highestOctaveUp = 7;
    static constexpr int numNotes = 128;
    /** How long a released key must stay up before its note stops: longer than the gap between a
        repeat's release and its press on a loaded machine, short enough not to be heard. */
    static constexpr int releaseConfirmMilliseconds = 40;

    struct Environment
    {
        /** Whether the key with this key code is physically down. */
        std::function<bool (int keyCode)> isKeyDown;
        std::function<juce::ModifierKeys()> getModifiers;
        std::function<int()> getOctave;
        std::function<void (int)> setOctave;
        std::function<bool()> isMpeEnabled;
        /** The MIDI input channel; 0 means all channels. */
        std::function<int()> getInputChannel;
    };

    QFComputerKeyboard (juce::MidiKeyboardState& notes, Environment environment);
    ~QFComputerKeyboard() override;

    /** Starts notes after a key went down and stops them once a released key stayed up for
        releaseConfirmMilliseconds; true when it started a note or took a release. isTarget says
        whether the keys belong to the instrument now (see QFEditor). */
    bool keyStateChanged (bool isTarget);
    /** Whether a key press is one of ours, so that nobody else gets it. */
    bool keyPressed (const juce::KeyPress& key, bool isTarget) const;
    /** The keyboard focus moved; notes stop when the keys no longer belong to the instrument. */
    void focusChanged (bool isTarget);
    /** Stops every note the keys hold at once, each on the channel it started on. */
    void releaseHeldKeys();
    /** Whether a released key's note waits for its release to be confirmed. */
    bool hasReleasesToConfirm() const;

    /** The channel (1-16) of the note the keys hold there, 0 when none. */
    int getHeldChannel (int note) const { return heldNoteChannels[(size_t) note]; }
    const juce::Array<juce::KeyPress>& getKeyPresses() const noexcept { return keyPresses; }
    const juce::Array<int>& getKeyPressNotes() const noexcept { return keyPressNotes; }

    /** Replaceable, so that tests press keys without a keyboard. */
    Environment environment;

private:
    void setKeyPressForNote (const juce::KeyPress& key, int offset);
    bool isModifierHeld() const;
    /** The key counts as down only without shift, ctrl or alt. */
    bool isPlainKeyDown (int keyCode) const;
    void rememberOctaveKeys();
    void followOctaveKey (int keyCode, bool& wasDown, int lowest, int highest, int step);
    bool followNoteKeys();
    int channelForNewNote() const;
    bool isNoteKeyDown (int note) const;
    void stopNote (int note);
    void timerCallback() override;

    juce::MidiKeyboardState& notes;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    std::array<int, numNotes> heldNoteChannels {};
    /** Per note, when its key's release counts as real (millisecond counter); 0 when none waits. */
    std::array<juce::uint32, numNotes> releaseDue {};
    bool zKeyDown = false;
    bool xKeyDown = false;

    JUCE_DECLARE_NON_COPYABLE (QFComputerKeyboard)
};
