/*
 * Draws a category tile by handing the base class a picture source and painting the name over the
 * result.
 */
#include "browser/QFPresetCategoryThumbnail.h"

#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"

namespace
{
juce::Image categoryPicture (juce::uint8 category)
{
    // With n picture keys the last valid category is n - 1; from n on the tile gets a null image.
    if (category >= QFLibraryVocabulary::soundCategoryImageKeys.size())
        return {};
    // The cast gives null for a missing drawable and for one that is not an image.
    const auto* image = dynamic_cast<juce::DrawableImage*> (
        QFImages::getDrawable (QFLibraryVocabulary::soundCategoryImageKeys[category]));
    return image != nullptr ? image->getImage() : juce::Image();
}
} // namespace

QFPresetCategoryThumbnail::QFPresetCategoryThumbnail (qfl::ViewportDragScroller* scroller,
                                                      const juce::Image* background, juce::uint8 categoryIndex)
    : QFLibraryThumbnail (scroller, background), category (categoryIndex)
{
    imageSource = [categoryIndex] (int, int) { return categoryPicture (categoryIndex); };
}

juce::String QFPresetCategoryThumbnail::getLabel() const
{
    return QFLibraryVocabulary::soundCategoryNames[category];
}

void QFPresetCategoryThumbnail::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    QFLibraryThumbnail::paintButton (g, highlighted, down);
    // Comes after the base painting so that the name lies on top.
    paintLabel (g, getLabel());
}
