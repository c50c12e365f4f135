/*
 * Builds the library that the browser tests read and gives them lists and pages over it. The
 * content is the same on each run: groups and presets are written through the group fixture, packs
 * are put into the library manager, and loadContent then reads the result. The makers and lookups
 * rely on that, so a test calls generateLibrary before it looks for a key.
 */
#include "browser/BrowserFixture.h"

#include "core/QFLibraryVocabulary.h"
#include "support/MessagePump.h"

namespace browsertest
{
const juce::StringArray GeneratedLibrary::packNames { "Cinematic Strings", "Felt Piano", "Night Drive Synths" };
const int GeneratedLibrary::presetsPerPack[3] { 14, 12, 10 };

namespace
{
const char* const presetWords[] { "Aurora", "Velvet", "Glass",  "Ember", "Drift", "Hollow", "Lantern", "Mist",
                                  "Orbit",  "Quartz", "Ripple", "Silk",  "Tide",  "Umbra",  "Willow" };

QFLibraryManager::Tags tagsFor (int index)
{
    // The category repeats every four presets and the second tag every seven. Index 9 gives
    // firstCategoryTag + 1 and 3, with the third place left empty.
    const auto category = (juce::uint8) (QFLibraryVocabulary::firstCategoryTag + index % 4);
    return { category, (juce::uint8) (1 + index % 7), 0 };
}
} // namespace

BrowserFixture::BrowserFixture() = default;

BrowserFixture::~BrowserFixture()
{
    testsupport::deliverPendingMessages();
}

void BrowserFixture::generateLibrary()
{
    writeGroup ("GWarm Pads", { writeSample ("Pads/warm.wav") });
    writeGroup ("GBright Keys", { writeSample ("Keys/bright.wav") });

    // One index runs through user presets and packs, so the tag pattern carries on: the first pack
    // starts at 4.
    int index = 0;
    for (int i = 0; i < GeneratedLibrary::userPresetCount; ++i, ++index)
        writePreset ("UMy Sketch " + juce::String (i + 1), tagsFor (index), { "GWarm Pads", "", "GBright Keys", "" });

    for (int p = 0; p < GeneratedLibrary::packNames.size(); ++p)
    {
        QFLibraryManager::Pack pack;
        pack.name = GeneratedLibrary::packNames[p];
        for (int i = 0; i < GeneratedLibrary::presetsPerPack[p]; ++i, ++index)
        {
            // Keys hold the pack's number as a suffix, as in "IFelt Piano/Glass 2" for p = 1 and i
            // = 2.
            const auto key = "I" + pack.name + "/" + presetWords[i] + " " + juce::String (p + 1);
            writePreset (key, tagsFor (index), { "GBright Keys", "GWarm Pads", "", "" });
            pack.presets.insert (key);
        }
        library().packs.push_back (pack);
    }
    library().loadContent();
}

std::unique_ptr<QFPresetList> BrowserFixture::makeList (int height)
{
    auto list = std::make_unique<QFPresetList> (manager(), nullptr);
    // This stays the page's 700 even for a list made 2400 high.
    list->referenceHeight = pageHeight;
    list->setBounds (0, 0, listWidth, height);
    list->rebuildItems (false);
    return list;
}

std::unique_ptr<QFLibraryPanel> BrowserFixture::makePage (int width, int height)
{
    auto page = std::make_unique<QFLibraryPanel> (manager(), nullptr);
    page->setSize (width, height);
    page->updateView();
    testsupport::deliverPendingMessages();
    return page;
}

Row* BrowserFixture::rowOf (QFPresetList& list, const juce::String& key)
{
    auto* item = list.findItem (key);
    // Null covers an unlisted key, a row without a component yet, and a holder whose first child
    // is of another type.
    auto* holder = item != nullptr ? list.getItemComponent (item) : nullptr;
    return holder != nullptr && holder->getNumChildComponents() > 0 ? dynamic_cast<Row*> (holder->getChildComponent (0))
                                                                    : nullptr;
}

void BrowserFixture::select (QFPresetList& list, const juce::StringArray& keys)
{
    list.clearSelectedItems();
    for (const auto& key : keys)
        if (auto* item = list.findItem (key))
            item->setSelected (true, false);
}

void BrowserFixture::answerNewestPopup (int result)
{
    auto& popups = manager().getPopupController();
    // A failed assertion leaves only this function; the calling test goes on.
    ASSERT_FALSE (popups.getMessages().empty());
    popups.answer (popups.getMessages().back().id, result);
}

int BrowserFixture::openPopupCount()
{
    return (int) manager().getPopupController().getMessages().size();
}
} // namespace browsertest
