/*
 * Turns preset keys into files and looks keys up among the user presets and the packs. To read a
 * preset, storedSpelling first swaps the key for the spelling a set holds, getPresetFile then
 * refuses unsafe keys and builds the path, and the document reader opens it. The key sets belong
 * to the manager and are walked under its lock. A key's place in its set is also its program
 * number, so adding or removing a key shifts the programs after it.
 */
#include "library/QFPresetStore.h"

#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/SafePath.h"
#include "library/QFLibraryDocument.h"
#include "library/QFPresetKey.h"

namespace
{
// Entry n belongs to tag slot n; readTags and writeTags index this array by slot, so it needs a
// name for each slot of Tags.
const std::array<juce::Identifier, 3> tagAttributes { "t0", "t1", "t2" };
constexpr juce::int16 noPack = -1;
} // namespace

QFPresetStore::QFPresetStore (juce::CriticalSection& managerLock, QFKeySet& userPresetKeys, std::vector<Pack>& packList)
    : lock (managerLock),
      userPresets (userPresetKeys),
      packs (packList),
      userPresetFolder (QFDefaultFolders::get().presetsFolder.getChildFile ("User")),
      importedPresetFolder (QFDefaultFolders::get().presetsFolder.getChildFile ("Imported"))
{
}

void QFPresetStore::scanUserPresets()
{
    const juce::ScopedLock sl (lock);

    // Clearing and refilling happen under one lock, so other threads that take it never see a
    // half-filled set.
    userPresets.clear();
    for (const auto& entry :
         juce::RangedDirectoryIterator (userPresetFolder, false, "*" + QFDocumentTypes::presetFileExtension,
                                        juce::File::findFiles))
    {
        const auto key =
            juce::String::charToString (QFPresetKey::userPrefix) + entry.getFile().getFileNameWithoutExtension();
        // A file whose name makes an unsafe key is left out, since getPresetFile would refuse that
        // key later.
        if (QFPresetKey::isSafe (key))
            userPresets.insert (key);
    }
}

juce::File QFPresetStore::getPresetFile (const juce::String& presetKey) const
{
    if (! QFPresetKey::isSafe (presetKey))
        return {};

    // A safe key has one of the two prefixes, so whatever is not a user key here is a pack key.
    // "IFunk/Bass" becomes "Funk/Bass" plus the extension below the imported folder.
    const auto& folder = QFPresetKey::isUserKey (presetKey) ? userPresetFolder : importedPresetFolder;
    return qfl::SafePath::joinRelative (folder, presetKey.substring (1) + QFDocumentTypes::presetFileExtension);
}

juce::String QFPresetStore::storedSpelling (const juce::String& presetKey) const
{
    // The result is returned as a copy made while the lock is held, so the pointer into the set is
    // not used after the set may change.
    const juce::ScopedLock sl (lock);
    const auto findIn = [&presetKey] (const QFKeySet& set) -> const juce::String*
    {
        const auto found = set.find (presetKey);
        return found != set.end() ? &*found : nullptr;
    };

    if (QFPresetKey::isUserKey (presetKey))
        if (const auto* stored = findIn (userPresets))
            return *stored;

    // Filtering asks for every preset of the library: a pack's preset is looked for in the pack of
    // its name first.
    const auto packName = presetKey.substring (1).upToFirstOccurrenceOf ("/", false, false);
    for (const auto& pack : packs)
        if (pack.name == packName)
            if (const auto* stored = findIn (pack.presets))
                return *stored;

    // The name test above counts letter case. "IFUNK/Bass" misses a pack named "Funk" there, and
    // is found here because the sets treat keys differing in case as one.
    for (const auto& pack : packs)
        if (const auto* stored = findIn (pack.presets))
            return *stored;
    return presetKey;
}

std::unique_ptr<juce::XmlElement> QFPresetStore::readPreset (const juce::String& presetKey) const
{
    return QFLibraryDocument::read (getPresetFile (storedSpelling (presetKey)), QFDocumentTypes::presetTypeId);
}

// Tags and group names are attributes of the root element, so a search through many presets can
// skip their content.
std::unique_ptr<juce::XmlElement> QFPresetStore::readPresetRoot (const juce::String& presetKey) const
{
    return QFLibraryDocument::readRootElement (getPresetFile (storedSpelling (presetKey)),
                                               QFDocumentTypes::presetTypeId);
}

std::array<juce::String, QFPresetStore::numLayers>
QFPresetStore::getPresetGroupNames (const juce::String& presetKey) const
{
    std::array<juce::String, numLayers> names;
    if (const auto preset = readPreset (presetKey))
        for (size_t layer = 0; layer < names.size(); ++layer)
            names[layer] = preset->getStringAttribute (groupAttributes[layer]);
    return names;
}

QFPresetStore::Tags QFPresetStore::readTags (const juce::XmlElement& preset)
{
    // Kept as the low byte of the number written: "300" reads as 44.
    Tags tags {};
    // A missing attribute reads as empty text and so as 0, which stands for an empty slot.
    for (size_t slot = 0; slot < tags.size(); ++slot)
        tags[slot] = (juce::uint8) (preset.getStringAttribute (tagAttributes[slot]).getLargeIntValue() & 0xff);
    return tags;
}

