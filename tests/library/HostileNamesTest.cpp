/*
 * Gives packs, presets, groups, patterns and samples names such as ~, .. or that of a symbolic
 * link, and checks that a sandbox home folder stays as it was. The names arrive in crafted
 * archives, in the index file or as arguments to direct calls. The fixture plants the links first;
 * the tests then run the library's own steps, and imports and pack changes are waited for before
 * the sandbox is checked. Three of the four tests end with plain names that must succeed, which
 * shows that the steps themselves work.
 */
#include "core/QFDocumentTypes.h"
#include "library/GroupFixture.h"
#include "library/QFArpsManager.h"
#include "library/QFGroupManager.h"
#include "library/SandboxHome.h"
#include "support/CraftedZip.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <unistd.h>

using namespace grouptest;
using librarytest::SandboxHome;
using testsupport::CraftedZip;

namespace
{
/** Names that reach the home folder, climb out or name a folder as they are. "link" is made a
    symbolic link into the home folder wherever the library would put a pack, preset, group or
    pattern of that name. */
const char* const hostileNames[] = { "~", "~/x", "~nobody", "~nobody/x", "..", "a/../..", "/tmp/absolute", "link" };

/** One pack document, its sample, preset and group, with the given names. */
juce::MemoryBlock packNamed (const juce::String& packName, const juce::String& soundName = "a.wav",
                             const juce::String& presetName = "One", const juce::String& iconName = {})
{
    juce::XmlElement pack (QFDocumentTypes::packTypeId);
    pack.setAttribute ("name", packName);
    // The preset's data stays empty until the end of the function, which fills entries[1]. The
    // icon is appended after it, so that position holds with or without an icon.
    std::vector<CraftedZip::Entry> entries { { "_samples/s0", "sample" }, { "_presets/p0.pmset", {} } };
    if (iconName.isNotEmpty())
    {
        pack.setAttribute ("icon", iconName);
        entries.push_back ({ iconName.toStdString(), "icon" });
    }
    // The listed name is separate from the archive entry _samples/s0, so a hostile sound name is
    // tested without the archive itself holding an odd path for the sample.
    pack.createNewChildElement ("Sounds")->createNewChildElement ("S")->addTextElement (soundName);
    auto* group = pack.createNewChildElement ("Groups")->createNewChildElement (QFDocumentTypes::groupTypeId);
    group->setAttribute ("name", "GCrafted");
    group->createNewChildElement ("S")->setAttribute ("f0", "0");
    pack.createNewChildElement ("Presets")->createNewChildElement ("P")->setAttribute ("name", presetName);

    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    auto* layers = preset.createNewChildElement ("Layers");
    layers->createNewChildElement ("L")->createNewChildElement ("Sounds")->createNewChildElement ("S")->setAttribute (
        "f0", "0");
    for (int layer = 1; layer < 4; ++layer)
        layers->createNewChildElement ("L");
    entries[1].data = preset.toString().toStdString();
    entries.push_back ({ "pack.qfx", pack.toString().toStdString() });
    return CraftedZip::build (entries);
}
} // namespace

/** Every path the library builds from a name of a pack, preset, group, pattern or sample, with the
    home folder a sandbox of canary files: nothing outside the library's folders changes. */
class HostileNamesFixture : public GroupFixture
{
public:
    HostileNamesFixture()
    {
        const auto canary = home.getFolder().getChildFile ("canary.txt");
        // Pack and sample folders get links to a folder, the file kinds get links to canary.txt
        // under their full file name. A write that followed a link would therefore change the
        // sandbox and be noticed.
        const std::pair<juce::File, juce::File> links[] = {
            { library().getImportedPresetFolder().getChildFile ("link"), home.getFolder() },
            { importedSamples().getChildFile ("link"), home.getFolder() },
            { importedGroupSamples().getChildFile ("link"), home.getFolder() },
            { library().getUserPresetFolder().getChildFile ("link" + QFDocumentTypes::presetFileExtension), canary },
            { groups().getGroupsFolder().getChildFile ("link" + QFDocumentTypes::groupFileExtension), canary },
            { manager().getArpsManager().getPatternsFolder().getChildFile ("link"
                                                                           + QFDocumentTypes::patternFileExtension),
              canary },
        };
        for (const auto& [link, target] : links)
        {
            // symlink does not create missing folders, so the parent must exist first.
            link.getParentDirectory().createDirectory();
            ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
        }
    }

