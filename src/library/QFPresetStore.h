#pragma once

#include "core/QFStoredNames.h"
#include "library/QFLibraryManager.h"

#include <array>
#include <memory>
#include <vector>

/** The library's preset files: the user and imported preset folders, the file of a key, the
    spelling the key sets hold for it, reading presets and their tags, and looking keys up in the
    user presets and the packs. The key sets are the manager's; walks of them take its lock. */
class QFPresetStore
{
public:
    using Pack = QFLibraryManager::Pack;
    using Tags = QFLibraryManager::Tags;
    static constexpr int numLayers = QFLibraryManager::numLayers;

    /** The preset attributes that name each layer's group. */
    static inline const std::array<juce::Identifier, numLayers> groupAttributes { QFStoredNames::groupAttribute (0),
                                                                                  QFStoredNames::groupAttribute (1),
                                                                                  QFStoredNames::groupAttribute (2),
                                                                                  QFStoredNames::groupAttribute (3) };

    QFPresetStore (juce::CriticalSection& managerLock, QFKeySet& userPresets, std::vector<Pack>& packs);

    const juce::File& getUserPresetFolder() const noexcept { return userPresetFolder; }
    const juce::File& getImportedPresetFolder() const noexcept { return importedPresetFolder; }

    /** Replaces the user preset keys by those of the preset files in the user folder. */
    void scanUserPresets();

    /** The file of a preset key; a non-existent empty file for a key that is not safe. */
    juce::File getPresetFile (const juce::String& presetKey) const;
    /** The spelling a set already holds for the key (keys differing in case are one), else the key:
        file operations use it, so that one key never names two files. */
    juce::String storedSpelling (const juce::String& presetKey) const;
    /** The whole preset document of a key, or null. */
    std::unique_ptr<juce::XmlElement> readPreset (const juce::String& presetKey) const;
    /** The root element of a key's preset document without its content, or null. */
    std::unique_ptr<juce::XmlElement> readPresetRoot (const juce::String& presetKey) const;
    /** The group key of each layer of a preset; empty texts for an unreadable one. */
    std::array<juce::String, numLayers> getPresetGroupNames (const juce::String& presetKey) const;

    static Tags readTags (const juce::XmlElement& preset);
    static void writeTags (juce::XmlElement& preset, const Tags& tags);
    static bool holdsTag (const Tags& tags, juce::uint8 tag);
    static bool hasAnyTag (const Tags& tags);

    /** The first pack holding the key, or null. */
    Pack* findPackHolding (const juce::String& presetKey);
    /** The first pack, in pack order, that holds the key; -1 when none does. */
    juce::int16 getPackIndexOfPreset (const juce::String& presetKey) const;
    /** The first pack key, in pack and key order, that ends with suffix (letter case counting). */
    juce::String findImportedPresetId (const juce::String& suffix) const;
    /** True when newKey is a user preset or a preset of the pack holding oldKey. */
    bool isKeyTaken (const juce::String& oldKey, const juce::String& newKey);

    /** The key at place program of bank 0 (the user presets) or of bank k (the pack at number of
        packs - k); empty outside them. */
    juce::String getProgramPresetKey (int bank, int program) const;
    /** The program (1-based place in its bank) of a preset, or 0 when it is in no bank. */
    int getProgramOfPreset (const juce::String& presetKey) const;

    /** The existing groups named by the presets that share a tag with tags: a preset sharing two
        tags offers its groups twice. */
    std::vector<juce::String> collectGroupsOfPresetsTagged (const Tags& tags, const QFKeySet& groups) const;

private:
    juce::CriticalSection& lock;
    QFKeySet& userPresets;
    std::vector<Pack>& packs;
    const juce::File userPresetFolder;
    const juce::File importedPresetFolder;

    JUCE_DECLARE_NON_COPYABLE (QFPresetStore)
};
