/*
 * Drives whole processors the way a host does: saving and restoring chunks, selecting banks and
 * programs, checking bus layouts, processing blocks, and creating and destroying instances. A
 * chunk wraps the state XML in a frame, and the tests either take one from the processor or build
 * one by hand to bend a single part of it. A bank select reaches the processor as MIDI in a block,
 * and a program change then looks up a preset in that bank. Two tests run host calls on a second
 * thread beside preset loads on the message thread.
 */
#include "effects/QFEffectsStack.h"
#include "engine/QFReadCache.h"
#include "library/QFLibraryManager.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFProcessor.h"
#include "session/QFPopupController.h"
#include "support/BinaryXml.h"
#include "support/MessagePump.h"
#include "support/StreamingRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
struct ProcessorFixture : ::testing::Test
{
    QFProcessor processor;

    QFLibraryManager& library() { return processor.getManager().getLibraryManager(); }

    // Only the preset name is changed for the save, not the sound. The name is then set to
    // Ubefore, so a later restore that does nothing can be told from one that brings the preset
    // back.
    juce::MemoryBlock chunkWithPreset (const juce::String& presetKey)
    {
        library().setLoadedPreset (presetKey);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        library().setLoadedPreset ("Ubefore");
        return chunk;
    }

    /** The chunk as a document written before the host's program was stored, or with the stored
        program replaced by the given text. */
    static juce::MemoryBlock withStoredProgram (const juce::MemoryBlock& chunk, const char* storedProgram)
    {
        testsupport::BinaryXml document (chunk);
        if (storedProgram == nullptr)
            document.xml->removeAttribute (QFProcessor::hostProgramAttribute);
        else
            document.xml->setAttribute (QFProcessor::hostProgramAttribute, storedProgram);
        return document.toBlock();
    }

    void restore (const juce::MemoryBlock& chunk)
    {
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    /** Runs onHostThread for each round on a thread of its own, as hosts do, while this (the
        message) thread loads the preset again and again, and at least minimumLoads times. Between
        its loads it delivers what is waiting, as a message thread does between events: the states
        that the loads replaced are deleted then, beside the host's loads. */
    void runBesidePresetLoads (const juce::String& presetKey, int rounds, const std::function<void (int)>& onHostThread)
    {
        constexpr int minimumLoads = 4;
        // Written by the host thread and read by the loop below, hence atomic. It is set after the
        // last round, so the message thread keeps loading for as long as the host calls go on.
        std::atomic<bool> hostDone { false };
        std::thread host (
            [&]
            {
                for (int round = 0; round < rounds; ++round)
                    onHostThread (round);
                hostDone = true;
            });
        // The lower bound counts when the host thread finishes early: even then four loads take
        // place, which gives the two threads a chance to overlap.
        for (int loads = 0; loads < minimumLoads || ! hostDone; ++loads)
        {
            library().loadPreset (presetKey);
            testsupport::deliverPendingMessages();
        }
        // The thread holds references to locals of this function and must have ended before they
        // go out of scope.
        host.join();
        testsupport::deliverPendingMessages();
    }

    /** The preset a chunk names, with the master volume it holds. */
    static std::pair<juce::String, double> presetAndVolumeOf (const juce::MemoryBlock& chunk)
    {
        // A chunk without readable XML or without a Master element gives an empty name and 0, a
        // pair that matches neither of the states it is compared with.
        const testsupport::BinaryXml document (chunk);
        const auto* master = document.xml != nullptr ? document.xml->getChildByName ("Master") : nullptr;
        if (master == nullptr)
            return {};
        return { document.xml->getStringAttribute ("preset"), master->getDoubleAttribute ("volume") };
    }

    // Sends controller 0 on channel 1 in a real block, because the bank is picked up from the MIDI
    // that processBlock receives. prepareToPlay comes first so that the processor is set up for 64
    // samples.
    void sendBankSelect (int bankNumber)
    {
        juce::AudioBuffer<float> buffer (10, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, bankNumber), 3);
        processor.prepareToPlay (44100.0, 64);
        processor.processBlock (buffer, midi);
    }
};

