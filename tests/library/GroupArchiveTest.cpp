/*
 * Checks that a group survives export to an archive and import into a library, and that a failed
 * export or import leaves the disk as it was. In an archive, each sound's f0 holds the position of
 * a sample in the document's Samples list, and the sample's bytes lie in the entry _samples/s plus
 * that position; after import f0 holds a path below the library folder instead. Exports and
 * imports run as pool jobs, so the helpers wait for the pool before a test reads results. Popups
 * gather until taken, so a test takes those of one step before it checks the next.
 */
#include "core/QFDocumentTypes.h"
#include "core/qfl/ZipReader.h"
#include "library/GroupFixture.h"
#include "library/QFGroupArchive.h"
#include "model/QFLayer.h"
#include "support/CraftedZip.h"
#include "support/ScratchFolder.h"

#include <atomic>

using namespace grouptest;
using testsupport::CraftedZip;

namespace
{
// A file that cannot be read gives an empty block, not a failure.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

std::string textOf (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

/** The archive's entry names in stored order, each with whether it is stored uncompressed. */
std::vector<std::pair<juce::String, bool>> entriesOf (const juce::File& archive)
{
    qfl::ZipReader reader (new juce::FileInputStream (archive), true);
    std::vector<std::pair<juce::String, bool>> entries;
    for (int index = 0; index < reader.getNumEntries(); ++index)
        entries.emplace_back (reader.getEntryName (index), ! reader.getStoredEntryRange (index).isEmpty());
    return entries;
}

juce::MemoryBlock entryBytes (const juce::File& archive, const juce::String& name)
{
    qfl::ZipReader reader (new juce::FileInputStream (archive), true);
    std::unique_ptr<juce::InputStream> stream (reader.createStreamForEntry (reader.getIndexOfFileName (name)));
    juce::MemoryBlock bytes;
    // Without a stream the block stays empty, so a missing entry shows up as a mismatch in the
    // caller's comparison.
    if (stream != nullptr)
        stream->readIntoMemoryBlock (bytes);
    return bytes;
}

// Null when group.qfx is missing or does not parse.
std::unique_ptr<juce::XmlElement> documentOf (const juce::File& archive)
{
    return juce::parseXML (entryBytes (archive, "group.qfx").toString());
}

// Reads just the direct S children, so the names listed under Samples, which are S elements too,
// do not count. A sound without f0 gives a marker text, which keeps a missing reference apart from
// an empty one.
juce::StringArray referencesOf (const juce::XmlElement& group)
{
    juce::StringArray references;
    for (const auto* sound : group.getChildWithTagNameIterator ("S"))
        references.add (sound->getStringAttribute ("f0", "<none>"));
    return references;
}

/** A group document whose sounds name the given positions, listing the given sample names. */
std::string groupText (std::initializer_list<const char*> references, std::initializer_list<const char*> listed)
{
    juce::XmlElement group (QFDocumentTypes::groupTypeId);
    for (const auto* reference : references)
        group.createNewChildElement ("S")->setAttribute ("f0", reference);
    // The list follows the sounds, as in an exported document; a name's place in it, counted from
    // 0, is the number that f0 refers to.
    auto* samples = group.createNewChildElement ("Samples");
    for (const auto* name : listed)
        samples->createNewChildElement ("S")->addTextElement (juce::String::fromUTF8 (name));
    return group.toString().toStdString();
}

// A message counts as open only while findMessage still returns it for its id; being listed by
// getMessages is not enough.
bool isOpen (QFPopupController& popups, QFPopupType type)
{
    for (const auto& message : popups.getMessages())
        if (message.type == type && popups.findMessage (message.id) != nullptr)
            return true;
    return false;
}
} // namespace

// Runs exports and imports to their end and keeps the archives in a folder of their own, so that
// they do not show up in the snapshots taken of the library.
class GroupArchiveFixture : public GroupFixture
{
public:
    /** Exports the layer's group and waits for the job; true when onDone ran. */
    bool exportLayerGroup (juce::uint8 layer, const juce::File& target)
    {
        // The callback holds its own share of the flag, so the flag outlives this function if the
        // job is still running when the wait ends. It is atomic because the callback may run on
        // another thread.
        auto done = std::make_shared<std::atomic<bool>> (false);
        groups().exportGroup (
            target, [done] { *done = true; }, layer);
        finishPoolJobs();
        return *done;
    }

