/*
 * Drives pack export, import and removal through the library and checks the outcome on disk, in
 * the library's pack list and in the popups raised. Archives come either from exporting a pack of
 * the test library or from a CraftedPack, whose entries are zipped into a scratch file. Transfers
 * run as pool jobs, so the fixture's exportPack and importPack wait for the pool before a test
 * looks at the result. Tests that expect no change compare a snapshot from before the operation
 * with one from after it. Taking the popups also empties the record, so a check sees just those
 * raised since the last take.
 */
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ZipReader.h"
#include "library/GroupFixture.h"
#include "library/QFPackArchive.h"
#include "model/QFLayer.h"
#include "support/CraftedZip.h"
#include "support/ExternalTool.h"
#include "support/HostileImages.h"
#include "support/ScratchFolder.h"

#include <atomic>
#include <csignal>
#include <optional>
#include <sys/resource.h>

using namespace grouptest;
using testsupport::CraftedZip;

namespace
{
using Snapshot = std::map<juce::String, juce::MemoryBlock>;
using Popups = std::vector<QFPopupType>;

// Looks the entry up by name and reads it whole. Where no stream can be made the block stays
// empty, so a caller cannot tell that from an entry of no bytes.
juce::MemoryBlock entryBytes (const juce::File& archive, const juce::String& name)
{
    qfl::ZipReader reader (new juce::FileInputStream (archive), true);
    // Declared after the reader, so it is destroyed before it.
    std::unique_ptr<juce::InputStream> stream (reader.createStreamForEntry (reader.getIndexOfFileName (name)));
    juce::MemoryBlock bytes;
    if (stream != nullptr)
        stream->readIntoMemoryBlock (bytes);
    return bytes;
}

// Returns the names in the archive's own order, which the export test compares literally. It also
// checks as it goes: an entry with an empty stored range fails the running test, but the loop goes
// on and the list stays complete.
juce::StringArray entryNames (const juce::File& archive)
{
    qfl::ZipReader reader (new juce::FileInputStream (archive), true);
    juce::StringArray names;
    for (int i = 0; i < reader.getNumEntries(); ++i)
    {
        EXPECT_FALSE (reader.getStoredEntryRange (i).isEmpty()) << reader.getEntryName (i) << " is not stored";
        names.add (reader.getEntryName (i));
    }
    return names;
}

// Where the entry cannot be read, entryBytes gives no bytes, the text is empty and the parse gives
// null.
std::unique_ptr<juce::XmlElement> packDocumentOf (const juce::File& archive)
{
    return juce::parseXML (entryBytes (archive, "pack.qfx").toString());
}

// The position in this list is the number by which entries refer to a sound: the third name
// belongs to _samples/s2. A document without a Sounds element gives an empty list.
juce::StringArray listedSounds (const juce::XmlElement& pack)
{
    juce::StringArray names;
    if (const auto* sounds = pack.getChildByName ("Sounds"))
        for (const auto* sound : sounds->getChildIterator())
            names.add (sound->getAllSubText());
    return names;
}

/** The "f0" of every "S" of layer 0 of a preset file. */
juce::StringArray layerReferences (const juce::File& preset, int layer = 0)
{
    juce::StringArray references;
    const auto document = juce::parseXML (preset);
    const auto* layers = document != nullptr ? document->getChildByName ("Layers") : nullptr;
    const auto* element = layers != nullptr ? layers->getChildElement (layer) : nullptr;
    if (const auto* sounds = element != nullptr ? element->getChildByName ("Sounds") : nullptr)
        for (const auto* sound : sounds->getChildWithTagNameIterator ("S"))
            references.add (sound->getStringAttribute ("f0", "<none>"));
    return references;
}

/** A pack built entry by entry: a pack document naming its sounds, presets and one group, the
    sample entries, one preset whose layer 0 plays sound 0 and whose layer 1 uses the group. */
struct CraftedPack
{
    // Becomes part of the preset keys on import: preset One of this pack is looked up as
    // ICrafted/One.
    juce::String name = "Crafted";
    // Names written into the pack document. The sample entries are numbered instead, so a
    // malformed name here does not turn up as an entry path too.
    juce::StringArray sounds { "a.wav" };
    juce::StringArray presets { "One" };
    // Written both as the group's name and as the preset's g1, so the two agree whatever a test
    // sets here.
    juce::String groupKey = "GCrafted";
    // While empty, neither the attribute nor an entry is written.
    juce::String icon;
    // False lets the document name an icon without an entry behind it. The icon name "../icon.png"
    // needs this: an entry so named would be a climbing path as well, and the test could not tell
    // which of the two was refused.
    bool iconEntry = true;
    std::string iconData = "icon bytes";
    // Written with its entry whenever set. Giving it the icon's name would put two entries of one
    // name into the archive.
    juce::String cover;
    std::string coverData;
    // False drops the Presets element and the preset entries together; sounds and group stay, so
    // nothing else differs from a complete pack.
    bool withPresets = true;
    // Appended as they are, duplicates of generated names included; that is how the tests get two
    // entries of one name.
    std::vector<CraftedZip::Entry> extraEntries;

