#pragma once

#include <juce_core/juce_core.h>

/** The folders that hold the user's own content by default; built once, never changed. */
struct QFDefaultFolders
{
    /** Documents folder / "Quillfen" / "Plinkmoor": the sample library until the user moves it. */
    juce::File defaultLibraryFolder;
    juce::File presetsFolder;
    juce::File groupsFolder;
    juce::File patternsFolder;

    static const QFDefaultFolders& get();
};