// The declared length is separate from the text so that cases can give a wrong one. The frame adds
// 9 bytes around the text: 4 for the magic number, 4 for the length and 1 for the closing zero.
// writeInt stores little-endian, which the processor's own chunks use too.
juce::MemoryBlock chunkFromText (const juce::String& xml, juce::uint32 declaredLength)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) declaredLength);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The packs "First" and "Last" with their preset keys. */
std::vector<QFLibraryManager::Pack> twoPacks()
{
    std::vector<QFLibraryManager::Pack> packs (2);
    packs[0].name = "First";
    packs[0].presets = { "IFirst/a", "IFirst/b" };
    packs[1].name = "Last";
    packs[1].presets = { "ILast/c", "ILast/a", "ILast/b" };
    return packs;
}
} // namespace

TEST_F (ProcessorFixture, ChunkIsVC2FramedXmlWithTheStateRoot)
{
    const auto chunk = chunkWithPreset ("Uchunk");
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (chunk.getData()), 0x21324356u);
    const auto textLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
    EXPECT_EQ (textLength, chunk.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (chunk.getData())[chunk.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (chunk.getData()) + 8), textLength);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<Quillfen.Plinkmoor_State v=\"1\" pv=\"1.3.5\" preset=\"Uchunk\""));
    EXPECT_FALSE (text.containsChar ('\n'));

    restore (chunk);
    EXPECT_EQ (library().getLoadedPreset(), "Uchunk");
}

TEST_F (ProcessorFixture, ChunkRefusalTable)
{
    const juce::String good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quillfen.Plinkmoor_State v=\"1\" preset=\"Unew\"/>";
    const auto goodLength = (juce::uint32) good.getNumBytesAsUTF8();

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
        bool loads;
    };
    auto wrongMagic = chunkFromText (good, goodLength);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // The framework's parser recurses per level: read unguarded, this chunk overflows the stack.
    const auto deep = good.replace ("/>", ">") + juce::String::repeatedString ("<a>", 200000);
    auto shortChunk = chunkFromText (good, goodLength);
    shortChunk.setSize (8);

    // The declared lengths follow the edits: dropping the version attribute with its space removes
    // 6 characters, and _Preset is 1 longer than _State. The Other_State row keeps goodLength
    // although its text is shorter; a length past the end reads what is there, so the refusal
    // comes from the root name.
    const Case cases[] = {
        { "valid", chunkFromText (good, goodLength), true },
        { "length past the end reads what is there", chunkFromText (good, goodLength + 1000), true },
        { "no version attribute", chunkFromText (good.replace (" v=\"1\"", ""), goodLength - 6), true },
        { "wrong magic", wrongMagic, false },
        { "only the header", shortChunk, false },
        { "length zero", chunkFromText (good, 0), false },
        { "truncated text", chunkFromText (good.dropLastCharacters (10), goodLength), false },
        { "not xml", chunkFromText ("garbage", 7), false },
        { "another plug-in's root",
          chunkFromText (good.replace ("Quillfen.Plinkmoor_State", "Other_State"), goodLength), false },
        { "preset root", chunkFromText (good.replace ("_State", "_Preset"), goodLength + 1), false },
        { "newer version", chunkFromText (good.replace ("v=\"1\"", "v=\"2\""), goodLength), false },
        { "nested deeper than any state", chunkFromText (deep, (juce::uint32) deep.getNumBytesAsUTF8()), false },
    };

    for (const auto& c : cases)
    {
        library().setLoadedPreset ("Ubefore");
        restore (c.chunk);
        EXPECT_EQ (library().getLoadedPreset(), c.loads ? "Unew" : "Ubefore") << c.name;
        // Holds for refused and accepted chunks alike: a restore leaves no bank selected.
        EXPECT_EQ (processor.getBank(), -1) << c.name;
    }
}

TEST_F (ProcessorFixture, NewerVersionRaisesThePopup)
{
    const juce::String xml = "<Quillfen.Plinkmoor_State v=\"2\" preset=\"Unew\"/>";
    restore (chunkFromText (xml, (juce::uint32) xml.length()));

    const auto& messages = processor.getManager().getPopupController().getMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].type, QFPopupType::savedWithNewerVersion);
    EXPECT_EQ (QFPopupController::messageTextFor (messages[0].type, messages[0].text),
               "The preset or plugin state was saved with newer version of Plinkmoor");
}

