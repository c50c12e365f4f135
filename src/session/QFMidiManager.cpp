/*
 * Tracks the pitch and mod wheels, the bend depths with their MPE zone layouts, the MIDI device
 * lists and the output routing of the layers. In each block processMidi follows the incoming wheel
 * messages and then puts the on-screen wheels' queued messages in front of them. The lock guards
 * that queue, the depths and the routing, while the wheel positions and the input channel are
 * atomics. A timer polls the devices, and the lists it keeps are what loading uses to turn a
 * stored device name into an identifier. At the end stands a separate parser from note names to
 * note numbers.
 */
#include "session/QFMidiManager.h"

#include "core/QFDocumentTypes.h"
#include "core/QFGlobalSettings.h"
#include "core/qfl/MidiBufferMerge.h"

#include <limits>

namespace
{
constexpr int modWheelController = 1;
constexpr int pitchWheelStatus = 0xe0;
constexpr int controllerStatus = 0xb0;
constexpr int lastControllerStatus = 0xbf;
constexpr int sevenBitMask = 0x7f;
constexpr int bitsPerDataByte = 7;
constexpr int reservedMidiBytes = 2048;
constexpr int semitonesPerOctave = 12;

// The process-wide MPE switch, unless a test points the manager elsewhere.
bool mpeEnabledInSettings()
{
    return QFGlobalSettings::getInstance().mpeEnabled.load();
}

juce::String indexedName (const char* name, int index)
{
    return juce::String (name) + juce::String (index);
}
} // namespace

QFMidiManager::DeviceSource QFMidiManager::DeviceSource::system()
{
    return { [] { return juce::MidiInput::getAvailableDevices(); },
             [] { return juce::MidiOutput::getAvailableDevices(); } };
}

QFMidiManager::QFMidiManager (DeviceSource devices)
    : mpeKeyboard (makeZoneLayout (defaultMpePitchBendDepth, defaultGlobalPitchBendDepth)),
      deviceSource (std::move (devices)),
      mpeEnabledSource (mpeEnabledInSettings)
{
    pendingMidi.ensureSize (reservedMidiBytes);
    // Fills the device lists at once instead of leaving them empty until the first timer tick.
    pollDevices();

    // Layer 0 sends on channel 1, layer 1 on channel 2 and so on; loadOutputs falls back to the
    // same channels.
    for (int layer = 0; layer < numLayers; ++layer)
        outputs[(size_t) layer].channel = (juce::uint8) (layer + 1);

    for (auto& instrument : layerInstruments)
        instrument.setZoneLayout (makeZoneLayout (mpePitchBendDepth, globalPitchBendDepth));

    startTimer (devicePollIntervalMs);
}

QFMidiManager::~QFMidiManager()
{
    stopTimer();
    listeners.cancelQueuedCalls();
}

void QFMidiManager::setMpeEnabledSource (std::function<bool()> source)
{
    // An empty function falls back to the settings, so isMpeEnabled can call the source without a
    // check.
    mpeEnabledSource = source != nullptr ? std::move (source) : mpeEnabledInSettings;
}

bool QFMidiManager::isMpeEnabled() const
{
    return mpeEnabledSource();
}

//==============================================================================
bool QFMidiManager::passesInputChannel (const juce::MidiMessage& message, bool mpeEnabled) const noexcept
{
    // With MPE on, the configured input channel is ignored. Channel 1 is the lower zone's master
    // channel; bends on the member channels belong to single notes and must not move the wheel.
    if (mpeEnabled)
        return message.getChannel() == 1;

    const int channel = inputChannel.load();
    return channel == allChannels || channel == message.getChannel();
}

void QFMidiManager::processMidi (juce::MidiBuffer& midi)
{
    // Read once, so the whole block is judged by one setting.
    const bool mpeEnabled = isMpeEnabled();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if ((message.isPitchWheel() || message.isControllerOfType (modWheelController))
            && passesInputChannel (message, mpeEnabled))
            followWheels (message);
    }

    // Merged after the scan: the on-screen wheels' values were stored when they were sent and need
    // no second notice.
    mergePendingMidi (midi);
}

void QFMidiManager::followWheels (const juce::MidiMessage& message)
{
    if (message.isPitchWheel())
    {
        const int value = message.getPitchWheelValue();
        // Stored before the notice, so a listener that asks for the position gets the new one.
        pitchWheel.store (value);
        notifyWheel (true, value);
        return;
    }

    const int value = message.getControllerValue();
    modWheel.store (value);
    notifyWheel (false, value);
}

void QFMidiManager::notifyWheel (bool pitch, int value)
{
    // Listeners are called directly only on the message thread; from any other thread the notice
    // goes into wheelNotices instead.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        deliverWheelNotice ({ pitch, value });
        return;
    }

    wheelNotices.push ({ pitch, value });
}

void QFMidiManager::deliverWheelNotice (const QFWheelNoticeQueue::Notice& notice)
{
    listeners.call (notice.pitch ? &Listener::pitchWheelMoved : &Listener::modWheelMoved, notice.value);
}