    // Returns nothing about the outcome, which tests read from the popups, the group list or the
    // files.
    void importArchive (const juce::File& archive, juce::uint8 layer = 0)
    {
        groups().importGroup (juce::URL (archive), layer);
        finishPoolJobs();
    }

    juce::File writeArchive (const juce::String& fileName, const std::vector<CraftedZip::Entry>& entries)
    {
        return scratch.writeFile (fileName, CraftedZip::build (entries));
    }

    // Takes the name without the leading G of the group's key: the samples of GKit lie in the
    // folder Kit. The folder is not created here, and it follows libraryPath if a test changes
    // that.
    juce::File importFolder (const juce::String& name)
    {
        return library().libraryPath.getChildFile ("Imported Groups").getChildFile (name);
    }

    /** Imports the archive, expects popup 13 and nothing changed, and deletes the archive. */
    void expectImportFailsAndLeavesNoTrace (const juce::File& archive)
    {
        // Both states are compared whole afterwards, so a sample left behind or a group listed too
        // early fails as well.
        const auto libraryBefore = librarytest::snapshotOf (libraryFolder());
        const auto groupsBefore = groups().getGroups();

        importArchive (archive);

        // The comparison covers every popup not yet taken, so one left over from an earlier step
        // would fail here; callers take theirs first.
        EXPECT_EQ (takePopupTypes(),
                   (std::vector<QFPopupType> { QFPopupType::loadingProgress, QFPopupType::failedToImportGroup }));
        EXPECT_FALSE (isOpen (manager().getPopupController(), QFPopupType::loadingProgress));
        EXPECT_EQ (librarytest::snapshotOf (libraryFolder()), libraryBefore);
        EXPECT_EQ (groups().getGroups(), groupsBefore);
        archive.deleteFile();
    }

    testsupport::ScratchFolder scratch;
};

TEST_F (GroupArchiveFixture, RoundTripStoresASharedSampleOnceAndImportsIntoAnotherLibrary)
{
    const auto kick = writeSample ("Kit/kick.wav");
    const auto snare = writeSample ("Kit/snare.wav");
    // Three sounds on two files: the kick is used twice but may be stored once.
    addSounds (0, { kick, kick, snare });
    ASSERT_TRUE (groups().saveGroupWithName ("GKit", 0));

    const auto archive = scratch.getChildFile ("out/Kit.pmgroup");
    ASSERT_TRUE (exportLayerGroup (0, archive));
    EXPECT_TRUE (takePopupTypes().empty());

    using Entries = std::vector<std::pair<juce::String, bool>>;
    // The samples come in the order of their first use, ahead of the group document, and none of
    // the entries is compressed.
    EXPECT_EQ (entriesOf (archive),
               (Entries { { "_samples/s0", true }, { "_samples/s1", true }, { "group.qfx", true } }));
    EXPECT_EQ (entryBytes (archive, "_samples/s0"), bytesOf (kick));
    EXPECT_EQ (entryBytes (archive, "_samples/s1"), bytesOf (snare));
    const auto exported = documentOf (archive);
    ASSERT_NE (exported, nullptr);
    // The document carries no name because the import takes it from the archive's file name:
    // Kit.pmgroup becomes GKit.
    EXPECT_FALSE (exported->hasAttribute ("name"));
    EXPECT_EQ (referencesOf (*exported), (juce::StringArray { "0", "0", "1" }));
    const auto* listed = exported->getChildByName ("Samples");
    ASSERT_NE (listed, nullptr);
    EXPECT_EQ (exported->getChildElement (exported->getNumChildElements() - 1), listed);
    EXPECT_EQ (listed->getNumChildElements(), 2);
    EXPECT_EQ (listed->getChildElement (0)->getAllSubText(), "kick.wav");
    EXPECT_EQ (listed->getChildElement (1)->getAllSubText(), "snare.wav");

    // Into another library, where no group of that name exists.
    groups().removeGroup ("GKit");
    // From here on importFolder points into the other library, while libraryFolder still gives the
    // first one.
    library().libraryPath = scratch.getChildFile ("Other Library");
    // Created after removeGroup, so that the notifications of the removal are not among the
    // recorded events.
    GroupRecorder recorder (groups());
    importArchive (archive, 2);

    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::loadingProgress);
    EXPECT_EQ (manager().getPopupController().findMessage (popups[0].id), nullptr);
    EXPECT_EQ (recorder.take(), (Events { "group GKit", "editor list 0" }));
    EXPECT_EQ (groups().getGroupName (2), "GKit");
    // The import puts the group's name on the layer but loads no sounds into it; loading is a
    // separate call, made below for layer 3.
    EXPECT_TRUE (liveLayer (2).sounds.empty());
    // This comes to 0.2 + 0.8 * 2 / 4 = 0.6: the field keeps the last value reached and is not
    // moved on to 1 at the end.
    EXPECT_DOUBLE_EQ (groups().importProgress, 0.2 + 0.8 * 2 / (3 + 1));

