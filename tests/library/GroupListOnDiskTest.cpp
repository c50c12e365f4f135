/*
 * Checks that a newly built instance knows the groups already on disk before any list has been
 * shown. The fixture writes two group files, and each test then builds a second processor on the
 * same library folder and steps through, exports, imports or preloads groups with it. Both
 * instances share the files and the process's thread pool but not their group lists, so a group
 * written through one is unknown to the other until that one reads the folder again.
 */
#include "core/qfl/ZipReader.h"
#include "library/GroupFixture.h"
#include "processor/QFProcessor.h"
#include "support/ScratchFolder.h"

#include <atomic>

using namespace grouptest;

namespace
{
/** Another instance, built after the group files were written, as after a restart. It shows no
    group list, so only the manager's own reading can have listed them. */
struct FreshInstance
{
    // The library path is set once the processor exists, so the groups must be found without the
    // path being known during construction.
    explicit FreshInstance (const juce::File& libraryFolder) { library().libraryPath = libraryFolder; }

    QFManager& manager() { return processor.getManager(); }
    QFGroupManager& groups() { return manager().getGroupManager(); }
    QFLibraryManager& library() { return manager().getLibraryManager(); }

    // Leaves the messages in place, so repeated calls return earlier popups again; tests look for
    // one type in the list instead of comparing it whole.
    std::vector<QFPopupType> popupTypes()
    {
        std::vector<QFPopupType> types;
        for (const auto& message : manager().getPopupController().getMessages())
            types.push_back (message.type);
        return types;
    }

    QFProcessor processor;
};

// Null when the archive has no pack.qfx or its text does not parse.
std::unique_ptr<juce::XmlElement> packDocumentOf (const juce::File& archive)
{
    qfl::ZipReader reader (new juce::FileInputStream (archive), true);
    std::unique_ptr<juce::InputStream> stream (reader.createStreamForEntry (reader.getIndexOfFileName ("pack.qfx")));
    return stream != nullptr ? juce::parseXML (stream->readEntireStreamAsString()) : nullptr;
}

bool contains (const std::vector<QFPopupType>& types, QFPopupType type)
{
    return std::find (types.begin(), types.end(), type) != types.end();
}
} // namespace

class GroupListOnDiskFixture : public GroupFixture
{
public:
    GroupListOnDiskFixture()
    {
        writeGroup ("GPads", { writeSample ("pads.wav") });
        writeGroup ("GKeys", { writeSample ("keys.wav") });
    }

    testsupport::ScratchFolder scratch;
};

TEST_F (GroupListOnDiskFixture, AFreshInstanceKnowsTheGroupsOnDisk)
{
    FreshInstance fresh (libraryFolder());
    EXPECT_EQ (fresh.groups().getGroups(), (QFKeySet { "GKeys", "GPads" }));

    // The layer's arrows step through the groups on disk.
    fresh.groups().loadAdjacentGroup (0, 1);
    // With no group on the layer, a step of 1 goes to the first key in order, GKeys, and the next
    // step to GPads.
    EXPECT_EQ (fresh.groups().getGroupName (0), "GKeys");
    fresh.groups().loadAdjacentGroup (0, 1);
    EXPECT_EQ (fresh.groups().getGroupName (0), "GPads");
}

TEST_F (GroupListOnDiskFixture, AFreshInstanceExportsTheLoadedGroupAndRefusesToImportOverIt)
{
    const auto archive = scratch.getChildFile ("Pads.pmgroup");
    {
        // The block ends this instance before the import, so the second one starts with nothing
        // but the files.
        FreshInstance fresh (libraryFolder());
        fresh.groups().setGroupName (0, "GPads");
        auto done = std::make_shared<std::atomic<bool>> (false);
        fresh.groups().exportGroup (
            archive, [done] { *done = true; }, 0);
        // The pool is shared by the whole process, so the fixture's wait covers the jobs of this
        // instance too.
        finishPoolJobs();
        EXPECT_TRUE (*done);
        EXPECT_FALSE (contains (fresh.popupTypes(), QFPopupType::failedToExportGroup));
    }
    ASSERT_TRUE (archive.existsAsFile());

    const auto groupFile = groups().getGroupFile ("GPads");
    const auto before = groupFile.loadFileAsString();
    FreshInstance fresh (libraryFolder());
    fresh.groups().importGroup (juce::URL (archive), 1);
    finishPoolJobs();
    EXPECT_TRUE (contains (fresh.popupTypes(), QFPopupType::groupAlreadyExists));
    EXPECT_EQ (groupFile.loadFileAsString(), before);
    // A refused import leaves the layer without a group name.
    EXPECT_EQ (fresh.groups().getGroupName (1), "");
}

TEST_F (GroupListOnDiskFixture, AFreshInstancePreloadsAndExportsThePresetsGroups)
{
    // Loading the group first makes the saved preset refer to it on layer 0, which is the index
    // checked after the preload.
    ASSERT_TRUE (groups().loadGroupWithName ("GPads", 0));
    ASSERT_TRUE (library().savePreset ("UPadded", {}, -1));

    FreshInstance fresh (libraryFolder());
    fresh.library().preloadPreset ("UPadded");
    EXPECT_EQ (fresh.library().preloadedGroupIds[0], "GPads");

    // The pack lists just the preset; the group has to be found through it.
    QFLibraryManager::Pack pack;
    pack.name = "Padded";
    pack.presets.insert ("UPadded");
    fresh.library().packs.push_back (pack);
    const auto target = scratch.getChildFile ("Padded.pmpack");
    auto done = std::make_shared<std::atomic<bool>> (false);
    fresh.library().exportPack (
        0, target, [done] { *done = true; }, false);
    finishPoolJobs();
    ASSERT_TRUE (*done);

    const auto document = packDocumentOf (target);
    ASSERT_NE (document, nullptr);
    const auto* packGroups = document->getChildByName ("Groups");
    ASSERT_NE (packGroups, nullptr);
    // GKeys is on disk as well but no preset in the pack uses it, so it stays out.
    ASSERT_EQ (packGroups->getNumChildElements(), 1);
    EXPECT_EQ (packGroups->getChildElement (0)->getStringAttribute ("name"), "GPads");
}

TEST_F (GroupListOnDiskFixture, ShowingAGroupListReadsTheFolderAgain)
{
    const std::vector<std::pair<const char*, std::function<void (QFGroupManager&)>>> shows = {
        { "layer's drop-down", [] (QFGroupManager& g) { g.setShowGroupPopup (true, nullptr, 0); } },
        { "sounds editor's list", [] (QFGroupManager& g) { g.setShowGroupPopupForSoundEditor (true); } },
    };
    for (const auto& [name, show] : shows)
    {
        SCOPED_TRACE (name);
        FreshInstance fresh (libraryFolder());
        // Holds only because the instance is built before the file is written; otherwise its first
        // reading would already find the group.
        ASSERT_FALSE (fresh.groups().containsGroup ("GLater"));
        // Refreshes the list of the fixture's own manager, not that of the fresh instance.
        writeGroup ("GLater", { writeSample ("later.wav") });
        show (fresh.groups());
        EXPECT_TRUE (fresh.groups().containsGroup ("GLater"));
        // Removed so that the second round again starts without this group.
        groups().removeGroup ("GLater");
    }
}