TEST_F (ProcessorFixture, ProgramNames)
{
    EXPECT_EQ (processor.getNumPrograms(), 128);
    EXPECT_EQ (processor.getProgramName (0), "INIT");
    EXPECT_EQ (processor.getProgramName (5), "Preset 5");
    EXPECT_EQ (processor.getProgramName (127), "Preset 127");
}

TEST_F (ProcessorFixture, BankAndProgramSelection)
{
    // Stored out of order, so programs have to count through sorted keys: Ualpha is 1, Umid 2 and
    // Uzeta 3.
    library().userPresets = { "Uzeta", "Ualpha", "Umid" };
    library().packs = twoPacks();
    // A program loads the preset's file.
    for (const auto* key : { "Uzeta", "Ualpha", "Umid", "IFirst/a", "IFirst/b", "ILast/c", "ILast/a", "ILast/b" })
    {
        const auto file = library().getPresetFile (key);
        file.getParentDirectory().createDirectory();
        juce::XmlElement ("Quillfen.Plinkmoor_Preset").writeTo (file);
    }

    struct Step
    {
        const char* name;
        int bankSelect; // -1: none sent before the program
        bool restoreFirst;
        int program;
        const char* expectedPreset;
    };
    // The rows run in order on one processor, and a selected bank stays in force: program 3 in the
    // third row still uses bank 0 from the second. Bank 0 is the user's presets, and later banks
    // count packs from the end, so bank 1 is Last and bank 2 is First. Sorted, Last reads a, b, c,
    // which makes its program 3 ILast/c.
    const Step steps[] = {
        { "program before any bank select does nothing", -1, false, 1, "Ubefore" },
        { "bank 0 program 1 is the first user preset in key order", 0, false, 1, "Ualpha" },
        { "bank 0 program 3", -1, false, 3, "Uzeta" },
        { "past the end of the list does nothing", -1, false, 4, "Ubefore" },
        { "bank 1 program 3 is the third preset of the last pack", 1, false, 3, "ILast/c" },
        { "bank 2 is the pack before it", 2, false, 2, "IFirst/b" },
        { "bank beyond the packs does nothing", 3, false, 1, "Ubefore" },
        { "program 0 installs the initial state whatever the bank", 3, false, 0, "" },
        { "after a restore nothing happens until a bank select", -1, true, 1, "Ubefore" },
    };

    for (const auto& s : steps)
    {
        // Restoring must come before any bank select of the same row, since a restore drops the
        // selected bank.
        if (s.restoreFirst)
            restore (chunkWithPreset ("Ubefore"));
        if (s.bankSelect >= 0)
            sendBankSelect (s.bankSelect);
        // Set after the restore and the bank select, directly before the program change, so that
        // Ubefore surviving means that the program loaded nothing.
        library().setLoadedPreset ("Ubefore");
        processor.setCurrentProgram (s.program);
        EXPECT_EQ (library().getLoadedPreset(), s.expectedPreset) << s.name;
        // The host's number is kept even when no preset was loaded for it, as with program 4 of a
        // three-preset list.
        EXPECT_EQ (processor.getCurrentProgram(), s.program) << s.name;
    }
}

TEST_F (ProcessorFixture, TheHostsProgramSurvivesSaveAndRestoreWhetherOrNotAPresetStandsBehindIt)
{
    struct Case
    {
        const char* name;
        bool withPresets;
        int program;
    };
    const Case cases[] = {
        { "empty library", false, 5 },
        { "empty library, last program", false, 127 },
        { "a program that names a preset", true, 2 },
        { "a program beyond the presets", true, 40 },
        { "program 0", true, 0 },
    };
    for (const auto& c : cases)
    {
        library().userPresets.clear();
        library().packs.clear();
        if (c.withPresets)
        {
            library().userPresets = { "Uzeta", "Ualpha", "Umid" };
            library().packs = twoPacks();
            sendBankSelect (0);
        }
        processor.setCurrentProgram (c.program);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        // Moves to another program before the restore, so the saved one has to come from the
        // chunk. The remainder keeps it in range: 127 becomes 0.
        processor.setCurrentProgram ((c.program + 1) % QFProcessor::numPrograms);
        restore (chunk);
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.name;
    }
}