    juce::File importedSamples() const { return libraryFolder().getChildFile ("Imported Samples"); }
    juce::File importedGroupSamples() const { return libraryFolder().getChildFile ("Imported Groups"); }

    void importPack (const juce::MemoryBlock& bytes)
    {
        // The bytes go through a real file because the import takes a URL. Waiting for the pool
        // lets the import finish before the caller checks its outcome.
        library().importPack (juce::URL (scratch.writeFile ("Hostile.pmpack", bytes)));
        finishPoolJobs();
    }

    void switchArchive (bool archived)
    {
        // Works on the first pack, so one must be loaded. Messages are pumped after the jobs have
        // ended, so that results handed over through the message queue arrive too.
        library().setPackUsingArchivedSamples (0, archived);
        library().waitForJobs();
        testsupport::pumpMessagesFor (20);
    }

    // Members are built before the constructor's body runs, so the links can already point into
    // this folder.
    SandboxHome home;
    testsupport::ScratchFolder scratch;
};

TEST_F (HostileNamesFixture, ImportingPacksWithHostileNamesRefusesThemAndTouchesNothingOutside)
{
    struct Case
    {
        juce::String what;
        juce::MemoryBlock pack;
    };
    // The eight names give 8 packs, 7 sounds and 7 presets, as link is left out of the last two,
    // and the icon makes 23 cases.
    std::vector<Case> cases;
    for (const juce::String name : hostileNames)
    {
        cases.push_back ({ "pack " + name, packNamed (name) });
        if (name == "link")
            continue; // a sound or preset of that name lands in the pack's own new folder
        cases.push_back ({ "sound " + name, packNamed ("Crafted", name) });
        cases.push_back ({ "preset " + name, packNamed ("Crafted", "a.wav", name) });
    }
    cases.push_back ({ "icon ~", packNamed ("Crafted", "a.wav", "One", "~") });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        importPack (c.pack);
        EXPECT_TRUE (home.isUntouched());
        EXPECT_TRUE (library().packs.empty());
        const auto popups = takePopupTypes();
        // Other popups may come too; the failed import must be among them.
        EXPECT_NE (std::find (popups.begin(), popups.end(), QFPopupType::failedToImportPack), popups.end());
    }

    // The positive control: a pack of a plain name (one the framework does not expand) lands inside.
    importPack (packNamed ("$HOME"));
    ASSERT_EQ (library().packs.size(), 1u);
    EXPECT_TRUE (importedSamples().getChildFile ("$HOME/a.wav").existsAsFile());
    EXPECT_TRUE (home.isUntouched());
}

TEST_F (HostileNamesFixture, PacksOfHostileNamesFromTheIndexAreRemovedAndSwitchedWithoutTouchingAnythingOutside)
{
    for (const auto* name : hostileNames)
    {
        // Both ways of removing are tried on a freshly loaded index, since the pack is gone after
        // each round. Eight names make 16 rounds.
        for (const bool alsoSamples : { true, false })
        {
            SCOPED_TRACE (juce::String (name) + (alsoSamples ? ", with its samples" : ", presets only"));
            juce::XmlElement index ("Quillfen.Plinkmoor_PresetLibrary");
            index.setAttribute ("path", library().libraryPath.getFullPathName());
            auto* pack = index.createNewChildElement ("Packs")->createNewChildElement ("Pack");
            pack->setAttribute ("name", name);
            // The name, the sample folder and the icon can each lead to a path of their own, so
            // all three carry the hostile text.
            pack->setAttribute ("sfolder", name);
            pack->setAttribute ("icon", name);
            writeIndex (index.toString());
            library().loadContent();
            // Unlike an import, loading the index keeps a pack of such a name, and the steps below
            // need it at position 0.
            ASSERT_EQ (library().packs.size(), 1u);

            switchArchive (true);
            switchArchive (false);
            library().removePack (0, alsoSamples);
            finishPoolJobs();
            EXPECT_TRUE (home.isUntouched());
            EXPECT_TRUE (library().packs.empty());
        }
    }
}

