/*
 * Checks that a pack's loose samples can be packed into one samples.pmsample archive and unpacked
 * again, with the references in presets and groups following. The fixture builds a pack named Dusk
 * at index 0, writes samples and documents for it, switches it with setArchived and records the
 * popups raised meanwhile. Tests compare the files, references and messages before and after a
 * switch. Refused or failed switches must leave the library's bytes unchanged. Samples and presets
 * have to be in place before setArchived, and jobMessages empties the popup record, so it is
 * called after the switch it is to report on.
 */
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ZipReader.h"
#include "engine/QFSoundResource.h"
#include "library/LibraryFixture.h"
#include "library/QFGroupManager.h"
#include "support/ExternalTool.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <set>
#include <sys/stat.h>

using namespace librarytest;

namespace
{
/** A 32-bit float WAV of a sine at 44.1 kHz. */
juce::File writeSine (const juce::File& file, double frequency, int numSamples)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        audio.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / 44100.0));

    // A FileOutputStream opens an existing file at its end, so an old file has to go first or the
    // new WAV would be appended to it.
    file.deleteFile();
    // The writer owns the stream. Both are destroyed when the function returns, which completes
    // the header and closes the file before the caller uses it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
    return file;
}

juce::StringArray joined (juce::StringArray first, const juce::StringArray& second)
{
    first.addArray (second);
    return first;
}

/** An "S" element with the given references as "f0", "f1", ... */
juce::XmlElement* addSound (juce::XmlElement& parent, const juce::StringArray& references)
{
    auto* sound = parent.createNewChildElement ("S");
    for (int i = 0; i < references.size(); ++i)
        sound->setAttribute ("f" + juce::String (i), references[i]);
    sound->setAttribute ("rrLayer", 0);
    return sound;
}

/** The references of every "S" of a document, in document order. */
juce::StringArray referencesIn (const juce::File& file)
{
    juce::StringArray references;
    const auto document = juce::parseXML (file);
    // An unreadable document gives an empty list, so a comparison with expected references fails
    // instead of crashing.
    if (document == nullptr)
        return references;

    // A std::function, because the lambda has to call itself by name. An element's own references
    // are added before those of its children, which gives document order.
    std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        // References are recognised by the first letter of the attribute name, so rrLayer, which
        // addSound also writes, is passed over.
        if (element.hasTagName ("S"))
            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (element.getAttributeName (i).startsWith ("f"))
                    references.add (element.getAttributeValue (i));
        for (const auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*document);
    return references;
}

/** Each file below a folder with its bytes and modification time. */
struct FileState
{
    juce::MemoryBlock bytes;
    juce::int64 modified = 0;
};

std::map<juce::String, FileState> filesBelow (const juce::File& folder)
{
    std::map<juce::String, FileState> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        FileState state;
        entry.getFile().loadFileAsData (state.bytes);
        state.modified = entry.getFile().getLastModificationTime().toMilliseconds();
        // Keys are relative to the folder, such as "Kit/Snare.wav", which is also the form of an
        // archive entry's name, so the two can be looked up against each other.
        files[entry.getFile().getRelativePathFrom (folder)] = state;
    }
    return files;
}

class SampleArchiveFixture : public LibraryFixture
{
protected:
    SampleArchiveFixture()
    {
        // This pack becomes index 0, the index used by setArchived and the tests. Its sample
        // folder is set separately and has to match the folder name in sampleFolder().
        addPack ("Dusk", {});
        library().packs[0].sampleFolder = "Dusk";
    }

    juce::File importedSamples() { return library().libraryPath.getChildFile ("Imported Samples"); }
    juce::File sampleFolder() { return importedSamples().getChildFile ("Dusk"); }
    juce::File archiveFile() { return sampleFolder().getChildFile ("samples.pmsample"); }