    // Builds the document and the entries side by side, so that number i in an entry name matches
    // position i in the document's list. The default pack gives _samples/s0, _presets/p0.pmset and
    // pack.qfx, in that order.
    std::vector<CraftedZip::Entry> entries() const
    {
        std::vector<CraftedZip::Entry> result;
        juce::XmlElement pack (QFDocumentTypes::packTypeId);
        pack.setAttribute ("name", name);
        if (icon.isNotEmpty())
        {
            pack.setAttribute ("icon", icon);
            if (iconEntry)
                result.push_back ({ icon.toStdString(), iconData });
        }
        if (cover.isNotEmpty())
        {
            pack.setAttribute ("cover", cover);
            result.push_back ({ cover.toStdString(), coverData });
        }

        auto* soundList = pack.createNewChildElement ("Sounds");
        for (int i = 0; i < sounds.size(); ++i)
        {
            soundList->createNewChildElement ("S")->addTextElement (sounds[i]);
            // The content is plain text, "sample 0" for the first sound, so a test can tell from
            // an unpacked file which entry it came from.
            result.push_back ({ "_samples/s" + std::to_string (i), "sample " + std::to_string (i) });
        }

        auto* group = pack.createNewChildElement ("Groups")->createNewChildElement (QFDocumentTypes::groupTypeId);
        group->setAttribute ("name", groupKey);
        // The group refers to sound 0 by number; after an import the same attribute holds the path
        // of the unpacked sample.
        group->createNewChildElement ("S")->setAttribute ("f0", "0");

        if (withPresets)
        {
            auto* presetList = pack.createNewChildElement ("Presets");
            for (int i = 0; i < presets.size(); ++i)
            {
                presetList->createNewChildElement ("P")->setAttribute ("name", presets[i]);
                // The presets of a pack share one text; they differ by name and entry number
                // alone.
                result.push_back ({ "_presets/p" + std::to_string (i) + ".pmset", presetText() });
            }
        }

        result.insert (result.end(), extraEntries.begin(), extraEntries.end());
        // The document comes last, as in an exported pack.
        result.push_back ({ "pack.qfx", pack.toString().toStdString() });
        return result;
    }

    // Layer 0 refers to each sound of the pack by number: three sounds give f0 values 0, 1 and 2.
    // Layer 1 gets its content from the group named in g1, so its own element stays empty.
    std::string presetText() const
    {
        juce::XmlElement preset (QFDocumentTypes::presetTypeId);
        preset.setAttribute ("g0", "");
        preset.setAttribute ("g1", groupKey);
        auto* layers = preset.createNewChildElement ("Layers");
        auto* sounds = layers->createNewChildElement ("L")->createNewChildElement ("Sounds");
        // The local pointer sounds hides the member of that name, hence this->.
        for (int i = 0; i < this->sounds.size(); ++i)
            sounds->createNewChildElement ("S")->setAttribute ("f0", i);
        // Three empty layers follow the first, four in total.
        for (int layer = 1; layer < 4; ++layer)
            layers->createNewChildElement ("L");
        return preset.toString().toStdString();
    }
};

/** Writing a file beyond a few hundred bytes fails while it lives, for root as well (a full disk). */
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
        // error, which is the failure the test wants to see handled.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        // Starting from the old values keeps the hard limit. Lowering that as well would stop an
        // ordinary user from raising the soft limit again in the destructor.
        auto limited = previous;
        limited.rlim_cur = 512;
        // The limit holds for the whole process, so it also reaches files written by pool threads.
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the handler comes back; the other way round, a write in
        // between could still raise the signal with its default action.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

class PackTransferFixture : public GroupFixture
{
public:
    // Names the folder without creating it; a test that needs it before an import creates it
    // itself.
    juce::File importedSamples() { return libraryFolder().getChildFile ("Imported Samples"); }

    /** Every file of the library's folders: samples, presets, index, image cache and groups. */
    Snapshot everything()
    {
        // An index save still waiting in the pool could otherwise change the files between two
        // snapshots that are meant to be equal.
        librarytest::waitForIndexSaves();
        auto all = librarytest::snapshotOf (libraryFolder());
        // The prefix keeps the folders apart in one map: files of the same relative path in two
        // folders would otherwise overwrite each other's entry.
        for (const auto& [path, bytes] : librarytest::snapshotOf (QFDefaultFolders::get().presetsFolder))
            all["presets/" + path] = bytes;
        for (const auto& [path, bytes] : librarytest::snapshotOf (QFDefaultFolders::get().groupsFolder))
            all["groups/" + path] = bytes;
        return all;
    }

    /** Exports the pack and waits; true when onDone ran. */
    bool exportPack (juce::int16 index, const juce::File& target, bool flac)
    {
        // The callback shares ownership of the flag, so it stays valid however long the library
        // keeps the callback. It is atomic because the callback may run on another thread than the
        // one reading it.
        auto done = std::make_shared<std::atomic<bool>> (false);
        library().exportPack (
            index, target, [done] { *done = true; }, flac);
        // Without this wait, false could also mean that the export had not finished yet.
        finishPoolJobs();
        return *done;
    }

    // Returns nothing about success; tests read that from the popups and the pack list.
    void importPack (const juce::File& file)
    {
        library().importPack (juce::URL (file));
        finishPoolJobs();
    }

    // Called with {} it writes the default pack: sound a.wav, preset One and group GCrafted.
    juce::File writeCrafted (const CraftedPack& pack, const juce::String& fileName = "Crafted.pmpack")
    {
        return scratch.writeFile (fileName, CraftedZip::build (pack.entries()));
    }

