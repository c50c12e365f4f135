// The browser and the preset bar read the pack list on the message thread while the import job
// appends to it on the pool. ThreadSanitizer reports a read that the library's lock does not order
// against that append.

#include "browser/BrowserFixture.h"

#include "browser/QFPackBox.h"
#include "browser/QFPackThumbnailBox.h"
#include "panels/QFPresetController.h"
#include "support/SanitizerSlowdown.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
class PackListReadersTest : public BrowserFixture
{
protected:
    /** Pack 0 exported (with presets that can be imported again) and then taken off the list. */
    juce::File exportAndRemoveFirstPack()
    {
        const QFKeySet keys { "ICinematic Strings/Aurora 1", "ICinematic Strings/Velvet 1" };
        for (const auto& key : keys)
            EXPECT_TRUE (library().savePreset (key, { 130, 0, 0 }, -1));
        library().packs[0].presets = keys;

        const auto file = scratch.getChildFile ("Strings.pmpack");
        library().exportPack (0, file, {}, false);
        finishPoolJobs();
        library().packs.erase (library().packs.begin());
        library().saveContent();
        finishPoolJobs();
        takePopupTypes();
        return file;
    }

    /** What a repaint of the library page and the preset bar reads, without delivering messages:
        the import's own notification must not be what orders these reads. */
    void repaint (QFLibraryPanel& page, QFPresetController::PresetButton& presetBar)
    {
        page.packEditor->createComponentSnapshot (page.packEditor->getLocalBounds());
        presetBar.createComponentSnapshot (presetBar.getLocalBounds());
        page.resized();
        page.createComponentSnapshot (page.getLocalBounds());
        page.presetList->rebuildItems (true);
    }

    testsupport::ScratchFolder scratch;
};

TEST_F (PackListReadersTest, TheBrowserRepaintsWhileAPackIsImported)
{
    generateLibrary();
    const auto packFile = exportAndRemoveFirstPack();
    ASSERT_TRUE (packFile.existsAsFile());

    // The pack box paints the selected pack's details, the preset bar the loaded preset's pack.
    library().setSelectedPackIndex (0);
    library().setLoadedPreset (*library().getPack (0)->presets.begin());
    auto page = makePage (1200, pageHeight);
    QFPresetController::PresetButton presetBar (library());
    presetBar.setSize (300, 40);

    const auto packsBefore = library().getNumPacks();
    ASSERT_TRUE (library().importPack (juce::URL (packFile)));
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (20000 * testsupport::sanitizerSlowdown);
    while (library().getNumPacks() == packsBefore && juce::Time::getMillisecondCounter() < deadline)
        repaint (*page, presetBar);
    // Once more after the append: the reads that follow it, before its notification arrives.
    repaint (*page, presetBar);
    finishPoolJobs();

    // The import itself went through and the page followed it.
    ASSERT_EQ (library().getNumPacks(), packsBefore + 1);
    EXPECT_EQ (library().getPack ((juce::int16) packsBefore)->name, "Cinematic Strings");
    EXPECT_EQ ((int) page->packThumbnailBox->thumbnails.size(), packsBefore + 1);
}
} // namespace
} // namespace browsertest
