/*
 * Checks moving the sample library to another folder, from the request to the finished switch.
 * setLibraryPath() raises a question or an error, the answer Yes starts a transfer on the shared
 * pool, and its end reaches the library while messages are pumped. The fixture wraps those steps:
 * askToMove() asks, moveToNewFolder() also agrees, and finishJobs() must run before a test looks
 * at the outcome. Two tests drive QFLibraryTransfer directly, without pool or popups. Folder
 * contents are compared as maps, so a lost, changed or stray file shows.
 */
#include "core/qfl/ThreadPool.h"
#include "library/LibraryFixture.h"
#include "library/QFLibraryTransfer.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <atomic>
#include <unistd.h>

using namespace librarytest;

namespace
{
/** Relative path -> content of every file below a folder. */
std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;
    // Folders get entries of their own, so an empty folder left behind is seen too. A folder that
    // does not exist gives an empty map.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        contents[entry.getFile().getRelativePathFrom (folder)] =
            entry.isDirectory() ? juce::String ("<dir>") : entry.getFile().loadFileAsString();
    return contents;
}

using Contents = std::map<juce::String, juce::String>;

/** Occupies every worker of the process's pool until released, so that a job queued meanwhile
    waits. */
class BlockedPool
{
public:
    BlockedPool() : pool (qfl::ThreadPool::getSharedInstance())
    {
        // One job for each worker: with four threads, four jobs spin until released and none is
        // left for other work.
        for (int i = 0; i < pool->getNumThreads(); ++i)
            pool->addJob (
                [state = state]
                {
                    ++state->started;
                    while (! state->released)
                        juce::Thread::sleep (1);
                });
        // Returning earlier would leave a worker free to pick up the job that is meant to wait.
        while (state->started < pool->getNumThreads())
            juce::Thread::sleep (1);
    }

    // Does not wait for the jobs to leave the pool; finishJobs() takes care of that.
    ~BlockedPool() { state->released = true; }

private:
    /** Shared with the jobs, which may still look at it after the blocker is gone. */
    struct State
    {
        std::atomic<int> started { 0 };
        std::atomic<bool> released { false };
    };

    std::shared_ptr<qfl::ThreadPool> pool;
    std::shared_ptr<State> state = std::make_shared<State>();
};
} // namespace

class RelocationFixture : public LibraryFixture
{
public:
    RelocationFixture()
    {
        // The members below already exist when this body runs. Both folders are only names so far;
        // each test creates what it needs.
        library().libraryPath = oldFolder;
        // The callback refers to this fixture, so a transfer has to be finished before the test
        // ends.
        library().onLibraryPathChanged = [this] { ++pathChanges; };
    }

    void write (const juce::File& folder, const juce::String& path, const juce::String& text)
    {
        folder.getChildFile (path).getParentDirectory().createDirectory();
        folder.getChildFile (path).replaceWithText (text);
    }

    /** Asks to move the library to folder and returns the popups raised. */
    std::vector<QFPopupController::Message> askToMove (const juce::String& path)
    {
        // Drops older popups, so the result holds just those raised by this request.
        takePopups();
        library().setLibraryPath (qfl::File (path));
        return takePopups();
    }

    /** Answers the popup with the result, then lets the transfer and its clean-up finish. */
    void answer (const QFPopupController::Message& popup, int result)
    {
        manager().getPopupController().answer (popup.id, result);
        finishJobs();
    }

    void finishJobs()
    {
        // The end of a transfer may be delivered as a message that queues more work. One wait for
        // an empty pool is therefore not enough: messages are pumped a little longer and the pool
        // is awaited again. Do not call this while a BlockedPool is alive, as its jobs would keep
        // the pool busy until the time limit.
        const auto pool = qfl::ThreadPool::getSharedInstance();
        testsupport::pumpMessagesUntil ([&pool] { return pool->getNumJobs() == 0; }, 30000);
        testsupport::pumpMessagesFor (20);
        testsupport::pumpMessagesUntil ([&pool] { return pool->getNumJobs() == 0; }, 30000);
    }

    /** Asks to move to newFolder, answers Yes and returns the transfer's progress popup. */
    QFPopupController::Message moveToNewFolder()
    {
        // Returns with the transfer queued, running or already done, so callers go on to cancel it
        // or call finishJobs().
        newFolder.createDirectory();
        const auto question = askToMove (newFolder.getFullPathName());
        // ASSERT cannot be used in a function that returns a value. A missing popup is reported
        // here, and at() then throws instead of reading past the end.
        EXPECT_EQ (question.size(), 1u);
        manager().getPopupController().answer (question.at (0).id, QFPopupController::resultYes);
        const auto progress = takePopups();
        EXPECT_EQ (progress.size(), 1u);
        EXPECT_EQ (progress.at (0).type, QFPopupType::libraryTransferProgress);
        return progress.at (0);
    }

