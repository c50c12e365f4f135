/*
 * Plays the part of audio hardware: a device type creates devices by name, and a started device
 * can call its callback from its own thread. The callback is told of the start before that thread
 * exists and of the stop after it has been joined, so no block falls outside the two. The mutex
 * guards only the stop flag; the block count and scheduling are atomics that a test can read while
 * the device plays.
 */
#include "support/FakeAudioDevices.h"

#include <chrono>

namespace testsupport
{
namespace
{
/** A fake device's pace: faster than real time, slow enough to leave the cores to the test. */
constexpr std::chrono::milliseconds blockInterval { 2 };
} // namespace

FakeDevice::FakeDevice (const juce::String& name, const juce::String& type, FakePlayback playbackToUse)
    : juce::AudioIODevice (name, type), playback (std::move (playbackToUse)), left (blockSize), right (blockSize)
{
}

FakeDevice::~FakeDevice()
{
    // A std::thread destroyed while still joinable ends the program.
    stop();
}

juce::String FakeDevice::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    opened = getName() != "Broken";
    return opened ? juce::String() : juce::String (brokenDeviceMessage);
}

void FakeDevice::close()
{
    stop();
    opened = false;
}

void FakeDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // A second start while playing is ignored, and the first callback stays in place.
    if (! playback.callsBack || newCallback == nullptr || thread.joinable())
        return;

    callback = newCallback;
    callback->audioDeviceAboutToStart (this);
    callbacks = 0;
    stopping = false;
    thread = std::thread ([this] { play(); });
}

void FakeDevice::stop()
{
    if (! thread.joinable())
        return;

    {
        // The playing thread reads this plain bool under the same mutex.
        const std::lock_guard<std::mutex> lock (stopMutex);
        stopping = true;
    }
    stopSignal.notify_all();
    thread.join();
    callback->audioDeviceStopped();
    callback = nullptr;
}

void FakeDevice::play()
{
    if (playback.threadStart)
        playback.threadStart();

    float* const outputs[] { left.data(), right.data() };
    std::unique_lock<std::mutex> lock (stopMutex);
    while (! stopping)
    {
        // The lock is released during the callback so that stop can set the flag meanwhile; the
        // wait below checks it first and then returns at once.
        lock.unlock();
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
        // Stored before the count goes up, so whoever sees the new count also finds a scheduling
        // reading.
        scheduling = qfl::ThreadScheduling::ofCallingThreadNow();
        ++callbacks;
        lock.lock();
        stopSignal.wait_for (lock, blockInterval, [this] { return stopping; });
    }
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
