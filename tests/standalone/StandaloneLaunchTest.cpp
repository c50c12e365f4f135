/*
 * Runs the built stand-alone program as a child process with a data folder of its own and judges
 * it from outside: by its window on the X display, its exit status after SIGTERM and the files it
 * leaves. The tests prepare the folder, start the program, wait for the window, ask it to end and
 * then read the state file; that order matters, because the state is written at quit. The child is
 * started by a constructor and killed by the destructor if it still runs, so a test that fails
 * halfway leaves no process behind.
 */
#include "support/HostileFile.h"
#include "support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX defines this variable but leaves its declaration to the program.
extern char** environ;

namespace
{
/** The built stand-alone program, started with its data folder in a temporary folder. */
class RunningProgram
{
public:
    // A failed start does not throw: pid becomes -1, which started() reports.
    explicit RunningProgram (const juce::File& dataFolder)
    {
        // This string and the two below must live until posix_spawn() returns, since the argument
        // and environment arrays hold bare pointers into them.
        const juce::String program (PLINKMOOR_STANDALONE_PATH);
        const auto dataVariable = "PLINKMOOR_DATA_DIR=" + dataFolder.getFullPathName();
        // In sanitizer builds the leak check would count what the display and sound libraries
        // keep when they are unloaded at exit; memory errors still fail the exit status.
        const juce::String leakOptions ("LSAN_OPTIONS=detect_leaks=0");

        // Inherited entries for the two variables are left out before the new ones are added. With
        // a name listed twice, the program could find the inherited value first and use the test
        // process's own data folder.
        std::vector<char*> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (! juce::String (*e).startsWith ("PLINKMOOR_DATA_DIR=")
                && ! juce::String (*e).startsWith ("LSAN_OPTIONS="))
                environment.push_back (*e);
        environment.push_back (const_cast<char*> (dataVariable.toRawUTF8()));
        environment.push_back (const_cast<char*> (leakOptions.toRawUTF8()));
        // posix_spawn() takes no lengths: a null pointer ends this array and the one for the
        // arguments.
        environment.push_back (nullptr);

        char* arguments[] = { const_cast<char*> (program.toRawUTF8()), nullptr };
        if (posix_spawn (&pid, program.toRawUTF8(), nullptr, nullptr, arguments, environment.data()) != 0)
            pid = -1;
    }

    // SIGKILL cannot be caught or ignored, so the wait after it comes to an end, and it reaps the
    // child. The check comes first because the pid of a child already reaped may belong to another
    // process.
    ~RunningProgram()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    // Also reaps the child: with WNOHANG, waitpid() gives 0 while it runs and its pid once it has
    // ended. That status can be fetched a single time, so it is kept, and exited stops later calls
    // from asking again.
    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
        }
        return ! exited;
    }

    /** True once a top-level window of this process with the given title is on the display. */
    bool showsWindow (const juce::String& title)
    {
        juce::ChildProcess query;
        if (! query.start (juce::StringArray { "xwininfo", "-root", "-tree" }))
            return false;

        // The tree has one line per window, with the id first and the title in quotes. The title
        // alone cannot tell two running copies apart, so the window's owner must match as well.
        for (const auto& line : juce::StringArray::fromLines (query.readAllProcessOutput()))
            if (line.contains ("\"" + title + "\"")
                && ownerOf (line.trim().upToFirstOccurrenceOf (" ", false, false)) == pid)
                return true;
        return false;
    }

    // Makes up to 100 attempts, 100 ms apart, so it waits about ten seconds plus the time of the
    // queries. It gives up early when the program has ended.
    bool waitForWindow (const juce::String& title)
    {
        for (int attempt = 0; attempt < 100 && isRunning(); ++attempt)
        {
            if (showsWindow (title))
                return true;
            juce::Thread::sleep (100);
        }
        return false;
    }

    /** Asks the program to end the way the system does, then waits for it to exit. */
    bool terminateAndWait()
    {
        // Callers assert started() first, because kill() takes a pid of -1 as every process it may
        // signal.
        kill (pid, SIGTERM);
        // Waits up to 200 times 50 ms, about ten seconds. The calls to isRunning() are what sets
        // exited and exitStatus for the result below.
        for (int attempt = 0; attempt < 200 && isRunning(); ++attempt)
            juce::Thread::sleep (50);
        // A program ended by the signal itself fails WIFEXITED, so it has to turn SIGTERM into a
        // regular exit with status 0.
        return exited && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0;
    }

