/*
 * Paints a section header whose text and colour follow the library manager's current selection.
 * Nothing is cached: each paint asks hasChoice() and getText() again, so a change of pack or
 * category shows at the next repaint. The pack list is read under the manager's lock.
 */
#include "browser/QFNavigatorHeader.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFFonts.h"

namespace
{
const juce::Colour background = QFColours::darkBackground;
const juce::Colour chosenBody = QFColours::outline;
const juce::Colour plainBody = QFColours::buttonFill;
const juce::Colour textColour = QFColours::textDimmed;
} // namespace

using Header = QFLibraryPanel::NavigatorHeader;

Header::NavigatorHeader (QFLibraryManager& library, int section)
    : juce::Button ({}), libraryManager (library), sectionIndex (section)
{
    setOpaque (true);
    // This section's header carries the resize cursor, and paintButton() adds the matching up-down
    // icon to it.
    if (sectionIndex == packsSection)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

juce::String Header::shortenPackName (const juce::String& name)
{
    // A name of 19 characters stays whole; one of 20 becomes its first 18 and "..".
    return name.length() > packNameLimit ? name.substring (0, packNameLimit - 1) + ".." : name;
}

bool Header::hasChoice() const
{
    if (sectionIndex == packsSection)
    {
        const auto index = libraryManager.getSelectedPackIndex();
        const juce::ScopedLock sl (libraryManager.getLock());
        // The selection can be -1 for none, or lie past the end of the list; both count as no
        // choice.
        return index >= 0 && index < (int) libraryManager.packs.size();
    }
    // A filter category of 0 means that no filter is set.
    return libraryManager.getPresetFilterCategory() != 0;
}

juce::String Header::getText() const
{
    if (sectionIndex == packsSection)
    {
        juce::String text ("PACKS");
        // This test keeps an index of -1 from being cast to a huge size_t below.
        if (hasChoice())
        {
            const juce::ScopedLock sl (libraryManager.getLock());
            text << ": " << shortenPackName (libraryManager.packs[(size_t) libraryManager.getSelectedPackIndex()].name);
        }
        return text;
    }

    juce::String text ("CATEGORIES");
    if (hasChoice())
    {
        // Category filters are tag values, so the first category tag is subtracted to get a table
        // index. A non-zero filter must therefore be one of the category tags.
        const auto category = (int) libraryManager.getPresetFilterCategory() - QFLibraryVocabulary::firstCategoryTag;
        text << ": " << QFLibraryVocabulary::soundCategoryNames[category];
    }
    return text;
}

void Header::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.fillAll (juce::Colour (background));

    auto body = juce::Colour (hasChoice() ? chosenBody : plainBody);
    if (highlighted)
        body = body.brighter (0.1f);

    const auto height = (float) getHeight();
    // At a height of 100 the margin is 2 and the strip 5, so the body runs from 2 to 93 and the
    // strip from 93 to 98. Below a height of 50 the side margin stays at one pixel.
    const auto j = 0.02f * height;
    const auto side = juce::jmax (1.0f, j);
    const auto strip = juce::jmin (height - 2.0f * j, 0.05f * height);
    const juce::Rectangle<float> bodyArea (side, j, (float) getWidth() - 2.0f * side, (height - 2.0f * j) - strip);
    g.setColour (body);
    g.fillRect (bodyArea);
    const auto stripArea = juce::Rectangle<float> (bodyArea.getX(), bodyArea.getBottom(), bodyArea.getWidth(), strip);
    // Fades from translucent black into the background, as a shadow under the body.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33000000), 0.0f, stripArea.getY(),
                                             juce::Colour (background), 0.0f, stripArea.getBottom(), false));
    g.fillRect (stripArea);

    g.setColour (juce::Colour (textColour));
    g.setFont (QFFonts::getSemiBoldFont (0.5f * bodyArea.getHeight(), 0.1f));
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred, true);

    if (sectionIndex == packsSection)
    {
        // Without the drawable the header is simply painted without its icon.
        if (auto* pointer = QFImages::getDrawable ("pointer_updown"))
        {
            const auto square = juce::jmin (bodyArea.getWidth(), bodyArea.getHeight());
            // Takes a square at the body's right end and trims 30% of the body height from each
            // side, which leaves an icon 40% as high as the body.
            const auto area = juce::Rectangle<float> (bodyArea.getRight() - square, bodyArea.getY(), square, square)
                                  .reduced (0.3f * bodyArea.getHeight());
            pointer->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
        }
    }
}
