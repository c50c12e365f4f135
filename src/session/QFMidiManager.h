#pragma once

#include "core/QFConstants.h"
#include "core/qfl/ListenerList.h"
#include "session/QFMPEKeyboardState.h"
#include "session/QFWheelNoticeQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** Per-instance keeper of MIDI settings and MIDI-side state: input channel, computer-keyboard
    octave, pitch-bend depths and the MPE zone built from them, the on-screen wheels and their
    queue, the on-screen keyboards, the system's MIDI device lists and the per-layer MIDI output
    routing (stored only; nothing opens those outputs). */
class QFMidiManager : private juce::Timer
{
public:
    /** Told on the message thread; calls raised on the audio thread arrive later. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pitchWheelMoved (int) {}
        virtual void modWheelMoved (int) {}
        virtual void mpePitchBendDepthChanged (const int&) {}
        virtual void globalPitchBendDepthChanged (const int&) {}
        virtual void midiInputsChanged() {}
        virtual void midiOutputsChanged() {}
        virtual void midiOutputRoutingChanged() {}
    };

    /** Where the device lists come from: the system's MIDI devices, or a test's own lists. */
    struct DeviceSource
    {
        std::function<juce::Array<juce::MidiDeviceInfo>()> inputs;
        std::function<juce::Array<juce::MidiDeviceInfo>()> outputs;

        static DeviceSource system();
    };

    /** One layer's MIDI output choice. The handle is never opened. */
    struct OutputRouting
    {
        juce::String deviceName;
        juce::String deviceIdentifier;
        juce::uint8 channel = 1;
        std::unique_ptr<juce::MidiOutput> output;
    };

    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr int allChannels = 0;
    static constexpr int lastMidiChannel = QFConstants::lastMidiChannel;
    static constexpr int defaultKeyMappingOctave = 5;
    static constexpr int lowestKeyMappingOctave = 1;
    static constexpr int highestKeyMappingOctave = 8;
    static constexpr int defaultMpePitchBendDepth = 48;
    static constexpr int defaultGlobalPitchBendDepth = 2;
    static constexpr int maxZonePitchBendDepth = 96;
    /** The depths the settings panel offers, in semitones; stored depths are read within them. */
    static constexpr int minPitchBendDepth = 1;
    static constexpr int maxPitchBendDepth = 48;
    static constexpr int numZoneMemberChannels = 15;
    static constexpr int centrePitchWheel = QFConstants::pitchWheelCentre;
    static constexpr int defaultArpOutput = 4;
    static constexpr int maxArpOutput = 4;
    static constexpr int devicePollIntervalMs = 2000;
    /** Wheel moves seen on the audio thread that wait for the message thread; beyond this many
        only each wheel's newest move is kept. */
    static constexpr int wheelNoticeCapacity = 256;

    explicit QFMidiManager (DeviceSource devices = DeviceSource::system());
    ~QFMidiManager() override;

    /** Where the process-wide MPE switch is read. Set on the message thread before audio runs. */
    void setMpeEnabledSource (std::function<bool()> source);
    bool isMpeEnabled() const;

    /** Audio thread, once per block after the keyboard states have added their notes: follows the
        wheels on the active channel and puts the on-screen wheel's messages first. */
    void processMidi (juce::MidiBuffer& midi);

    /** From the on-screen pitch wheel (0..16383): queued for the next block when it moved. */
    void sendPitchWheel (int value);
    /** From the on-screen modulation wheel (0..127): queued as controller 1 when it moved. */
    void sendModWheel (int value);

    void setMpePitchBendDepth (int semitones);
    void setGlobalPitchBendDepth (int semitones);
    int getMpePitchBendDepth() const;
    int getGlobalPitchBendDepth() const;
    /** The zone the depths give: a lower zone of 15 member channels, ranges limited to 0..96. */
    juce::MPEZoneLayout getZoneLayout() const;

    int getInputChannel() const noexcept { return inputChannel.load(); }
    void setInputChannel (int channel) noexcept;
    int getKeyMappingOctave() const noexcept { return keyMappingOctave; }
    void setKeyMappingOctave (int octave) noexcept;

    int getPitchWheel() const;
    int getModWheel() const;

    const juce::Array<juce::MidiDeviceInfo>& getMidiInputs() const noexcept { return midiInputs; }
    const juce::Array<juce::MidiDeviceInfo>& getMidiOutputs() const noexcept { return midiOutputs; }