private:
    static pid_t ownerOf (const juce::String& windowId)
    {
        juce::ChildProcess query;
        if (! query.start (juce::StringArray { "xprop", "-id", windowId, "_NET_WM_PID" }))
            return -1;
        // For a line such as "_NET_WM_PID(CARDINAL) = 4711" this gives 4711. A window without the
        // property has no "=" in its line and gives 0, which is no child's pid.
        return (pid_t) query.readAllProcessOutput().fromFirstOccurrenceOf ("=", false, false).trim().getIntValue();
    }

    pid_t pid = -1;
    // Set by isRunning() once the child is reaped; exitStatus means nothing before that.
    bool exited = false;
    int exitStatus = 0;
};

class StandaloneProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (run the tests under xvfb-run)";

        root = testsupport::makeUniqueTemporaryFolder ("plinkmoor-program");
        ASSERT_TRUE (root.isDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File dataFolder (const juce::String& name) const
    {
        auto folder = root.getChildFile (name);
        folder.createDirectory();
        return folder;
    }

    // Null when the file is missing or malformed. Called after the program has ended, when its
    // state has been written.
    static std::unique_ptr<juce::XmlElement> stateIn (const juce::File& folder)
    {
        return juce::parseXML (folder.getChildFile ("state.qfx"));
    }

    juce::File root;
};
} // namespace

TEST_F (StandaloneProgramTest, TwoCopiesStartShowTheirWindowsAndWriteTheirStateWhenAskedToQuit)
{
    const auto firstFolder = dataFolder ("first");
    const auto secondFolder = dataFolder ("second");
    // The second program gets a size of its own and the first gets no file. Finding 1100 by 700 in
    // one folder and 1024 by 768 in the other shows that each copy kept to its own.
    ASSERT_TRUE (
        secondFolder.getChildFile ("state.qfx")
            .replaceWithText (
                "<Quillfen.Plinkmoor_State e-width=\"1100\" e-height=\"700\"><Settings/></Quillfen.Plinkmoor_State>"));

    RunningProgram first (firstFolder), second (secondFolder);
    ASSERT_TRUE (first.started());
    ASSERT_TRUE (second.started());

    EXPECT_TRUE (first.waitForWindow ("Plinkmoor")) << "no window of the first program appeared";
    EXPECT_TRUE (second.waitForWindow ("Plinkmoor")) << "no window of the second program appeared";

    // Both programs are asked to end before either result is asserted; a failed assertion in
    // between would leave the test with the second one killed instead.
    const bool firstEnded = first.terminateAndWait();
    const bool secondEnded = second.terminateAndWait();
    ASSERT_TRUE (firstEnded) << "the first program did not end cleanly";
    ASSERT_TRUE (secondEnded) << "the second program did not end cleanly";

    const auto firstState = stateIn (firstFolder);
    ASSERT_NE (firstState, nullptr);
    EXPECT_TRUE (firstState->hasTagName ("Quillfen.Plinkmoor_State"));
    EXPECT_EQ (firstState->getIntAttribute ("e-width"), 1024);
    EXPECT_EQ (firstState->getIntAttribute ("e-height"), 768);
    EXPECT_NE (firstState->getChildByName ("Settings"), nullptr);

    const auto secondState = stateIn (secondFolder);
    ASSERT_NE (secondState, nullptr);
    EXPECT_EQ (secondState->getIntAttribute ("e-width"), 1100);
    EXPECT_EQ (secondState->getIntAttribute ("e-height"), 700);
}