    /** A sample of the pack with a modification time on an odd second, which the archive's
        two-second times cannot keep exactly. */
    juce::File writeSample (const juce::String& relativePath, const juce::String& content)
    {
        const auto file = sampleFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        // JUCE counts months from zero, so 4 is May. A fixed time in the past also shows whether
        // expanding restores the time, since a newly written file would carry the present one.
        file.setLastModificationTime (juce::Time (2021, 4, 9, 13, 37, 17 + relativePath.length() % 7));
        return file;
    }

    /** A preset of the pack whose layer 0 holds sounds with the references; layers named in groups
        take their sounds from those groups. */
    juce::File writePackPreset (const juce::String& key, const juce::StringArray& references,
                                const std::array<juce::String, 4>& groups = {})
    {
        juce::XmlElement preset (QFDocumentTypes::presetTypeId);
        preset.setAttribute ("v", 1);
        // The array index is the layer number: { "", "GShared", "", "" } writes g1="GShared" and
        // leaves g0, g2 and g3 empty.
        for (size_t layer = 0; layer < groups.size(); ++layer)
            preset.setAttribute ("g" + juce::String (layer), groups[layer]);
        auto* layers = preset.createNewChildElement ("Layers");
        for (int layer = 0; layer < 4; ++layer)
        {
            auto* element = layers->createNewChildElement ("L");
            if (layer == 0)
                addSound (*element->createNewChildElement ("Sounds"), references);
        }
        // Written in place, as the library writes it: a name too long for a temporary sibling
        // must still be written.
        const auto file = library().getPresetFile (key);
        file.getParentDirectory().createDirectory();
        // As in writeSine, the stream would append to an existing file. Tests that write the same
        // key again rely on this.
        file.deleteFile();
        juce::FileOutputStream out (file);
        preset.writeTo (out, {});
        // The file alone does not make the preset part of the pack; the key also has to be in the
        // pack's set.
        library().packs[0].presets.insert (key);
        return file;
    }

    juce::File writeGroup (const juce::String& key, const juce::StringArray& references)
    {
        juce::XmlElement group (QFDocumentTypes::groupTypeId);
        addSound (group, references);
        const auto file = manager().getGroupManager().getGroupFile (key);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a file.
        EXPECT_TRUE (QFLibraryDocument::write (group, file));
        return file;
    }

    /** Switches the pack and waits for the job and what it posted. */
    void setArchived (bool archived)
    {
        library().setPackUsingArchivedSamples (0, archived);
        // The order matters: the job has to finish before the messages are pumped, or what it
        // posts at its end could still be waiting when the test looks at the results.
        library().waitForJobs();
        testsupport::pumpMessagesFor (20);
    }

    /** The messages the job raised, its progress popup apart, which must have closed again. */
    std::vector<juce::String> jobMessages()
    {
        std::vector<juce::String> texts;
        for (const auto& [id, added] : popups.added)
        {
            // A progress popup is checked here for having been removed and is not returned, so an
            // empty result means that the job raised nothing else.
            if (added.first == QFPopupType::processingProgress)
                EXPECT_EQ (popups.removed.count (id), 1u);
            else
                texts.push_back (added.second);
        }
        // Emptying both records lets the next call report only what came after this one.
        popups.added.clear();
        popups.removed.clear();
        return texts;
    }

    /** Every popup raised and removed, by id. */
    struct PopupRecorder : QFPopupController::Listener
    {
        // Listens for as long as the fixture's members live. Members are destroyed before the base
        // class, so the listener is removed while the base fixture still exists.
        explicit PopupRecorder (QFPopupController& c) : controller (c) { controller.addListener (this); }
        ~PopupRecorder() override { controller.removeListener (this); }
        void popupAdded (const QFPopupController::Message& message) override
        {
            added[message.id] = { message.type, message.text };
        }
        void popupRemoved (int id, bool) override { removed.insert (id); }

        QFPopupController& controller;
        std::map<int, std::pair<QFPopupType, juce::String>> added;
        std::set<int> removed;
    } popups { manager().getPopupController() };

