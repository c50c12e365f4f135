#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "support/BinaryXml.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/SampleFolder.h"
#include "support/StatesInTurn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testsupport::BinaryXml;

/** Loads the built Plinkmoor.vst3 the way a host does: through the framework's VST3 hosting. */
struct Vst3HostFixture : ::testing::Test
{
    void SetUp() override
    {
        const juce::File bundle (PLINKMOOR_VST3_PATH);
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, 44100.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override { instance.reset(); }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

/** The host's chunk: it keeps the plug-in's own chunk as the base-64 text of its component
    state. */
struct HostChunk
{
    explicit HostChunk (const juce::MemoryBlock& chunk) : host (chunk), pluginState (componentStateOf (host)) {}

    /** The host's chunk with the plug-in's state as it now stands. */
    juce::MemoryBlock toBlock()
    {
        auto* component = host.xml->getChildByName (componentTag);
        component->deleteAllTextElements();
        component->addTextElement (pluginState.toBlock().toBase64Encoding());
        return host.toBlock();
    }

    static constexpr const char* componentTag = "IComponent";

    BinaryXml host;
    /** Empty when the host's chunk holds no plug-in chunk. */
    BinaryXml pluginState;

private:
    static juce::MemoryBlock componentStateOf (const BinaryXml& hostState)
    {
        const auto* component = hostState.xml != nullptr ? hostState.xml->getChildByName (componentTag) : nullptr;
        juce::MemoryBlock bytes;
        if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
            return {};
        return bytes;
    }
};

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST_F (Vst3HostFixture, DescribesAnInstrumentFromQuillfen)
{
    EXPECT_EQ (description.name, "Plinkmoor");
    EXPECT_EQ (description.manufacturerName, "Quillfen");
    EXPECT_EQ (description.version, "1.3.5");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.category, "Instrument|Synth");
}

TEST_F (Vst3HostFixture, HasFiveNamedStereoOutputBuses)
{
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 5);
    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    for (int bus = 0; bus < 5; ++bus)
    {
        EXPECT_EQ (instance->getBus (false, bus)->getName(), names[bus]);
        EXPECT_EQ (instance->getBus (false, bus)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    }
    EXPECT_TRUE (instance->acceptsMidi());
}

TEST_F (Vst3HostFixture, Has128NamedPrograms)
{
    ASSERT_EQ (instance->getNumPrograms(), 128);
    EXPECT_EQ (instance->getProgramName (0), "INIT");
    EXPECT_EQ (instance->getProgramName (1), "Preset 1");
    EXPECT_EQ (instance->getProgramName (127), "Preset 127");
}

TEST_F (Vst3HostFixture, StateChunkRoundTrips)
{
    juce::MemoryBlock first, second;
    instance->getStateInformation (first);
    ASSERT_GT (first.getSize(), 0u);
    instance->setStateInformation (first.getData(), (int) first.getSize());
    instance->getStateInformation (second);
    EXPECT_EQ (first, second);
}

TEST_F (Vst3HostFixture, RendersFiniteBlocks)
{
    instance->enableAllBuses();
    instance->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    ASSERT_EQ (buffer.getNumChannels(), 10);

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "block " << block;
    }
    instance->releaseResources();
}

TEST_F (Vst3HostFixture, ANoteOnASampleMappedThroughTheStateChunkIsHeardOnTheMainAndLayerOutputs)
{
    // The host's chunk, with layer 0 given one sound: a generated 440 Hz recording on every key,
    // at its default root note 60.
    SampleFolder samples;
    const auto recording = samples.writeWav ("a440.wav", 44100, 44100.0);
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);

    HostChunk hostState (chunk);
    ASSERT_NE (hostState.pluginState.xml, nullptr);
    ASSERT_TRUE (hostState.pluginState.xml->hasTagName ("Quillfen.Plinkmoor_State"));

    ASSERT_TRUE (testsupport::mapSampleOnLayer (*hostState.pluginState.xml, recording));

    const auto mapped = hostState.toBlock();
    instance->setStateInformation (mapped.getData(), (int) mapped.getSize());

    instance->enableAllBuses();
    // The blocks come as fast as they render: offline, as a bounce.
    instance->setNonRealtime (true);
    instance->prepareToPlay (44100.0, 512);
    const int numBlocks = 16;
    juce::AudioBuffer<float> heard (instance->getTotalNumOutputChannels(), 512 * numBlocks);
    juce::AudioBuffer<float> block (instance->getTotalNumOutputChannels(), 512);
    for (int i = 0; i < numBlocks; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        block.clear();
        instance->processBlock (block, midi);
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            heard.copyFrom (channel, 512 * i, block, channel, 0, 512);
    }
    instance->releaseResources();

    ASSERT_TRUE (allFinite (heard));
    // Channels 0-1 are the main output, 2-3 the bus of layer 1 (layer 0), 4-9 the other layers.
    for (const int channel : { 0, 1, 2, 3 })
        EXPECT_GT (heard.getMagnitude (channel, 2048, 4096), 0.1f) << "channel " << channel;
    for (int channel = 4; channel < heard.getNumChannels(); ++channel)
        EXPECT_EQ (heard.getMagnitude (channel, 0, heard.getNumSamples()), 0.0f) << "channel " << channel;

    // The layer's bus carries the recording at its own pitch.
    int crossings = 0;
    const auto* layerBus = heard.getReadPointer (2);
    for (int i = 2049; i < 2048 + 4410; ++i)
        crossings += layerBus[i - 1] < 0.0f && layerBus[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR (crossings, 44, 1);
}

