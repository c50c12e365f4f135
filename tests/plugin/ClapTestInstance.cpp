/*
 * Drives a plug-in through its C function table and collects what comes out. Construction creates
 * and initialises it; activation must succeed before a render, with a maximum block at least as
 * large as the render's. Render splits the requested length into blocks, hands over scheduled
 * events with times relative to each block, and joins audio and MIDI into one result. State moves
 * through local stream objects whose callbacks limit the bytes per call, so a plug-in has to loop
 * for the rest.
 */
#include "plugin/ClapTestInstance.h"

#include "plugin/ClapTestEvents.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace claptest
{
namespace
{
struct OutputStreamState
{
    juce::MemoryOutputStream bytes;
    size_t bytesPerWrite;
};

struct InputStreamState
{
    const juce::MemoryBlock& bytes;
    size_t bytesPerRead;
    size_t failAfterBytes;
    size_t position = 0;
};
} // namespace

ClapTestInstance::ClapTestInstance (const ClapTestModule& module, const char* pluginId, const ClapTestHost* host)
{
    const auto& creator = host != nullptr ? *host : module.getHost();
    const int callsBefore = creator.callsDuringCreate;
    plugin = creator.createPlugin (*module.getFactory(), pluginId);
    // createPlugin returns null both for a plug-in that called the host too early and for one the
    // factory did not make; the counter tells the two apart.
    if (creator.callsDuringCreate != callsBefore)
        throw std::runtime_error ("the plug-in called the host while the factory created it");
    if (plugin == nullptr || ! plugin->init (plugin))
        throw std::runtime_error ("the factory made no working plug-in");
}

ClapTestInstance::~ClapTestInstance()
{
    deactivate();
    plugin->destroy (plugin);
}

bool ClapTestInstance::activate (double rate, uint32_t maxFrames)
{
    const bool activated = plugin->activate (plugin, rate, 1, maxFrames);
    // A failed attempt leaves an earlier activation in force, so deactivate is still owed.
    active = active || activated;
    if (activated)
        sampleRate = rate;
    return activated;
}

void ClapTestInstance::deactivate()
{
    if (active)
        plugin->deactivate (plugin);
    active = false;
}

ClapTestInstance::Rendering ClapTestInstance::render (int numFrames, int blockFrames, uint32_t numHostPorts,
                                                      const qfclap::TransportEvent* transport)
{
    Rendering result;
    result.audio.setSize ((int) (numPorts * channelsPerPort), numFrames);
    result.audio.clear();

    // Host buffers start as NaN, so that a sample the plug-in leaves unwritten shows.
    juce::AudioBuffer<float> hostAudio ((int) (numPorts * channelsPerPort), blockFrames);
    // Sized for five ports of two channels, so numHostPorts must not exceed numPorts.
    std::vector<float*> channelPointers ((size_t) hostAudio.getNumChannels());
    std::vector<qfclap::AudioBuffer> ports (numHostPorts);
    for (uint32_t port = 0; port < numHostPorts; ++port)
    {
        for (uint32_t channel = 0; channel < channelsPerPort; ++channel)
            channelPointers[port * channelsPerPort + channel] =
                hostAudio.getWritePointer ((int) (port * channelsPerPort + channel));
        ports[port].data32 = channelPointers.data() + port * channelsPerPort;
        ports[port].channelCount = channelsPerPort;
    }

    plugin->startProcessing (plugin);
    const auto renderStart = std::chrono::steady_clock::now();
    for (int start = 0; start < numFrames; start += blockFrames)
    {
        // Deadlines are counted from the render's start, so a late block does not shift those
        // after it: at 48000 Hz the block at frame 480 is due after 10 ms.
        if (paced)
            std::this_thread::sleep_until (renderStart
                                           + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                               std::chrono::duration<double> (start / sampleRate)));
        // The last block may be shorter: 1000 frames in blocks of 256 end with one of 232.
        const auto frames = (uint32_t) std::min (blockFrames, numFrames - start);
        // Refilled for each block, else samples left from the one before would pass as written.
        for (int channel = 0; channel < hostAudio.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (hostAudio.getWritePointer (channel), std::nanf (""), blockFrames);

        InputEventList input;
        // Events keep the order they were scheduled in; nothing sorts them, so a test must
        // schedule by rising frame where the plug-in expects ordered times. With blocks of 256, an
        // event at frame 300 falls in the block starting at 256 and gets time 44.
        for (const auto& event : scheduled)
            if (event.frame >= (uint32_t) start && event.frame < (uint32_t) start + frames)
            {
                auto bytes = event.bytes;
                reinterpret_cast<qfclap::EventHeader*> (bytes.data())->time = event.frame - (uint32_t) start;
                input.addBytes (bytes.data(), bytes.size());
            }
        OutputEventList output;

        qfclap::Process process {};
        process.steadyTime = start;
        process.framesCount = frames;
        process.transport = transport;
        process.audioOutputs = ports.data();
        process.audioOutputsCount = numHostPorts;
        process.inEvents = &input.get();
        process.outEvents = &output.get();
        {
            // The scope spans only the process call, which keeps the allocations made here for
            // events and buffers out of the counts.
            const testsupport::ThreadCallCounter::Scope counter;
            // process stands first in the && so that it still runs after a block that did not
            // continue.
            result.everyBlockContinued =
                plugin->process (plugin, &process) == qfclap::processContinue && result.everyBlockContinued;
            result.inProcess += counter.get();
        }

        for (uint32_t channel = 0; channel < numHostPorts * channelsPerPort; ++channel)
        {
            const auto* samples = hostAudio.getReadPointer ((int) channel);
            for (uint32_t i = 0; i < frames; ++i)
                result.leftSamplesUnwritten = result.leftSamplesUnwritten || std::isnan (samples[i]);
            result.audio.copyFrom ((int) channel, start, samples, (int) frames);
        }
        for (const auto& message : output.midi)
            result.midi.emplace_back ((uint32_t) start + message.header.time, message);
    }
    plugin->stopProcessing (plugin);

    scheduled.clear();
    return result;
}

juce::MemoryBlock ClapTestInstance::saveState (size_t bytesPerWrite) const
{
    OutputStreamState state { {}, bytesPerWrite };
    qfclap::OutputStream stream { &state,
                                  [] (const qfclap::OutputStream* self, const void* buffer, uint64_t size) -> int64_t
                                  {
                                      auto& target = *static_cast<OutputStreamState*> (self->context);
                                      // Taking less than offered makes the plug-in write again:
                                      // 100 bytes at 30 per call arrive as 30, 30, 30 and 10.
                                      const auto taken = std::min ((size_t) size, target.bytesPerWrite);
                                      target.bytes.write (buffer, taken);
                                      return (int64_t) taken;
                                  } };

    const auto* extension = this->extension<qfclap::PluginState> (qfclap::stateExtensionId);
    if (extension == nullptr || ! extension->save (plugin, &stream))
        return {};
    return state.bytes.getMemoryBlock();
}

bool ClapTestInstance::loadState (const juce::MemoryBlock& bytes, size_t bytesPerRead, size_t failAfterBytes) const
{
    InputStreamState state { bytes, bytesPerRead, failAfterBytes };
    qfclap::InputStream stream { &state,
                                 [] (const qfclap::InputStream* self, void* buffer, uint64_t size) -> int64_t
                                 {
                                     auto& source = *static_cast<InputStreamState*> (self->context);
                                     // Checked between reads, so the limit can be overshot: with
                                     // 30 bytes per read and a limit of 50, two reads give 60
                                     // bytes and the third fails.
                                     if (source.position >= source.failAfterBytes)
                                         return -1;
                                     // Gives 0 once all bytes are read, which tells the plug-in
                                     // that the stream has ended.
                                     const auto given = std::min ({ (size_t) size, source.bytesPerRead,
                                                                    source.bytes.getSize() - source.position });
                                     source.bytes.copyTo (buffer, (int) source.position, given);
                                     source.position += given;
                                     return (int64_t) given;
                                 } };

    const auto* extension = this->extension<qfclap::PluginState> (qfclap::stateExtensionId);
    return extension != nullptr && extension->load (plugin, &stream);
}
} // namespace claptest