    /** The pack "Dusk" of an imported library: presets Lead (layer 0 plays A and B) and Pad
        (layer 0 plays B, layer 1 the group GPad of C), samples 16-bit, so FLAC keeps them exactly. */
    void makeDuskPack()
    {
        // Writes 20000 mono samples, about 0.45 s at 44100 Hz. Each sample has its own frequency,
        // so a preset that came back with the wrong one would sound different and fail the
        // comparison.
        const auto sample = [this] (const char* name, double frequency)
        {
            return samples.writeSine (juce::String ("Library/Imported Samples/Dusk/") + name, frequency, 0.5f, 20000,
                                      44100.0, 1, 16);
        };
        const auto a = sample ("A.wav", 330.0);
        const auto b = sample ("B.wav", 441.0);
        const auto c = sample ("C.wav", 550.0);

        QFLibraryManager::Pack pack;
        pack.name = "Dusk";
        pack.sampleFolder = "Dusk";
        // The pack is addressed as number 0 here and in the tests, so the pack list must be empty
        // when this is called.
        library().packs.push_back (pack);

        addSounds (0, { a, b });
        ASSERT_TRUE (library().savePreset ("IDusk/Lead", {}, -1));
        // Loading an empty Sounds element clears layer 0. Without it, Pad would be saved with the
        // sounds A and B of Lead as well as its own.
        liveLayer (0).loadSounds (juce::XmlElement ("Sounds"));
        addSounds (0, { b });
        addSounds (1, { c });
        // The group is saved from layer 1 before the preset, so that Pad can refer to GPad.
        ASSERT_TRUE (groups().saveGroupWithName ("GPad", 1));
        ASSERT_TRUE (library().savePreset ("IDusk/Pad", {}, -1));
        // The keys are entered by hand: the pack was pushed without presets.
        library().packs[0].presets = { "IDusk/Lead", "IDusk/Pad" };
    }

    /** What a preset plays for two held notes (one sound of each layer 0 and 1 sits on each). */
    std::vector<float> play (const juce::String& key)
    {
        library().loadPreset (key);
        // Rendered and thrown away, so that what the engine puts out just after the change of
        // preset stays out of the result.
        render.renderSamples (8192);
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        notes.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 0);
        render.render (render.blockSize, notes);
        // Copies the block in which the notes start before rendering goes on. The result is this
        // block followed by 8192 more samples, from the first channel alone.
        std::vector<float> played (render.main.getReadPointer (0), render.main.getReadPointer (0) + render.blockSize);
        const auto rest = render.renderSamples (8192);
        played.insert (played.end(), rest.begin(), rest.end());

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 36), 0);
        off.addEvent (juce::MidiMessage::noteOff (1, 37), 0);
        render.render (render.blockSize, off);
        // Lets the released notes run out, so that no tail leaks into the next call. Tests compare
        // two results with ==, sample by sample.
        render.renderSamples (44100);
        return played;
    }

    testsupport::ScratchFolder scratch;
};

TEST_F (PackTransferFixture, ExportAndImportGiveBackTheSamePresetsAndSounds)
{
    makeDuskPack();
    const auto lead = play ("IDusk/Lead");
    const auto pad = play ("IDusk/Pad");
    // Two silent renders would compare equal and prove nothing, so Pad has to be audible first.
    ASSERT_GT (*std::max_element (pad.begin(), pad.end()), 0.1f);

    // The rounds build on each other: the FLAC round exports the pack that the first round
    // imported.
    for (const bool flac : { false, true })
    {
        SCOPED_TRACE (flac ? "FLAC" : "as stored");
        const auto file = scratch.getChildFile (flac ? "flac/Dusk.pmpack" : "Dusk.pmpack");
        ASSERT_TRUE (exportPack (0, file, flac));
        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::exportingProgress }));

        // The shared sample B is stored once; every entry is stored, the document last.
        EXPECT_EQ (entryNames (file), (juce::StringArray { "_presets/p0.pmset", "_presets/p1.pmset", "_samples/s0",
                                                           "_samples/s1", "_samples/s2", "pack.qfx" }));
        const auto document = packDocumentOf (file);
        ASSERT_NE (document, nullptr);
        const auto extension = flac ? ".flac" : ".wav";
        // Sounds are numbered in the order in which the presets first use them: Lead brings A and
        // B, Pad adds C through its group. FLAC changes the extension in the listed names.
        EXPECT_EQ (listedSounds (*document),
                   (juce::StringArray { juce::String ("A") + extension, juce::String ("B") + extension,
                                        juce::String ("C") + extension }));
        EXPECT_EQ (document->getChildByName ("Groups")->getChildElement (0)->getStringAttribute ("name"), "GPad");
        // Without FLAC the sample's file goes in byte for byte; with it the bytes differ, and the
        // comparison by ear of the renders below takes over.
        if (! flac)
        {
            juce::MemoryBlock shared;
            importedSamples().getChildFile ("Dusk/B.wav").loadFileAsData (shared);
            EXPECT_EQ (entryBytes (file, "_samples/s1"), shared);
        }

        // Samples and group have to be gone before the import, or files left in place could pass
        // for imported ones. The pack's name must be free again too.
        library().removePack (0, true);
        EXPECT_FALSE (importedSamples().getChildFile ("Dusk").exists());
        EXPECT_FALSE (groups().getGroupFile ("GPad").exists());

        importPack (file);
        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress }));
        ASSERT_EQ (library().packs.size(), 1u);
        EXPECT_EQ (library().packs[0].presets, (QFKeySet { "IDusk/Lead", "IDusk/Pad" }));
        EXPECT_EQ (library().getSelectedPackIndex(), 0);
        EXPECT_TRUE (readIndex().contains ("IDusk/Pad"));
        // Exact equality holds for FLAC as well, because the 16-bit sources lose nothing in 16-bit
        // FLAC.
        EXPECT_EQ (play ("IDusk/Lead"), lead);
        EXPECT_EQ (play ("IDusk/Pad"), pad);
    }
}

