#pragma once

#include <juce_core/juce_core.h>

/** The per-user data folder: the system's application-data folder, then "Quillfen", then
    "Plinkmoor". It holds "settings.qfx", the stand-alone program's state file and the library's own
    files.

    The environment variable PLINKMOOR_DATA_DIR, when set and not empty, names the folder instead,
    so that tests and side-by-side installations never touch the user's real files. The path is
    computed once, at first use. */
const juce::File& applicationDataFolder();

/** The environment variable that overrides the data folder. */
constexpr const char* dataFolderEnvironmentVariable = "PLINKMOOR_DATA_DIR";
