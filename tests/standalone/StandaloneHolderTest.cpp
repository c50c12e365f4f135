/*
 * Builds stand-alone holders on a state file in a temporary folder and checks what they restore at
 * construction, what saveState() writes, and what stays on disk when the file is damaged, is no
 * file at all or cannot be written. The usual path is to prepare the file, build a holder, look at
 * its editor, save, and parse the result. A second holder on the same path stands for a restart.
 * The closing test leaves the sound hardware out: it sends a MIDI note to the player and calls the
 * holder's device callback itself, from a thread of its own.
 */
#include "core/QFApplicationDataFolder.h"
#include "standalone/QFStandaloneHolder.h"
#include "support/HostileFile.h"
#include "support/LivenessWatchdog.h"
#include "support/ScratchFolder.h"

#include "engine/QFSoundDescription.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "support/SampleFolder.h"
#include "window/QFEditor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace
{
/** A holder whose state file lives in a fresh temporary folder. */
class StandaloneHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeUniqueTemporaryFolder ("plinkmoor-holder");
        ASSERT_TRUE (folder.isDirectory());
        stateFile = folder.getChildFile (QFStandaloneHolder::stateFileName);
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Each call builds a new holder on the same path, so a test that needs prepared content must
    // write it before calling this.
    std::unique_ptr<QFStandaloneHolder> makeHolder() { return std::make_unique<QFStandaloneHolder> (stateFile); }

    // Asks the holder's own device manager, so the expectation holds on machines with and without
    // sound hardware: with no open device, or one whose name is empty, the default name is
    // expected in the file.
    static juce::String expectedDeviceName (QFStandaloneHolder& holder)
    {
        const auto* device = holder.getDeviceManager().getCurrentAudioDevice();
        return device != nullptr && device->getName().isNotEmpty()
                   ? device->getName()
                   : juce::String (QFStandaloneHolder::defaultDeviceName);
    }

    // Writes the bytes as they are, embedded zeros included. The stream is closed on return, so
    // the content is complete before the caller builds a holder. A failed assertion leaves this
    // helper but not the test that called it.
    void writeBytes (const std::string& bytes) const
    {
        // A juce::FileOutputStream on an existing file appends to it, so without this the previous
        // case's content would stay in front.
        stateFile.deleteFile();
        juce::FileOutputStream out (stateFile);
        ASSERT_TRUE (out.openedOk());
        out.write (bytes.data(), bytes.size());
    }

    // Null when the file is missing or not well-formed XML, so callers assert on the result before
    // they read attributes.
    std::unique_ptr<juce::XmlElement> savedState() const { return juce::parseXML (stateFile); }

    static void expectEditorSize (QFStandaloneHolder& holder, int width, int height)
    {
        EXPECT_EQ (holder.getEditor().getWidth(), width);
        EXPECT_EQ (holder.getEditor().getHeight(), height);
    }

    juce::File folder;
    juce::File stateFile;
};

// The editor size differs from the default 1024 by 768, so a restored size cannot be mistaken for
// a fallback. The device and the first MIDI input are names no machine should have, and the second
// input is blank: the saved choices cannot be honoured.
const char* const validState = R"(<?xml version="1.0" encoding="UTF-8"?>
<Quillfen.Plinkmoor_State pv="1.3.5" e-width="1200" e-height="900">
  <Settings audio-device="No Such Device 7f3a">
    <Midi input-channel="3"/>
    <MIDI-Inputs><I>no-such-input</I><I>  </I></MIDI-Inputs>
  </Settings>
</Quillfen.Plinkmoor_State>)";
} // namespace

TEST_F (StandaloneHolderTest, FirstRunPlaysOnlyThroughTheMainBusWithTheDefaultEditorSize)
{
    auto holder = makeHolder();
    auto& processor = holder->getProcessor();

    EXPECT_EQ (processor.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    for (int bus = 1; bus < processor.getBusCount (false); ++bus)
        EXPECT_FALSE (processor.getBus (false, bus)->isEnabled()) << "bus " << bus;
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);

    // An open device brings its own rate and block size, so the fixed starting values can be
    // checked only where there is none.
    if (holder->getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        EXPECT_EQ (processor.getSampleRate(), QFStandaloneHolder::initialSampleRate);
        EXPECT_EQ (processor.getBlockSize(), QFStandaloneHolder::initialBlockSize);
    }

    // Compares addresses: the processor must know this very editor as its active one.
    EXPECT_EQ (processor.getActiveEditor(), &holder->getEditor());
    expectEditorSize (*holder, 1024, 768);
    EXPECT_FALSE (stateFile.exists()) << "the file is written at quit, not at start";
}