TEST_F (ProcessorFixture, RestoreWithoutAUsableStoredProgramReportsTheProgramOfThePresetTheStateNames)
{
    library().userPresets = { "Uzeta", "Ualpha", "Umid" };
    library().packs = twoPacks();

    struct Case
    {
        const char* presetKey;
        int program;
    };
    // The expected number is the preset's place in its own sorted list, counted from 1: Umid
    // follows Ualpha and gives 2, and ILast/c is third in its pack. A name found in no list gives
    // 0.
    const Case cases[] = {
        { "Umid", 2 },    { "Ualpha", 1 }, { "IFirst/b", 2 },   { "ILast/c", 3 },
        { "Unknown", 0 }, { "", 0 },       { "INowhere/x", 0 },
    };
    for (const auto& c : cases)
    {
        const auto chunk = withStoredProgram (chunkWithPreset (c.presetKey), nullptr);
        processor.setCurrentProgram (5); // no bank selected: only stored
        restore (chunk);
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.presetKey;
        EXPECT_EQ (library().getLoadedPreset(), c.presetKey);
    }

    // A stored program out of range or not a number counts as none.
    for (const auto* stored : { "128", "-1", "7x", "" })
    {
        processor.setCurrentProgram (5);
        restore (withStoredProgram (chunkWithPreset ("Umid"), stored));
        // Each text falls back to the program of Umid, which is 2; 128 is one past the last
        // program.
        EXPECT_EQ (processor.getCurrentProgram(), 2) << stored;
    }

    // The restore does not select a bank: the reported program reloads nothing.
    restore (chunkWithPreset ("Umid"));
    processor.setCurrentProgram (processor.getCurrentProgram());
    EXPECT_EQ (library().getLoadedPreset(), "Umid");
}

// A host restores and saves its chunk on a thread of its own while the plug-in's message thread
// loads a preset (a program change, the browser): each load happens whole, one after another,
// and each save sees one whole state.
TEST_F (ProcessorFixture, HostChunksAndPresetLoadsOnOtherThreadsHappenOneAfterAnother)
{
    library().userPresets = { "Ualpha" };
    ASSERT_TRUE (library().getPresetFile ("Ualpha").getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::parseXML (R"(<Quillfen.Plinkmoor_Preset><Master volume="0.25"/></Quillfen.Plinkmoor_Preset>)")
                     ->writeTo (library().getPresetFile ("Ualpha")));
    // Name and volume go together, so a mixture such as Umid with 0.25 matches neither pair. Both
    // volumes are exact in binary, which lets the pairs be compared with ==.
    const std::pair<juce::String, double> preset { "Ualpha", 0.25 }, hostState { "Umid", 0.5 };
    processor.getManager().getModel().getLiveState().getMasterEffects().getVolumePanState().volume.setStoredTyped (
        (float) hostState.second);
    const auto chunk = chunkWithPreset (hostState.first);
    ASSERT_EQ (presetAndVolumeOf (chunk), hostState);

    // Sized up front: each round writes its own element, so the vector never reallocates while the
    // host thread is using it, and the checks read it after the join.
    std::vector<juce::MemoryBlock> saved (12);
    runBesidePresetLoads ("Ualpha", (int) saved.size(),
                          [&] (int round)
                          {
                              restore (chunk);
                              // A preset load may slip in between the restore and this save, so
                              // both pairs count as correct.
                              processor.getStateInformation (saved[(size_t) round]);
                          });

    for (const auto& block : saved)
    {
        const auto seen = presetAndVolumeOf (block);
        EXPECT_TRUE (seen == preset || seen == hostState) << seen.first << " " << seen.second;
    }
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    const auto seen = presetAndVolumeOf (last);
    EXPECT_TRUE (seen == preset || seen == hostState) << seen.first << " " << seen.second;
    // The name in the chunk has to agree with the library's, so the selection and the sound end on
    // the same load.
    EXPECT_EQ (seen.first, library().getLoadedPreset());
}