    std::map<juce::String, juce::MemoryBlock> everything()
    {
        // The prefixes below keep presets and groups apart from library files of the same relative
        // path. Comparing two of these maps shows added, missing and changed files, but not
        // changed times.
        auto all = snapshotOf (library().libraryPath);
        for (const auto& [path, bytes] : snapshotOf (QFDefaultFolders::get().presetsFolder))
            all["presets/" + path] = bytes;
        for (const auto& [path, bytes] : snapshotOf (QFDefaultFolders::get().groupsFolder))
            all["groups/" + path] = bytes;
        return all;
    }
};
} // namespace

TEST_F (SampleArchiveFixture, CompactingAndExpandingSwitchFilesAndReferencesAndBack)
{
    writeSample ("Pad C3.wav", "pad c3");
    writeSample ("Pad D3.wav", "pad d3, a little longer");
    // An empty file and one that no preset names must both be archived: the archive takes the
    // whole folder, not just what is referenced.
    writeSample ("Bell.wav", "");
    writeSample ("Unused.wav", "in no preset");

    // Three spellings of a reference to the pack's own folder: backslashes, forward slashes and an
    // absolute path. All three must be recognised.
    const juce::StringArray ownReferences { "Imported Samples\\Dusk\\Pad C3.wav", "Imported Samples/Dusk/Pad D3.wav",
                                            sampleFolder().getChildFile ("Bell.wav").getFullPathName() };
    // None of these lies in the pack's folder, though each looks close: another folder with the
    // same file name, an absolute path elsewhere that contains Dusk, and a path that enters Dusk
    // and leaves it through "..". They must stay exactly as written.
    const juce::StringArray otherReferences { "Imported Samples\\Other\\Pad C3.wav", "/elsewhere/Dusk/Pad C3.wav",
                                              "Imported Samples\\Dusk\\..\\Other\\x.wav" };
    const auto presetA =
        writePackPreset ("IDusk/A", joined (ownReferences, otherReferences), { "", "GShared", "", "" });
    const auto presetB = writePackPreset ("IDusk/B", { "Imported Samples\\Dusk\\Bell.wav" }, { "", "", "GShared", "" });
    const auto group = writeGroup ("GShared", { "Imported Samples\\Dusk\\Pad C3.wav" });
    // Taken before the first switch, with times, as the standard for both the archive's contents
    // and the expanded files.
    const auto loose = filesBelow (sampleFolder());
    const auto groupText = group.loadFileAsString();

    setArchived (true);
    EXPECT_TRUE (jobMessages().empty());
    EXPECT_DOUBLE_EQ (library().archiveProgress, 1.0);
    EXPECT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_EQ (filesBelow (sampleFolder()).size(), 1u);
    EXPECT_TRUE (archiveFile().existsAsFile());

    PLINKMOOR_REQUIRE_TOOL ("unzip");
    const auto test = testsupport::runTool ("unzip", { "-t", archiveFile().getFullPathName() });
    EXPECT_EQ (test.exitCode, 0) << test.output;

    // Four stored entries named by the files, in name order; each reads in place.
    qfl::ZipReader reader (new juce::FileInputStream (archiveFile()), true);
    // ASSERT, since the loop below indexes the entries by this count.
    ASSERT_EQ (reader.getNumEntries(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto name = reader.getEntryName (i);
        EXPECT_FALSE (reader.getStoredEntryRange (i).isEmpty()) << name;
        // A sample in an archive is addressed as the archive's path, a backslash and the entry
        // name. The references rewritten by the switch have the same form.
        const auto stream = openSoundStream (qfl::File (archiveFile().getFullPathName() + "\\" + name));
        ASSERT_NE (stream, nullptr) << name;
        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes);
        EXPECT_EQ (bytes, loose.at (name).bytes) << name;
    }

    // The folder part keeps its own slashes and the entry always follows a backslash. The absolute
    // path to Bell.wav comes out relative to the library, with forward slashes.
    const juce::StringArray archivedReferences { "Imported Samples\\Dusk\\samples.pmsample\\Pad C3.wav",
                                                 "Imported Samples/Dusk/samples.pmsample\\Pad D3.wav",
                                                 "Imported Samples/Dusk/samples.pmsample\\Bell.wav" };
    EXPECT_EQ (referencesIn (presetA), joined (archivedReferences, otherReferences));
    EXPECT_EQ (referencesIn (presetB), juce::StringArray ("Imported Samples\\Dusk\\samples.pmsample\\Bell.wav"));
    // Named by both presets, the group is rewritten once: its reference is archived a single time.
    EXPECT_EQ (referencesIn (group), juce::StringArray ("Imported Samples\\Dusk\\samples.pmsample\\Pad C3.wav"));

    // Back: the same files with their bytes and (to the archive's two seconds) their times.
    setArchived (false);
    EXPECT_TRUE (jobMessages().empty());
    EXPECT_DOUBLE_EQ (library().archiveProgress, 1.0);
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
    const auto expanded = filesBelow (sampleFolder());
    ASSERT_EQ (expanded.size(), loose.size());
    for (const auto& [name, before] : loose)
    {
        ASSERT_EQ (expanded.count (name), 1u) << name;
        EXPECT_EQ (expanded.at (name).bytes, before.bytes) << name;
        EXPECT_LE (std::abs (expanded.at (name).modified - before.modified), 2000) << name;
    }
    // The first two references return to their original text. The third stays relative and does
    // not become absolute again, so a round trip keeps the file it points to but not its spelling.
    EXPECT_EQ (referencesIn (presetA), joined ({ "Imported Samples\\Dusk\\Pad C3.wav",
                                                 "Imported Samples/Dusk/Pad D3.wav", "Imported Samples/Dusk/Bell.wav" },
                                               otherReferences));
    // The group held a single backslash reference, which is restored exactly, so here the whole
    // text can be compared and not only the references.
    EXPECT_EQ (group.loadFileAsString(), groupText);

    // Switching to the state the pack is in does nothing, and shows nothing.
    const auto before = everything();
    setArchived (false);
    // Looks at the record directly, because jobMessages would pass over a progress popup, and not
    // even that may appear here.
    EXPECT_TRUE (popups.added.empty());
    EXPECT_EQ (everything(), before);
}

