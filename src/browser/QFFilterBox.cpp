/*
 * Keeps a column of tag chips in step with the library manager's preset filter tags. The
 * constructor builds the chips from the stored tags; later changes come from the tag selector
 * through applyFilterTags() or from a chip's close button through removeTagThroughChip(). Both
 * paths update the chips and write the filter back only when it differs from the stored one. Tag 0
 * marks an unused place in the filter and gets no chip. nextColourSlot carries the colour rotation
 * from one added chip to the next.
 */
#include "browser/QFFilterBox.h"

#include "browser/QFTagComponent.h"
#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFTagSelectorPanel.h"
#include "processor/QFManager.h"

namespace
{
juce::uint8 nextSlotAfter (juce::uint8 slot)
{
    return (juce::uint8) ((slot + 1) % QFFilterBox::numColourSlots);
}
} // namespace

QFFilterBox::QFFilterBox (QFManager& m, QFTagSelectorPanel* chooser)
    : juce::Button (juce::String()), manager (m), libraryManager (m.getLibraryManager()), tagSelector (chooser)
{
    // An opaque component must cover its whole area itself; the fillAll in paintButton() does
    // that.
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    for (auto tag : libraryManager.getPresetFilterTags())
        if (tag != 0)
            addTagComponent (tag);
}

// Defined here because destroying the chips needs the complete TagComponent type, which the header
// only declares.
QFFilterBox::~QFFilterBox() = default;

bool QFFilterBox::isColourSlotTaken (juce::uint8 slot) const
{
    for (const auto& chip : tagComponents)
        if (chip->colourSlot == slot)
            return true;
    return false;
}

// Colours rotate instead of restarting at 0. With chips on slots 0, 1 and 2, closing slot 1 and
// adding a tag gives slot 3; closing slot 2 and adding another skips the taken 0 and gives 1.
void QFFilterBox::addTagComponent (juce::uint8 tag)
{
    // At most three chips share four slots, so a free one is always found.
    for (int tries = 0; tries < numColourSlots && isColourSlotTaken (nextColourSlot); ++tries)
        nextColourSlot = nextSlotAfter (nextColourSlot);

    auto chip = std::make_unique<TagComponent> (tag, nextColourSlot);
    chip->closeButton.onClick = [this, tag] { removeTagThroughChip (tag); };
    addAndMakeVisible (*chip);
    tagComponents.push_back (std::move (chip));
    nextColourSlot = nextSlotAfter (nextColourSlot);
}

void QFFilterBox::removeTagComponent (juce::uint8 tag)
{
    std::erase_if (tagComponents, [tag] (const auto& chip) { return chip->tag == tag; });
}

void QFFilterBox::removeTagThroughChip (juce::uint8 tag)
{
    auto tags = libraryManager.getPresetFilterTags();
    for (auto& code : tags)
        if (code == tag)
            code = 0;
    if (tags != libraryManager.getPresetFilterTags())
        libraryManager.setPresetFilterTags (tags);

    // The chip's own close button is still handling this click.
    juce::MessageManager::callAsync (
        [box = juce::WeakReference<QFFilterBox> (this), tag]
        {
            // The box may be gone by the time the message is delivered.
            if (box == nullptr)
                return;
            box->removeTagComponent (tag);
            box->resized();
            box->repaint();
        });
}

void QFFilterBox::clicked()
{
    if (tagSelector == nullptr)
        return;

    tagSelector->openMultiChoice (libraryManager.getPresetFilterTags(),
                                  [box = juce::WeakReference<QFFilterBox> (this)] (const Tags& tags)
                                  {
                                      if (box != nullptr)
                                          box->applyFilterTags (tags);
                                  });
}

void QFFilterBox::applyFilterTags (const Tags& tags)
{
    const auto current = libraryManager.getPresetFilterTags();
    for (size_t i = 0; i < tags.size(); ++i)
    {
        if (current[i] == tags[i])
            continue;
        // Removing first frees the old chip's colour slot before the new chip looks for one.
        if (current[i] != 0)
            removeTagComponent (current[i]);
        if (tags[i] != 0)
            addTagComponent (tags[i]);
    }
    if (tags != current)
        libraryManager.setPresetFilterTags (tags);
    resized();
    repaint();
}

void QFFilterBox::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (QFColours::buttonFill);

    const auto x = (int) (0.15f * (float) w);
    const auto labelWidth = juce::jmax (0, w - x);
    const auto labelHeight = juce::jmin (h, (int) (0.25f * (float) h));
    g.setFont (QFFonts::getSemiBoldFont (0.1f * (float) h, 0.1f));
    g.setColour (down ? QFColours::text : QFColours::textDimmed);
    g.drawText ("Genre", x, 0, labelWidth, labelHeight, juce::Justification::centredLeft, true);

    if (auto* arrow = QFImages::getDrawable (down ? "pointer_right_on" : "pointer_right_off"))
    {
        // The arrow scales with the label height: a box of 200 by 100 has a label 25 high from x
        // 30, and an arrow 8 wide at x 69.1.
        const auto l = (float) labelHeight;
        const juce::Rectangle<float> square ((float) x + 0.18f * (float) labelWidth + 0.34f * l, 0.34f * l, 0.32f * l,
                                             0.32f * l);
        arrow->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
    }
}

void QFFilterBox::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto x = (int) (0.1f * (float) w);
    const auto width = juce::jmax (0, juce::jmax (0, w - 2 * x) - (int) (0.15f * (float) w));
    const auto chipHeight = (int) (0.25f * (float) h);
    // The chips start below the label, which takes the same quarter of the height. A box of 200 by
    // 100 places them at x 20, 130 wide and 25 high, at y 25, 50 and 75.
    auto y = chipHeight;
    for (auto& chip : tagComponents)
    {
        const auto height = juce::jmax (0, juce::jmin (h - y, chipHeight));
        chip->setBounds (x, y, width, height);
        y += height;
    }
}
