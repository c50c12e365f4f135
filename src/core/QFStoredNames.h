#pragma once

#include <juce_core/juce_core.h>

/** The tag and attribute names that more than one class reads or writes in the stored documents
    (state, preset, group, pack and pattern documents, the library index). Stored files hold these
    exact bytes, so a name must never change; a reader and a writer of the same element both name
    it from here. Names that only one class reads and writes stay with that class. */
namespace QFStoredNames
{
//==================================================================================================
// Every document's root

/** The format version (QFDocumentTypes::formatVersion). */
inline constexpr const char* versionAttribute = "v";
/** The product version that wrote the document. */
inline constexpr const char* productVersionAttribute = "pv";

//==================================================================================================
// State and preset documents

/** The four layer elements, in layer order. */
inline constexpr const char* layersTag = "Layers";
/** The four modulation engines, in engine order (also read by the older modulation form). */
inline constexpr const char* enginesTag = "Engines";
/** Followed by the layer number 0..3: the key of the group whose sounds the layer plays. */
inline constexpr const char* groupAttributePrefix = "g";

inline constexpr const char* modulationsTag = "Modulations";
/** One modulation link inside modulationsTag. */
inline constexpr const char* modulationLinkTag = "M";
/** A link's destination, as QFModulationDestDescriptor text. */
inline constexpr const char* modulationDestinationAttribute = "dest";

//==================================================================================================
// A layer's sound list, which is also the body of a group document

/** The sound list of a layer element; a group document's root holds the same children. */
inline constexpr const char* soundsTag = "Sounds";
/** One sound of a sound list or group. */
inline constexpr const char* soundTag = "S";
/** Followed by the sample number: the attribute of a sound naming one of its sample files. */
inline constexpr const char* sampleReferencePrefix = "f";

//==================================================================================================
// The pack document

inline constexpr const char* packPresetsTag = "Presets";
inline constexpr const char* packGroupsTag = "Groups";
/** The pack's list of samples; position n is the sample entry n and what references hold. */
inline constexpr const char* packSamplesTag = "Sounds";
/** One entry of packPresetsTag. */
inline constexpr const char* packPresetTag = "P";
/** One entry of packSamplesTag; its text is the sample's file name. */
inline constexpr const char* packSampleTag = "S";
/** A pack's preset entry: the preset's name; a pack's group (and a group the group manager is
    handed to store): the group's key. */
inline constexpr const char* nameAttribute = "name";
/** The pack's icon and cover images: file names, inside the pack and in the image cache. */
inline constexpr const char* iconAttribute = "icon";
inline constexpr const char* coverAttribute = "cover";

//==================================================================================================

/** The attribute naming the group of a layer (0..3) in a state or preset document. */
inline juce::String groupAttribute (int layer)
{
    return groupAttributePrefix + juce::String (layer);
}

/** The attribute naming sample n of a sound. */
inline juce::String sampleReferenceAttribute (int sample)
{
    return sampleReferencePrefix + juce::String (sample);
}

/** True for the attributes of a sound that name sample files. */
inline bool isSampleReference (const juce::String& attributeName)
{
    return attributeName.startsWith (sampleReferencePrefix);
}
} // namespace QFStoredNames
