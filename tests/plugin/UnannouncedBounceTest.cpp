#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "plugin/ClapTestEvents.h"
#include "plugin/ClapTestInstance.h"
#include "plugin/ClapTestModule.h"
#include "plugin/clap/QFClapFactory.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/PlayingFixture.h"
#include "support/SampleFolder.h"
#include "support/ThreadCallCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using claptest::ClapTestInstance;
using claptest::ClapTestModule;
using testsupport::ThreadCallCounter;

namespace
{
constexpr const char* pluginId = QFClapFactory::pluginId;
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
/** From its first second of audio on, an unannounced bounce is as exact as an announced one. */
constexpr int exactFrom = 44100;
constexpr int numFrames = 160 * blockSize;

/** How the host renders: offline as it says, as fast as it can without saying so, or paced by a
    device's clock. */
enum class Pace
{
    offline,
    unannounced,
    paced
};

/** A note on a sound of its own layer, heard on that layer's port (channels channel(), channel() + 1):
    the first plays from the start across the first second, the second starts inside a block
    after it. Both play their recordings (far longer than the preloaded heads) to the end. */
struct Note
{
    int layer, key, frame, length;
    double frequency;
    int channel() const { return 2 * (layer + 1); }
};
constexpr Note notes[] = { { 0, 60, 0, 1 << 16, 441.0 }, { 1, 61, exactFrom, 1 << 15, 551.25 } };

struct Heard
{
    juce::AudioBuffer<float> audio;
    /** What the host's thread did inside the plug-in. */
    ThreadCallCounter::Counts inProcess;
};

/** The built plug-ins, each given the same stored scene: both notes' sounds, a WAV and a FLAC of
    cosines (loud from their first sample, so that an onset shows on its sample). */
class UnannouncedBounce : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<ClapTestModule> (PLINKMOOR_CLAP_PATH);
        samples = std::make_unique<SampleFolder>();
        QFProcessor source;
        source.prepareToPlay (sampleRate, blockSize);
        for (const auto& note : notes)
        {
            const auto file = writeCosine (note.layer == 0 ? "first.wav" : "second.flac", note);
            source.getManager()
                .getModel()
                .getLiveState()
                .getLayer (note.layer)
                .addSound (testsupport::PlayingFixture::describe (file, { note.key, note.key + 1 }, note.key), 0, 0,
                           false);
        }
        source.getStateInformation (scene);
    }

    static void TearDownTestSuite()
    {
        module.reset();
        samples.reset();
    }

    void SetUp() override { ASSERT_EQ (module->getError(), "") << PLINKMOOR_CLAP_PATH; }

    static juce::File writeCosine (const juce::String& name, const Note& note)
    {
        juce::AudioBuffer<float> audio (1, note.length);
        for (int i = 0; i < note.length; ++i)
            audio.setSample (
                0, i,
                0.5f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * note.frequency * i / sampleRate));
        return samples->write (name, audio, sampleRate, name.endsWith (".flac") ? 24 : 32);
    }

    static Heard renderThroughClap (Pace pace)
    {
        ClapTestInstance instance (*module, pluginId);
        EXPECT_TRUE (instance.loadState (scene));
        if (pace == Pace::offline)
        {
            const auto render = instance.extension<qfclap::PluginRender> (qfclap::renderExtensionId);
            EXPECT_TRUE (render != nullptr && render->set (instance.get(), qfclap::renderOffline));
        }
        EXPECT_TRUE (instance.activate (sampleRate, blockSize));
        instance.paceToRealTime (pace == Pace::paced);
        for (const auto& note : notes)
            instance.schedule (claptest::noteEvent (qfclap::eventNoteOn, (int16_t) note.key, 1.0),
                               (uint32_t) note.frame);
        auto rendering = instance.render (numFrames, blockSize);
        return { std::move (rendering.audio), rendering.inProcess };
    }

    static Heard renderThroughVst3 (Pace pace)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, PLINKMOOR_VST3_PATH);
        juce::String error;
        auto instance =
            types.isEmpty() ? nullptr : format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << "the VST3 did not load: " << error;
            return {};
        }

        const auto hostChunk = vst3HostChunk();
        instance->setStateInformation (hostChunk.getData(), (int) hostChunk.getSize());
        instance->enableAllBuses();
        instance->setNonRealtime (pace == Pace::offline);
        instance->prepareToPlay (sampleRate, blockSize);

        Heard heard { juce::AudioBuffer<float> (instance->getTotalNumOutputChannels(), numFrames), {} };
        juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), blockSize);
        const auto start = std::chrono::steady_clock::now();
        for (int from = 0; from < numFrames; from += blockSize)
        {
            if (pace == Pace::paced)
                std::this_thread::sleep_until (start
                                               + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                                   std::chrono::duration<double> (from / sampleRate)));
            juce::MidiBuffer midi;
            for (const auto& note : notes)
                if (note.frame >= from && note.frame < from + blockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note.key, 1.0f), note.frame - from);
            block.clear();
            {
                const ThreadCallCounter::Scope counter;
                instance->processBlock (block, midi);
                heard.inProcess += counter.get();
            }
            for (int channel = 0; channel < block.getNumChannels(); ++channel)
                heard.audio.copyFrom (channel, from, block, channel, 0, blockSize);
        }
        instance->releaseResources();
        return heard;
    }

    /** The scene as the framework's VST3 host keeps a plug-in's state. */
    static juce::MemoryBlock vst3HostChunk()
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (scene.toBase64Encoding());
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        return chunk;
    }

    struct Interface
    {
        const char* name;
        Heard (*render) (Pace);
    };
    static constexpr Interface interfaces[] = { { "CLAP", renderThroughClap }, { "VST3", renderThroughVst3 } };

    static inline std::unique_ptr<ClapTestModule> module;
    static inline std::unique_ptr<SampleFolder> samples;
    static inline juce::MemoryBlock scene;
};

