#pragma once

#include "plugin/ClapTestHost.h"
#include "plugin/ClapTestModule.h"
#include "support/ThreadCallCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <vector>

namespace claptest
{
/** One plug-in instance driven through the C interface as a host drives it: created by the
    module's factory, activated, processed block by block with five stereo output ports, its state
    moved through host streams; deactivated and destroyed with the object. */
class ClapTestInstance
{
public:
    static constexpr uint32_t numPorts = 5;
    static constexpr uint32_t channelsPerPort = 2;
    static constexpr size_t unlimited = std::numeric_limits<size_t>::max();

    /** With a host of the test's own, or the module's one without extensions. */
    ClapTestInstance (const ClapTestModule& module, const char* pluginId, const ClapTestHost* host = nullptr);
    ~ClapTestInstance();

    ClapTestInstance (const ClapTestInstance&) = delete;
    ClapTestInstance& operator= (const ClapTestInstance&) = delete;

    const qfclap::Plugin* get() const noexcept { return plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->getExtension (plugin, id));
    }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    /** The destructor then destroys the plug-in without deactivating it first, as a careless host would. */
    void keepActiveOnDestroy() noexcept { active = false; }

    /** An event for the next render, at a frame counted from its start. */
    template <typename Event>
    void schedule (Event event, uint32_t frame)
    {
        event.header.time = 0;
        const auto* bytes = reinterpret_cast<const std::byte*> (&event);
        scheduled.push_back ({ frame, std::vector<std::byte> (bytes, bytes + sizeof (event)) });
    }

    struct Rendering
    {
        /** Port p's channels are 2p and 2p + 1; ports the host did not give stay silent. */
        juce::AudioBuffer<float> audio;
        /** MIDI sent to the note output, with frames counted from the start of the render. */
        std::vector<std::pair<uint32_t, qfclap::MidiEvent>> midi;
        bool everyBlockContinued = true;
        /** True when the plug-in left a sample of a port it was given unwritten. */
        bool leftSamplesUnwritten = false;
        /** What the host's thread did inside the plug-in's process calls. */
        testsupport::ThreadCallCounter::Counts inProcess;
    };

    /** Paced, render calls each block no earlier than its time in real time from the render's
        start, as an audio device does; otherwise the blocks come as fast as they render. */
    void paceToRealTime (bool shouldPace) noexcept { paced = shouldPace; }

    /** Renders numFrames in host blocks of blockFrames, giving the plug-in the first numHostPorts
        output ports and the transport (null: none), then forgets the scheduled events. */
    Rendering render (int numFrames, int blockFrames, uint32_t numHostPorts = numPorts,
                      const qfclap::TransportEvent* transport = nullptr);

    /** The state written through the state extension, at most bytesPerWrite taken per call;
        empty when saving failed. */
    juce::MemoryBlock saveState (size_t bytesPerWrite = unlimited) const;

    /** Loads state through the state extension, giving at most bytesPerRead per call; the stream
        fails after failAfterBytes. */
    bool loadState (const juce::MemoryBlock& state, size_t bytesPerRead = unlimited,
                    size_t failAfterBytes = unlimited) const;

private:
    struct ScheduledEvent
    {
        uint32_t frame;
        std::vector<std::byte> bytes;
    };

    const qfclap::Plugin* plugin = nullptr;
    bool active = false;
    double sampleRate = 0.0;
    bool paced = false;
    std::vector<ScheduledEvent> scheduled;
};
} // namespace claptest