    testsupport::ScratchFolder scratch;
    juce::File oldFolder = scratch.getChildFile ("Old Library");
    juce::File newFolder = scratch.getChildFile ("New Library");
    int pathChanges = 0;
};

TEST_F (RelocationFixture, NoQuestionForTheSameFolderHoweverSpelledOrForNoFolder)
{
    oldFolder.createDirectory();
    const auto link = scratch.getChildFile ("Link to Library");
    // The link makes the old folder reachable under another name, which comparing path texts alone
    // would take for a different folder.
    ASSERT_EQ (::symlink (oldFolder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    write (scratch.getFolder(), "a file", "not a folder");

    // The first five paths all lead to the old folder; the last three are an empty path, a missing
    // folder and a plain file.
    const juce::String paths[] = {
        oldFolder.getFullPathName(),
        oldFolder.getFullPathName() + "/",
        oldFolder.getFullPathName() + "/./",
        oldFolder.getChildFile ("sub").getFullPathName() + "/..",
        link.getFullPathName(),
        {},
        scratch.getChildFile ("Does Not Exist").getFullPathName(),
        scratch.getChildFile ("a file").getFullPathName(),
    };
    for (const auto& path : paths)
        EXPECT_TRUE (askToMove (path).empty()) << path;
    // The stored path also keeps its spelling and is not swapped for the link or the form with
    // dots.
    EXPECT_EQ (library().libraryPath, oldFolder);
}

TEST_F (RelocationFixture, AnsweringNoLeavesTheLibraryAndItsFiles)
{
    write (oldFolder, "a.wav", "a");
    newFolder.createDirectory();
    const auto question = askToMove (newFolder.getFullPathName());
    ASSERT_EQ (question.size(), 1u);
    EXPECT_EQ (question[0].type, QFPopupType::confirmLibraryTransfer);
    EXPECT_EQ (question[0].text, "Old sample library location:\r\n" + oldFolder.getFullPathName()
                                     + "\r\n\r\nNew sample library location:\r\n" + newFolder.getFullPathName());

    answer (question[0], QFPopupController::resultNo);
    EXPECT_EQ (library().libraryPath, oldFolder);
    EXPECT_EQ (contentsOf (oldFolder), (Contents { { "a.wav", "a" } }));
    // Not even the "Imported Samples" folder may appear before the user agrees.
    EXPECT_TRUE (contentsOf (newFolder).empty());
}

TEST_F (RelocationFixture, MatchingFilesMoveAndTheIndexNamesTheNewFolder)
{
    // The first four files match the transfer pattern, which ignores letter case and reaches into
    // subfolders; the text files do not.
    write (oldFolder, "a.wav", "a");
    write (oldFolder, "Kit/b.WAV", "b");
    write (oldFolder, "Kit/c.flac", "c");
    write (oldFolder, "Imported Samples/Pack/samples.pmsample", "archive");
    write (oldFolder, "notes.txt", "stays");
    write (oldFolder, "Kit/readme.md", "stays too");
    // A file of the same name in the new folder gives way to the library's, while unrelated files
    // stay.
    write (newFolder, "a.wav", "replaced");
    write (newFolder, "unrelated.txt", "kept");

    const auto progress = moveToNewFolder();
    // The popup points at the library's own progress value, so it follows the transfer without
    // further messages.
    EXPECT_EQ (progress.progress, &library().transferProgress);
    finishJobs();

    EXPECT_EQ (library().libraryPath, newFolder);
    EXPECT_EQ (pathChanges, 1);
    EXPECT_EQ (library().transferProgress, 1.0);
    // Finishing the transfer also removes its progress popup.
    EXPECT_EQ (manager().getPopupController().findMessage (progress.id), nullptr);
    EXPECT_EQ (contentsOf (newFolder), (Contents { { "a.wav", "a" },
                                                   { "Imported Samples", "<dir>" },
                                                   { "Imported Samples/Pack", "<dir>" },
                                                   { "Imported Samples/Pack/samples.pmsample", "archive" },
                                                   { "Kit", "<dir>" },
                                                   { "Kit/b.WAV", "b" },
                                                   { "Kit/c.flac", "c" },
                                                   { "unrelated.txt", "kept" } }));
    // Folders of the old library stay, with what did not move.
    EXPECT_EQ (contentsOf (oldFolder), (Contents { { "Imported Samples", "<dir>" },
                                                   { "Imported Samples/Pack", "<dir>" },
                                                   { "Kit", "<dir>" },
                                                   { "Kit/readme.md", "stays too" },
                                                   { "notes.txt", "stays" } }));
    // The switch saves the index as well, so the next start finds the new folder.
    EXPECT_TRUE (readIndex().contains ("path=\"" + newFolder.getFullPathName() + "\""));
}

TEST_F (RelocationFixture, ProgressAdvancesOneSharePerFile)
{
    for (const auto* name : { "1.wav", "2.wav", "3.aiff", "4.pmsample" })
        write (oldFolder, name, name);
    QFLibraryTransfer transfer (oldFolder, newFolder, library().getTransferPattern());
    std::vector<double> reported;
    juce::File failed;

    // Runs on the calling thread with a stop callback that always declines, so the transfer
    // reaches its end.
    EXPECT_EQ (transfer.copyAll ([] { return false; }, [&reported] (double done) { reported.push_back (done); },
                                 failed),
               QFLibraryTransfer::Outcome::copied);
    // Four files give steps of 1/4. These fractions are exact in binary, so comparing doubles
    // directly is fine.
    EXPECT_EQ (reported, (std::vector<double> { 0.25, 0.5, 0.75, 1.0 }));
    EXPECT_TRUE (transfer.copied);
}

TEST_F (RelocationFixture, LibraryWithoutMatchingFilesSwitchesAtOnce)
{
    write (oldFolder, "notes.txt", "stays");
    moveToNewFolder();
    finishJobs();

    EXPECT_EQ (library().libraryPath, newFolder);
    EXPECT_EQ (pathChanges, 1);
    // Nothing was copied, yet the switch still prepares the folder for imported samples.
    EXPECT_EQ (contentsOf (newFolder), (Contents { { "Imported Samples", "<dir>" } }));
    EXPECT_EQ (contentsOf (oldFolder), (Contents { { "notes.txt", "stays" } }));
}

TEST_F (RelocationFixture, FileThatCannotBeCopiedFailsTheTransferAndTakesItBack)
{
    write (oldFolder, "a.wav", "a");
    write (oldFolder, "b.wav", "b");
    write (oldFolder, "c.wav", "c");
    // Already present in the new folder, so taking the transfer back means restoring this text and
    // not just deleting copies.
    write (newFolder, "a.wav", "was here before");
    newFolder.getChildFile ("b.wav").createDirectory(); // in the way of b.wav's copy
    const auto newBefore = contentsOf (newFolder);
    const auto oldBefore = contentsOf (oldFolder);

    // The failure shows up in the background, so agreeing still yields a progress popup first.
    const auto progress = moveToNewFolder();
    finishJobs();

    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::customError);
    // The message names the source file, not the spot it could not be copied to.
    EXPECT_TRUE (popups[0].text.contains (oldFolder.getChildFile ("b.wav").getFullPathName()));
    EXPECT_EQ (manager().getPopupController().findMessage (progress.id), nullptr);
    EXPECT_EQ (library().libraryPath, oldFolder);
    EXPECT_EQ (pathChanges, 0);
    EXPECT_EQ (contentsOf (oldFolder), oldBefore);
    auto newAfter = contentsOf (newFolder);
    // The move creates this folder before copying and it may remain after a failure, so it is left
    // out of the comparison.
    newAfter.erase ("Imported Samples");
    EXPECT_EQ (newAfter, newBefore);
}

TEST_F (RelocationFixture, CancelLeavesTheLibraryAndWhatTheNewFolderHeld)
{
    // Fifty files, one of which also exists in the new folder, so a cancel has both copies and a
    // replaced file to undo.
    for (int i = 0; i < 50; ++i)
        write (oldFolder, "Kit/" + juce::String (i) + ".wav", juce::String (i));
    write (newFolder, "Kit/7.wav", "was here before");
    const auto newBefore = contentsOf (newFolder);
    const auto oldBefore = contentsOf (oldFolder);

    // Cancelled before the job could start, and cancelled whenever it happens to be answered: the
    // outcome is the same.
    for (const bool blocked : { true, false })
    {
        SCOPED_TRACE (blocked ? "while queued" : "while running or done");
        {
            // With the pool blocked the cancel surely comes before the first copy; without it the
            // moment is left to chance.
            std::unique_ptr<BlockedPool> blocker (blocked ? new BlockedPool() : nullptr);
            const auto progress = moveToNewFolder();
            manager().getPopupController().answer (progress.id, QFPopupController::resultCancel);
        }
        finishJobs();

        EXPECT_EQ (library().libraryPath, oldFolder);
        EXPECT_EQ (pathChanges, 0);
        EXPECT_EQ (contentsOf (oldFolder), oldBefore);
        auto newAfter = contentsOf (newFolder);
        newAfter.erase ("Imported Samples");
        if (newBefore.count ("Kit") == 0)
            newAfter.erase ("Kit");
        EXPECT_EQ (newAfter, newBefore);
    }
}

TEST_F (RelocationFixture, StoppedTransferTakesBackOnlyItsOwnCopies)
{
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        write (oldFolder, name, name);
    write (newFolder, "a.wav", "was here before");
    write (newFolder, "d.wav", "not the library's");
    const auto newBefore = contentsOf (newFolder);

    QFLibraryTransfer transfer (oldFolder, newFolder, library().getTransferPattern());
    int asked = 0;
    juce::File failed;
    // The callback declines twice and agrees from the third question on, so the transfer stops
    // partway.
    EXPECT_EQ (transfer.copyAll ([&asked] { return ++asked > 2; }, [] (double) {}, failed),
               QFLibraryTransfer::Outcome::stopped);
    // The earlier file is already overwritten here, which gives rollBack() something to restore.
    EXPECT_EQ (newFolder.getChildFile ("a.wav").loadFileAsString(), "a.wav");
    EXPECT_FALSE (transfer.copied);

    transfer.rollBack();
    // Besides the restored a.wav, d.wav must survive, as the transfer did not put it there.
    EXPECT_EQ (contentsOf (newFolder), newBefore);
    // All three originals are still in place, so stopping and rolling back cost the old library
    // nothing.
    EXPECT_EQ (contentsOf (oldFolder).size(), 3u);
}

TEST_F (RelocationFixture, NewFolderThatCannotHoldImportedSamplesIsRefused)
{
    write (oldFolder, "a.wav", "a");
    // A plain file with this name keeps the move from creating its folder for imported samples.
    write (newFolder, "Imported Samples", "a file where the folder goes");
    const auto question = askToMove (newFolder.getFullPathName());
    ASSERT_EQ (question.size(), 1u);
    manager().getPopupController().answer (question[0].id, QFPopupController::resultYes);

    // Read before any messages are pumped: the refusal comes straight from the answer, and no
    // progress popup is raised.
    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::customError);
    EXPECT_EQ (popups[0].text, "");
    finishJobs();
    EXPECT_EQ (library().libraryPath, oldFolder);
    EXPECT_EQ (contentsOf (oldFolder), (Contents { { "a.wav", "a" } }));
}