void QFMidiManager::mergePendingMidi (juce::MidiBuffer& midi)
{
    // The audio thread does not wait while the message thread holds the lock (a depth's listeners
    // run under it): the on-screen wheels' messages then come with the next block.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || pendingMidi.isEmpty())
        return;

    qfl::putInFront (pendingMidi, midi);
    // Still under the lock, so a wheel message cannot be added between the merge and the clearing
    // and get lost.
    pendingMidi.clear();
}

void QFMidiManager::sendPitchWheel (int value)
{
    const juce::ScopedLock sl (lock);
    // An incoming wheel message updates the same value, so a control that follows it and sends the
    // position back queues nothing.
    if (value == pitchWheel.load())
        return;

    pitchWheel.store (value);
    // The 14-bit value is split low bits first: the centre 8192 becomes the data bytes 0 and 64,
    // and channel 3 makes the status 0xe2.
    pendingMidi.addEvent (juce::MidiMessage (pitchWheelStatus | (wheelChannel() - 1), value & sevenBitMask,
                                             (value >> bitsPerDataByte) & sevenBitMask),
                          0);
}

void QFMidiManager::sendModWheel (int value)
{
    const juce::ScopedLock sl (lock);
    if (value == modWheel.load())
        return;

    modWheel.store (value);
    // Channels 1 to 16 map to 0xb0 to 0xbf, and the limit keeps the status a controller message.
    const auto status = juce::jlimit (controllerStatus, lastControllerStatus, controllerStatus | (wheelChannel() - 1));
    pendingMidi.addEvent (juce::MidiMessage (status, modWheelController, value & sevenBitMask), 0);
}

int QFMidiManager::wheelChannel() const
{
    const int configured = inputChannel.load();
    // Channel 1 is the one passesInputChannel accepts with MPE on; it also serves when no single
    // channel is configured.
    return (isMpeEnabled() || configured == allChannels) ? 1 : configured;
}

int QFMidiManager::getPitchWheel() const
{
    return pitchWheel.load();
}

int QFMidiManager::getModWheel() const
{
    return modWheel.load();
}

//==============================================================================
juce::MPEZoneLayout QFMidiManager::makeZoneLayout (int mpeDepth, int globalDepth)
{
    juce::MPEZoneLayout layout;
    // The depths are limited here, for the layout alone; the stored depths and their getters keep
    // the value that was set.
    layout.setLowerZone (numZoneMemberChannels, juce::jlimit (0, maxZonePitchBendDepth, mpeDepth),
                         juce::jlimit (0, maxZonePitchBendDepth, globalDepth));
    return layout;
}

juce::MPEZoneLayout QFMidiManager::getZoneLayout() const
{
    // One lock around both depths, so the layout never pairs a new one with an old one.
    const juce::ScopedLock sl (lock);
    return makeZoneLayout (mpePitchBendDepth, globalPitchBendDepth);
}

void QFMidiManager::applyZoneLayout()
{
    // Takes no lock itself: it reads both depths, so the caller must hold the lock, as setDepth
    // does.
    const auto layout = makeZoneLayout (mpePitchBendDepth, globalPitchBendDepth);
    for (auto& instrument : layerInstruments)
        instrument.setZoneLayout (layout);
    mpeKeyboard.setZoneLayout (layout);
}

void QFMidiManager::setMpePitchBendDepth (int semitones)
{
    setDepth (mpePitchBendDepth, semitones, &Listener::mpePitchBendDepthChanged);
}

void QFMidiManager::setGlobalPitchBendDepth (int semitones)
{
    setDepth (globalPitchBendDepth, semitones, &Listener::globalPitchBendDepthChanged);
}

void QFMidiManager::setDepth (int& depth, int semitones, void (Listener::*notify) (const int&))
{
    // Listeners run under the lock: the layer renderers read the depths again from inside.
    const juce::ScopedLock sl (lock);
    if (semitones == depth)
        return;

    depth = semitones;
    // The instruments and the keyboard get the new layout before the listeners hear of the depth.
    // The lock is re-entrant, so a listener may call the depth getters on this thread.
    applyZoneLayout();
    listeners.call (notify, semitones);
}

int QFMidiManager::readLocked (const int& value) const
{
    // The value comes in by reference so that it is read after the lock is taken; passed by value
    // it would be copied before.
    const juce::ScopedLock sl (lock);
    return value;
}

int QFMidiManager::getMpePitchBendDepth() const
{
    return readLocked (mpePitchBendDepth);
}

int QFMidiManager::getGlobalPitchBendDepth() const
{
    return readLocked (globalPitchBendDepth);
}

//==============================================================================
void QFMidiManager::setInputChannel (int channel) noexcept
{
    inputChannel.store (juce::jlimit (allChannels, lastMidiChannel, channel));
}

void QFMidiManager::setKeyMappingOctave (int octave) noexcept
{
    keyMappingOctave = juce::jlimit (lowestKeyMappingOctave, highestKeyMappingOctave, octave);
}

int QFMidiManager::getArpOutput() const
{
    const juce::ScopedLock sl (lock);
    return arpOutput;
}

void QFMidiManager::setArpOutput (int choice)
{
    const juce::ScopedLock sl (lock);
    arpOutput = (juce::uint8) juce::jlimit (0, maxArpOutput, choice);
}

