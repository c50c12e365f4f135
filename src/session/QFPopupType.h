#pragma once

#include <juce_core/juce_core.h>

/** Every message, question and progress display the system can show. The numbers are the
    interface between raisers and the popup controller; they are never stored. */
enum class QFPopupType : juce::uint8
{
    failedToCreatePresetSystem = 0,
    waitForDownloads = 1,
    failedToLoadImage = 2,
    failedToImportPack = 3,
    failedToExportPack = 4,
    packAlreadyExists = 5,
    blank6 = 6,
    failedToLoadPreset = 7,
    failedToSavePreset = 8,
    presetAlreadyExists = 9,
    savedWithNewerVersion = 10,
    failedToLoadGroup = 11,
    failedToExportGroup = 12,
    failedToImportGroup = 13,
    groupAlreadyExists = 14,
    groupWithoutName = 15,
    failedToLoadPattern = 16,
    failedToSavePattern = 17,
    customError = 18,
    missingSamples = 19,
    blank20 = 20,
    confirmDeletePack = 21,
    confirmDeletePreset = 22,
    confirmRemoveFolder = 23,
    confirmDeleteGroup = 24,
    confirmReplaceSound = 25,
    confirmDeleteSounds = 26,
    confirmOverwriteGroup = 27,
    confirmOverwritePreset = 28,
    confirmLibraryTransfer = 29,
    blank30 = 30,
    libraryTransferProgress = 31,
    loadingProgress = 32,
    exportingProgress = 33,
    processingProgress = 34,
};
