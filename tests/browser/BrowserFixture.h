#pragma once

#include "browser/QFLibraryPanel.h"
#include "browser/QFPresetComponent.h"
#include "browser/QFPresetItem.h"
#include "browser/QFPresetList.h"
#include "library/GroupFixture.h"

#include <memory>

namespace browsertest
{
using Row = QFPresetList::PresetItem::PresetComponent;
using Folder = QFLibraryManager::FolderId;

/** The generated library of the browser tests: three packs and four user presets, 40 presets in
    all, with tags and groups, read back by the library manager. */
struct GeneratedLibrary
{
    static constexpr int userPresetCount = 4;
    static const juce::StringArray packNames;
    static const int presetsPerPack[3];
};

/** An instance with the generated library and a preset list laid out at a fixed size. */
class BrowserFixture : public grouptest::GroupFixture
{
public:
    static constexpr int listWidth = 520;
    static constexpr int pageHeight = 700;

    BrowserFixture();
    ~BrowserFixture() override;

    /** Writes the generated library and makes the library manager read it. */
    void generateLibrary();
    /** A new list of the instance for a page of pageHeight, rebuilt; by default tall enough to
        give every row its component. */
    std::unique_ptr<QFPresetList> makeList (int height = 2400);
    /** A new library page of the instance at the size, laid out and up to date. */
    std::unique_ptr<QFLibraryPanel> makePage (int width, int height);

    /** The row component of a listed key, or null while it has none. */
    static Row* rowOf (QFPresetList& list, const juce::String& key);
    static void select (QFPresetList& list, const juce::StringArray& keys);

    /** The answer to the newest open popup of the instance. */
    void answerNewestPopup (int result);
    int openPopupCount();
};
} // namespace browsertest