TEST_F (RelocationFixture, FolderThatHoldsTheLibraryOrLiesInsideItIsRefused)
{
    write (oldFolder, "Kit/kick.wav", "kick");
    // The parent of the library and a folder within it, the two ways in which old and new can
    // overlap.
    const juce::File folders[] = { scratch.getFolder(), oldFolder.getChildFile ("Kit") };
    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.getFullPathName());
        auto popups = askToMove (folder.getFullPathName());
        // Agreeing to whatever is asked must still leave every sample where the library names it.
        for (const auto& popup : popups)
            if (popup.type == QFPopupType::confirmLibraryTransfer)
                answer (popup, QFPopupController::resultYes);
        finishJobs();

        // A single error and no question: a confirmation would have been a popup of another type.
        ASSERT_EQ (popups.size(), 1u);
        EXPECT_EQ (popups[0].type, QFPopupType::customError);
        EXPECT_TRUE (popups[0].text.endsWith (folder.getFullPathName()));
        EXPECT_EQ (library().libraryPath, oldFolder);
        EXPECT_EQ (pathChanges, 0);
        EXPECT_EQ (library().libraryPath.getChildFile ("Kit/kick.wav").loadFileAsString(), "kick");
    }

    // A sibling folder whose name starts with the library's is neither.
    const auto sibling = scratch.getChildFile (oldFolder.getFileName() + " 2");
    sibling.createDirectory();
    const auto question = askToMove (sibling.getFullPathName());
    ASSERT_EQ (question.size(), 1u);
    EXPECT_EQ (question[0].type, QFPopupType::confirmLibraryTransfer);
}