void QFPresetStore::writeTags (juce::XmlElement& preset, const Tags& tags)
{
    // Empty slots are written as 0 too, so a tag that was taken away does not survive in the
    // element.
    for (size_t slot = 0; slot < tags.size(); ++slot)
        preset.setAttribute (tagAttributes[slot], (int) tags[slot]);
}

bool QFPresetStore::holdsTag (const Tags& tags, juce::uint8 tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}

bool QFPresetStore::hasAnyTag (const Tags& tags)
{
    return std::any_of (tags.begin(), tags.end(), [] (juce::uint8 tag) { return tag != 0; });
}

//==================================================================================================

QFPresetStore::Pack* QFPresetStore::findPackHolding (const juce::String& presetKey)
{
    // The pointer leads into the pack list and holds only until that list changes. A caller that
    // goes on using it should hold the lock around the call, as isKeyTaken does.
    const juce::ScopedLock sl (lock);
    for (auto& pack : packs)
        if (pack.presets.count (presetKey) > 0)
            return &pack;
    return nullptr;
}

juce::int16 QFPresetStore::getPackIndexOfPreset (const juce::String& presetKey) const
{
    const juce::ScopedLock sl (lock);
    for (size_t index = 0; index < packs.size(); ++index)
        if (packs[index].presets.count (presetKey) > 0)
            return (juce::int16) index;
    return noPack;
}

juce::String QFPresetStore::findImportedPresetId (const juce::String& suffix) const
{
    const juce::ScopedLock sl (lock);
    for (const auto& pack : packs)
        for (const auto& key : pack.presets)
            if (QFPresetKey::isPackKey (key) && key.endsWith (suffix))
                return key;
    return {};
}

bool QFPresetStore::isKeyTaken (const juce::String& oldKey, const juce::String& newKey)
{
    const juce::ScopedLock sl (lock);
    if (userPresets.count (newKey) > 0)
        return true;
    // When oldKey is in no pack, as with a user preset, only the user presets decide.
    const auto* pack = findPackHolding (oldKey);
    return pack != nullptr && pack->presets.count (newKey) > 0;
}

//==================================================================================================

juce::String QFPresetStore::getProgramPresetKey (int bank, int program) const
{
    if (bank < 0 || program < 1)
        return {};

    const juce::ScopedLock sl (lock);
    const QFKeySet* presets = nullptr;
    // Banks count the packs from the end of the list: with three packs, bank 1 is packs[2], bank 3
    // is packs[0], and bank 4 gives an empty key.
    if (bank == 0)
        presets = &userPresets;
    else if (bank <= (int) packs.size())
        presets = &packs[packs.size() - (size_t) bank].presets;
    else
        return {};

    if (program > (int) presets->size())
        return {};
    return *std::next (presets->begin(), program - 1);
}

int QFPresetStore::getProgramOfPreset (const juce::String& presetKey) const
{
    if (presetKey.isEmpty())
        return 0;

    // One is added to the distance so that 0 stays free for "not found": the third key of a set
    // gives 2 + 1 = 3.
    const auto placeIn = [&presetKey] (const QFKeySet& presets)
    {
        const auto found = presets.find (presetKey);
        return found == presets.end() ? 0 : (int) std::distance (presets.begin(), found) + 1;
    };

    const juce::ScopedLock sl (lock);
    int program = placeIn (userPresets);
    // The walk stops at the first set that holds the key, with the user presets coming first. The
    // bank itself is not reported.
    for (size_t pack = 0; program == 0 && pack < packs.size(); ++pack)
        program = placeIn (packs[pack].presets);
    return program;
}

std::vector<juce::String> QFPresetStore::collectGroupsOfPresetsTagged (const Tags& loadedPresetTags,
                                                                       const QFKeySet& groups) const
{
    // The keys are copied under the lock; the files are read without it.
    std::vector<juce::String> presets;
    {
        const juce::ScopedLock sl (lock);
        presets.assign (userPresets.begin(), userPresets.end());
        for (const auto& pack : packs)
            presets.insert (presets.end(), pack.presets.begin(), pack.presets.end());
    }

    // A preset sharing two tags with the loaded one offers its groups twice.
    std::vector<juce::String> candidates;
    for (const auto& key : presets)
    {
        const auto root = readPresetRoot (key);
        if (root == nullptr)
            continue;

        const auto tags = readTags (*root);
        for (const auto tag : loadedPresetTags)
        {
            // Tag 0 is an empty slot; without this test two presets with a free slot each would
            // count as sharing a tag. For loaded tags 3, 7, 0 and a preset with 7, 3, 0 the groups
            // are added twice, once for 3 and once for 7.
            if (tag == 0 || ! holdsTag (tags, tag))
                continue;
            // Only names found in the given groups are offered, so a preset naming a group that no
            // longer exists adds nothing for that layer.
            for (const auto& attribute : groupAttributes)
                if (const auto group = root->getStringAttribute (attribute);
                    group.isNotEmpty() && groups.count (group) > 0)
                    candidates.push_back (group);
        }
    }
    return candidates;
}