TEST_F (PackTransferFixture, IconAndCoverOfNamesAlikeButForCaseComeBackFromTheirOwnExport)
{
    struct Case
    {
        const char* icon;
        const char* cover;
    };
    // An archive with two entries differing just in case is refused on import, so an export that
    // wrote Art.png and art.png side by side could not be read back. The second case uses one file
    // as both icon and cover.
    const Case cases[] = { { "Art.png", "art.png" }, { "Art.png", "Art.png" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.icon) + " and " + c.cover);
        // The round before leaves an imported pack behind, while makeDuskPack counts on its pack
        // being number 0.
        librarytest::clearLibraryFolders();
        library().packs.clear();
        makeDuskPack();
        const auto images = library().getImageCacheFolder();
        images.createDirectory();
        // Two different pictures: the import decodes what it takes in.
        const auto iconBytes = testsupport::encodedPng (testsupport::makeTestPicture (16, 16));
        ASSERT_TRUE (images.getChildFile (c.icon).replaceWithData (iconBytes.getData(), iconBytes.getSize()));
        // With equal names the second picture is not written, as it would replace the icon's.
        if (juce::String (c.icon) != c.cover)
        {
            const auto picture = testsupport::encodedPng (testsupport::makeTestPicture (24, 12));
            ASSERT_TRUE (images.getChildFile (c.cover).replaceWithData (picture.getData(), picture.getSize()));
        }
        library().packs[0].icon.fileName = c.icon;
        library().packs[0].cover.fileName = c.cover;
        juce::MemoryBlock coverBytes;
        // Read back from disk, so the expected bytes are right in both cases: a picture of its own
        // in the first, the icon's in the second.
        ASSERT_TRUE (images.getChildFile (c.cover).loadFileAsData (coverBytes));

        const auto file = scratch.getChildFile ("Dusk.pmpack");
        ASSERT_TRUE (exportPack (0, file, false));
        library().removePack (0, true);
        // Drops the popups of the export, so that the check below sees those of the import alone.
        takePopupTypes();
        importPack (file);

        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress }));
        ASSERT_EQ (library().packs.size(), 1u);
        const auto& imported = library().packs[0];
        juce::MemoryBlock importedIcon, importedCover;
        // Looked up through the imported pack, since the import may have given the files other
        // names.
        EXPECT_TRUE (images.getChildFile (imported.icon.fileName).loadFileAsData (importedIcon));
        EXPECT_TRUE (images.getChildFile (imported.cover.fileName).loadFileAsData (importedCover));
        EXPECT_EQ (importedIcon, iconBytes);
        EXPECT_EQ (importedCover, coverBytes);
    }
}

TEST_F (PackTransferFixture, FlacExportChoosesTheNearerDepthAndWritesValidFlac)
{
    // Pairs of source depth and FLAC depth. 12 bits go up to 16 and 32 go down to 24; 20 lies four
    // bits from both 16 and 24, and the tie goes to 16.
    const std::pair<int, int> depths[] = { { 8, 16 }, { 12, 16 }, { 16, 16 }, { 20, 16 }, { 24, 24 }, { 32, 24 } };
    for (const auto& [source, expected] : depths)
        EXPECT_EQ (QFPackArchive::flacBitDepthFor (source), expected) << source;

    // Sources of 8, 16 and 24 bits and of 32-bit floats, each in a preset of its own.
    QFLibraryManager::Pack pack;
    pack.name = "Depths";
    library().packs.push_back (pack);
    const int sourceDepths[] = { 8, 16, 24, 32 };
    for (const auto bits : sourceDepths)
    {
        const auto file =
            samples.writeSine ("Library/depth" + juce::String (bits) + ".wav", 440.0, 0.5f, 4410, 44100.0, 2, bits);
        // Empties the layer, so that each preset holds the file of its own depth and nothing from
        // the round before.
        liveLayer (0).loadSounds (juce::XmlElement ("Sounds"));
        addSounds (0, { file });
        const auto key = "IDepths/Bits " + juce::String (bits);
        ASSERT_TRUE (library().savePreset (key, {}, -1));
        library().packs[0].presets.insert (key);
    }

    const auto target = scratch.getChildFile ("Depths.pmpack");
    ASSERT_TRUE (exportPack (0, target, true));
    PLINKMOOR_REQUIRE_TOOL ("flac");
    // In the order of sourceDepths: 8 and 16 bits end up as 16, 24 bits and 32-bit floats as 24.
    const int expectedDepths[] = { 16, 16, 24, 24 };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (sourceDepths[i]);
        const auto bytes = entryBytes (target, "_samples/s" + juce::String (i));
        const auto extracted = scratch.writeFile ("s" + juce::String (i) + ".flac", bytes);
        // The flac tool decodes the whole stream in test mode and exits with 0 when it finds no
        // error; -s keeps it quiet unless there is one.
        const auto test = testsupport::runTool ("flac", { "-t", "-s", extracted.getFullPathName() });
        EXPECT_EQ (test.exitCode, 0) << test.output;

        // Reads the same bytes through JUCE as well, to see the depth, channel count and length
        // that the tool's exit code does not tell.
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::FlacAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, true), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->bitsPerSample, expectedDepths[i]);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->lengthInSamples, 4410);
    }
    // The sounds are expected in numeric order of depth, although "Bits 8" would come last if the
    // preset keys were sorted as plain text.
    EXPECT_EQ (listedSounds (*packDocumentOf (target)),
               (juce::StringArray { "depth8.flac", "depth16.flac", "depth24.flac", "depth32.flac" }));
}

