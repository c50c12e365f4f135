/*
 * Drives the built CLAP module through its C interface as a host would, and checks its descriptor,
 * ports, state streams, render modes, sound, MIDI output and life cycle. The fixture holds one
 * module for the suite, and the tests create their own plug-in instances from it. Tests that
 * listen load a state with a recording in it, switch to offline rendering, activate, schedule
 * events at frames and render. They then measure the returned audio by magnitude and by zero
 * crossings. Events only reach the plug-in through a render call, so scheduling comes first.
 */
#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "plugin/ClapTestEvents.h"
#include "plugin/ClapTestInstance.h"
#include "plugin/ClapTestModule.h"
#include "plugin/clap/QFClapFactory.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/BinaryXml.h"
#include "support/SampleFolder.h"
#include "support/StatesInTurn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using claptest::ClapTestInstance;
using claptest::ClapTestModule;

namespace
{
constexpr const char* pluginId = QFClapFactory::pluginId;
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** Loads the built Plinkmoor.clap once for the suite, as a host loads a module. */
class ClapHost : public ::testing::Test
{
protected:
    // The module has to outlive every instance made from it. Instances are locals of the tests, so
    // they are gone before the suite's teardown resets this pointer.
    static void SetUpTestSuite() { module = std::make_unique<ClapTestModule> (PLINKMOOR_CLAP_PATH); }
    static void TearDownTestSuite() { module.reset(); }

    // A fatal failure here makes GoogleTest skip the test body, so the tests can dereference the
    // entry and the factory without checking them first.
    void SetUp() override { ASSERT_EQ (module->getError(), "") << PLINKMOOR_CLAP_PATH; }

    static const qfclap::PluginFactory& factory() { return *module->getFactory(); }

    static std::unique_ptr<ClapTestInstance> makeInstance()
    {
        return std::make_unique<ClapTestInstance> (*module, pluginId);
    }

    /** The instance's state with a generated 440 Hz recording mapped on every key of layer 0. */
    static juce::MemoryBlock stateWithRecording (const ClapTestInstance& instance, const juce::File& recording)
    {
        // Editing the saved XML keeps the rest of the instance's state as it was. Text that
        // doesn't parse, another root tag or a failed mapping gives an empty block, which callers
        // notice by its size or by the load that follows.
        testsupport::BinaryXml state (instance.saveState());
        if (state.xml == nullptr || ! state.xml->hasTagName ("Quillfen.Plinkmoor_State")
            || ! testsupport::mapSampleOnLayer (*state.xml, recording))
            return {};
        return state.toBlock();
    }

    // Returns false both when the extension is missing and when the plug-in refuses the mode, so
    // one assertion covers the two.
    static bool renderOffline (const ClapTestInstance& instance)
    {
        const auto render = instance.extension<qfclap::PluginRender> (qfclap::renderExtensionId);
        return render != nullptr && render->set (instance.get(), qfclap::renderOffline);
    }

    static inline std::unique_ptr<ClapTestModule> module;
};

/** Frequency from the rising zero crossings, interpolated between samples. */
double frequencyOf (const juce::AudioBuffer<float>& audio, int channel, int start, int numSamples)
{
    const float* samples = audio.getReadPointer (channel, start);
    // Only the first and the last crossing are kept: the span between them divided by the number
    // of periods evens out the error of a single crossing.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < numSamples; ++i)
    {
        // The test is strict on one side only, so a sample of exactly zero counts once, as the end
        // of a rise and not as the start of another.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // The straight line between the two samples gives the fraction: from -0.25 to 0.75 it
            // is -0.25 / -1.0 = 0.25, so the crossing lies a quarter of a sample after i - 1. The
            // divisor can't be zero, as the first sample is negative and the second isn't.
            const double at = (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);
            if (crossings++ == 0)
                first = at;
            last = at;
        }
    }
    // N crossings enclose N - 1 periods: 45 crossings over 4410 samples are 44 periods, or 440 Hz
    // at 44100. The suite's sample rate is built in, so audio rendered at another rate would give
    // a wrong figure. Fewer than two crossings, as in silence, give 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

// The name is a fixed array that may be filled to its last byte without a terminator, so the
// length is bounded by the array's size.
std::string portName (const char (&name)[qfclap::nameSize])
{
    return std::string (name, strnlen (name, qfclap::nameSize));
}
} // namespace