TEST_F (StandaloneProgramTest, AHostileStateFileStillLetsTheProgramStartWithDefaults)
{
    const auto folder = dataFolder ("hostile");
    // The 300000 tags are never closed, and the root carries a width of 1100. The 1024 found at
    // the end shows that nothing was taken from this document.
    const auto nested = "<Quillfen.Plinkmoor_State e-width=\"1100\">" + juce::String::repeatedString ("<a>", 300000);
    ASSERT_TRUE (folder.getChildFile ("state.qfx").replaceWithText (nested));

    RunningProgram program (folder);
    ASSERT_TRUE (program.started());
    EXPECT_TRUE (program.waitForWindow ("Plinkmoor"));
    ASSERT_TRUE (program.terminateAndWait()) << "the program did not end cleanly";

    const auto state = stateIn (folder); // safe to parse: the program wrote a fresh file
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("e-width"), 1024);
}

namespace
{
/** One of the program's own files in the data folder, and a valid document of its kind. */
struct ProgramFile
{
    const char* name;
    const char* validDocument;
};

// GoogleTest finds this by the argument's type and prints the file's name for a parameter instead
// of the bytes of the struct.
void PrintTo (const ProgramFile& file, std::ostream* out)
{
    *out << file.name;
}

const ProgramFile settingsFile { "settings.qfx", R"(<PlinkmoorSettings mpeEnabled="1" extraFontHeight="20"/>)" };
const ProgramFile stateFile { "state.qfx", R"(<Quillfen.Plinkmoor_State e-width="1100" e-height="700"/>)" };

class HostileProgramFileTest
    : public StandaloneProgramTest,
      public ::testing::WithParamInterface<std::tuple<ProgramFile, testsupport::HostileFileKind>>
{
};
} // namespace

TEST_P (HostileProgramFileTest, TheProgramStartsShowsItsWindowAndLeavesTheFileAsItWas)
{
    const auto& [programFile, kind] = GetParam();
    const auto folder = dataFolder ("hostile");
    const auto file = folder.getChildFile (programFile.name);
    ASSERT_TRUE (testsupport::makeHostileFile (file, kind, programFile.validDocument));
    // Compared while the window is up and, for whatever the quit must leave alone, once more after
    // the end.
    const auto before = testsupport::describePath (file);

    RunningProgram program (folder);
    ASSERT_TRUE (program.started());
    EXPECT_TRUE (program.waitForWindow ("Plinkmoor")) << "no window appeared";
    EXPECT_EQ (testsupport::describePath (file), before) << "starting never changes the file";
    ASSERT_TRUE (program.terminateAndWait()) << "the program did not end cleanly";

    // At quit the program writes its state file: a damaged one gives way to a fresh one, anything
    // that is not a file stays. The settings file is written only when a setting changes.
    if (juce::String (programFile.name) == stateFile.name && before.startsWith ("file"))
    {
        const auto state = stateIn (folder);
        ASSERT_NE (state, nullptr);
        // The valid document asks for 1100, so 1024 shows that the program started with defaults.
        EXPECT_EQ (state->getIntAttribute ("e-width"), 1024);
    }
    else
    {
        EXPECT_EQ (testsupport::describePath (file), before);
    }
}

namespace
{
// GoogleTest allows only letters, digits and underscores in these names, so the extension is
// dropped with its dot: "state.qfx" gives "state", followed by the kind's name. The two files
// differ before the dot, which keeps the names distinct.
std::string caseName (const ::testing::TestParamInfo<HostileProgramFileTest::ParamType>& info)
{
    const auto& programFile = std::get<0> (info.param);
    return juce::String (programFile.name).upToFirstOccurrenceOf (".", false, false).toStdString()
           + testsupport::nameOf (std::get<1> (info.param));
}
} // namespace

// Pairs both files with each kind, so a kind added to allHostileFileKinds() is tried on both
// without a change here.
INSTANTIATE_TEST_SUITE_P (HostileFiles, HostileProgramFileTest,
                          ::testing::Combine (::testing::Values (settingsFile, stateFile),
                                              ::testing::ValuesIn (testsupport::allHostileFileKinds())),
                          caseName);