TEST_F (SampleArchiveFixture, SamplesInSubfoldersAreArchivedUnderTheirPath)
{
    // Two files named Snare.wav, one in a subfolder, would collide if entries were named by file
    // name alone.
    writeSample ("Kit/Snare.wav", "snare");
    writeSample ("Kit/Deep/Kick.wav", "kick");
    writeSample ("Snare.wav", "another snare");
    const auto preset = writePackPreset ("IDusk/Kit", { "Imported Samples\\Dusk\\Kit\\Snare.wav",
                                                        "Imported Samples\\Dusk\\Kit\\Deep\\Kick.wav",
                                                        "Imported Samples\\Dusk\\Snare.wav" });
    const auto loose = filesBelow (sampleFolder());

    setArchived (true);
    EXPECT_TRUE (jobMessages().empty());
    // Separators inside an entry name turn into forward slashes: Dusk\Kit\Deep\Kick.wav becomes
    // samples.pmsample\Kit/Deep/Kick.wav. The backslash after samples.pmsample marks where the
    // archive ends and the entry begins.
    const juce::StringArray archived { "Imported Samples\\Dusk\\samples.pmsample\\Kit/Snare.wav",
                                       "Imported Samples\\Dusk\\samples.pmsample\\Kit/Deep/Kick.wav",
                                       "Imported Samples\\Dusk\\samples.pmsample\\Snare.wav" };
    ASSERT_EQ (referencesIn (preset), archived);

    // Each archived reference reaches its own sample through the group manager and the engine.
    const juce::StringArray contents { "snare", "kick", "another snare" };
    for (int i = 0; i < archived.size(); ++i)
    {
        const auto location = manager().getGroupManager().getSampleFile (archived[i]);
        const auto stream = openSoundStream (location);
        ASSERT_NE (stream, nullptr) << archived[i];
        EXPECT_EQ (stream->readEntireStreamAsString(), contents[i]) << archived[i];
    }

    setArchived (false);
    EXPECT_TRUE (jobMessages().empty());
    EXPECT_EQ (filesBelow (sampleFolder()).size(), loose.size());
    // Expanding turns the slashes of the entry names back into backslashes, to match the rest of
    // each reference.
    EXPECT_EQ (referencesIn (preset), juce::StringArray ({ "Imported Samples\\Dusk\\Kit\\Snare.wav",
                                                           "Imported Samples\\Dusk\\Kit\\Deep\\Kick.wav",
                                                           "Imported Samples\\Dusk\\Snare.wav" }));
}

