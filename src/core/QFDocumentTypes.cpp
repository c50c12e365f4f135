/*
 * Defines the tags, extensions and note spellings as objects built during static initialisation,
 * so static initialisers in other units cannot count on them being ready.
 */
#include "core/QFDocumentTypes.h"

namespace QFDocumentTypes
{
namespace
{
const char* const typePrefix = "Quillfen.Plinkmoor";
}

const juce::String stateTypeId = juce::String (typePrefix) + "_State";
const juce::String presetTypeId = juce::String (typePrefix) + "_Preset";
const juce::String groupTypeId = juce::String (typePrefix) + "_Group";
const juce::String patternTypeId = juce::String (typePrefix) + "_Pattern";
const juce::String presetLibraryTypeId = juce::String (typePrefix) + "_PresetLibrary";
const juce::String packTypeId = juce::String (typePrefix) + "_Pack";

const juce::String packFileExtension = ".pmpack";
const juce::String groupArchiveExtension = ".pmgroup";
const juce::String groupFileExtension = ".pmgrp";
const juce::String presetFileExtension = ".pmset";
const juce::String patternFileExtension = ".pmpat";
const juce::String sampleArchiveExtension = ".pmsample";
const juce::String sampleArchiveName = "samples.pmsample";

// The position modulo 12 is the pitch class: "Eb" at 15 gives 3, the same as "D#" at 3. The empty
// entries hold the flats in place, so removing one would shift those after it.
const juce::StringArray noteNameSpellings {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
    "",  "Db", "",  "Eb", "",  "",  "Gb", "",  "Ab", "",  "Bb",
};
} // namespace QFDocumentTypes
