#pragma once

#include "core/QFProductIdentity.h"

#include <juce_core/juce_core.h>

/** Root tags of the documents the instrument writes, the file extensions it writes or accepts, and
    the note spellings that note names are read against. Built once at load, read-only afterwards. */
namespace QFDocumentTypes
{
extern const juce::String stateTypeId;
extern const juce::String presetTypeId;
extern const juce::String groupTypeId;
extern const juce::String patternTypeId;
extern const juce::String presetLibraryTypeId;
extern const juce::String packTypeId;

/** "v" of every document written: the format version. */
inline constexpr int formatVersion = 1;
/** "pv" of every document written: the product version that wrote it. */
inline constexpr const char* productVersion = QFProductIdentity::version;

extern const juce::String packFileExtension;
extern const juce::String groupArchiveExtension;
extern const juce::String groupFileExtension;
extern const juce::String presetFileExtension;
extern const juce::String patternFileExtension;
extern const juce::String sampleArchiveExtension;
extern const juce::String sampleArchiveName;

/** Sharp spellings at 0..11, flat spellings at 12 + pitch class (empty where none); 23 entries. */
extern const juce::StringArray noteNameSpellings;

/** The pitch class of a position in noteNameSpellings. */
constexpr int pitchClassOfSpelling (int position) noexcept
{
    return position % 12;
}
} // namespace QFDocumentTypes