TEST_F (ClapHost, ExportsOnlyItsEntryWhichGivesThePluginFactory)
{
    const auto* entry = module->getEntry();
    EXPECT_TRUE (qfclap::isCompatible (entry->clapVersion));
    EXPECT_EQ (entry->getFactory (qfclap::pluginFactoryId), module->getFactory());
    // An identifier the entry doesn't serve has to give null, not the plug-in factory under
    // another name.
    EXPECT_EQ (entry->getFactory ("clap.preset-discovery-factory"), nullptr);

    // The module's own copy of the framework stays out of the host's symbol space.
    EXPECT_EQ (module->findSymbol ("_ZN4juce14MessageManager11getInstanceEv"), nullptr);
}

TEST_F (ClapHost, DescribesOneInstrumentFromQuillfen)
{
    // Fatal, because index 0 is read below. Index 1 is the first one past the end and must give
    // null.
    ASSERT_EQ (factory().getPluginCount (&factory()), 1u);
    EXPECT_EQ (factory().getPluginDescriptor (&factory(), 1), nullptr);
    const auto* descriptor = factory().getPluginDescriptor (&factory(), 0);
    ASSERT_NE (descriptor, nullptr);

    EXPECT_TRUE (qfclap::isCompatible (descriptor->clapVersion));
    EXPECT_STREQ (descriptor->id, "com.Quillfen.Plinkmoor");
    EXPECT_STREQ (descriptor->name, "Plinkmoor");
    EXPECT_STREQ (descriptor->vendor, "Quillfen");
    EXPECT_STREQ (descriptor->version, "1.3.5");
    for (const char* text : { descriptor->url, descriptor->manualUrl, descriptor->supportUrl, descriptor->description })
        EXPECT_NE (text, nullptr);

    // The feature list carries no count; a null pointer ends it. The vectors are compared whole,
    // so the order of the features matters as well.
    std::vector<std::string> features;
    for (auto* feature = descriptor->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string> { "instrument", "synthesizer" }));

    const ClapTestInstance instance (*module, pluginId);
    EXPECT_STREQ (instance.get()->descriptor->id, pluginId);
}

TEST_F (ClapHost, FactoryCreatesThePluginOnlyForItsOwnIdentifier)
{
    // Near misses of the real identifier: one character longer, in lower case, cut short, or the
    // bare name. They show that the whole string is compared, with case.
    for (const char* otherId : { "com.Quillfen.Plinkmoor2", "com.quillfen.plinkmoor", "com.Quillfen", "", "Plinkmoor" })
        EXPECT_EQ (module->getHost().createPlugin (factory(), otherId), nullptr) << otherId;
    EXPECT_EQ (module->getHost().createPlugin (factory(), nullptr), nullptr);
    EXPECT_EQ (factory().createPlugin (&factory(), nullptr, pluginId), nullptr);

    // A copy of the host structure, so that the changed version doesn't reach the host the
    // module's other tests use. CLAP counts versions from 1.0.0 on as compatible, which makes
    // 0.19.0 one to refuse.
    auto draftHost = module->getHost().get();
    draftHost.clapVersion = { 0, 19, 0 };
    EXPECT_EQ (factory().createPlugin (&factory(), &draftHost, pluginId), nullptr);

    // This plug-in is a raw pointer that no ClapTestInstance owns, so the test has to destroy it
    // itself. The check on init is not fatal for that reason: destroy still runs when init fails.
    const auto* plugin = module->getHost().createPlugin (factory(), pluginId);
    ASSERT_NE (plugin, nullptr) << "the plug-in calls the host before its init";
    EXPECT_TRUE (plugin->init (plugin));
    plugin->destroy (plugin);
}

