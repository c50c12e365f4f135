/*
 * Writes a preset, a group, an archive of samples and exported packs through one part of the
 * library and reads each back through another, so that two parts that disagree on a stored name
 * fail here. The fixture builds one pack on disk; a table of named reads then runs against it in
 * order, each returning a list of strings to compare with the expected one. A separate test holds
 * the name constants to their literal spelling, which a round trip cannot do, since writer and
 * reader would change together.
 */
#include "core/QFStoredNames.h"
#include "library/GroupFixture.h"
#include "model/QFModulationManager.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "parameters/QFModulationSourceDescriptor.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <atomic>
#include <functional>

using namespace grouptest;

namespace
{
using Dest = QFModulationDestDescriptor;

/** A pack "Dusk" whose preset "IDusk/Pad" the state wrote: layer 0 plays its own sound of
    lead.wav, layer 1 the group "GPad" (of pad.wav) that the group manager wrote, and an engine
    modulates layer 0's attack. */
class StoredNamesFixture : public GroupFixture
{
public:
    // The order matters: the group has to be saved from layer 1, and the modulation added, before
    // savePreset writes the state, or the preset would hold neither. The pack's preset list is
    // filled last, once the preset exists.
    StoredNamesFixture()
    {
        QFLibraryManager::Pack pack;
        pack.name = "Dusk";
        pack.sampleFolder = "Dusk";
        library().packs.push_back (pack);

        addSounds (0, { writeSample ("Imported Samples/Dusk/lead.wav") });
        addSounds (1, { writeSample ("Imported Samples/Dusk/pad.wav") });
        EXPECT_TRUE (groups().saveGroupWithName ("GPad", 1));
        modulations().addModulation (QFModulationSourceDescriptor::engine (0), attack (0));
        EXPECT_TRUE (library().savePreset (presetKey, {}, -1));
        library().packs[0].presets = { presetKey };
    }

    static constexpr const char* presetKey = "IDusk/Pad";

    static Dest attack (int layer) { return Dest::layerParameter (Dest::Kind::layerAttack, layer); }
    QFModulationManager& modulations() { return render.live().getModulationManager(); }

    /** The first sample of each sound of a live layer, relative to the sample library. */
    juce::StringArray playedBy (int layer)
    {
        juce::StringArray paths;
        for (const auto& file : samplesOf (layer))
            paths.add (file.getRelativePathFrom (libraryFolder()));
        return paths;
    }

    /** What layers 0 and 1 play once the preset is loaded; nothing when it does not load. */
    juce::StringArray presetPlays()
    {
        // Both layers are emptied first, so a preset that fails to load gives an empty list and
        // not the sounds that an earlier row left behind.
        for (int layer = 0; layer < 2; ++layer)
            liveLayer (layer).loadSounds (juce::XmlElement ("Sounds"));
        library().loadPreset (presetKey);
        auto paths = playedBy (0);
        paths.addArray (playedBy (1));
        return paths;
    }

    void archiveSamples (bool archived)
    {
        // The switch starts jobs, so the helper waits for them and then runs the message loop for
        // a moment before the caller looks at the result.
        library().setPackUsingArchivedSamples (0, archived);
        library().waitForJobs();
        testsupport::pumpMessagesFor (20);
    }

    juce::StringArray destinations()
    {
        juce::StringArray texts;
        for (const auto& link : modulations().getLinks())
            texts.add (link->getDestination().toString());
        return texts;
    }

    bool exportPack (const juce::File& target)
    {
        // The callback holds its own share of the flag, so the flag stays valid even if the
        // callback outlives this call. It is read only after the pool's jobs have finished; false
        // means that the export never reported back.
        auto done = std::make_shared<std::atomic<bool>> (false);
        library().exportPack (
            0, target, [done] { *done = true; }, false);
        finishPoolJobs();
        return *done;
    }

    bool exportGroup (juce::uint8 layer, const juce::File& target)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        groups().exportGroup (
            target, [done] { *done = true; }, layer);
        finishPoolJobs();
        return *done;
    }

    testsupport::ScratchFolder scratch;
};
} // namespace