TEST_F (SampleArchiveFixture, FoldersThatCannotBeArchivedWholeAreRefusedWithAMessage)
{
    // Lives outside the library and outlasts the case table, so the links made to it keep a valid
    // target for the whole test.
    const testsupport::ScratchFolder outside;
    const auto linked = outside.writeFile ("elsewhere.wav", juce::MemoryBlock ("outside", 7));

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* message; // empty: refused silently
    };
    // Each prepare runs on a folder that already holds Pad.wav, so pad.wav alone makes the pair
    // that differs in letter case. An older archive is expected to be found at any depth and in
    // any case, as Old/Samples.PMSAMPLE shows. A backslash is legal in a file name here, but in a
    // reference it separates folders, so a\b.wav would be ambiguous.
    const Case cases[] = {
        { "an older archive beside the samples", [this] { writeSample ("samples.pmsample", "older"); },
          "older samples.pmsample" },
        { "an older archive in a subfolder", [this] { writeSample ("Old/Samples.PMSAMPLE", "older"); },
          "older samples.pmsample" },
        { "names that differ only in letter case", [this] { writeSample ("pad.wav", "other pad"); },
          "differ only in letter case" },
        { "a backslash in a name", [this] { writeSample ("a\\b.wav", "b"); }, "backslash" },
        { "a link to a file elsewhere",
          [this, linked] { linked.createSymbolicLink (sampleFolder().getChildFile ("link.wav"), true); },
          "link or a special file" },
        { "a link to a folder elsewhere",
          [this, folder = outside.getFolder()]
          { folder.createSymbolicLink (sampleFolder().getChildFile ("Linked"), true); },
          "link or a special file" },
        { "a named pipe",
          [this] { ::mkfifo (sampleFolder().getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600); },
          "link or a special file" },
        { "a sample folder name that leaves its folder", [this] { library().packs[0].sampleFolder = "../Dusk"; },
          "not the name of one folder" },
        { "no sample folder of its own (a pack made in the editor)",
          [this]
          {
              // With an empty name the pack's path would be the shared Imported Samples folder
              // itself. Loose.wav stands there to show that files belonging to no single pack are
              // not swept into an archive.
              library().packs[0].sampleFolder = "";
              importedSamples().getChildFile ("Loose.wav").replaceWithText ("every pack's");
          },
          "" },
        { "a sample folder without files",
          [this]
          {
              // Leaves a folder that exists but contains only an empty subfolder, so there is
              // nothing to archive and nothing to report.
              sampleFolder().deleteRecursively();
              sampleFolder().getChildFile ("Empty").createDirectory();
          },
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the case before left behind. Links are deleted without being followed, so
        // the scratch folder's files survive for later cases.
        importedSamples().deleteRecursively();
        // Two cases change this name, so it is restored before each one.
        library().packs[0].sampleFolder = "Dusk";
        writeSample ("Pad.wav", "pad");
        writePackPreset ("IDusk/A", { "Imported Samples\\Dusk\\Pad.wav" });
        c.prepare();
        // Taken after prepare, so that the case's own changes count as the state to be preserved.
        const auto before = everything();

        setArchived (true);
        EXPECT_EQ (everything(), before);
        const auto messages = jobMessages();
        if (juce::String (c.message).isEmpty())
        {
            EXPECT_TRUE (messages.empty());
            continue;
        }
        // ASSERT protects messages[0] below. It ends the whole test, not just this case, and the
        // trace names the case that was running.
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].startsWith ("Failed to compact the samples of pack:\r\n\r\nDusk")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.message)) << messages[0];
    }
}