TEST_F (ClapHost, HasFiveNamedStereoOutputPortsAndANotePortEachWay)
{
    const auto instance = makeInstance();
    const auto* audioPorts = instance->extension<qfclap::PluginAudioPorts> (qfclap::audioPortsExtensionId);
    ASSERT_NE (audioPorts, nullptr);
    EXPECT_EQ (audioPorts->count (instance->get(), true), 0u);
    ASSERT_EQ (audioPorts->count (instance->get(), false), 5u);

    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    // Collects the ids seen so far, so each port is compared with all those before it.
    std::vector<qfclap::Id> ids;
    for (uint32_t index = 0; index < 5; ++index)
    {
        qfclap::AudioPortInfo info {};
        ASSERT_TRUE (audioPorts->get (instance->get(), index, false, &info));
        EXPECT_EQ (portName (info.name), names[index]);
        EXPECT_EQ (info.channelCount, 2u);
        EXPECT_STREQ (info.portType, "stereo");
        EXPECT_EQ (info.flags, index == 0 ? qfclap::audioPortIsMain : 0u) << names[index];
        // With no audio inputs there is no port an output could share its buffer with.
        EXPECT_EQ (info.inPlacePair, qfclap::invalidId);
        EXPECT_EQ (std::count (ids.begin(), ids.end(), info.id), 0) << "port ids are unique";
        ids.push_back (info.id);
    }
    // Index 5 is one past the last output, and the input side has no index 0 at all. Both must be
    // refused.
    qfclap::AudioPortInfo unused {};
    EXPECT_FALSE (audioPorts->get (instance->get(), 5, false, &unused));
    EXPECT_FALSE (audioPorts->get (instance->get(), 0, true, &unused));

    const auto* notePorts = instance->extension<qfclap::PluginNotePorts> (qfclap::notePortsExtensionId);
    ASSERT_NE (notePorts, nullptr);
    ASSERT_EQ (notePorts->count (instance->get(), true), 1u);
    ASSERT_EQ (notePorts->count (instance->get(), false), 1u);

    qfclap::NotePortInfo input {}, output {};
    ASSERT_TRUE (notePorts->get (instance->get(), 0, true, &input));
    ASSERT_TRUE (notePorts->get (instance->get(), 0, false, &output));
    EXPECT_EQ (portName (input.name), "MIDI Input");
    EXPECT_EQ (portName (output.name), "MIDI Output");
    for (const auto dialect : { qfclap::noteDialectClap, qfclap::noteDialectMidi, qfclap::noteDialectMidiMpe })
        EXPECT_NE (input.supportedDialects & dialect, 0u) << dialect;
    // The preferred dialect is a single bit that must also be set in the supported mask.
    EXPECT_NE (input.supportedDialects & input.preferredDialect, 0u);
    // Compared for equality and not by mask: the output must offer plain MIDI and nothing besides.
    EXPECT_EQ (output.supportedDialects, (uint32_t) qfclap::noteDialectMidi);
    EXPECT_FALSE (notePorts->get (instance->get(), 1, true, &input));
}

TEST_F (ClapHost, ReportsNoLatencyNoTailAndAnEditor)
{
    const auto instance = makeInstance();
    ASSERT_TRUE (instance->activate (sampleRate, blockSize));

    const auto* latency = instance->extension<qfclap::PluginLatency> (qfclap::latencyExtensionId);
    const auto* tail = instance->extension<qfclap::PluginTail> (qfclap::tailExtensionId);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (latency->get (instance->get()), 0u);
    EXPECT_EQ (tail->get (instance->get()), 0u);

    // Asking for the extension as void checks only that a pointer comes back, so no editor is
    // opened here.
    EXPECT_NE (instance->extension<void> (qfclap::guiExtensionId), nullptr);
    EXPECT_EQ (instance->extension<void> ("clap.no-such-extension"), nullptr);
}

TEST_F (ClapHost, StateRoundTripsThroughStreamsThatMoveAnyNumberOfBytesPerCall)
{
    struct StreamCase
    {
        size_t bytesPerWrite, bytesPerRead;
    };
    // A stream may move fewer bytes than asked for, so the plug-in must loop until all are
    // through. With 7 bytes per write and 5 per read the calls break inside the chunk's 8-byte
    // header, and with 1 and 1 they break everywhere.
    for (const auto streams : { StreamCase { ClapTestInstance::unlimited, ClapTestInstance::unlimited },
                                StreamCase { 7, 5 }, StreamCase { 1, 1 } })
    {
        SCOPED_TRACE (testing::Message() << streams.bytesPerWrite << " bytes per write, " << streams.bytesPerRead
                                         << " per read");
        const auto instance = makeInstance();
        const auto first = instance->saveState (streams.bytesPerWrite);
        // More than 8 bytes means that something follows the four magic bytes and the four of the
        // length.
        ASSERT_GT (first.getSize(), 8u);
        EXPECT_EQ (std::memcmp (first.getData(), "VC2!", 4), 0) << "the same chunk as the VST3's";

        ASSERT_TRUE (instance->loadState (first, streams.bytesPerRead));
        // This save goes through an unlimited stream, so equality also shows that the chunk
        // doesn't depend on how the bytes were divided.
        EXPECT_EQ (instance->saveState(), first);

        // The chunk moves between instances as well.
        const auto other = makeInstance();
        ASSERT_TRUE (other->loadState (first, streams.bytesPerRead));
        EXPECT_EQ (other->saveState(), first);
    }
}

