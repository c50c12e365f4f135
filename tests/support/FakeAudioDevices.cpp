#include "support/FakeAudioDevices.h"

namespace testsupport
{
juce::String FakeDevice::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    opened = getName() != "Broken";
    return opened ? juce::String() : juce::String (brokenDeviceMessage);
}

FakeDeviceType::FakeDeviceType (const juce::String& name, juce::StringArray devices)
    : juce::AudioIODeviceType (name), deviceNames (std::move (devices))
{
}

juce::StringArray FakeDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : deviceNames;
}

int FakeDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : deviceNames.indexOf (device->getName());
}

juce::AudioIODevice* FakeDeviceType::createDevice (const juce::String& outputName, const juce::String&)
{
    return deviceNames.contains (outputName) ? new FakeDevice (outputName, getTypeName()) : nullptr;
}
} // namespace testsupport