    /** Guards the depths, the on-screen wheels' queue and the output routing. */
    juce::CriticalSection& getLock() noexcept { return lock; }
    /** Read or write with getLock() held. */
    OutputRouting& getOutputRouting (int layer) { return outputs[(size_t) layer]; }
    int getArpOutput() const;
    void setArpOutput (int choice);

    juce::MPEInstrument& getLayerInstrument (int layer) { return layerInstruments[(size_t) layer]; }

    void saveToXml (juce::XmlElement* parent) const;
    void loadFromXml (const juce::XmlElement* element);

    /** Polls the device lists (message thread, every two seconds). */
    void timerCallback() override;

private:
    static juce::MPEZoneLayout makeZoneLayout (int mpeDepth, int globalDepth);
    /** The channel of the on-screen wheels' messages: 1 in MPE mode or for all channels. */
    int wheelChannel() const;
    bool passesInputChannel (const juce::MidiMessage& message, bool mpeEnabled) const noexcept;
    void followWheels (const juce::MidiMessage& message);
    /** Tells the listeners at once on the message thread; from any other thread through the
        wheel notice queue, so the audio thread allocates nothing and posts no message. */
    void notifyWheel (bool pitch, int value);
    void deliverWheelNotice (const QFWheelNoticeQueue::Notice& notice);
    void mergePendingMidi (juce::MidiBuffer& midi);
    void pollDevices();
    void applyZoneLayout();
    void setDepth (int& depth, int semitones, void (Listener::*notify) (const int&));
    int readLocked (const int& value) const;
    void loadOutputs (const juce::XmlElement& outputsElement);

    std::atomic<int> inputChannel { allChannels };

public:
    /** The sound editor's mapping keyboard; merged into the selected layer's MIDI. */
    juce::MidiKeyboardState mappingKeyboardState;
    /** The plain on-screen keyboard and the computer keyboard; merged into every block. */
    juce::MidiKeyboardState keyboardState;
    /** The on-screen MPE keyboard. */
    QFMPEKeyboardState mpeKeyboard;

    /** Held by the audio thread while it merges the keyboard states above, and while a keyboard
        component is built on one of them or destroyed. The two MIDI keyboard states call their
        listeners as they merge, and the framework's keyboards join the state's listeners in their
        base constructors, before the rest of them exists, and leave in their base destructors,
        after the rest has gone. The MPE keyboard state calls its listeners on the message thread. */
    juce::SpinLock keyboardListenersLock;

    /** Builds a keyboard component on one of the keyboard states, out of the audio thread's reach. */
    template <typename Keyboard, typename... Args>
    std::unique_ptr<Keyboard> makeKeyboardComponent (Args&&... args)
    {
        const juce::SpinLock::ScopedLockType guard (keyboardListenersLock);
        return std::make_unique<Keyboard> (std::forward<Args> (args)...);
    }

    /** Destroys a keyboard component built by makeKeyboardComponent, out of the audio thread's reach. */
    template <typename Keyboard>
    void destroyKeyboardComponent (std::unique_ptr<Keyboard>& keyboard)
    {
        const juce::SpinLock::ScopedLockType guard (keyboardListenersLock);
        keyboard.reset();
    }

private:
    std::array<juce::MPEInstrument, numLayers> layerInstruments;
    std::array<OutputRouting, numLayers> outputs;
    juce::uint8 arpOutput = defaultArpOutput;
    int mpePitchBendDepth = defaultMpePitchBendDepth;
    int globalPitchBendDepth = defaultGlobalPitchBendDepth;
    // Written by the audio thread as the wheels move and by the on-screen wheels under the lock.
    std::atomic<int> pitchWheel { centrePitchWheel };
    std::atomic<int> modWheel { 0 };
    juce::MidiBuffer pendingMidi;
    int keyMappingOctave = defaultKeyMappingOctave;
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    juce::Array<juce::MidiDeviceInfo> midiOutputs;
    mutable juce::CriticalSection lock;
    DeviceSource deviceSource;
    std::function<bool()> mpeEnabledSource;

public:
    // Declared last so that it is destroyed first, dropping deliveries still queued.
    qfl::ListenerList<Listener> listeners;

private:
    QFWheelNoticeQueue wheelNotices { wheelNoticeCapacity, [this] (const QFWheelNoticeQueue::Notice& notice)
                                      { deliverWheelNotice (notice); } };

    JUCE_DECLARE_NON_COPYABLE (QFMidiManager)
};

/** The MIDI note number of a note name such as "C3" (60), "Eb3" (63) or "A" (45); a text that
    starts with a digit or '-' is read as the number itself. */
int noteNumberFromName (const juce::String& text);
