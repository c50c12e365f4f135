/*
 * Shows the sound categories as tiles of which at most one stays on after a click, and maps that
 * tile to the library's filter code. A code is firstCategoryTag plus the tile's position, and 0
 * means no filter, so the tiles must stay in category order.
 */
#include "browser/QFPresetCategoryBox.h"

#include "browser/QFPresetCategoryThumbnail.h"
#include "core/QFLibraryVocabulary.h"

QFPresetCategoryBox::QFPresetCategoryBox (QFLibraryManager& library, qfl::ViewportDragScroller* scroller)
    : QFLibraryThumbnailBox (library, scroller)
{
    for (int i = 0; i < QFLibraryVocabulary::numSoundCategories; ++i)
    {
        auto thumbnail = std::make_unique<QFPresetCategoryThumbnail> (dragScroller, &shadowImage, (juce::uint8) i);
        thumbnail->setToggleState (libraryManager.getPresetFilterCategory()
                                       == QFLibraryVocabulary::firstCategoryTag + i,
                                   juce::dontSendNotification);
        // The position is captured by value because the loop counter is gone when the click
        // arrives.
        thumbnail->onClick = [this, position = (size_t) i] { categoryClicked (position); };
        addAndMakeVisible (*thumbnail);
        thumbnails.push_back (std::move (thumbnail));
    }
}

void QFPresetCategoryBox::categoryClicked (size_t position)
{
    const auto code = thumbnails[position]->getToggleState()
                          ? (juce::uint8) (QFLibraryVocabulary::firstCategoryTag + (int) position)
                          : (juce::uint8) 0;
    if (code != libraryManager.getPresetFilterCategory())
        libraryManager.setPresetFilterCategory (code);

    // Silent, because a notified switch-off could run categoryClicked again and clear the new
    // filter.
    for (size_t other = 0; other < thumbnails.size(); ++other)
        if (other != position)
            thumbnails[other]->setToggleState (false, juce::dontSendNotification);
}
