#pragma once

#include "core/qfl/ThreadScheduling.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport
{
/** What a fake device called "Broken" answers when it is opened. */
constexpr const char* brokenDeviceMessage = "The device is busy";

/** How a fake device plays once started. */
struct FakePlayback
{
    /** Calls back from a thread of its own while started, a block every few milliseconds, as an
        ALSA device does; otherwise it never calls back. */
    bool callsBack = false;
    /** Run first on that thread, each time it starts. */
    std::function<void()> threadStart;
};

/** A stereo output device that opens unless it is called "Broken". */
class FakeDevice : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;

    FakeDevice (const juce::String& name, const juce::String& type, FakePlayback playback = {});
    ~FakeDevice() override;

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override;
    void close() override;
    bool isOpen() override { return opened; }
    /** Tells the callback that the device starts, then calls it back (when the device does). */
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return thread.joinable(); }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Callbacks made since the last start. */
    int getNumCallbacks() const noexcept { return callbacks.load(); }
    /** The scheduling of the device's thread after its last callback, as the system reports it. */
    qfl::ThreadScheduling getThreadScheduling() const noexcept { return scheduling.load(); }

private:
    void play();

    const FakePlayback playback;
    bool opened = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::vector<float> left, right;
    std::atomic<int> callbacks { 0 };
    std::atomic<qfl::ThreadScheduling> scheduling { qfl::ThreadScheduling::none() };
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    std::thread thread;
};

/** A device type with a fixed list of output devices. Add it to a device manager before its first
    scan, and the system's own types stay out. */
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType (const juce::String& name, juce::StringArray devices);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override;

private:
    juce::StringArray deviceNames;
};
} // namespace testsupport
