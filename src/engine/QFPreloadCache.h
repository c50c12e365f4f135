#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QFSoundFile;
struct QFSoundFileUser;

/** Keeps in memory, for every open sample file, the blocks around the start and end of each
    sound's region and loop, so that a voice can start, loop and end without waiting for the disk.

    The pool queues one merged list of wanted blocks per file; the thread reads them through the
    file's preload reader once requests have been quiet for a while (so a preset that is loading is
    read after its burst of requests, in one pass), or at once while a state load waits for them,
    and publishes them in the file's block table.
    The audio thread copies from there without a lock; the read-cache workers skip them.

    Which thread may touch what: the queue belongs to the queue lock, so any thread may queue,
    withdraw and wait: the pool under its registry lock, on whichever thread a state is loaded or
    deleted, and a load waiting for its preloads with the state-load lock held. The queue lock is
    innermost: nothing else is taken under it and it is never held while a block is read. A waiter
    gives it up while it waits, and the thread needs no lock that a waiter may hold, so every wait
    ends. Only the thread changes a file's preloaded record; the files it reads stay alive through
    the requests that name them. */
class QFPreloadCache : public juce::Thread
{
public:
    /** The thread reads nothing until this long after the last request for a new file. */
    static constexpr juce::uint32 quietPeriodMs = 100;
    /** How long the idle thread sleeps before it looks at the queue again. */
    static constexpr int idleWaitMs = 50;

    /** Starts the thread. */
    explicit QFPreloadCache (const juce::String& threadName);
    /** Stops the thread (after the request it is reading, if any), then drops the queue. */
    ~QFPreloadCache() override;

    /** The blocks a user wants preloaded: for the region and then the loop, the first and last
        numBuffers blocks of each (all of a shorter range; none of a range that starts and ends in
        one block). Blocks may repeat. */
    static std::vector<juce::int64> selectBlocks (int regionStart, int regionEnd, int loopStart, int loopEnd,
                                                  int numBuffers);

    /** Any thread: queues the list for the file; a list already queued for the file is replaced in
        its place. */
    void request (std::shared_ptr<QFSoundFile> file, std::vector<juce::int64> blocks);

    /** Any thread: drops every queued request of the file. */
    void removeRequests (const QFSoundFile& file);

    /** The longest a load waits for the preloads of what it loaded; a voice that starts on a block
        still missing after that plays silence there. */
    static constexpr int loadWaitMs = 10000;

    /** Any thread: reads what is queued at once, without the quiet period, and returns when nothing
        is queued or being read (true), or after timeoutMs (false). Requests that other threads
        queue meanwhile are waited for too. */
    bool waitUntilRead (int timeoutMs = loadWaitMs);

    /** Audio thread: copies the preloaded samples from position on into dest from index 0, up to
        the first block that is not preloaded; returns how many it copied. */
    int copyPreloadedBlocks (QFSoundFileUser& user, juce::AudioBuffer<float>& dest, int numSamples,
                             juce::int64 position) const;

    /** True when the file holds the block as preloaded. */
    bool isPreloaded (const QFSoundFile& file, juce::int64 block) const;

    void run() override;

private:
    struct PreloadRequest
    {
        std::shared_ptr<QFSoundFile> file;
        std::vector<juce::int64> blocks;
    };

    static void appendRangeBlocks (std::vector<juce::int64>& blocks, int start, int end, int numBuffers);

    /** Takes the oldest request once the queue has been quiet long enough; otherwise returns how
        long to wait before looking again. */
    int takeDueRequest (PreloadRequest& taken);

    void finishReading();

    std::deque<PreloadRequest> queue;
    juce::uint32 lastRequestTime = 0;
    bool reading = false;
    int hurryingWaiters = 0;
    std::mutex queueLock;
    std::condition_variable allRead;

    JUCE_DECLARE_NON_COPYABLE (QFPreloadCache)
};