TEST_F (ClapHost, AStateStreamThatFailsIsRefusedAndAForeignChunkChangesNothing)
{
    SampleFolder samples;
    const auto instance = makeInstance();
    const auto before = instance->saveState();
    const auto mapped = stateWithRecording (*instance, samples.writeWav ("a440.wav", 44100, sampleRate));
    // The mapped state must be the larger one. Otherwise the recording wasn't added, and the
    // comparison after the failed load could not show whether part of it had been taken over.
    ASSERT_GT (mapped.getSize(), before.getSize());

    // Reads give 64 bytes each and the stream fails halfway. Whatever arrived until then must not
    // be applied, which the save that follows checks.
    EXPECT_FALSE (instance->loadState (mapped, 64, mapped.getSize() / 2));
    EXPECT_EQ (instance->saveState(), before);

    // A well-formed chunk with XML of another kind: the magic, a little-endian length of 5, then
    // the four characters of the element and the terminating null that sizeof includes.
    const char foreign[] = "VC2!\x05\0\0\0<a/>";
    // The load reports success because the stream itself was read without error. That the content
    // was ignored shows only in the unchanged state.
    EXPECT_TRUE (instance->loadState (juce::MemoryBlock (foreign, sizeof (foreign))));
    EXPECT_EQ (instance->saveState(), before);

    const auto failingWrites = instance->extension<qfclap::PluginState> (qfclap::stateExtensionId);
    // The stream has no context and answers each write with -1, CLAP's sign for an error, so save
    // has to return false.
    qfclap::OutputStream refusing { nullptr,
                                    [] (const qfclap::OutputStream*, const void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (failingWrites->save (instance->get(), &refusing));
}

TEST_F (ClapHost, TheRenderExtensionTakesBothModesAndRefusesOthers)
{
    const auto instance = makeInstance();
    const auto render = instance->extension<qfclap::PluginRender> (qfclap::renderExtensionId);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->hasHardRealtimeRequirement (instance->get()));

    // Pairs each mode with the answer expected from set. The values 2 and -1 lie just outside the
    // two defined modes.
    const std::pair<int32_t, bool> modes[] = {
        { qfclap::renderOffline, true }, { qfclap::renderRealtime, true }, { 2, false }, { -1, false }
    };
    for (const auto& [mode, taken] : modes)
        EXPECT_EQ (render->set (instance->get(), mode), taken) << "mode " << mode;
}

TEST_F (ClapHost, ANoteOnASampleMappedThroughTheStateIsHeardAtItsPitchOnTheMainAndLayerPorts)
{
    SampleFolder samples;
    const auto recording = samples.writeWav ("a440.wav", 44100, sampleRate);

    struct NoteCase
    {
        const char* what;
        bool asMidi;
        int channel, key;
        double frequency;
    };
    // Twelve keys above the root double the 440 Hz and twelve below halve it. Channels count from
    // zero, so channel 3 is written as 2 and its note-on status byte becomes 0x92.
    const NoteCase cases[] = {
        { "CLAP note at the root", false, 0, 60, 440.0 },
        { "MIDI note at the root", true, 0, 60, 440.0 },
        { "CLAP note an octave up", false, 0, 72, 880.0 },
        { "MIDI note an octave down on channel 3", true, 2, 48, 220.0 },
    };

    for (const auto& note : cases)
    {
        SCOPED_TRACE (note.what);
        const auto instance = makeInstance();
        const auto state = stateWithRecording (*instance, recording);
        ASSERT_GT (state.getSize(), 0u);
        ASSERT_TRUE (instance->loadState (state));
        // This host renders as fast as it can, so it says it renders offline: no block is left
        // silent for want of samples the streaming has not read yet.
        ASSERT_TRUE (renderOffline (*instance));
        ASSERT_TRUE (instance->activate (sampleRate, blockSize));

        if (note.asMidi)
            instance->schedule (claptest::midiEvent ((uint8_t) (0x90 | note.channel), (uint8_t) note.key, 127), 0);
        else
            instance->schedule (claptest::noteEvent (qfclap::eventNoteOn, (int16_t) note.key, 1.0,
                                                     (int16_t) note.channel),
                                0);
        // 16 blocks are 8192 frames, which leaves room for the windows below. Both start at frame
        // 2048, past the onset, and the longer one ends at 6458.
        const auto heard = instance->render (16 * blockSize, blockSize);

        EXPECT_TRUE (heard.everyBlockContinued);
        EXPECT_FALSE (heard.leftSamplesUnwritten);
        // Channels 0-1 are the main port, 2-3 the port of layer 1 (layer 0), 4-9 the other layers.
        for (const int channel : { 0, 1, 2, 3 })
        {
            EXPECT_GT (heard.audio.getMagnitude (channel, 2048, 4096), 0.1f) << "channel " << channel;
            // 4410 frames are a tenth of a second, 22 periods even at 220 Hz. The 1% tolerance is
            // well below a semitone, about 6%, so a neighbouring key would fail.
            EXPECT_NEAR (frequencyOf (heard.audio, channel, 2048, 4410), note.frequency, note.frequency * 0.01)
                << "channel " << channel;
        }
        // The magnitude must be exactly zero over the whole render, so any leak from layer 0 into
        // the other layers' ports fails.
        for (int channel = 4; channel < heard.audio.getNumChannels(); ++channel)
            EXPECT_EQ (heard.audio.getMagnitude (channel, 0, heard.audio.getNumSamples()), 0.0f)
                << "channel " << channel;
    }
}

// A bounce: notes at 0.3 s and 1 s, at 48 kHz in blocks of 512, sound on their samples whether
// the sound resamples or goes through the pitch shifter (a layered pair of both would flam).
TEST_F (ClapHost, NotesRenderedOfflineSoundOnTheirSampleInBothRepitchModes)
{
    constexpr double rate = 48000.0;
    // Neither frame starts a block: 14400 is frame 64 of block 28 and 48000 is frame 384 of block
    // 93. An event moved to a block's start or end would therefore show.
    constexpr int noteFrames[] = { 14400, 48000 };
    constexpr int onsetAllowance = 128; // the recording's fade-in and the shifter's own onset
    SampleFolder samples;
    // Shorter than the gap between the notes, so that the first has ended before the second.
    const auto recording = samples.writeSine ("a440.wav", 440.0, 0.5f, (int) (0.2 * rate), rate);

    for (const auto mode : { QFRepitchMode::legacy, QFRepitchMode::repitch })
    {
        const auto* name = mode == QFRepitchMode::legacy ? "legacy" : "repitch";
        juce::MemoryBlock state;
        {
            // A processor in the test's own process writes the state, since the repitch mode is
            // set on the sound description. The scope ends its life before the plug-in instance is
            // made; only the state block is kept.
            QFProcessor stateMaker;
            QFSoundDescription description;
            description.files.push_back ({ qfl::File (recording.getFullPathName()), 120 });
            description.keyRange = { 0, 128 };
            // The notes below play this root key, so neither mode has to transpose and their
            // onsets can be compared by the same measure.
            description.rootNote = 60;
            description.repitchMode = mode;
            stateMaker.getManager().getModel().getLiveState().getLayer (0).addSound (description, 0, 0, false);
            stateMaker.getStateInformation (state);
        }
        const auto instance = makeInstance();
        ASSERT_TRUE (instance->loadState (state)) << name;
        ASSERT_TRUE (renderOffline (*instance)) << name;
        ASSERT_TRUE (instance->activate (rate, blockSize)) << name;
        for (const int frame : noteFrames)
            instance->schedule (claptest::noteEvent (qfclap::eventNoteOn, 60, 1.0), (uint32_t) frame);
        const auto heard = instance->render ((int) (1.3 * rate), blockSize);

        const float* left = heard.audio.getReadPointer (0);
        const float peak = heard.audio.getMagnitude (0, 0, heard.audio.getNumSamples());
        ASSERT_GT (peak, 0.1f) << name;
        // Before the first note, and from half a second after it (its recording and what the
        // shifter still held have ended) to the second.
        const int secondSilenceFrom = noteFrames[0] + (int) (0.5 * rate);
        EXPECT_EQ (heard.audio.getMagnitude (0, 0, noteFrames[0]), 0.0f) << name;
        EXPECT_EQ (heard.audio.getMagnitude (0, secondSilenceFrom, noteFrames[1] - secondSilenceFrom), 0.0f) << name;
        for (const int frame : noteFrames)
        {
            // The onset is the first sample at a tenth of the peak or more. A note that never
            // sounds runs the search to the end of the audio and fails the limit, instead of
            // reading past it.
            int onset = frame;
            while (onset < heard.audio.getNumSamples() && std::abs (left[onset]) < 0.1f * peak)
                ++onset;
            EXPECT_LT (onset - frame, onsetAllowance)
                << name << ": the note due at " << frame << " sounds at " << onset;
        }
    }
}

TEST_F (ClapHost, BlocksLongerThanPromisedAreSplitAndMissingPortsAreStoodInFor)
{
    SampleFolder samples;
    const auto instance = makeInstance();
    ASSERT_TRUE (
        instance->loadState (stateWithRecording (*instance, samples.writeWav ("a440.wav", 44100, sampleRate))));
    // Blocks of 1000 frames cut at 256 start their parts at 0, 256, 512 and 768. The note at 700
    // must be placed at 700 - 512 = 188 in the third; an offset not adjusted to its part would
    // sound at the wrong frame.
    const uint32_t promised = 256;
    // As fast as it can, so offline (see above).
    ASSERT_TRUE (renderOffline (*instance));
    ASSERT_TRUE (instance->activate (sampleRate, promised));

    // Blocks of 1000 frames through the main port only, the note in the block's third part.
    const int noteFrame = 700;
    instance->schedule (claptest::noteEvent (qfclap::eventNoteOn, 60, 1.0), noteFrame);
    // The last argument offers the main port alone, so the plug-in gets no buffers for its four
    // layer ports.
    const auto heard = instance->render (4000, 1000, 1);

    EXPECT_TRUE (heard.everyBlockContinued);
    EXPECT_FALSE (heard.leftSamplesUnwritten);
    // Silence up to the note and sound within the same block show that the note was neither early
    // nor put off to the next block.
    EXPECT_EQ (heard.audio.getMagnitude (0, 0, noteFrame), 0.0f);
    EXPECT_GT (heard.audio.getMagnitude (0, noteFrame, 1000), 0.1f);
    EXPECT_NEAR (frequencyOf (heard.audio, 0, 2000, 2000), 440.0, 4.4);
}

TEST_F (ClapHost, TheProcessorsMidiReachesTheNoteOutputAtItsFrame)
{
    const auto instance = makeInstance();
    ASSERT_TRUE (instance->activate (sampleRate, blockSize));

    instance->schedule (claptest::midiEvent (0x90, 64, 100), 100);
    // Sent as a CLAP event, unlike the note-on, and due in the second block. It must come out as a
    // MIDI note-off, 0x80 with velocity 0, at frame 542 of the render.
    instance->schedule (claptest::noteEvent (qfclap::eventNoteOff, 64, 0.0), blockSize + 30);
    const auto heard = instance->render (2 * blockSize, blockSize);

    ASSERT_EQ (heard.midi.size(), 2u);
    EXPECT_EQ (heard.midi[0].first, 100u);
    EXPECT_EQ (heard.midi[0].second.portIndex, 0);
    EXPECT_EQ (std::vector<int> (heard.midi[0].second.data, heard.midi[0].second.data + 3),
               (std::vector<int> { 0x90, 64, 100 }));
    EXPECT_EQ (heard.midi[1].first, (uint32_t) blockSize + 30);
    EXPECT_EQ (std::vector<int> (heard.midi[1].second.data, heard.midi[1].second.data + 3),
               (std::vector<int> { 0x80, 64, 0 }));
}

TEST_F (ClapHost, ActivatesDeactivatesAndIsDestroyedTwiceOver)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto instance = makeInstance();

        // An empty process structure is enough here, as the call must be refused before
        // activation.
        qfclap::Process idle {};
        EXPECT_EQ (instance->get()->process (instance->get(), &idle), qfclap::processError) << "not active yet";

        for (const double rate : { 44100.0, 48000.0 })
        {
            ASSERT_TRUE (instance->activate (rate, blockSize));
            // The refused second activation must leave the first one intact, since the render that
            // follows relies on it.
            EXPECT_FALSE (instance->activate (rate, blockSize)) << "already active";
            instance->schedule (claptest::noteEvent (qfclap::eventNoteOn, 60, 0.8), 10);
            const auto heard = instance->render (4 * blockSize, blockSize);
            EXPECT_TRUE (heard.everyBlockContinued);
            EXPECT_FALSE (heard.leftSamplesUnwritten);
            instance->deactivate();
        }

        // A host that destroys an active plug-in still gets it released.
        if (round == 1)
        {
            // Only the second round ends active, so the plain and the active destruction are both
            // covered. The instance is destroyed at the end of the loop's body.
            ASSERT_TRUE (instance->activate (sampleRate, blockSize));
            instance->keepActiveOnDestroy();
        }
    }

    // Two instances side by side share the module.
    const auto first = makeInstance();
    const auto second = makeInstance();
    EXPECT_TRUE (first->activate (sampleRate, blockSize));
    EXPECT_TRUE (second->activate (sampleRate, blockSize));
}