TEST_F (StandaloneHolderTest, SavesEditorSizeDeviceAndMidiInTheFrameworksTextForm)
{
    auto holder = makeHolder();
    // Neither number is a default, so finding both in the file shows that the save takes the
    // editor's current size.
    holder->getEditor().setSize (1300, 850);
    holder->saveState();

    const auto text = stateFile.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto root = savedState();
    ASSERT_NE (root, nullptr);
    EXPECT_TRUE (root->hasTagName ("Quillfen.Plinkmoor_State"));
    EXPECT_EQ (root->getStringAttribute ("pv"), "1.3.5");
    EXPECT_EQ (root->getIntAttribute ("e-width"), 1300);
    EXPECT_EQ (root->getIntAttribute ("e-height"), 850);

    const auto* settings = root->getChildByName ("Settings");
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings->getStringAttribute ("audio-device"), expectedDeviceName (*holder));
    EXPECT_NE (settings->getChildByName ("Midi"), nullptr);
    // The list must be written even with no input switched on, empty rather than left out.
    ASSERT_NE (settings->getChildByName ("MIDI-Inputs"), nullptr);
    EXPECT_EQ (settings->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
}

TEST_F (StandaloneHolderTest, RestoresTheSavedStateAndSavesItAgainUnchanged)
{
    ASSERT_TRUE (stateFile.replaceWithText (validState));

    // Kept outside the block so that it outlives the first holder, which is gone before the second
    // one reads the file. The two saves are compared with each other, not with validState, because
    // the first save already replaces the missing device's name.
    juce::String firstSave;
    {
        auto holder = makeHolder();
        expectEditorSize (*holder, 1200, 900);
        EXPECT_FALSE (holder->getDeviceManager().isMidiInputDeviceEnabled ("no-such-input"));

        holder->saveState();
        firstSave = stateFile.loadFileAsString();

        const auto root = savedState();
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getIntAttribute ("e-width"), 1200);
        EXPECT_EQ (root->getChildByName ("Settings")->getStringAttribute ("audio-device"), expectedDeviceName (*holder))
            << "a device that does not exist gives way to the default one";
    }

    auto holder = makeHolder();
    holder->saveState();
    EXPECT_EQ (stateFile.loadFileAsString(), firstSave);
}

