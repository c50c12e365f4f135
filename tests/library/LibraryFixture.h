#pragma once

#include "library/QFLibraryDocument.h"
#include "library/QFLibraryManager.h"
#include "session/QFPopupController.h"
#include "support/RenderFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace librarytest
{
using Tags = QFLibraryManager::Tags;

/** Deletes the library's folders in the run's data folder (presets, index, image cache, groups,
    patterns) and the default sample library folder, so that an instance built next starts from an
    empty library. */
void clearLibraryFolders();

/** Waits until the shared pool holds no index save, queued or running. */
void waitForIndexSaves();

/** Every file below a folder with its bytes; folders map to "<dir>", devices and pipes (which a
    read would never finish) to "<special>". */
std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder);

/** Names of the library notifications in the order they arrive, with their key arguments. */
struct LibraryRecorder : QFLibraryManager::Listener
{
    explicit LibraryRecorder (QFLibraryManager& l) : library (l) { library.listeners.add (this); }
    ~LibraryRecorder() override { library.listeners.remove (this); }

    void loadedPresetChanged (juce::String key) override { events.push_back ("loaded " + key.toStdString()); }
    void preloadedPresetChanged (juce::String key) override { events.push_back ("preloaded " + key.toStdString()); }
    void browserFolderChanged() override { events.push_back ("folder"); }
    void selectedPackChanged() override { events.push_back ("selected"); }
    void presetFilterChanged() override { events.push_back ("filter"); }
    void favoritesChanged() override { events.push_back ("favourites"); }
    void currentPackChanged() override { events.push_back ("current"); }

    std::vector<std::string> take() { return std::exchange (events, {}); }

    QFLibraryManager& library;
    std::vector<std::string> events;
};

/** An instance (prepared, rendering at 44.1 kHz) whose library starts from empty folders. */
class LibraryFixture : public ::testing::Test
{
public:
    LibraryFixture();
    ~LibraryFixture() override;

    QFManager& manager() { return render.manager(); }
    QFLibraryManager& library() { return manager().getLibraryManager(); }

    /** Writes a preset document for the key straight to its file, as another instance would. */
    juce::File writePreset (const juce::String& key, Tags tags = {}, const std::array<juce::String, 4>& groups = {});
    /** Writes text as the preset file of the key, creating its folder. */
    juce::File writePresetText (const juce::String& key, const juce::String& text);
    /** Writes text as the library index. */
    void writeIndex (const juce::String& text);
    juce::String readIndex();
    /** A pack with the given name and keys, appended to the library. */
    void addPack (const juce::String& name, std::initializer_list<const char*> keys);

    /** The popups raised since the last call. */
    std::vector<QFPopupController::Message> takePopups();

private:
    struct ClearedFolders
    {
        ClearedFolders() { clearLibraryFolders(); }
    } clearedFolders;

protected:
    testsupport::RenderFixture render;

private:
    /** Every popup raised, also those answered or removed since. */
    struct PopupLog : QFPopupController::Listener
    {
        void popupAdded (const QFPopupController::Message& message) override { raised.push_back (message); }
        std::vector<QFPopupController::Message> raised;
    } popupLog;
};
} // namespace librarytest