// CLAP hosts select programs by MIDI program change; the one selected stays in the state.
TEST_F (ClapHost, TheProgramSelectedByMidiSurvivesSaveAndRestore)
{
    // Gives -1 both for a state that can't be read and for one without the attribute, so neither
    // can pass for a stored program.
    const auto storedProgram = [] (const juce::MemoryBlock& state)
    {
        const testsupport::BinaryXml document (state);
        return document.xml != nullptr ? document.xml->getIntAttribute (QFProcessor::hostProgramAttribute, -1) : -1;
    };
    // A program change has one data byte, so the third byte is left 0. The block rendered after
    // scheduling is what delivers the event to the plug-in.
    const auto selectProgram = [] (ClapTestInstance& instance, int program)
    {
        instance.schedule (claptest::midiEvent (0xc0, (uint8_t) program, 0), 0);
        instance.render (blockSize, blockSize);
    };

    const auto instance = makeInstance();
    ASSERT_TRUE (instance->activate (sampleRate, blockSize));
    selectProgram (*instance, 9);
    const auto state = instance->saveState();
    EXPECT_EQ (storedProgram (state), 9);

    // Moves away from program 9 first, so that finding 9 after the load proves that the state
    // restored it.
    selectProgram (*instance, 3);
    ASSERT_TRUE (instance->loadState (state));
    EXPECT_EQ (storedProgram (instance->saveState()), 9);

    const auto other = makeInstance();
    ASSERT_TRUE (other->loadState (state));
    EXPECT_EQ (storedProgram (other->saveState()), 9);
}

