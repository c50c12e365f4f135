/*
 * Moves the sample library in stages: a confirmation popup, a copy job on the shared pool behind a
 * progress popup, then a settlement that keeps the copies or takes them back. The job and the
 * progress popup's callback share one QFLibraryTransfer through a shared_ptr, so it lives until
 * the last user lets go. The job closes the popup with a result code, and finishTransfer tests
 * such a code to choose between keeping and cancelling. Whoever wins claimSettlement settles the
 * transfer, so job and callback cannot both do it.
 */
#include "library/QFLibraryRelocation.h"

#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryContext.h"
#include "library/QFLibraryManager.h"
#include "library/QFLibraryTransfer.h"
#include "session/QFPopupController.h"

#include <atomic>

namespace
{
constexpr const char* nestedFolderRefusal =
    "The sample library was not moved: the new folder holds it or lies inside it."
    "\r\n\r\n";
} // namespace

class QFLibraryRelocation::LibraryTransferJob : public juce::ThreadPoolJob
{
public:
    LibraryTransferJob (QFLibraryRelocation& owner, std::shared_ptr<QFLibraryTransfer> work, double* progressValue)
        : juce::ThreadPoolJob (qfl::ThreadPool::libraryTransferJobName),
          relocation (&owner),
          transfer (std::move (work)),
          progress (progressValue)
    {
    }

    // Runs on a pool thread. A job removed from the queue before it got here has copied nothing,
    // so it leaves nothing to take back.
    JobStatus runJob() override
    {
        setProgress (0.0);
        auto& popups = relocation->context.getPopupController();
        juce::File failedFile;
        // copyAll asks shouldExit between files, so a stop request takes effect once the file in
        // progress is done.
        const auto outcome = transfer->copyAll ([this] { return shouldExit(); },
                                                [this] (double done) { setProgress (done); }, failedFile);

        switch (outcome)
        {
            case QFLibraryTransfer::Outcome::copied:
                // The settlement is not claimed here: the copying is complete, but a cancel may
                // still arrive first. finishTransfer decides and claims.
                popups.removePopupMessage (QFPopupType::libraryTransferProgress, QFPopupController::resultYes);
                break;
            case QFLibraryTransfer::Outcome::stopped:
                // Cancelled: the copies go on a job of their own, so the canceller need not wait.
                if (transfer->claimSettlement())
                    relocation->pool.addJob ([work = transfer] { work->rollBack(); });
                break;
            case QFLibraryTransfer::Outcome::failed:
                // The copies are taken back before the popups change, so they are gone by the time
                // the error is reported. copied stays false after a failure, so finishTransfer
                // finds nothing more to settle.
                if (transfer->claimSettlement())
                    transfer->rollBack();
                popups.removePopupMessage (QFPopupType::libraryTransferProgress, QFPopupController::resultNo);
                popups.addPopupMessage (QFPopupType::customError,
                                        "The sample library was not moved: this file could not be copied."
                                        "\r\n\r\n"
                                            + failedFile.getFullPathName());
                break;
        }
        return jobHasFinished;
    }

    /** Selects the transfer jobs of one relocation. */
    class OfRelocation : public juce::ThreadPool::JobSelector
    {
    public:
        explicit OfRelocation (const QFLibraryRelocation& owner) : relocation (&owner) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override
        {
            // The pool is shared, so other jobs must be left alone. That includes the queued
            // commit and rollBack lambdas, which are not of this class: stopping a transfer does
            // not drop its clean-up.
            const auto* transferJob = dynamic_cast<LibraryTransferJob*> (job);
            return transferJob != nullptr && transferJob->relocation == relocation;
        }

    private:
        const QFLibraryRelocation* relocation;
    };

private:
    // The target is a plain double that other threads may read meanwhile, so each concurrent
    // access has to go through std::atomic_ref.
    void setProgress (double value) { std::atomic_ref<double> (*progress).store (value); }

    QFLibraryRelocation* relocation;
    std::shared_ptr<QFLibraryTransfer> transfer;
    double* progress;
};

//==================================================================================================

QFLibraryRelocation::QFLibraryRelocation (QFLibraryContext& owner, qfl::ThreadPool& sharedPool,
                                          juce::CriticalSection& managerLock, juce::File& library, double& progress,
                                          std::function<void()> moved)
    : context (owner),
      pool (sharedPool),
      libraryLock (managerLock),
      libraryPath (library),
      transferProgress (progress),
      onMoved (std::move (moved))
{
}