// Every document one path writes is read by each other path that reads it. The rows run in order
// on one library: the later ones move its files.
TEST_F (StoredNamesFixture, DocumentsWrittenByOnePathAreReadByEveryOther)
{
    const juce::String lead ("Imported Samples/Dusk/lead.wav");
    const juce::String pad ("Imported Samples/Dusk/pad.wav");
    // The trailing backslash parts the archive from the entry inside it, so that adding "lead.wav"
    // gives the reference samples.pmsample\lead.wav within the pack's folder.
    const juce::String archive ("Imported Samples/Dusk/samples.pmsample\\");

    // Each read is stored as a function and runs only when the loop reaches its row, while the
    // expected lists are built at once. A row therefore sees the files and layers as the rows
    // above it left them.
    const struct
    {
        const char* path;
        std::function<juce::StringArray()> read;
        juce::StringArray expected;
    } paths[] = {
        { "a layer loads the group the group manager wrote",
          [this]
          {
              // The fixture puts nothing on layer 2, so pad.wav can be there only because the
              // group was loaded.
              groups().loadGroupWithName ("GPad", 2);
              return playedBy (2);
          },
          { pad } },
        { "the library preloads the state's preset: its own sounds, its group's sounds",
          [this]
          {
              // Each preloaded layer gives its group id, a colon and its number of sounds. Layer 0
              // has sounds of its own and no group, hence ":1"; layer 1 gives "GPad:1". A layer
              // that was not preloaded adds no text, so the list comes out shorter and the row
              // fails.
              library().preloadPreset (presetKey);
              juce::StringArray seen;
              for (int layer = 0; layer < 2; ++layer)
                  if (const auto& sounds = library().preloadedSounds[(size_t) layer])
                      seen.add (library().preloadedGroupIds[(size_t) layer] + ":"
                                + juce::String (sounds->getNumChildElements()));
              return seen;
          },
          { ":1", "GPad:1" } },
        { "the library reads the preset's group names",
          [this]
          {
              // The names come back by layer, with an empty string for a layer without a group:
              // GPad stands at index 1 of four.
              const auto names = library().getPresetGroupNames (presetKey);
              return juce::StringArray (names.data(), (int) names.size());
          },
          { "", "GPad", "", "" } },
        { "the state loads the preset it wrote", [this] { return presetPlays(); }, { lead, pad } },
        { "archiving rewrites the references of the preset and of its group",
          [this]
          {
              // The preset is read while the samples are archived, and the pack is switched back
              // before the row returns, because the rows below expect the loose files again.
              archiveSamples (true);
              const auto archived = presetPlays();
              archiveSamples (false);
              return archived;
          },
          { archive + "lead.wav", archive + "pad.wav" } },
        { "the clipboard moves the links the state wrote onto the pasted layer",
          [this]
          {
              // Loading the preset again leaves the one stored link, to layer 0's attack. Pasting
              // layer 0 onto layer 3 has to add a second link whose destination names layer 3, and
              // keep the first.
              library().loadPreset (presetKey);
              manager().copyLayer (0);
              manager().pasteLayer (3);
              return destinations();
          },
          { attack (0).toString(), attack (3).toString() } },
        { "the group archive carries the group manager's group into a layer",
          [this]
          {
              // The reload puts GPad back on layer 1, which is the layer exported. The file name
              // "Carried" matters, since the import names the sample folder after it, as the
              // expected path shows.
              library().loadPreset (presetKey);
              const auto target = scratch.getChildFile ("Carried.pmgroup");
              if (! exportGroup (1, target))
                  return juce::StringArray ("export failed");
              groups().importGroup (juce::URL (target), 3);
              finishPoolJobs();
              // The group is loaded by the name that the import gave layer 3, so the row also
              // proves that the imported group's file can be read back, and not just that the
              // import filled the layer.
              groups().loadGroupWithName (groups().getGroupName (3), 3);
              return playedBy (3);
          },
          { "Imported Groups/Carried/pad.wav" } },
        { "removing the pack finds the group made of its samples; import reads what export wrote",
          [this]
          {
              // The pack must be exported before it is removed, since the import below reads that
              // file. The group file is looked up between removal and import; afterwards the
              // preset has to play both samples again.
              const auto target = scratch.getChildFile ("Dusk.pmpack");
              if (! exportPack (target))
                  return juce::StringArray ("export failed");
              library().removePack (0, true);
              juce::StringArray seen;
              seen.add (groups().getGroupFile ("GPad").exists() ? "group kept" : "group removed");
              library().importPack (juce::URL (target));
              finishPoolJobs();
              seen.addArray (presetPlays());
              return seen;
          },
          { "group removed", lead, pad } },
    };

    // Joining with a separator keeps empty entries visible in the comparison: the four group names
    // become " | GPad |  | ", so a missing empty name still fails.
    for (const auto& path : paths)
        EXPECT_EQ (path.read().joinIntoString (" | "), path.expected.joinIntoString (" | ")) << path.path;
}

// Stored files hold these bytes: renaming one in the one home would orphan every stored document.
TEST (StoredNames, KeepTheBytesThatStoredDocumentsHold)
{
    namespace Names = QFStoredNames;
    // The right-hand column is spelled out on purpose and must not be replaced by the constants.
    // Some constants share their bytes, such as soundsTag and packSamplesTag, both "Sounds", or
    // soundTag and packSampleTag, both "S"; each is pinned by itself, so that changing one cannot
    // go unnoticed behind the other.
    const std::pair<const char*, const char*> names[] = {
        { Names::versionAttribute, "v" },      { Names::productVersionAttribute, "pv" },
        { Names::layersTag, "Layers" },        { Names::enginesTag, "Engines" },
        { Names::groupAttributePrefix, "g" },  { Names::modulationsTag, "Modulations" },
        { Names::modulationLinkTag, "M" },     { Names::modulationDestinationAttribute, "dest" },
        { Names::soundsTag, "Sounds" },        { Names::soundTag, "S" },
        { Names::sampleReferencePrefix, "f" }, { Names::packPresetsTag, "Presets" },
        { Names::packGroupsTag, "Groups" },    { Names::packSamplesTag, "Sounds" },
        { Names::packPresetTag, "P" },         { Names::packSampleTag, "S" },
        { Names::nameAttribute, "name" },      { Names::iconAttribute, "icon" },
        { Names::coverAttribute, "cover" },
    };
    for (const auto& [name, stored] : names)
        EXPECT_STREQ (name, stored);

    // The index follows the prefix as a plain decimal number, without padding, so 12 gives "f12".
    // The reverse check has to look at the prefix and not only at a closing digit: "bpm0" ends
    // like "f0" but is no sample reference, and neither is an empty name.
    EXPECT_EQ (Names::groupAttribute (3), "g3");
    EXPECT_EQ (Names::sampleReferenceAttribute (12), "f12");
    EXPECT_TRUE (Names::isSampleReference ("f0"));
    EXPECT_FALSE (Names::isSampleReference ("bpm0"));
    EXPECT_FALSE (Names::isSampleReference (""));
}
