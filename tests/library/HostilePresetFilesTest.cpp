/*
 * Plants one broken preset after another under a single key and checks that the library refuses it
 * when asked to load, preview, filter, tag or randomize. hostilePresets() supplies the cases,
 * place() turns a case into bytes, a folder, a pipe or a link, and the test runs them in a loop
 * against one instance. A good preset is the loaded one between rounds, so a round must restore it
 * and empty the popup and notification logs before the next begins.
 */
#include "library/LibraryFixture.h"
#include "library/QFGroupManager.h"

#include <sys/stat.h>

using namespace librarytest;

namespace
{
// Equals t0 in the table's root tag, so with this filter category the hostile preset matches
// exactly when its root can be read.
constexpr juce::uint8 hostileCategory = 130;

/** What lies in a preset's place: its bytes, or a special file. */
struct HostilePreset
{
    const char* name;
    std::string bytes;
    /** Whether its document element can still be read on its own (filtering reads only that). */
    bool rootReadable = false;
    enum class Special
    {
        none,
        folder,
        namedPipe,
        linkToEndlessDevice,
    } special = Special::none;
};

std::vector<HostilePreset> hostilePresets()
{
    // A start tag without its closing bracket; the cases built on it append the rest, or leave it
    // open.
    const juce::String root = "<Quillfen.Plinkmoor_Preset t0=\"130\" g0=\"GStrings\"";
    // In the second case, following the entities would yield six layers: b holds a three times,
    // and a holds two L elements.
    return {
        { "an entity defined in a DOCTYPE",
          ("<!DOCTYPE p [<!ENTITY e \"GStrings\">]>" + root.replace ("\"GStrings\"", "\"&e;\"") + "/>").toStdString() },
        { "entities that expand to markup", ("<!DOCTYPE p [<!ENTITY a \"<L/><L/>\"><!ENTITY b \"&a;&a;&a;\">]>" + root
                                             + "><Layers>&b;</Layers></Quillfen.Plinkmoor_Preset>")
                                                .toStdString() },
        { "nested far deeper than any preset",
          (root + "><Layers>" + juce::String::repeatedString ("<L>", 100000)).toStdString(), true },
        { "an unknown entity in an attribute", (root + " t1=\"&bogus;\"/>").toStdString() },
        { "a start tag that never ends",
          (root + " pad=\"" + juce::String::repeatedString ("x", 2 << 20)).toStdString() },
        { "an attribute without quotes", "<Quillfen.Plinkmoor_Preset t0=130/>" },
        { "bytes that are not UTF-8", "\xc3\x28\xff\xfe<\xc0>" },
        { "a folder in the file's place", {}, false, HostilePreset::Special::folder },
        { "a named pipe in the file's place", {}, false, HostilePreset::Special::namedPipe },
        { "a link to an endless device", {}, false, HostilePreset::Special::linkToEndlessDevice },
    };
}

/** Puts the hostile thing where the key's preset file belongs. */
void place (const HostilePreset& hostile, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    switch (hostile.special)
    {
        // Creating a file inside also creates the folder and leaves it non-empty, so it cannot be
        // deleted or replaced like a plain file.
        case HostilePreset::Special::folder:
            file.getChildFile ("inside").create();
            break;
        // Opening a pipe for reading blocks until a writer appears, so a reader that skips the
        // file type check hangs here instead of failing.
        case HostilePreset::Special::namedPipe:
            ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
            break;
        case HostilePreset::Special::linkToEndlessDevice:
            juce::File ("/dev/zero").createSymbolicLink (file, true);
            break;
        case HostilePreset::Special::none:
            file.replaceWithData (hostile.bytes.data(), hostile.bytes.size());
            break;
    }
}
} // namespace

TEST_F (LibraryFixture, HostilePresetFilesAreRefusedByEveryReader)
{
    auto& groups = manager().getGroupManager();
    groups.getGroupsFolder().createDirectory();
    // The group named by g0 exists, so the empty group names expected below cannot be put down to
    // an unknown group.
    juce::XmlElement ("Quillfen.Plinkmoor_Group").writeTo (groups.getGroupFile ("GStrings"));
    groups.refreshGroupList();
    writePreset ("UGood", { 5, 0, 0 });
    library().setLoadedPreset ("UGood");
    library().setPresetFilterCategory (hostileCategory);
    LibraryRecorder recorder (library());

    for (const auto& hostile : hostilePresets())
    {
        const auto file = library().getPresetFile ("UHostile");
        // Clears the previous round's file, folder, pipe or link, since place() expects the spot
        // to be free.
        file.deleteRecursively();
        place (hostile, file);
        // Taken before loadContent(), so the comparison at the end of the round covers that scan
        // too.
        const auto before = snapshotOf (library().getUserPresetFolder());
        library().loadContent();

        // Compares the address, not the content: any swap of the live state would show, even for
        // an equal one.
        const auto* live = &render.live();
        library().loadPreset ("UHostile");
        library().preloadPreset ("UHostile");
        library().previewPreset ("UHostile", 4);
        const auto popups = takePopups();
        // Three requests give exactly two popups, so they do not all report the refusal.
        ASSERT_EQ (popups.size(), 2u) << hostile.name;
        for (const auto& popup : popups)
        {
            EXPECT_EQ (popup.type, QFPopupType::failedToLoadPreset) << hostile.name;
            EXPECT_EQ (popup.text, "Hostile") << hostile.name;
        }
        EXPECT_EQ (&render.live(), live) << hostile.name;
        EXPECT_EQ (render.model().getPreviewState(), nullptr) << hostile.name;
        EXPECT_EQ (library().getLoadedPreset(), "UGood") << hostile.name;
        EXPECT_EQ (library().getPreloadedPreset(), "") << hostile.name;
        EXPECT_TRUE (recorder.take().empty()) << hostile.name;

        EXPECT_EQ (library().presetMatchesFilter ("UHostile"), hostile.rootReadable) << hostile.name;
        EXPECT_EQ (library().getPresetGroupNames ("UHostile"), (std::array<juce::String, 4> {})) << hostile.name;
        EXPECT_FALSE (library().setTagsForPreset ("UHostile", { 1, 2, 3 })) << hostile.name;
        // Has no result to check; a popup or changed file it caused would fail the last two checks
        // of the round.
        library().randomizeGroups (0);

        // Recorded as the loaded preset (a host state naming it): its tags only when its root reads.
        library().setLoadedPreset ("UHostile");
        EXPECT_EQ (library().getLoadedPresetTags(), hostile.rootReadable ? (Tags { 130, 0, 0 }) : (Tags {}))
            << hostile.name;
        library().setLoadedPreset ("UGood");
        // Drops the notifications of the two setLoadedPreset() calls, as the next round expects an
        // empty recorder.
        recorder.take();

        EXPECT_EQ (snapshotOf (library().getUserPresetFolder()), before) << hostile.name;
        EXPECT_TRUE (takePopups().empty()) << hostile.name;
    }
}