// The editor lives in the plug-in's own window inside the host's: it is attached when the host's
// window is shown and paints there while the host's message loop runs.
TEST_F (Vst3HostFixture, TheEditorOpensResizesPaintsAndClosesTwice)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << "round " << round;
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        // The second opening restores the size the first one was left at.
        const auto opened = round == 0 ? juce::Rectangle<int> (0, 0, 1024, 768) : juce::Rectangle<int> (0, 0, 800, 600);
        EXPECT_EQ (editor->getBounds(), opened) << "round " << round;
        {
            const testsupport::DesktopWindow window (*editor);
            testsupport::pumpMessagesFor (400);

            // A 4:3 size within the display's limits is taken as it is.
            editor->setSize (800, 600);
            testsupport::pumpMessagesFor (400);
            EXPECT_EQ (editor->getBounds().getWidth(), 800) << "round " << round;
            EXPECT_EQ (editor->getBounds().getHeight(), 600) << "round " << round;
        }
        editor.reset();
        testsupport::pumpMessagesFor (100);
        EXPECT_EQ (instance->getActiveEditor(), nullptr) << "round " << round;
    }
}

// A strict plug-in validator's sequence: select a program, save, select another, restore, read.
TEST_F (Vst3HostFixture, TheHostsProgramSurvivesSaveAndRestoreWithOrWithoutPresets)
{
    const auto roundTrip = [] (juce::AudioPluginInstance& plugin, int program, const char* name)
    {
        plugin.setCurrentProgram (program);
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        plugin.setCurrentProgram ((program + 1) % plugin.getNumPrograms());
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (plugin.getCurrentProgram(), program) << name;
    };
    roundTrip (*instance, 5, "empty library");
    roundTrip (*instance, 127, "empty library, last program");

    // Three user presets: after a bank select of 0, programs 1 to 3 name them.
    const auto userPresets = QFDefaultFolders::get().presetsFolder.getChildFile ("User");
    ASSERT_TRUE (userPresets.createDirectory());
    for (const auto* name : { "Alpha", "Mid", "Zeta" })
        ASSERT_TRUE (juce::XmlElement (QFDocumentTypes::presetTypeId)
                         .writeTo (userPresets.getChildFile (name + QFDocumentTypes::presetFileExtension)));
    juce::String error;
    const std::unique_ptr<juce::AudioPluginInstance> withPresets (
        format.createInstanceFromDescription (description, 44100.0, 512, error));
    ASSERT_NE (withPresets, nullptr) << error;
    withPresets->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (withPresets->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer bankSelect;
    bankSelect.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 0);
    withPresets->processBlock (buffer, bankSelect);

    roundTrip (*withPresets, 2, "a program that names a preset");
    roundTrip (*withPresets, 40, "a program beyond the presets");
    withPresets->releaseResources();
    userPresets.deleteRecursively();
}

// A host restores two states in turn on its main thread, saving after each, while its audio
// thread renders chords and the plug-in's own message thread (no editor is open) deletes the
// states they replace; with program changes the plug-in loads its initial state there between.
TEST_F (Vst3HostFixture, StatesRestoredInTurnWhileChordsPlayLoadWholeBesideThePluginsMessageThread)
{
    using testsupport::StatesInTurn;
    instance->prepareToPlay (StatesInTurn::sampleRate, StatesInTurn::blockSize);
    juce::MemoryBlock initial;
    instance->getStateInformation (initial);
    HostChunk chunk (initial);
    ASSERT_NE (chunk.pluginState.xml, nullptr);
    const juce::XmlElement initialState (*chunk.pluginState.xml);

    StatesInTurn::Plugin plugin;
    plugin.load = [&] (const juce::XmlElement& state)
    {
        chunk.pluginState.xml = std::make_unique<juce::XmlElement> (state);
        const auto block = chunk.toBlock();
        instance->setStateInformation (block.getData(), (int) block.getSize());
    };
    plugin.save = [&]
    {
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        return std::move (HostChunk (saved).pluginState.xml);
    };
    plugin.render = [&plugged = *instance, buffer = juce::AudioBuffer<float> (instance->getTotalNumOutputChannels(),
                                                                              StatesInTurn::blockSize)] (
                        const juce::MidiBuffer& events) mutable
    {
        auto midi = events;
        plugged.processBlock (buffer, midi);
        return buffer.getMagnitude (0, StatesInTurn::blockSize);
    };

    StatesInTurn::loadInTurnWithAndWithoutProgramChanges (plugin, initialState, StatesInTurn::rounds());
    instance->releaseResources();
}