// A CLAP host restores two states in turn on its main thread, saving after each, while its audio
// thread renders chords and the plug-in's own message thread deletes the states they replace;
// with program changes the plug-in loads its initial state there between.
TEST_F (ClapHost, StatesRestoredInTurnWhileChordsPlayLoadWholeBesideThePluginsMessageThread)
{
    using testsupport::StatesInTurn;
    // Declared before the plugin whose callbacks capture it by reference, so it outlives them.
    const auto instance = makeInstance();
    ASSERT_TRUE (instance->activate (StatesInTurn::sampleRate, StatesInTurn::blockSize));
    const testsupport::BinaryXml initial (instance->saveState());
    ASSERT_NE (initial.xml, nullptr);

    StatesInTurn::Plugin plugin;
    plugin.load = [&instance] (const juce::XmlElement& state)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        instance->loadState (chunk);
    };
    // The parsed document belongs to a temporary, so its XML is moved out before that temporary
    // goes.
    plugin.save = [&instance] { return std::move (testsupport::BinaryXml (instance->saveState()).xml); };
    plugin.render = [&instance] (const juce::MidiBuffer& events)
    {
        for (const auto metadata : events)
        {
            const auto* bytes = metadata.data;
            // Two-byte messages such as program changes have no third byte to read, so 0 stands in
            // for it.
            instance->schedule (claptest::midiEvent (bytes[0], bytes[1], metadata.numBytes > 2 ? bytes[2] : 0),
                                (uint32_t) metadata.samplePosition);
        }
        // Returns the loudest sample over all output channels, not just the main port.
        return instance->render (StatesInTurn::blockSize, StatesInTurn::blockSize)
            .audio.getMagnitude (0, StatesInTurn::blockSize);
    };

    StatesInTurn::loadInTurnWithAndWithoutProgramChanges (plugin, *initial.xml, StatesInTurn::rounds());
}