TEST_F (PackTransferFixture, ExportFailuresLeaveNoPackFileAndSaySo)
{
    QFLibraryManager::Pack pack;
    pack.name = "Broken";
    library().packs.push_back (pack);
    // A preset naming a sample that no format can read (the layer itself would not take it).
    writeSample ("noise.wav").replaceWithText ("not audio at all");
    juce::XmlElement preset (QFDocumentTypes::presetTypeId);
    auto* layers = preset.createNewChildElement ("Layers");
    layers->createNewChildElement ("L")->createNewChildElement ("Sounds")->createNewChildElement ("S")->setAttribute (
        "f0", "noise.wav");
    // Goes past savePreset and writes the document straight to the preset's file.
    ASSERT_TRUE (QFLibraryDocument::write (preset, library().getPresetFile ("IBroken/Noise")));
    library().packs[0].presets.insert ("IBroken/Noise");

    // Serves as a target that exists already: a failed export has to leave its seven bytes alone.
    const auto earlier = scratch.writeFile ("Earlier.pmpack", juce::MemoryBlock ("earlier", 7));
    const auto folder = scratch.getChildFile ("folder");
    folder.createDirectory();

    struct Case
    {
        const char* name;
        juce::int16 pack;
        juce::File target;
        bool flac;
        bool diskFull;
    };
    // The unreadable sample matters with FLAC, which has to decode it, so the disk-full case
    // exports without FLAC and fails for its own reason. Pack 3 does not exist, as the library
    // holds pack 0 alone.
    const Case cases[] = {
        { "undecodable sample", 0, earlier, true, false },
        { "disk full", 0, earlier, false, true },
        { "no such pack", 3, scratch.getChildFile ("None.pmpack"), false, false },
        { "target is a folder", 0, folder, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = scratch.listEverything();
        {
            // The block ends the limit before the checks, so that it covers the export and nothing
            // the test does afterwards.
            std::optional<FileSizeLimit> limit;
            if (c.diskFull)
                limit.emplace();
            EXPECT_FALSE (exportPack (c.pack, c.target, c.flac));
        }
        const auto popups = takePopupTypes();
        ASSERT_FALSE (popups.empty());
        // Just the last popup is checked, since a progress popup may or may not come before the
        // failure.
        EXPECT_EQ (popups.back(), QFPopupType::failedToExportPack);
        // Comparing the whole scratch folder also catches a half-written or temporary file beside
        // the target.
        EXPECT_EQ (scratch.listEverything(), before);
        EXPECT_EQ (earlier.loadFileAsString(), "earlier");
    }
}

TEST_F (PackTransferFixture, SoundsOfOneNameAreUnpackedUnderNumberedNames)
{
    CraftedPack pack;
    // Names are compared without regard to case, so loop.WAV counts as the third of one name. It
    // keeps its own spelling, and the number goes in before the extension: loop(2).WAV.
    pack.sounds = { "Loop.wav", "Loop.wav", "loop.WAV" };
    importPack (writeCrafted (pack));
    ASSERT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress }));

    const auto folder = importedSamples().getChildFile ("Crafted");
    EXPECT_EQ (folder.getChildFile ("Loop.wav").loadFileAsString(), "sample 0");
    EXPECT_EQ (folder.getChildFile ("Loop(1).wav").loadFileAsString(), "sample 1");
    EXPECT_EQ (folder.getChildFile ("loop(2).WAV").loadFileAsString(), "sample 2");
    // The numbers 0, 1 and 2 in the preset must turn into the paths of the renamed files; had the
    // original names been used, the first two sounds would both play Loop.wav.
    EXPECT_EQ (layerReferences (library().getPresetFile ("ICrafted/One")),
               (juce::StringArray { "Imported Samples/Crafted/Loop.wav", "Imported Samples/Crafted/Loop(1).wav",
                                    "Imported Samples/Crafted/loop(2).WAV" }));
}

TEST_F (PackTransferFixture, AnExistingGroupOfTheUsersSurvivesAnImport)
{
    // Takes the key of the default crafted pack's group, so that the import meets a clash.
    writeGroup ("GCrafted", { writeSample ("mine.wav") });
    const auto userGroup = groups().getGroupFile ("GCrafted");
    const auto userBytes = userGroup.loadFileAsString();

    importPack (writeCrafted ({}));
    ASSERT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress }));
    EXPECT_EQ (userGroup.loadFileAsString(), userBytes);
    EXPECT_TRUE (groups().containsGroup ("GCrafted(1)"));
    const auto preset = juce::parseXML (library().getPresetFile ("ICrafted/One"));
    ASSERT_NE (preset, nullptr);
    // The preset has to follow the new key; with the old one it would play the user's group
    // instead of its own.
    EXPECT_EQ (preset->getStringAttribute ("g1"), "GCrafted(1)");
    const auto imported = juce::parseXML (groups().getGroupFile ("GCrafted(1)"));
    ASSERT_NE (imported, nullptr);
    EXPECT_EQ (imported->getChildElement (0)->getStringAttribute ("f0"), "Imported Samples/Crafted/a.wav");
}

TEST_F (PackTransferFixture, APackOfATakenNameChangesNothing)
{
    // Spelled in lower case on purpose: a pack name counts as taken even when it differs in case.
    addPack ("crafted", {});
    const auto before = everything();
    importPack (writeCrafted ({}));

    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 2u);
    EXPECT_EQ (popups[1].type, QFPopupType::packAlreadyExists);
    // The popup shows the spelling from the incoming pack, not that of the pack already there.
    EXPECT_EQ (popups[1].text, "Crafted");
    EXPECT_EQ (everything(), before);
    EXPECT_EQ (library().packs.size(), 1u);
}