// A host prepares on a thread of its own, at one rate and then another, while presets load on
// the message thread: the state that ends up live is prepared for the rate prepared last.
TEST_F (ProcessorFixture, PreparingOnTheHostsThreadMeetsPresetLoadsOnTheMessageThread)
{
    library().userPresets = { "Ualpha" };
    ASSERT_TRUE (library().getPresetFile ("Ualpha").getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::XmlElement ("Quillfen.Plinkmoor_Preset").writeTo (library().getPresetFile ("Ualpha")));

    runBesidePresetLoads ("Ualpha", 12,
                          [&] (int round) {
                              // Twelve rounds end with round 11, which is odd, so the last call
                              // asks for 44100 Hz and 512 samples, the values checked below.
                              processor.prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, round % 2 == 0 ? 256 : 512);
                          });

    const auto& model = processor.getManager().getModel();
    EXPECT_EQ (model.getSampleRate(), 44100.0);
    EXPECT_EQ (model.getBlockSize(), 512);
    EXPECT_EQ (model.getLiveState().getSampleRate(), 44100.0);
}

TEST (ProcessorBuses, FiveStereoOutputsNoInputs)
{
    QFProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    // Stops the test before getBus is dereferenced for a bus that does not exist.
    ASSERT_EQ (processor.getBusCount (false), 5);
    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    for (int bus = 0; bus < 5; ++bus)
    {
        EXPECT_EQ (processor.getBus (false, bus)->getName(), names[bus]);
        EXPECT_EQ (processor.getBus (false, bus)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (processor.getBus (false, bus)->isEnabled());
    }
}

TEST (ProcessorBuses, LayoutRuleTable)
{
    using Set = juce::AudioChannelSet;
    const auto layout = [] (std::initializer_list<Set> outputs, std::initializer_list<Set> inputs = {})
    {
        juce::AudioProcessor::BusesLayout l;
        for (const auto& s : outputs)
            l.outputBuses.add (s);
        for (const auto& s : inputs)
            l.inputBuses.add (s);
        return l;
    };

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const auto st = Set::stereo();
    const auto mo = Set::mono();
    const auto off = Set::disabled();
    // Accepted are a lone mono or stereo main bus, or a main bus plus four layer buses that share
    // one layout: mono, stereo or disabled. So st, st, st, mo, st fails because layer 3 differs
    // from layer 1, and three buses fail by their number.
    const Case cases[] = {
        { "main only", layout ({ st }), true },
        { "mono main only", layout ({ mo }), true },
        { "all stereo", layout ({ st, st, st, st, st }), true },
        { "layers disabled", layout ({ st, off, off, off, off }), true },
        { "all mono", layout ({ mo, mo, mo, mo, mo }), true },
        { "three buses", layout ({ st, st, st }), false },
        { "an input bus", layout ({ st }, { st }), false },
        { "surround main", layout ({ Set::create5point1() }), false },
        { "layer 3 differs from layer 1", layout ({ st, st, st, mo, st }), false },
        { "layer 1 disabled, another on", layout ({ st, off, st, off, off }), false },
        { "quad layer buses",
          layout ({ st, Set::quadraphonic(), Set::quadraphonic(), Set::quadraphonic(), Set::quadraphonic() }), false },
    };

    QFProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (ProcessorBlock, SilentBlockHasNoNaNAndKeepsMidi)
{
    QFProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (10, 256);
    buffer.applyGain (0.0f);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);

    juce::MidiBuffer midi;
    // The note lies inside the block, at sample 10 of 256, and must still be in the buffer
    // afterwards, so processBlock may not clear the MIDI it is given.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (ProcessorLifetime, InstancesDestroyedRightAfterTheirConstructionStopTheirThreadsFirst)
{
    // A host that opens and closes a project at once: the read cache's workers and the preload
    // thread may not have started their work, or be in the middle of it.
    for (int round = 0; round < 3; ++round)
    {
        // Two instances overlap and go in reverse order of creation. There is nothing to compare:
        // the rounds pass when destruction neither hangs nor crashes.
        auto first = std::make_unique<QFProcessor>();
        auto second = std::make_unique<QFProcessor>();
        second.reset();
        first.reset();
    }

    QFProcessor control; // one that lives on: its workers make the cache's first memory after construction
    auto& readCache = control.getManager().getReadCache();
    // The memory is made on a worker thread some time after construction, so the test waits for it
    // instead of checking once.
    EXPECT_TRUE (testsupport::waitFor ([&] { return readCache.isMemoryCommitted(); }));
    // Start-up may make one segment of slots at most.
    EXPECT_LE (readCache.getNumSlotsMade(), QFBlockSlab::slotsPerSegment);
}