    const auto stored = juce::parseXML (groups().getGroupFile ("GKit"));
    ASSERT_NE (stored, nullptr);
    EXPECT_FALSE (stored->hasAttribute ("name"));
    EXPECT_EQ (stored->getChildByName ("Samples"), nullptr);
    // Positions 0, 0 and 1 have become paths relative to the library folder, written with forward
    // slashes, and the Samples list they pointed into is gone.
    EXPECT_EQ (referencesOf (*stored),
               (juce::StringArray { "Imported Groups/Kit/kick.wav", "Imported Groups/Kit/kick.wav",
                                    "Imported Groups/Kit/snare.wav" }));
    EXPECT_EQ (bytesOf (importFolder ("Kit").getChildFile ("kick.wav")), bytesOf (kick));

    // Loading proves that the relative paths resolve against the library folder now in use.
    ASSERT_TRUE (groups().loadGroupWithName ("GKit", 3));
    EXPECT_EQ (samplesOf (3), (std::vector<juce::File> { importFolder ("Kit").getChildFile ("kick.wav"),
                                                         importFolder ("Kit").getChildFile ("kick.wav"),
                                                         importFolder ("Kit").getChildFile ("snare.wav") }));
}

TEST_F (GroupArchiveFixture, ExportWritesTheGroupOfTheLayerItIsAskedFor)
{
    addSounds (0, { writeSample ("a.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GFirst", 0));
    // The second group has two samples and the first has one, so an element at position 1 can only
    // come from the group of layer 1.
    addSounds (1, { writeSample ("b.wav"), writeSample ("c.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GSecond", 1));

    const auto archive = scratch.getChildFile ("Second.pmgroup");
    ASSERT_TRUE (exportLayerGroup (1, archive));
    const auto exported = documentOf (archive);
    ASSERT_NE (exported, nullptr);
    EXPECT_EQ (exported->getChildByName ("Samples")->getChildElement (1)->getAllSubText(), "c.wav");
}

TEST_F (GroupArchiveFixture, FailedExportsSayGroupAndLeaveWhatWasOnDisk)
{
    addSounds (0, { writeSample ("a.wav") });
    ASSERT_TRUE (groups().saveGroupWithName ("GFirst", 0));
    // Two of the failing cases aim at this file, which must keep its content rather than be
    // emptied or deleted by an export that does not finish.
    const auto earlier = scratch.writeFile ("Earlier.pmgroup", juce::MemoryBlock ("earlier", 7));

    struct Case
    {
        const char* name;
        juce::uint8 layer;
        juce::File target;
        std::function<void()> before;
    };
    // The order counts, since the cases share one library: the third deletes the group file, and
    // the fourth writes it again with a root element that is not a group.
    const Case cases[] = {
        { "layer without a group", 2, earlier, {} },
        { "target is a folder", 0, scratch.getFolder(), {} },
        { "group file gone", 0, earlier, [this] { groups().getGroupFile ("GFirst").deleteFile(); } },
        { "group file no longer a group", 0, scratch.getChildFile ("New/Folder/x.pmgroup"),
          [this] { groups().getGroupFile ("GFirst").replaceWithText ("<Other/>"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An empty std::function throws when called, so cases without a preparation are skipped
        // here.
        if (c.before)
            c.before();
        // Listed after the case's own preparation, so that a difference can only come from the
        // export.
        const auto before = scratch.listEverything();
        EXPECT_FALSE (exportLayerGroup (c.layer, c.target));
        EXPECT_EQ (takePopupTypes(), (std::vector<QFPopupType> { QFPopupType::failedToExportGroup }));
        EXPECT_EQ (scratch.listEverything(), before);
        EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    }
}

TEST_F (GroupArchiveFixture, MissingSampleLosesItsReferenceAndItsEntry)
{
    const auto gone = writeSample ("gone.wav");
    addSounds (0, { writeSample ("kept.wav"), gone });
    ASSERT_TRUE (groups().saveGroupWithName ("GPartial", 0));
    // Deleted after the save, so the group file still names the sample when the export reads it.
    gone.deleteFile();

    const auto archive = scratch.getChildFile ("Partial.pmgroup");
    ASSERT_TRUE (exportLayerGroup (0, archive));
    // One entry for the sample that is left and one for group.qfx.
    EXPECT_EQ (entriesOf (archive).size(), 2u);
    // The lost sample's sound stays in the group but has no f0 attribute at all, and the import
    // below keeps it that way.
    EXPECT_EQ (referencesOf (*documentOf (archive)), (juce::StringArray { "0", "<none>" }));

    groups().removeGroup ("GPartial");
    importArchive (archive);
    EXPECT_EQ (referencesOf (*juce::parseXML (groups().getGroupFile ("GPartial"))),
               (juce::StringArray { "Imported Groups/Partial/kept.wav", "<none>" }));
}

TEST_F (GroupArchiveFixture, SamplesInsideAPackArchiveAreExportedFromThere)
{
    const std::string inside = "bytes of a sample inside the pack's sample archive";
    const auto packArchive = libraryFolder().getChildFile ("Imported Samples/Pack/samples.pmsample");
    packArchive.getParentDirectory().createDirectory();
    // The wanted sample is the second entry, so an export that took the first one, or the whole
    // archive, would give other bytes.
    const auto zip = CraftedZip::build ({ { "other.wav", "other" }, { "kick.wav", inside } });
    packArchive.replaceWithData (zip.getData(), zip.getSize());

    juce::XmlElement group (QFDocumentTypes::groupTypeId);
    // The path runs through the archive file to an entry inside it and uses backslashes, which the
    // export has to understand on every platform.
    group.createNewChildElement ("S")->setAttribute ("f0", "Imported Samples\\Pack\\samples.pmsample\\kick.wav");
    ASSERT_TRUE (QFGroupManager::writeXmlFile (groups().getGroupFile ("GPacked"), group));
    groups().refreshGroupList();
    // Names the group on the layer without loading it. The layer has no sounds, so the exported
    // samples can only come from the group file.
    groups().setGroupName (0, "GPacked");

    const auto archive = scratch.getChildFile ("Packed.pmgroup");
    ASSERT_TRUE (exportLayerGroup (0, archive));
    EXPECT_EQ (entryBytes (archive, "_samples/s0").toString().toStdString(), inside);
    EXPECT_EQ (documentOf (archive)->getChildByName ("Samples")->getChildElement (0)->getAllSubText(), "kick.wav");
}

TEST_F (GroupArchiveFixture, ImportOfAKnownNameChangesNothing)
{
    writeGroup ("GKit", { writeSample ("a.wav") });
    const auto groupBytes = bytesOf (groups().getGroupFile ("GKit"));
    const auto archive =
        writeArchive ("Kit.pmgroup", { { "_samples/s0", "new" }, { "group.qfx", groupText ({ "0" }, { "a.wav" }) } });
    const auto libraryBefore = librarytest::snapshotOf (libraryFolder());

    importArchive (archive);

    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 2u);
    EXPECT_EQ (popups[1].type, QFPopupType::groupAlreadyExists);
    // The message shows the plain name, without the leading G of the key.
    EXPECT_EQ (popups[1].text, "Kit");
    EXPECT_FALSE (isOpen (manager().getPopupController(), QFPopupType::loadingProgress));
    EXPECT_EQ (bytesOf (groups().getGroupFile ("GKit")), groupBytes);
    EXPECT_EQ (librarytest::snapshotOf (libraryFolder()), libraryBefore);
}

TEST_F (GroupArchiveFixture, ListedSampleNamesLandOnlyInsideTheImportFolder)
{
    struct Listed
    {
        const char* name;
        const char* extractedAs;
    };
    // A name is cut down to what follows its last slash or backslash, so "../../escape.wav"
    // becomes "escape.wav". When nothing usable is left, as for "folder/" at position 7, or a
    // control character is in it, the entry's name s7 or s8 is used. A name already taken gets a
    // number, counting from 2.
    const Listed listed[] = {
        { "../../escape.wav", "escape.wav" },
        { "..\\..\\escape2.wav", "escape2.wav" },
        { "/tmp/plinkmoor-absolute.wav", "plinkmoor-absolute.wav" },
        { "C:\\Windows\\drive.wav", "drive.wav" },
        { "", "s4" },
        { ".", "s5" },
        { "..", "s6" },
        { "folder/", "s7" },
        { "control\x01.wav", "s8" },
        { "kick.wav", "kick(2).wav" }, // a kick.wav lies there already
        { "kick.wav", "kick(3).wav" },
    };

    std::vector<CraftedZip::Entry> entries;
    juce::XmlElement group (QFDocumentTypes::groupTypeId);
    auto* samples = new juce::XmlElement ("Samples");
    for (size_t position = 0; position < std::size (listed); ++position)
    {
        entries.push_back ({ "_samples/s" + std::to_string (position), "sample " + std::to_string (position) });
        group.createNewChildElement ("S")->setAttribute ("f0", (int) position);
        samples->createNewChildElement ("S")->addTextElement (juce::String::fromUTF8 (listed[position].name));
    }
    // Positions that name no listed sample, and an entry whose own name climbs out.
    for (const auto* reference : { "abc", "-1", "99999999999", "11", "" })
        group.createNewChildElement ("S")->setAttribute ("f0", reference);
    // The group takes ownership of the list here, and as its last child the list follows the
    // sounds.
    group.addChildElement (samples);
    entries.push_back ({ "../outside.wav", "never extracted" });
    entries.push_back ({ "group.qfx", group.toString().toStdString() });

    const auto folder = importFolder ("Hostile");
    // The folder and its kick.wav exist before the import, which must write beside the file and
    // not over it.
    folder.createDirectory();
    folder.getChildFile ("kick.wav").replaceWithText ("was here before");
    const auto libraryBefore = librarytest::snapshotOf (libraryFolder());

    importArchive (writeArchive ("Hostile.pmgroup", entries));
    ASSERT_TRUE (groups().containsGroup ("GHostile"));

    juce::StringArray expectedReferences;
    for (size_t position = 0; position < std::size (listed); ++position)
    {
        SCOPED_TRACE (listed[position].name);
        const auto file = folder.getChildFile (listed[position].extractedAs);
        EXPECT_EQ (textOf (file), "sample " + std::to_string (position));
        expectedReferences.add ("Imported Groups/Hostile/" + juce::String (listed[position].extractedAs));
    }
    // The five references without a listed sample become empty ones. The table has eleven rows,
    // positions 0 to 10, so "11" is one past the end; the others are no number, negative, too
    // large for an int, or empty.
    for (int unnamed = 0; unnamed < 5; ++unnamed)
        expectedReferences.add ("");
    EXPECT_EQ (referencesOf (*juce::parseXML (groups().getGroupFile ("GHostile"))), expectedReferences);

    // Only the import folder gained files; what was there is untouched.
    EXPECT_EQ (textOf (folder.getChildFile ("kick.wav")), "was here before");
    // New files in the import folder are taken out of the second snapshot, but kick.wav stays, as
    // the first one holds it too. What remains must match, so a file written elsewhere in the
    // library fails the test.
    auto libraryAfter = librarytest::snapshotOf (libraryFolder());
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName() != "kick.wav")
            libraryAfter.erase (entry.getFile().getRelativePathFrom (libraryFolder()));
    EXPECT_EQ (libraryAfter, libraryBefore);
    EXPECT_FALSE (juce::File ("/tmp/plinkmoor-absolute.wav").exists());
}

TEST_F (GroupArchiveFixture, DamagedArchivesFailWithAMessageAndLeaveNoTrace)
{
    // A sound document, shared by the cases whose archive name is the only thing wrong.
    const auto group = groupText ({ "0" }, { "a.wav" });
    struct Case
    {
        const char* name;
        juce::String fileName;
        std::vector<CraftedZip::Entry> entries; // none: a text file
    };
    // The long run of opening brackets must end in an error and not exhaust the stack. Without
    // their extension, the last three file names leave nothing, one dot or two dots, none of which
    // can serve as a group name or folder.
    const Case cases[] = {
        { "not a zip", "Text.pmgroup", {} },
        { "no group.qfx", "Empty.pmgroup", { { "_samples/s0", "a" } } },
        { "group.qfx not XML", "Garbage.pmgroup", { { "_samples/s0", "a" }, { "group.qfx", "\x01\x02\x03" } } },
        { "group.qfx a preset", "Preset.pmgroup", { { "group.qfx", "<Quillfen.Plinkmoor_Preset/>" } } },
        { "group.qfx nested too deep",
          "Deep.pmgroup",
          { { "group.qfx", "<Quillfen.Plinkmoor_Group>" + std::string (100000, '<') } } },
        { "nameless archive", ".pmgroup", { { "group.qfx", group } } },
        { "archive named dot", "..pmgroup", { { "group.qfx", group } } },
        { "archive named dot dot", "...pmgroup", { { "group.qfx", group } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The text begins with the zip signature, so looking at the first bytes is not enough to
        // turn it away.
        const auto archive = c.entries.empty() ? scratch.writeFile (c.fileName, juce::MemoryBlock ("PK\x03\x04 no", 8))
                                               : writeArchive (c.fileName, c.entries);
        expectImportFailsAndLeavesNoTrace (archive);
    }

    // A sample entry declared far larger than the disk, and all else sound.
    const auto sound =
        CraftedZip::build ({ { "_samples/s0", "a" }, { "group.qfx", group } }, CraftedZip::Zip64::everywhere);
    // The size set below, 1 << 50 bytes, does not fit a 32-bit size field, which is why the
    // archive was built in the Zip64 form.
    auto bomb = sound;
    ASSERT_TRUE (CraftedZip::declareSize (bomb, "_samples/s0", juce::uint64 (1) << 50));
    expectImportFailsAndLeavesNoTrace (scratch.writeFile ("Bomb.pmgroup", bomb));
    // The same archive as it was built imports: only the declared size was wrong.
    importArchive (scratch.writeFile ("Sound.pmgroup", sound));
    EXPECT_TRUE (groups().containsGroup ("GSound"));
    // Clears the popups of the import that worked, as the loop below compares complete lists.
    takePopupTypes();

    // A missing file, and anything that is not a file of this machine.
    for (const auto& url :
         { juce::URL (scratch.getChildFile ("Missing.pmgroup")), juce::URL ("https://example.invalid/Remote.pmgroup") })
    {
        // Called directly because importArchive takes a file, and the second URL does not name
        // one.
        groups().importGroup (url, 0);
        finishPoolJobs();
        EXPECT_EQ (takePopupTypes(),
                   (std::vector<QFPopupType> { QFPopupType::loadingProgress, QFPopupType::failedToImportGroup }));
    }
}

TEST_F (GroupArchiveFixture, MissingSampleEntryLeavesAnEmptyReference)
{
    importArchive (writeArchive ("Holes.pmgroup", { { "_samples/s0", "first" },
                                                    { "group.qfx", groupText ({ "0", "1" }, { "a.wav", "b.wav" }) } }));
    // A listed sample without an entry gives an empty f0, unlike a sound that had no f0 in the
    // archive, which stays without one.
    EXPECT_EQ (referencesOf (*juce::parseXML (groups().getGroupFile ("GHoles"))),
               (juce::StringArray { "Imported Groups/Holes/a.wav", "" }));
    EXPECT_FALSE (importFolder ("Holes").getChildFile ("b.wav").exists());
}

TEST (GroupArchive, NamesAndPositionsFromOutsideAreReducedToSafeOnes)
{
    // Only the last extension is removed, so "My Pads.v2.pmgroup" keeps its ".v2". A result of one
    // or two dots is turned into an empty name, which makes the import fail.
    const std::pair<const char*, juce::String> names[] = {
        { "Pads.pmgroup", "Pads" }, { "My Pads.v2.pmgroup", "My Pads.v2" },
        { "Pads", "Pads" },         { ".pmgroup", "" },
        { "..pmgroup", "" },        { "...pmgroup", "" },
    };
    for (const auto& [fileName, expected] : names)
        EXPECT_EQ (QFGroupManager::groupNameOfArchive (juce::File ("/archives").getChildFile (fileName)), expected)
            << fileName;

    // Leading digits count and what follows them is ignored, so "7x" gives 7. Without a leading
    // digit, or with a number above the int range such as 9999999999, the result is -1.
    const std::pair<const char*, int> positions[] = { { "0", 0 },   { "12", 12 }, { "7x", 7 },         { "", -1 },
                                                      { "x7", -1 }, { "-1", -1 }, { "9999999999", -1 } };
    for (const auto& [text, expected] : positions)
        EXPECT_EQ (QFGroupArchive::positionOf (text), expected) << text;
}

TEST_F (GroupArchiveFixture, RemovingAPackOfTheGroupsNameKeepsTheGroupsSamples)
{
    const auto kick = writeSample ("Kit/kick.wav");
    addSounds (0, { kick });
    ASSERT_TRUE (groups().saveGroupWithName ("GDusk", 0));
    const auto archive = scratch.getChildFile ("Dusk.pmgroup");
    ASSERT_TRUE (exportLayerGroup (0, archive));
    // The pack has the group's name but keeps its sample under Imported Samples/Dusk, while the
    // group's go to Imported Groups/Dusk. Removing the pack may delete the first folder only.
    const auto addPackDusk = [this]
    {
        writeSample ("Imported Samples/Dusk/pad.wav");
        QFLibraryManager::Pack pack;
        pack.name = "Dusk";
        pack.sampleFolder = "Dusk";
        library().packs.push_back (pack);
    };

    for (const bool packFirst : { true, false })
    {
        SCOPED_TRACE (packFirst ? "pack imported before the group" : "pack imported after the group");
        // Needed in both rounds, since an import is refused while a group of that name exists.
        groups().removeGroup ("GDusk");
        if (packFirst)
            addPackDusk();
        importArchive (archive, 1);
        if (! packFirst)
            addPackDusk();
        ASSERT_TRUE (groups().containsGroup ("GDusk"));

        // Index 0 is the pack just added, as each round removes its own.
        library().removePack (0, true);
        EXPECT_FALSE (libraryFolder().getChildFile ("Imported Samples/Dusk/pad.wav").exists());
        ASSERT_TRUE (groups().loadGroupWithName ("GDusk", 2));
        const auto played = samplesOf (2);
        ASSERT_EQ (played.size(), 1u);
        // Contents are compared and not paths, because an imported sample gets a number in its
        // name if the folder already holds that name.
        EXPECT_EQ (bytesOf (played[0]), bytesOf (kick));
    }
}