//==============================================================================
void QFMidiManager::timerCallback()
{
    pollDevices();
}

void QFMidiManager::pollDevices()
{
    // A failed or momentarily empty input scan must not wipe the list the settings panel shows.
    const auto inputs = deviceSource.inputs != nullptr ? deviceSource.inputs() : juce::Array<juce::MidiDeviceInfo>();
    if (! inputs.isEmpty() && inputs != midiInputs)
    {
        midiInputs = inputs;
        listeners.call (&Listener::midiInputsChanged);
    }

    const auto outputList =
        deviceSource.outputs != nullptr ? deviceSource.outputs() : juce::Array<juce::MidiDeviceInfo>();
    // Unlike the inputs, an empty output list is taken over, so removing the last output device is
    // noticed.
    if (outputList != midiOutputs)
    {
        midiOutputs = outputList;
        listeners.call (&Listener::midiOutputsChanged);
    }
}

//==============================================================================
void QFMidiManager::saveToXml (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    parent->setAttribute ("input-channel", inputChannel.load());
    parent->setAttribute ("keyMappingOctave", keyMappingOctave);

    auto* outputsElement = parent->createNewChildElement ("Outputs");
    const juce::ScopedLock sl (lock);
    outputsElement->setAttribute ("output-arp", (int) arpOutput);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const auto& routing = outputs[(size_t) layer];
        // Only the name is written, not the identifier, which loadOutputs looks up again.
        outputsElement->setAttribute (indexedName ("output-device", layer), routing.deviceName);
        outputsElement->setAttribute (indexedName ("output-channel", layer), (int) routing.channel);
    }
}

void QFMidiManager::loadFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // A missing channel resets to all channels, whereas a missing octave below keeps the current
    // one.
    setInputChannel (element->getIntAttribute ("input-channel", allChannels));
    setKeyMappingOctave (element->getIntAttribute ("keyMappingOctave", keyMappingOctave));
    // Sent before the check for Outputs, so a document without that element still announces its
    // input settings.
    listeners.call (&Listener::midiInputsChanged);

    const auto* outputsElement = element->getChildByName ("Outputs");
    if (outputsElement == nullptr)
        return;

    loadOutputs (*outputsElement);
    // Called once loadOutputs has released the lock, so these listeners do not hold up the audio
    // thread's merge.
    listeners.call (&Listener::midiOutputRoutingChanged);
}

void QFMidiManager::loadOutputs (const juce::XmlElement& outputsElement)
{
    const juce::ScopedLock sl (lock);
    arpOutput = (juce::uint8) juce::jlimit (0, maxArpOutput, outputsElement.getIntAttribute ("output-arp", arpOutput));

    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& routing = outputs[(size_t) layer];
        const int channel = outputsElement.getIntAttribute (indexedName ("output-channel", layer), layer + 1);
        routing.channel = (juce::uint8) juce::jlimit (1, lastMidiChannel, channel);

        // The stored choice is the device's name; its identifier is that of the device of this name
        // present now, or none.
        const auto deviceAttribute = indexedName ("output-device", layer);
        // A missing device name keeps the layer's present device, although its channel has just
        // been set. A name that is there but empty clears the device.
        if (! outputsElement.hasAttribute (deviceAttribute))
            continue;

        routing.deviceName = outputsElement.getStringAttribute (deviceAttribute);
        routing.deviceIdentifier = {};
        for (const auto& device : midiOutputs)
            if (routing.deviceName.isNotEmpty() && device.name == routing.deviceName)
            {
                // Among devices of the same name the first one listed wins.
                routing.deviceIdentifier = device.identifier;
                break;
            }
    }
}

//==============================================================================
int noteNumberFromName (const juce::String& text)
{
    static const juce::String numberCharacters ("01234567890-");

    // A leading digit or minus sign makes the text a plain number: "60" gives 60 and "-5" gives
    // -5, without any limit to the MIDI range.
    if (text.isNotEmpty() && numberCharacters.containsChar (text[0]))
        return text.getIntValue();

    // A bare name lies in octave 1: the octave number counts from two below.
    juce::int64 octave = 3;
    auto name = text;
    const int octaveStart = text.indexOfAnyOf (numberCharacters);
    if (octaveStart >= 0)
    {
        // With pitch class 0, octave text "3" gives (3 + 2) * 12 = 60, "-2" gives 0, and a bare
        // name gives 3 * 12 = 36.
        octave = (juce::int64) text.substring (octaveStart).getIntValue() + 2;
        name = text.substring (0, octaveStart);
    }

    // Trimming allows a space before the octave, and case does not matter. A name not in the list
    // gives index -1, which is passed on as it is.
    const int index = QFDocumentTypes::noteNameSpellings.indexOf (name.trim().toUpperCase(), true);
    // Computed in 64 bits, because an octave near the int limit would overflow when multiplied by
    // 12; the result is then limited to the int range, not to 0..127.
    const auto noteNumber = (juce::int64) QFDocumentTypes::pitchClassOfSpelling (index) + octave * semitonesPerOctave;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), noteNumber);
}