TEST_F (PackTransferFixture, HostilePacksAreRefusedAndLeaveTheLibraryAsItWas)
{
    // A group of the user's with the pack's group key, and a file where the pack's presets would go.
    writeGroup ("GCrafted", { writeSample ("mine.wav") });
    // No pack lists this file, but it lies exactly where preset One would be unpacked, so undoing
    // a refused import must not delete or overwrite it.
    const auto earlierPreset = library().getImportedPresetFolder().getChildFile ("Crafted/One.pmset");
    earlierPreset.getParentDirectory().createDirectory();
    earlierPreset.replaceWithText ("the user's");

    // Starts from a fresh default pack and lets the case change one thing, so that a refusal can
    // be traced to that change.
    const auto with = [] (std::function<void (CraftedPack&)> change)
    {
        CraftedPack pack;
        change (pack);
        return CraftedZip::build (pack.entries());
    };
    // The name is captured by value in the inner function, while with is used by reference and
    // must outlive the call.
    const auto withEntry = [&with] (std::string name) {
        return with ([name] (CraftedPack& p) { p.extraEntries.push_back ({ name, "x" }); });
    };

    // The size declared is 2 to the power of 50, or 1125899906842624 bytes. A plain zip size field
    // ends at 4294967295, so the archive is built with Zip64 fields throughout.
    auto bomb = CraftedZip::build (CraftedPack().entries(), CraftedZip::Zip64::everywhere);
    ASSERT_TRUE (CraftedZip::declareSize (bomb, "_samples/s0", juce::uint64 (1) << 50));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // The pack name as far as the import had read it. Bad entry paths, doubled entries and a
        // missing or foreign document are refused before that and give an empty text; a fault
        // inside a valid document gives "Crafted".
        juce::String text; // of popup 3
    };
    const Case cases[] = {
        { "not a zip", juce::MemoryBlock ("PK\x03\x04 no", 8), "" },
        { "no pack.qfx", CraftedZip::build ({ { "_samples/s0", "a" } }), "" },
        { "pack.qfx of another type", CraftedZip::build ({ { "pack.qfx", "<Quillfen.Plinkmoor_Group/>" } }), "" },
        { "no Presets", with ([] (CraftedPack& p) { p.withPresets = false; }), "Crafted" },
        { "pack name climbing out", with ([] (CraftedPack& p) { p.name = "../x"; }), "../x" },
        { "pack name with a backslash", with ([] (CraftedPack& p) { p.name = "..\\x"; }), "..\\x" },
        { "pack name dot dot", with ([] (CraftedPack& p) { p.name = ".."; }), ".." },
        { "pack name absolute", with ([] (CraftedPack& p) { p.name = "/tmp/x"; }), "/tmp/x" },
        { "pack name empty", with ([] (CraftedPack& p) { p.name = ""; }), "" },
        { "sound name climbing out",
          with (
              [] (CraftedPack& p) {
                  // A good name comes first, so that refusing the second must also leave no trace
                  // of the first.
                  p.sounds = { "a.wav", "../x.wav" };
              }),
          "Crafted" },
        { "sound name with a backslash", with ([] (CraftedPack& p) { p.sounds = { "a\\b.wav" }; }), "Crafted" },
        { "sound name absolute", with ([] (CraftedPack& p) { p.sounds = { "/tmp/x.wav" }; }), "Crafted" },
        { "preset name climbing out",
          with (
              [] (CraftedPack& p) {
                  p.presets = { "One", "../p" };
              }),
          "Crafted" },
        { "preset name with a drive", with ([] (CraftedPack& p) { p.presets = { "C:p" }; }), "Crafted" },
        { "group key climbing out", with ([] (CraftedPack& p) { p.groupKey = "G../g"; }), "Crafted" },
        { "group key dot dot", with ([] (CraftedPack& p) { p.groupKey = "G.."; }), "Crafted" },
        { "group key with a backslash", with ([] (CraftedPack& p) { p.groupKey = "Ga\\b"; }), "Crafted" },
        { "icon name climbing out",
          with (
              [] (CraftedPack& p)
              {
                  p.icon = "../icon.png";
                  p.iconEntry = false;
              }),
          "Crafted" },
        { "entry climbing out", withEntry ("../x"), "" },
        { "entry with a backslash root", withEntry ("\\x"), "" },
        { "entry dot dot", withEntry (".."), "" },
        { "entry absolute", withEntry ("/tmp/x"), "" },
        { "entry with a drive", withEntry ("C:/x"), "" },
        { "entry declared far beyond the disk", bomb, "" },
        { "two entries of one name", withEntry ("_samples/s0"), "" },
        { "two entries differing in case", withEntry ("PACK.QFX"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Taken anew for each case, so a failure points at the case that caused it.
        const auto before = everything();
        const auto file = scratch.writeFile ("Hostile.pmpack", c.bytes);
        importPack (file);

        const auto popups = takePopups();
        // Has to stop the test here, because the lines below index both popups.
        ASSERT_EQ (popups.size(), 2u);
        EXPECT_EQ (popups[0].type, QFPopupType::loadingProgress);
        // The progress popup was raised but must be closed again once the import has failed.
        EXPECT_EQ (manager().getPopupController().findMessage (popups[0].id), nullptr);
        EXPECT_EQ (popups[1].type, QFPopupType::failedToImportPack);
        EXPECT_EQ (popups[1].text, c.text);
        EXPECT_EQ (everything(), before);
        EXPECT_TRUE (library().packs.empty());
        // Checks the group list in memory, beside the files: no GCrafted(1) may have been
        // registered.
        EXPECT_EQ (groups().getGroups(), (QFKeySet { "GCrafted" }));
    }

    // Anything that is not a file of this machine.
    for (const auto& url :
         { juce::URL (scratch.getChildFile ("Missing.pmpack")), juce::URL ("https://example.invalid/Remote.pmpack") })
    {
        // Calls the library directly, because the fixture's importPack takes a file and the second
        // URL is not one.
        library().importPack (url);
        finishPoolJobs();
        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress, QFPopupType::failedToImportPack }));
    }
    EXPECT_EQ (earlierPreset.loadFileAsString(), "the user's");
}