TEST_F (HostileNamesFixture, PresetsGroupsAndPatternsOfHostileNamesTouchNothingOutside)
{
    ASSERT_TRUE (library().savePreset ("UMine", {}, -1));
    // Gives layer 0 something to save, so a refused group can be put down to its name; the same
    // layer saves as GPlain later.
    addSounds (0, { writeSample ("s.wav") });
    auto& arps = manager().getArpsManager();
    for (const auto* name : hostileNames)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (library().renamePreset ("UMine", juce::String ("U") + name));
        EXPECT_FALSE (library().savePreset (juce::String ("U") + name, {}, -1));
        EXPECT_FALSE (groups().saveGroupWithName (juce::String ("G") + name, 0));
        EXPECT_FALSE (arps.savePattern (name));
        // No result is checked here; the sandbox shows whether the target of a link was changed or
        // deleted.
        arps.removePattern (name);
        EXPECT_TRUE (home.isUntouched());
    }
    takePopupTypes();

    // The positive controls: the same steps with plain names leave their files inside.
    EXPECT_TRUE (library().renamePreset ("UMine", "UYours"));
    // The rename can succeed only if UMine outlived the eight refused attempts.
    EXPECT_TRUE (library().getPresetFile ("UYours").existsAsFile());
    EXPECT_TRUE (groups().saveGroupWithName ("GPlain", 0));
    EXPECT_TRUE (arps.savePattern ("Plain"));
    EXPECT_TRUE (home.isUntouched());
}

TEST_F (HostileNamesFixture, GroupArchivesOfHostileNamesTouchNothingOutside)
{
    const auto archiveOf = [] (const juce::String& listedName)
    {
        juce::XmlElement group (QFDocumentTypes::groupTypeId);
        group.createNewChildElement ("S")->setAttribute ("f0", "0");
        group.createNewChildElement ("Samples")->createNewChildElement ("S")->addTextElement (listedName);
        return CraftedZip::build ({ { "_samples/s0", "sample" }, { "group.qfx", group.toString().toStdString() } });
    };
    const auto import = [this] (const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        groups().importGroup (juce::URL (scratch.writeFile (fileName, bytes)), 0);
        finishPoolJobs();
    };

    // Archive names become the group's name and its folder of samples; listed names its files.
    for (const auto* name : { "~", "~nobody", "link", ".." })
    {
        // Just four of the names are used, as the others contain a slash and could not be the name
        // of a single file.
        SCOPED_TRACE (name);
        import (juce::String (name) + QFDocumentTypes::groupArchiveExtension, archiveOf ("a.wav"));
        EXPECT_FALSE (groups().containsGroup (juce::String ("G") + name));
        EXPECT_TRUE (home.isUntouched());
    }
    for (const auto* listed : hostileNames)
    {
        SCOPED_TRACE (listed);
        import (juce::String ("Listed") + QFDocumentTypes::groupArchiveExtension, archiveOf (listed));
        EXPECT_TRUE (home.isUntouched());
        // Whether such an import is accepted is left open, so whatever came of it is removed
        // before the next round uses the same group name.
        groups().removeGroup ("GListed");
    }
    takePopupTypes();

    import (juce::String ("Plain") + QFDocumentTypes::groupArchiveExtension, archiveOf ("a.wav"));
    EXPECT_TRUE (groups().containsGroup ("GPlain"));
    EXPECT_TRUE (importedGroupSamples().getChildFile ("Plain/a.wav").existsAsFile());
    EXPECT_TRUE (home.isUntouched());
}
