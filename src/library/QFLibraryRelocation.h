#pragma once

#include "core/qfl/File.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class QFLibraryContext;
class QFLibraryTransfer;

namespace qfl
{
class ThreadPool;
}

/** Moving the sample library: asks first, copies its files into the new folder on the pool behind
    a progress popup, and only then makes the library name the new folder and removes the
    originals. A cancel or a file that cannot be copied takes the copies back. */
class QFLibraryRelocation
{
public:
    /** The manager's sample library folder, written under the manager's lock, and its transfer
        progress; onMoved runs on the message thread once the library names the new folder. */
    QFLibraryRelocation (QFLibraryContext& context, qfl::ThreadPool& pool, juce::CriticalSection& libraryLock,
                         juce::File& libraryPath, double& transferProgress, std::function<void()> onMoved);

    /** Asks (popup 29) whether the sample library should move to the folder; nothing for the
        library folder itself (however spelled), an empty path, or a folder that does not exist.
        A folder inside the library, or one that holds it, is refused with popup 18. */
    void setLibraryPath (qfl::File&& newPath);
    /** The files a transfer moves: every registered audio format's, and sample archives. */
    juce::String getTransferPattern() const;
    /** Stops this relocation's transfer job, queued or running, and waits until it has. */
    void stopTransferJobs();

private:
    /** Copies the sample library's files into a new folder; the library moves when it finished. */
    class LibraryTransferJob;

    void transferLibraryTo (const juce::File& destination);
    void finishTransfer (const std::shared_ptr<QFLibraryTransfer>& transfer, int result);

    QFLibraryContext& context;
    qfl::ThreadPool& pool;
    juce::CriticalSection& libraryLock;
    juce::File& libraryPath;
    /** Written through std::atomic_ref. */
    double& transferProgress;
    std::function<void()> onMoved;

    JUCE_DECLARE_NON_COPYABLE (QFLibraryRelocation)
};
