#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/PacedDevice.h"
#include "support/SampleFolder.h"
#include "support/ThreadCallCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

/* What the audio thread does inside the built Plinkmoor.vst3 while it plays an arpeggio, counted
   from outside: a console host loads the bundle through the framework's VST3 hosting, gives it a
   state whose four layers each map a generated tone onto every key (shifted in REPITCH, resampled in
   LEGACY), and plays 200 note-ons (four keys in turn, a note-on every third block, each let go two
   blocks later) on a thread of its own paced like a device, 512 samples at 48 kHz. The plug-in's own
   message thread delivers what the blocks raise while the audio thread waits for its next block.
   The host's audio thread counts, inside processBlock only, the heap allocations, mutex locks and
   waits it makes (the counts of the tests' ThreadCallCounter, which stands in for the C library's
   functions in this program and so in the plug-in it loads), and how many blocks took longer than
   their length (what the machine's load allowed, which the shifted notes feel first).

   Run: build/plinkmoor_audio_thread_calls [bundle], the bundle by default the one built beside it. */

namespace
{
constexpr int numNoteOns = 200;
constexpr int blocksPerNoteOn = 3;
constexpr int blocksHeld = 2;
constexpr int settleBlocks = 40;
constexpr int keys[] = { 60, 64, 67, 71 };
constexpr double toneSeconds = 4.0;

/** The plug-in's state with the four tones, as the framework's VST3 host keeps it. */
juce::MemoryBlock hostChunk (const SampleFolder& samples, QFRepitchMode mode)
{
    QFProcessor source;
    source.prepareToPlay (PacedDevice::sampleRate, PacedDevice::blockSize);
    for (int layer = 0; layer < QFState::numLayers; ++layer)
    {
        const auto tone = samples.writeSine ("tone" + juce::String (layer) + ".wav", 220.0 * (layer + 1), 0.2f,
                                             (int) (toneSeconds * PacedDevice::sampleRate), PacedDevice::sampleRate, 2);
        QFSoundDescription description;
        description.files.push_back ({ qfl::File (tone.getFullPathName()), 120 });
        description.keyRange = { 0, 128 };
        description.lowKey = 0;
        description.rootNote = 60;
        description.repitchMode = mode;
        source.getManager().getModel().getLiveState().getLayer (layer).addSound (description, 0, 0, false);
    }
    juce::MemoryBlock chunk;
    source.getStateInformation (chunk);

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock host;
    juce::AudioProcessor::copyXmlToBinary (state, host);
    return host;
}

struct Played
{
    testsupport::ThreadCallCounter::Counts inProcess;
    int blocks = 0;
    /** Counted blocks that took longer than their length: how loaded the machine was. */
    int overLength = 0;
    float loudest = 0.0f;
};

/** Plays the arpeggio on a thread of its own, as a device's audio thread. */
Played playArpeggio (juce::AudioPluginInstance& instance)
{
    Played played;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (instance.getTotalNumOutputChannels(), PacedDevice::blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            const auto render = [&] (int index)
            {
                midi.clear();
                const int step = (index - settleBlocks) / blocksPerNoteOn;
                const int phase = (index - settleBlocks) % blocksPerNoteOn;
                const int key = keys[step % (int) std::size (keys)];
                // One note while settling: the host's event lists and the plug-in's grow before the count.
                if (index == 0 || index == blocksHeld)
                    midi.addEvent (index == 0 ? juce::MidiMessage::noteOn (1, keys[0], (juce::uint8) 100)
                                              : juce::MidiMessage::noteOff (1, keys[0]),
                                   0);
                else if (index >= settleBlocks && step < numNoteOns)
                {
                    if (phase == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 7);
                    else if (phase == blocksHeld)
                        midi.addEvent (juce::MidiMessage::noteOff (1, key), 3);
                }
                block.clear();
                const testsupport::ThreadCallCounter::Scope counter;
                instance.processBlock (block, midi);
                if (index >= settleBlocks)
                    played.inProcess += counter.get();
                played.loudest = std::max (played.loudest, block.getMagnitude (0, PacedDevice::blockSize));
            };
            const int numBlocks = settleBlocks + numNoteOns * blocksPerNoteOn;
            const auto timing = PacedDevice::play (numBlocks, PacedDevice::devicePace, render, [] (int) {});
            played.blocks = numBlocks - settleBlocks;
            played.overLength = (int) std::count_if (timing.blockTimes.begin() + settleBlocks, timing.blockTimes.end(),
                                                     [] (double took) { return took > PacedDevice::blockSeconds; });
        });
    audio.join();
    return played;
}

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::String& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle);
    juce::String error;
    auto instance = types.isEmpty() ? nullptr
                                    : format.createInstanceFromDescription (*types[0], PacedDevice::sampleRate,
                                                                            PacedDevice::blockSize, error);
    if (instance == nullptr)
        std::fprintf (stderr, "The bundle %s did not load: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
    return instance;
}

int run (const juce::String& bundle)
{
    std::printf ("%-8s %9s %7s %12s %7s %6s %13s\n", "mode", "note-ons", "blocks", "allocations", "locks", "waits",
                 "over length");
    const struct
    {
        const char* name;
        QFRepitchMode mode;
    } modes[] = { { "REPITCH", QFRepitchMode::repitch }, { "LEGACY", QFRepitchMode::legacy } };

    const SampleFolder samples;
    for (const auto& mode : modes)
    {
        auto instance = loadBundle (bundle);
        if (instance == nullptr)
            return 1;
        const auto chunk = hostChunk (samples, mode.mode);
        instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
        instance->enableAllBuses();
        instance->setNonRealtime (false);
        instance->prepareToPlay (PacedDevice::sampleRate, PacedDevice::blockSize);
        // The plug-in reads its recordings' first blocks before the notes come.
        std::this_thread::sleep_for (std::chrono::seconds (1));

        const auto played = playArpeggio (*instance);
        instance->releaseResources();
        std::printf ("%-8s %9d %7d %12d %7d %6d %13d%s\n", mode.name, numNoteOns, played.blocks,
                     played.inProcess.allocations, played.inProcess.locks, played.inProcess.waits, played.overLength,
                     played.loudest > 0.01f ? "" : "  (silent: the state did not load)");
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
    {
        std::fprintf (stderr, "Built with a sanitizer, which stands in for the counted calls.\n");
        return 1;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("plinkmoor-audio-thread-calls", {}, false);
    folder.createDirectory();
    ::setenv (dataFolderEnvironmentVariable, folder.getChildFile ("Data").getFullPathName().toRawUTF8(), 1);
    ::setenv (documentsFolderEnvironmentVariable, folder.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

    int status = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        status = run (argc > 1 ? juce::String (argv[1]) : juce::String (PLINKMOOR_VST3_PATH));
    }
    folder.deleteRecursively();
    return status;
}