TEST_F (SampleArchiveFixture, ArchivesThatCannotBeExpandedWholeAreRefusedAndCleanedUp)
{
    // The contents are long runs of one letter, so that an entry's bytes can be found in the
    // archive by searching for them.
    writeSample ("A.wav", juce::String::repeatedString ("a", 3000));
    writeSample ("Kit/B.wav", juce::String::repeatedString ("b", 3000));
    writeSample ("C.wav", juce::String::repeatedString ("c", 3000));
    const auto preset =
        writePackPreset ("IDusk/A", { "Imported Samples\\Dusk\\A.wav", "Imported Samples\\Dusk\\C.wav" });
    setArchived (true);
    ASSERT_TRUE (library().isPackUsingArchivedSamples (0));
    // Drops the popups of the successful switch, so that the counts below cover expanding only.
    jobMessages();
    juce::MemoryBlock good;
    archiveFile().loadFileAsData (good);

    /** A copy of the archive with the stored bytes of the last entry changed. */
    const auto damaged = [&good]
    {
        auto bytes = good;
        const auto text = juce::String::repeatedString ("c", 3000);
        const auto* data = static_cast<const char*> (bytes.getData());
        // Entries are stored uncompressed, so the 3000 letters appear in the archive as they are.
        // Changing the one at offset 1500 keeps every size and position intact, and only the
        // entry's checksum gives the damage away.
        const auto found =
            std::search (data, data + bytes.getSize(), text.toRawUTF8(), text.toRawUTF8() + text.length());
        static_cast<char*> (bytes.getData())[found - data + 1500] = 'x';
        return bytes;
    };

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    };
    // The three cases fail at different points: an entry whose content is wrong, a target file
    // that already exists and must keep the text "mine", and a file that has no entries to read.
    const Case cases[] = {
        { "a damaged entry",
          [&]
          {
              const auto bytes = damaged();
              archiveFile().replaceWithData (bytes.getData(), bytes.getSize());
          },
          "The archive is damaged" },
        { "an entry that would replace a file in a subfolder", [this] { writeSample ("Kit/B.wav", "mine"); },
          "would replace a file" },
        { "an archive that is no zip", [this] { archiveFile().replaceWithText ("not an archive"); }, "cannot be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Leaves nothing but the intact archive in the folder, whatever the previous case did to
        // it. The folder has to exist again before the archive can be written.
        sampleFolder().deleteRecursively();
        sampleFolder().createDirectory();
        archiveFile().replaceWithData (good.getData(), good.getSize());
        c.prepare();
        const auto before = everything();

        setArchived (false);
        // Whatever was unpacked has gone again; the archive, the other files and the references stay.
        EXPECT_EQ (everything(), before);
        const auto messages = jobMessages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_TRUE (messages[0].startsWith ("Failed to expand the samples of pack:\r\n\r\nDusk")) << messages[0];
        EXPECT_TRUE (messages[0].contains (c.message)) << messages[0];
        EXPECT_EQ (referencesIn (preset)[0], "Imported Samples\\Dusk\\samples.pmsample\\A.wav");
    }
}