// Every row takes the same path: write the bytes, build a holder and check its size, compare the
// file with what was written, then save and parse the fresh file.
TEST_F (StandaloneHolderTest, DamagedOrHostileFilesAreIgnoredAndLeftAlone)
{
    const auto repeated = [] (const std::string& piece, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += piece;
        return result;
    };
    // Carries a size that is not the default, so a row that expects 1024 by 768 fails if the
    // holder takes the size from a document it should refuse as a whole. The garbage inputs row
    // stays acceptable as a document and does expect 1200 by 900.
    const std::string root = "<Quillfen.Plinkmoor_State e-width=\"1200\" e-height=\"900\">";
    const std::string end = "</Quillfen.Plinkmoor_State>";

    struct Case
    {
        const char* what;
        std::string content;
        // The editor size expected after the start; the next save must write the same width.
        int width, height;
    };
    // A missing width takes the default and keeps the given height, so "no device name" gives 1024
    // by 700, whereas a width of -5 discards the valid 900 too and gives 1024 by 768. The
    // oversized row is well-formed, with 2 << 20, that is 2097152, filler characters, so its
    // length is what rules it out. Rows with zero bytes inside pass an explicit length, since
    // conversion from a plain literal would stop at the first zero.
    const Case cases[] = {
        { "empty", "", 1024, 768 },
        { "not XML", "width=1200 height=900", 1024, 768 },
        { "truncated", std::string (validState).substr (0, 80), 1024, 768 },
        { "foreign root", "<Quillfen.Plinkmoor_Preset e-width=\"1200\" e-height=\"900\"/>", 1024, 768 },
        { "plug-in chunk bytes", std::string ("VC2!\x10\0\0\0", 8) + root + end + '\0', 1024, 768 },
        { "binary", std::string ("\xff\xfe\0<\x01\x80", 6), 1024, 768 },
        { "deeply nested", root + "<Settings>" + repeated ("<a>", 200000) + "</Settings>" + end, 1024, 768 },
        { "oversized", root + "<!--" + repeated ("x", 2 << 20) + "-->" + end, 1024, 768 },
        { "negative size", "<Quillfen.Plinkmoor_State e-width=\"-5\" e-height=\"900\"/>", 1024, 768 },
        { "enormous size", "<Quillfen.Plinkmoor_State e-width=\"99999999999\" e-height=\"2000000000\"/>", 1024, 768 },
        { "text size", "<Quillfen.Plinkmoor_State e-width=\"wide\" e-height=\"tall\"/>", 1024, 768 },
        { "size only", "<Quillfen.Plinkmoor_State e-width=\"1100\" e-height=\"700\"/>", 1100, 700 },
        { "no device name", "<Quillfen.Plinkmoor_State e-height=\"700\"><Settings/></Quillfen.Plinkmoor_State>", 1024,
          700 },
        { "garbage inputs",
          root + "<Settings><MIDI-Inputs>" + repeated ("<I>\x01\xff;garbage</I>", 200) + "</MIDI-Inputs></Settings>"
              + end,
          1200, 900 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (c.content);

        // Lives for one round: it is destroyed before the next row's bytes are written.
        auto holder = makeHolder();
        expectEditorSize (*holder, c.width, c.height);

        // Read before saveState(), which does replace the file. The comparison covers the length
        // as well as the bytes.
        juce::MemoryBlock after;
        ASSERT_TRUE (stateFile.loadFileAsData (after));
        EXPECT_TRUE (after.matches (c.content.data(), c.content.size())) << "reading never changes the file";

        holder->saveState();
        const auto saved = savedState();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getIntAttribute ("e-width"), c.width);
        // Zero also for the row with 200 garbage inputs: names that match no device are not
        // carried into the next save.
        EXPECT_EQ (saved->getChildByName ("Settings")->getChildByName ("MIDI-Inputs")->getNumChildElements(), 0);
    }
}

TEST_F (StandaloneHolderTest, HostileThingsInTheFilesPlaceGiveDefaultsAndAreLeftAlone)
{
    // The size is not the default, so a holder that got at this document through the hostile thing
    // would show 1100 by 700.
    const juce::String validDocument ("<Quillfen.Plinkmoor_State e-width=\"1100\" e-height=\"700\"/>");

    for (const auto kind : testsupport::allHostileFileKinds())
    {
        SCOPED_TRACE (testsupport::nameOf (kind));
        ASSERT_TRUE (testsupport::makeHostileFile (stateFile, kind, validDocument));
        // Described before the holder exists, as the reference for both later comparisons and for
        // the choice between the two outcomes of the save.
        const auto before = testsupport::describePath (stateFile);
        const bool regular = before.startsWith ("file");

        // Declared outside the block so that it outlives the watchdog, which covers the
        // construction alone. That is where a read could block for good, as opening a pipe without
        // a writer does.
        std::unique_ptr<QFStandaloneHolder> holder;
        {
            const testsupport::LivenessWatchdog watchdog (juce::String ("starting with ") + testsupport::nameOf (kind));
            holder = makeHolder();
        }
        expectEditorSize (*holder, 1024, 768);
        EXPECT_EQ (testsupport::describePath (stateFile), before) << "reading never changes what is there";

        // At quit a damaged file gives way to a fresh one; what is not a file at all stays.
        holder->saveState();
        if (regular)
        {
            const auto saved = savedState();
            ASSERT_NE (saved, nullptr);
            EXPECT_EQ (saved->getIntAttribute ("e-width"), 1024);
        }
        else
        {
            EXPECT_EQ (testsupport::describePath (stateFile), before);
        }
    }
}