TEST_F (PackTransferFixture, ImagesOfAPackThatDoNotDecodeAreRefusedAndThePackShowsTheDefaults)
{
    // Taken while there is no pack, so it is the default cover.
    const auto fallback = library().getCurrentPackCoverImage (300, 300);
    ASSERT_TRUE (fallback.isValid());
    // Its 40 pixels are the width expected of the imported icon below.
    const auto good = testsupport::encodedPng (testsupport::makeTestPicture (40, 40));
    // Passes the length explicitly, because image data contains zero bytes at which a plain C
    // string would end.
    const auto asText = [] (const juce::MemoryBlock& bytes)
    { return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()); };

    // Counts the packs imported so far, and thereby gives the next pack both its unique name and
    // its index. The first picture makes Crafted0 at index 0 and Crafted1 at index 1.
    int n = 0;
    for (const auto& hostile : testsupport::hostileImages())
    {
        SCOPED_TRACE (hostile.name);
        // A good icon beside a bad cover is kept: each image is judged alone.
        CraftedPack crafted;
        crafted.name = "Crafted" + juce::String (n);
        crafted.icon = "icon.png";
        crafted.iconData = asText (good);
        crafted.cover = "cover.png";
        crafted.coverData = asText (hostile.bytes);
        importPack (writeCrafted (crafted));

        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress, QFPopupType::failedToLoadImage }));
        ASSERT_EQ (library().packs.size(), (size_t) n + 1);
        const auto& imported = library().packs.back();
        // A bad image costs the pack that image and no more: the preset is still imported.
        EXPECT_EQ (imported.presets.size(), 1u);
        EXPECT_EQ (imported.cover.fileName, "");
        EXPECT_EQ (imported.blurredCover.fileName, "");
        ASSERT_TRUE (imported.icon.getImage != nullptr);
        EXPECT_EQ (imported.icon.getImage (40, 40).getWidth(), 40);
        library().setSelectedPackIndex ((juce::int16) n);
        // Asks for 120 by 90 but expects the bounds of the fallback, which was asked for at 300 by
        // 300: the default comes in one size whatever the request.
        EXPECT_EQ (library().getCurrentPackCoverImage (120, 90).getBounds(), fallback.getBounds());
        ++n;

        // A bad icon goes too, and the pack has no icon.
        CraftedPack badIcon;
        badIcon.name = "Crafted" + juce::String (n);
        badIcon.icon = "icon.png";
        badIcon.iconData = asText (hostile.bytes);
        importPack (writeCrafted (badIcon));
        EXPECT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress, QFPopupType::failedToLoadImage }));
        ASSERT_EQ (library().packs.size(), (size_t) n + 1);
        EXPECT_EQ (library().packs.back().icon.fileName, "");
        EXPECT_FALSE (library().packs.back().icon.getImage);
        ++n;
    }

    // Only the good icons are left in the image cache.
    juce::StringArray cached;
    for (const auto& entry :
         juce::RangedDirectoryIterator (library().getImageCacheFolder(), false, "*", juce::File::findFiles))
        cached.add (entry.getFile().getFileName());
    // Two packs are made for each picture and one of them has a good icon, so half of n is left:
    // three pictures would give n = 6 and 3 files.
    EXPECT_EQ (cached.size(), n / 2);
    // The icons share the name icon.png in their packs, so the cache has to tell them apart; just
    // the start of the name is fixed.
    for (const auto& name : cached)
        EXPECT_TRUE (name.startsWith ("icon")) << name;
}

