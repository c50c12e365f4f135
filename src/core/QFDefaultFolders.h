#pragma once

#include <juce_core/juce_core.h>

/** The folders that hold the user's own content by default; built once, never changed. */
struct QFDefaultFolders
{
    /** Documents folder / "Quillfen" / "Plinkmoor": the sample library until the user moves it.
        The environment variable PLINKMOOR_DOCUMENTS_DIR, when set to an absolute path, names the
        documents folder instead, as PLINKMOOR_DATA_DIR does for the data folder. */
    juce::File defaultLibraryFolder;
    juce::File presetsFolder;
    juce::File groupsFolder;
    juce::File patternsFolder;
    /** The documents folder itself, which nothing of the library may remove or move. */
    juce::File documentsFolder;

    static const QFDefaultFolders& get();
};

/** The environment variable that overrides the documents folder. */
constexpr const char* documentsFolderEnvironmentVariable = "PLINKMOOR_DOCUMENTS_DIR";