/** The first sample that is not silent, or -1. */
int onsetOf (const juce::AudioBuffer<float>& audio, int channel)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (channel, i) != 0.0f)
            return i;
    return -1;
}

/** The first block-sized piece of [from, to) that is silent on the channel, or -1. */
int firstSilentPiece (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    for (int start = from; start + blockSize <= to; start += blockSize)
        if (audio.getRMSLevel (channel, start, blockSize) < 0.01f)
            return start;
    return -1;
}

/** The first sample from on where the two differ on any channel, or -1. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    for (int channel = 0; channel < std::min (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = from; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return i;
    return -1;
}

/** A note's envelope starts from zero on the note's own sample, so the note is heard from the next. */
void expectOnsetsOnTheirSamples (const Heard& heard)
{
    for (const auto& note : notes)
        EXPECT_EQ (onsetOf (heard.audio, note.channel()), note.frame + 1) << "layer " << note.layer;
}

/** Every note plays whole: from its onset (or from, when later) to its recording's end. */
void expectWhole (const Heard& heard, int from)
{
    for (const auto& note : notes)
        EXPECT_EQ (firstSilentPiece (heard.audio, note.channel(), std::max (from, note.frame),
                                     note.frame + note.length),
                   -1)
            << "layer " << note.layer;
}
} // namespace

// A host that renders as fast as it can without announcing it (an export over a freewheeling
// device) gets what an announced offline render gives, from the first second on: every note on its
// sample and whole, the same samples on every repeat.
TEST_F (UnannouncedBounce, IsExactFromItsFirstSecondThroughEitherInterface)
{
    for (const auto& face : interfaces)
    {
        SCOPED_TRACE (face.name);
        const auto offline = face.render (Pace::offline);
        expectOnsetsOnTheirSamples (offline);
        expectWhole (offline, 0);

        for (int repeat = 0; repeat < 2; ++repeat)
        {
            SCOPED_TRACE (testing::Message() << "unannounced render " << repeat);
            const auto unannounced = face.render (Pace::unannounced);
            expectOnsetsOnTheirSamples (unannounced);
            expectWhole (unannounced, exactFrom);
            EXPECT_EQ (firstDifference (unannounced.audio, offline.audio, exactFrom), -1);
        }
    }
}

// Paced by a device's clock, the render stays in real time: the notes start on their samples and
// the audio thread neither waits nor reads a file.
TEST_F (UnannouncedBounce, APacedRenderKeepsTheRealTimeRules)
{
    // Under a sanitizer, which stands in for the C library's functions itself, nothing is counted.
    const bool counts = ThreadCallCounter::isAvailable();
    if (counts)
    {
        // The counter sees the waits and reads that the render must not make.
        const ThreadCallCounter::Scope counter;
        std::this_thread::sleep_for (std::chrono::microseconds (1));
        std::this_thread::yield();
        juce::MemoryBlock bytes;
        juce::File (PLINKMOOR_CLAP_PATH).loadFileAsData (bytes);
        EXPECT_EQ (counter.get().waits, 2);
        EXPECT_GT (counter.get().fileReads, 0);
    }

    for (const auto& face : interfaces)
    {
        SCOPED_TRACE (face.name);
        const auto paced = face.render (Pace::paced);
        expectOnsetsOnTheirSamples (paced);
        if (counts)
        {
            EXPECT_EQ (paced.inProcess.waits, 0);
            EXPECT_EQ (paced.inProcess.fileReads, 0);
        }
    }
}