juce::String QFLibraryRelocation::getTransferPattern() const
{
    // The wildcards are joined with ";", the character at which QFLibraryTransfer splits the
    // pattern again.
    return context.getFormatManager().getWildcardForAllFormats() + ";*" + QFDocumentTypes::sampleArchiveExtension;
}

void QFLibraryRelocation::setLibraryPath (qfl::File&& newPath)
{
    const auto destination = newPath.getFile();
    // These cases end without a popup. The same-location test is needed before the nesting test,
    // because isNested is false for two equal paths.
    if (newPath.isEmpty() || ! destination.isDirectory()
        || QFLibraryTransfer::isSameLocation (destination, libraryPath))
        return;

    // The copies would land among the originals (or the originals among the copies), and the
    // clean-up would delete one with the other.
    if (QFLibraryTransfer::isNested (destination, libraryPath))
    {
        context.getPopupController().addPopupMessage (QFPopupType::customError, juce::String (nestedFolderRefusal)
                                                                                    + destination.getFullPathName());
        return;
    }

    const auto text = "Old sample library location:\r\n" + libraryPath.getFullPathName()
                      + "\r\n\r\nNew sample library location:\r\n" + destination.getFullPathName();
    // destination is captured by value, as newPath may be gone when the answer comes. this is
    // captured as a pointer, so the relocation must outlive the popup.
    context.getPopupController().addPopupMessage (QFPopupType::confirmLibraryTransfer, text,
                                                  [this, destination] (int result)
                                                  {
                                                      if (result == QFPopupController::resultYes)
                                                          transferLibraryTo (destination);
                                                  });
}

void QFLibraryRelocation::transferLibraryTo (const juce::File& destination)
{
    auto& popups = context.getPopupController();
    // Done before anything is queued, so a destination where the folder cannot be made ends the
    // move with no copies to take back. A folder that already exists counts as success.
    if (! destination.getChildFile (QFLibraryManager::importedSamplesFolderName).createDirectory())
    {
        popups.addPopupMessage (QFPopupType::customError, {});
        return;
    }

    auto transfer = std::make_shared<QFLibraryTransfer> (libraryPath, destination, getTransferPattern());
    // Reset before the popup appears, so it does not start with the value the last transfer left
    // behind.
    std::atomic_ref<double> (transferProgress).store (0.0);
    // The popup goes up before the job is queued: with no files to copy the job finishes at once,
    // and it must find a popup to remove.
    popups.addPopupMessage (
        QFPopupType::libraryTransferProgress, {}, [this, transfer] (int result) { finishTransfer (transfer, result); },
        &transferProgress);
    pool.addJob (new LibraryTransferJob (*this, transfer, &transferProgress), true);
}

void QFLibraryRelocation::finishTransfer (const std::shared_ptr<QFLibraryTransfer>& transfer, int result)
{
    // copied is tested before the claim: claiming an unfinished transfer would use up the one
    // settlement its job needs for its own roll-back.
    if (result == QFPopupController::resultYes && transfer->copied && transfer->claimSettlement())
    {
        {
            const juce::ScopedLock sl (libraryLock);
            // libraryPath refers to the manager's own member, so this assignment is the actual
            // switch to the new folder.
            libraryPath = transfer->getDestination();
        }
        // Called after the lock's scope has ended, so the callback does not run inside it.
        onMoved();
        // The originals go only now that the library names the new folder.
        pool.addJob ([transfer] { transfer->commit(); });
        return;
    }

    // Cancelled (or failed): a running copy stops at its next file and takes its copies back; one
    // that had just finished is taken back here.
    stopTransferJobs();
    // With the job gone, copied can no longer change. If it is true, the job finished before the
    // stop reached it and left its copies unsettled; otherwise the job has dealt with them itself.
    if (transfer->copied && transfer->claimSettlement())
        pool.addJob ([transfer] { transfer->rollBack(); });
}

void QFLibraryRelocation::stopTransferJobs()
{
    LibraryTransferJob::OfRelocation ownJobs (*this);
    if (pool.getNumJobs() == 0)
        return;
    // removeAllJobs returns false when a job is still running after the time-out, so this repeats
    // until none is left. The jobs hold a raw pointer to this relocation, so it must not go away
    // before they do.
    while (! pool.removeAllJobs (true, qfl::ThreadPool::removalTimeOutMs, &ownJobs))
    {
    }
}
