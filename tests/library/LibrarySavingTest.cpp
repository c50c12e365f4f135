#include "core/qfl/ThreadPool.h"
#include "library/LibraryFixture.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace librarytest;

namespace
{
/** Keeps every worker of the shared pool busy until released, so that queued jobs wait.
    The workers share the gate by ownership: one may still be waking from it after release. */
class BlockedPool
{
public:
    explicit BlockedPool (qfl::ThreadPool& p) : pool (p)
    {
        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob (
                [gate = gate]
                {
                    ++gate->running;
                    gate->release.wait();
                });
        while (gate->running < pool.getNumThreads())
            juce::Thread::sleep (1);
    }

    ~BlockedPool() { gate->release.signal(); }

    int countQueued (const juce::String& name) const
    {
        int count = 0;
        for (const auto& job : pool.getNamesOfAllJobs (false))
            count += job == name ? 1 : 0;
        return count;
    }

private:
    struct Gate
    {
        juce::WaitableEvent release { true };
        std::atomic<int> running { 0 };
    };

    qfl::ThreadPool& pool;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

/** A way to make every file write of this process fail, while it lives. */
class WriteFailure
{
public:
    virtual ~WriteFailure() = default;
    virtual const char* name() const = 0;
    /** False where the failure cannot be made (a read-only folder does not stop root). */
    virtual bool isEffective() const = 0;
};

/** The folder the files lie in is made read-only. */
class ReadOnlyFolder : public WriteFailure
{
public:
    explicit ReadOnlyFolder (juce::File f) : folder (std::move (f)) { folder.setReadOnly (true, false); }
    ~ReadOnlyFolder() override { folder.setReadOnly (false, false); }
    const char* name() const override { return "read-only folder"; }
    bool isEffective() const override
    {
        const auto probe = folder.getChildFile ("probe");
        if (! probe.create().wasOk())
            return true;
        probe.deleteFile();
        return false;
    }

private:
    juce::File folder;
};

/** A file-size limit of a few bytes: writing past it fails, for root as well (a full disk). */
class FileSizeLimit : public WriteFailure
{
public:
    FileSizeLimit()
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = 16;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() override
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    const char* name() const override { return "file size limit"; }
    bool isEffective() const override { return true; }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (LibraryFixture, TwoQuickSavesWriteOnce)
{
    auto& pool = manager().getThreadPool();
    {
        const BlockedPool blocked (pool);
        library().favorites = { "UFirst" };
        library().saveContent();
        library().favorites = { "USecond" };
        library().saveContent();

        // The first save had not started: the second one replaced it.
        EXPECT_EQ (blocked.countQueued (qfl::ThreadPool::libraryIndexSaveJobName), 1);
        EXPECT_FALSE (library().getIndexFile().exists());
    }

    const auto written = readIndex();
    EXPECT_TRUE (written.contains ("<F>USecond</F>"));
    EXPECT_FALSE (written.contains ("UFirst"));
}

TEST_F (LibraryFixture, TheIndexSaveWorksOnASnapshot)
{
    auto& pool = manager().getThreadPool();
    {
        const BlockedPool blocked (pool);
        library().favorites = { "USaved" };
        library().saveContent();
        library().favorites = { "UChangedAfterwards" };
    }
    EXPECT_TRUE (readIndex().contains ("<F>USaved</F>"));
}

TEST_F (LibraryFixture, AFailedWriteKeepsTheOldFile)
{
    writePreset ("UKept", { 1, 2, 3 });
    library().loadContent();
    library().favorites = { "UKept" };
    library().saveContent();
    const auto oldIndex = readIndex();
    const auto oldPreset = library().getPresetFile ("UKept").loadFileAsString();
    library().setLoadedPreset ("UKept");

    for (int kind = 0; kind < 2; ++kind)
    {
        std::unique_ptr<WriteFailure> failure;
        if (kind == 0)
            failure = std::make_unique<ReadOnlyFolder> (library().getUserPresetFolder().getParentDirectory());
        else
            failure = std::make_unique<FileSizeLimit>();
        if (! failure->isEffective())
            continue;
        const std::string name = failure->name();

        // A second folder for the preset case, so that both files sit behind the failure.
        auto userFolderFailure = kind == 0 ? std::make_unique<ReadOnlyFolder> (library().getUserPresetFolder())
                                           : std::unique_ptr<ReadOnlyFolder>();

        library().favorites = { "UKept", "UNew" };
        library().saveContent();
        waitForIndexSaves();
        EXPECT_FALSE (library().savePreset ("UKept", { 9, 9, 9 }, -1)) << name;
        EXPECT_FALSE (library().setTagsForPreset ("UKept", { 8, 8, 8 })) << name;
        EXPECT_FALSE (library().savePreset ("UBrandNew", { 9, 9, 9 }, -1)) << name;

        userFolderFailure.reset();
        failure.reset();
        EXPECT_EQ (library().getIndexFile().loadFileAsString(), oldIndex) << name;
        EXPECT_EQ (library().getPresetFile ("UKept").loadFileAsString(), oldPreset) << name;
        EXPECT_FALSE (library().getPresetFile ("UBrandNew").exists()) << name;
        EXPECT_EQ (library().getLoadedPresetTags(), (Tags { 1, 2, 3 })) << name;
        // No temporary file is left behind.
        EXPECT_EQ (library().getUserPresetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (library().getIndexFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}