TEST_F (PackTransferFixture, APresetFileLeftFromBeforeIsReplacedOnlyByASuccessfulImport)
{
    const auto earlier = library().getImportedPresetFolder().getChildFile ("Crafted/One.pmset");
    earlier.getParentDirectory().createDirectory();
    earlier.replaceWithText ("left from before");

    importPack (writeCrafted ({}));
    ASSERT_EQ (takePopupTypes(), (Popups { QFPopupType::loadingProgress }));
    EXPECT_EQ (layerReferences (earlier), (juce::StringArray { "Imported Samples/Crafted/a.wav" }));
    // One child means the old file was replaced in place, with neither a numbered copy nor a
    // temporary file beside it.
    EXPECT_EQ (earlier.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==================================================================================================

class PackRemovalFixture : public PackTransferFixture
{
public:
    /** Packs Other, Dusk and Late (selected); Dusk holds its own presets Lead (group GOwn, and
        GUser, the user's own group) and Shared (group GShared, which Other's X also names), and
        the user preset Mine (group GKept); its samples and icon lie in their folders. */
    void makeLibrary()
    {
        const auto duskSample = writeSample ("Imported Samples/Dusk/a.wav");
        // These groups play the pack's own sample, whereas GUser plays mine.wav from outside the
        // pack's folder. That sets GUser apart as the user's, although Lead names it.
        for (const auto* key : { "GOwn", "GShared", "GKept" })
            writeGroup (key, { duskSample });
        writeGroup ("GUser", { writeSample ("mine.wav") });

        writePreset ("IDusk/Lead", {}, { "GOwn", "GUser", "", "" });
        writePreset ("IDusk/Shared", {}, { "GShared", "", "", "" });
        writePreset ("UMine", {}, { "GKept", "", "", "" });
        writePreset ("IOther/X", {}, { "GShared", "", "", "" });
        // Reads in the preset files written above, so it has to come after them.
        library().loadContent();

        addPack ("Other", { "IOther/X" });
        addPack ("Dusk", { "IDusk/Lead", "IDusk/Shared", "UMine" });
        addPack ("Late", {});
        library().packs[1].sampleFolder = "Dusk";
        library().packs[1].icon.fileName = "dusk.png";
        library().getImageCacheFolder().getChildFile ("dusk.png").replaceWithText ("png");
        // Late stands behind Dusk, so removing Dusk must move the selection from 2 to 1 to stay on
        // the same pack.
        library().setSelectedPackIndex (2);
    }

    bool presetExists (const juce::String& key) { return library().getPresetFile (key).existsAsFile(); }
};

TEST_F (PackRemovalFixture, TheDeleteQuestionRemovesWhatItNamesAndNoMore)
{
    struct Case
    {
        const char* name;
        int answer; // -2: a press outside the question
        // The second flag is false for Yes alone; No removes the pack but spares the user's
        // preset, its group and the samples.
        bool removed, userPresetAndSamplesKept;
    };
    const Case cases[] = {
        { "Cancel", QFPopupController::resultCancel, false, true },
        { "press outside", -2, false, true },
        { "No", QFPopupController::resultNo, true, true },
        { "Yes", QFPopupController::resultYes, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        librarytest::clearLibraryFolders();
        library().packs.clear();
        // makeLibrary writes dusk.png into this folder.
        library().getImageCacheFolder().createDirectory();
        makeLibrary();
        // Drops what the setup may have raised, so that the question is the one popup counted
        // below.
        takePopups();

        auto& popups = manager().getPopupController();
        // Asks and removes nothing yet; the removal hangs on the answer given below.
        library().confirmRemovePack (1);
        const auto raised = takePopups();
        ASSERT_EQ (raised.size(), 1u);
        EXPECT_EQ (raised[0].type, QFPopupType::confirmDeletePack);
        EXPECT_EQ (raised[0].text, "Dusk");
        if (c.answer == -2)
            popups.pressOutside();
        else
            popups.answer (raised[0].id, c.answer);

        EXPECT_EQ (library().packs.size(), c.removed ? 2u : 3u);
        // Of two bools, EXPECT_NE wants exactly one to be true: the preset exists if and only if
        // the pack was not removed.
        EXPECT_NE (presetExists ("IDusk/Lead"), c.removed);
        EXPECT_NE (presetExists ("IDusk/Shared"), c.removed);
        EXPECT_NE (library().getImageCacheFolder().getChildFile ("dusk.png").exists(), c.removed);
        // Lead is the one preset naming GOwn, so the group goes with it, even on the answer No
        // that keeps the samples.
        EXPECT_NE (groups().getGroupFile ("GOwn").exists(), c.removed);
        EXPECT_EQ (presetExists ("UMine"), c.userPresetAndSamplesKept);
        EXPECT_EQ (library().userPresets.count ("UMine") > 0, c.userPresetAndSamplesKept);
        EXPECT_EQ (importedSamples().getChildFile ("Dusk/a.wav").exists(), c.userPresetAndSamplesKept);
        // GKept follows UMine: it goes when the answer Yes deletes that preset, and stays
        // otherwise.
        EXPECT_EQ (groups().getGroupFile ("GKept").exists(), c.userPresetAndSamplesKept);

        // Never named by the question: another pack's presets and groups, the user's own group.
        EXPECT_TRUE (presetExists ("IOther/X"));
        EXPECT_TRUE (groups().getGroupFile ("GShared").exists());
        EXPECT_TRUE (groups().getGroupFile ("GUser").exists());
        // The index drops by one when Dusk goes, and the check after it shows that Late is still
        // the last pack.
        EXPECT_EQ (library().getSelectedPackIndex(), c.removed ? 1 : 2);
        EXPECT_EQ (library().packs.back().name, "Late");
    }
}

TEST_F (PackRemovalFixture, SamplesBehindALinkOutOfImportedSamplesStay)
{
    const auto outside = scratch.getChildFile ("Elsewhere");
    outside.createDirectory();
    outside.getChildFile ("keep.wav").replaceWithText ("keep");
    importedSamples().createDirectory();
    // Makes Linked, inside the samples folder, point to the folder outside it.
    ASSERT_TRUE (outside.createSymbolicLink (importedSamples().getChildFile ("Linked"), true));

    addPack ("Linked", {});
    library().packs[0].sampleFolder = "Linked";
    // Asks for the samples to be deleted too. Following the link would empty a folder that is not
    // the library's, so both the file behind it and the link itself have to remain.
    library().removePack (0, true);
    EXPECT_TRUE (library().packs.empty());
    EXPECT_EQ (outside.getChildFile ("keep.wav").loadFileAsString(), "keep");
    EXPECT_TRUE (importedSamples().getChildFile ("Linked").isSymbolicLink());
}