TEST_F (SampleArchiveFixture, ADocumentThatCannotBeWrittenLeavesEverythingAsItWas)
{
    writeSample ("Pad.wav", "pad");
    // One preset that can be rewritten and one that cannot: if the switch stopped halfway, the
    // changed reference would show in this first one.
    const auto first = writePackPreset ("IDusk/A", { "Imported Samples\\Dusk\\Pad.wav" });
    // The document is replaced through a temporary sibling whose longer name the file system refuses.
    const auto longName = "IDusk/Z" + juce::String::repeatedString ("z", 240);
    const auto second = writePackPreset (longName, { "Imported Samples\\Dusk\\Pad.wav" });
    ASSERT_TRUE (second.existsAsFile());
    const auto before = everything();

    setArchived (true);
    // Covers the samples and both presets, so it would also reveal a leftover archive or temporary
    // file.
    EXPECT_EQ (everything(), before);
    EXPECT_FALSE (library().isPackUsingArchivedSamples (0));
    const auto messages = jobMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].contains ("could not be written, so nothing was changed")) << messages[0];
    EXPECT_EQ (referencesIn (first), juce::StringArray ("Imported Samples\\Dusk\\Pad.wav"));
}

TEST_F (SampleArchiveFixture, APresetPlaysTheSameFromItsArchivedSamples)
{
    // 441 Hz at 44.1 kHz repeats every 100 samples, and 30000 samples outlast the stretch recorded
    // below at the original pitch.
    const auto tone = writeSine (sampleFolder().getChildFile ("Tone.wav"), 441.0, 30000);
    writeSine (sampleFolder().getChildFile ("Other.wav"), 220.0, 1000);

    QFSoundDescription description;
    description.files.push_back ({ qfl::File (tone.getFullPathName()), 120 });
    description.keyRange = { 60, 61 };
    description.lowKey = 60;
    description.rootNote = 60;
    description.repitchMode = QFRepitchMode::legacy;
    render.live().getLayer (0).addSound (description, 0, 0, false);
    ASSERT_TRUE (library().savePreset ("IDusk/Tone", {}, -1));
    // savePreset writes the file; the key is added to the pack by hand, as writePackPreset does,
    // so that the switch includes this preset.
    library().packs[0].presets.insert ("IDusk/Tone");

    // Loads the preset anew on each call, so that the second run opens the samples through the
    // rewritten references.
    const auto play = [this]
    {
        library().loadPreset ("IDusk/Tone");
        render.renderSamples (8192); // the swap's fade is over
        juce::MidiBuffer noteOn;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        render.render (render.blockSize, noteOn);
        // The block with the note's start is copied before more is rendered, then joined with the
        // next 20000 samples, so the comparison includes the attack.
        std::vector<float> played (render.main.getReadPointer (0), render.main.getReadPointer (0) + render.blockSize);
        const auto rest = render.renderSamples (20000);
        played.insert (played.end(), rest.begin(), rest.end());
        render.render (render.blockSize,
                       []
                       {
                           juce::MidiBuffer off;
                           off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
                           return off;
                       }());
        // Gives the released note a second at 44.1 kHz to fade, so the next run does not begin
        // with its tail.
        render.renderSamples (44100);
        return played;
    };

    const auto fromLooseFiles = play();
    // Without this, two silent recordings would compare as equal and the test would prove nothing.
    ASSERT_GT (*std::max_element (fromLooseFiles.begin(), fromLooseFiles.end()), 0.1f);

    setArchived (true);
    ASSERT_TRUE (jobMessages().empty());
    ASSERT_TRUE (library().isPackUsingArchivedSamples (0));
    EXPECT_TRUE (library().getPresetFile ("IDusk/Tone").loadFileAsString().contains ("samples.pmsample"));

    // Compares sample for sample without tolerance: reading from the archive may not change the
    // sound at all.
    EXPECT_EQ (play(), fromLooseFiles);
}