TEST_F (StandaloneHolderTest, AFailedSaveKeepsTheOldFile)
{
    ASSERT_TRUE (stateFile.replaceWithText (validState));
    const auto before = stateFile.loadFileAsString();
    auto holder = makeHolder();
    holder->getEditor().setSize (1300, 850);

    // A file size limit makes the write fall short, as a full disk would.
    struct rlimit previous;
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an ordinary error that the holder can handle.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // A copy keeps the hard limit, so the lowered soft limit can be raised again without
    // privileges. The XML declaration and the root's name alone take more than 64 bytes, so no
    // state document fits.
    struct rlimit small = previous;
    small.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    holder->saveState();
    // Limit and handler belong to the whole process, so both are put back before the expectations
    // run; otherwise a test report written to a file could be cut short too.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (stateFile.loadFileAsString(), before);
    // The one entry left is the state file itself.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";

    // The same holder tries again without the limit: a failed save must not spoil later ones. The
    // file then holds the 1300 set before the failure, where the old one had 1200.
    holder->saveState();
    const auto saved = savedState();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("e-width"), 1300);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (StandaloneHolderTest, AFileThatCannotBeWrittenIsIgnored)
{
    // A path below a regular file cannot be created by anyone, not even by root, whom a folder
    // without write permission would not stop.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder is needed"));

    QFStandaloneHolder holder (blocker.getChildFile (QFStandaloneHolder::stateFileName));
    holder.saveState();

    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_FALSE (blocker.getChildFile (QFStandaloneHolder::stateFileName).exists());
}

TEST_F (StandaloneHolderTest, TheDefaultStateFileLiesInTheDataFolder)
{
    // The test main points the data folder at a temporary folder through the environment.
    EXPECT_EQ (QFStandaloneHolder::getDefaultStateFile(), applicationDataFolder().getChildFile ("state.qfx"));
    // The variable's text must come back unchanged as a full path, so it has to be absolute and
    // without a trailing slash.
    EXPECT_EQ (applicationDataFolder().getFullPathName(),
               juce::SystemStats::getEnvironmentVariable (dataFolderEnvironmentVariable, {}));
}

namespace
{
/** A device that only reports its format: the test calls the holder's callback itself, as the
    device's audio thread would. */
class FakeStereoDevice : public juce::AudioIODevice
{
public:
    FakeStereoDevice() : juce::AudioIODevice ("Fake", "Fake") {}

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    // The bits of 3 are 0 and 1: both outputs are active, matching the two channel names and the
    // two-channel buffer in the test.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

TEST_F (StandaloneHolderTest, ANoteFromAMidiInputIsHeardThroughTheDeviceCallback)
{
    auto holder = makeHolder();
    holder->getDeviceManager().closeAudioDevice(); // nothing else calls the holder meanwhile

    SampleFolder samples;
    QFSoundDescription description;
    description.files.push_back ({ qfl::File (samples.writeWav ("a440.wav", 44100, 44100.0).getFullPathName()), 120 });
    auto& layer = holder->getProcessor().getManager().getModel().getLiveState().getLayer (0);
    layer.addSound (description, 0, 0, false);
    ASSERT_EQ (layer.sounds.size(), 1u);

    FakeStereoDevice device;
    // Comes before the note and the callbacks, so that the holder knows the device's 44100 Hz and
    // blocks of 512 before it has to render. The blocks passed below keep to that size.
    holder->audioDeviceAboutToStart (&device);
    // The callbacks come as fast as they render, so the processor renders as for a bounce.
    holder->getProcessor().setNonRealtime (true);
    auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127);
    // JUCE stamps incoming MIDI in seconds on the clock of this millisecond counter, hence the
    // factor 0.001.
    note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    holder->getPlayer().handleIncomingMidiMessage (nullptr, note);

    // The audio thread uses out and loudest without a lock; this thread must leave both alone
    // until join() has returned.
    juce::AudioBuffer<float> out (2, 512);
    float loudest = 0.0f;
    // On a thread of its own, as a device's: the holder gives the thread that calls it back a
    // real-time priority, which the test's message thread must not take.
    std::thread audioThread (
        [&]
        {
            // Eight blocks of 512 are 4096 samples, about 93 ms at 44100 Hz. The peak is taken
            // over all of them, so the note need not sound in the first block.
            for (int block = 0; block < 8; ++block)
            {
                // Without this, a block the holder leaves untouched would be measured with the
                // previous block's sound.
                out.clear();
                holder->audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
                for (int channel = 0; channel < 2; ++channel)
                    loudest = std::max (loudest, out.getMagnitude (channel, 0, 512));
            }
        });
    // Joined before audioDeviceStopped(), since a device makes no more callbacks once it reports
    // that it has stopped.
    audioThread.join();
    holder->audioDeviceStopped();
    EXPECT_GT (loudest, 0.1f);
}
