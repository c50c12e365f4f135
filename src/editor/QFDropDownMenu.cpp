/*
 * Places and paints a list box on a transparent overlay, beside the anchor. A derived class calls
 * layOutListBox, which asks getListBoxAreaFor for the box, sets the arrow buttons, the viewport
 * and the list within it, and stores the box in listBoxArea for paint. The arrows then scroll by
 * moving the viewport's position. Without an anchor, both layout and painting do nothing.
 */
#include "editor/QFDropDownMenu.h"

#include "core/QFColours.h"
#include "core/QFImages.h"

namespace
{
constexpr float shadowGrowPercent = 0.1f;
constexpr float shadowClipGrowPercent = 1.0f;
constexpr float shadowInnerPart = 0.9f;
} // namespace

QFDropDownMenu::QFDropDownMenu()
{
    viewport.setScrollBarsShown (false, false, true, false);
    addAndMakeVisible (viewport);
    setUpArrow (upButton, "pointer_up_on", "pointer_up_off", -1);
    setUpArrow (downButton, "pointer_down_on", "pointer_down_off", 1);
}

QFDropDownMenu::~QFDropDownMenu() = default;

void QFDropDownMenu::setUpArrow (QFDrawableButton& button, const juce::String& normal, const juce::String& pressed,
                                 int direction)
{
    button.setImages (QFImages::getDrawable (normal), nullptr, QFImages::getDrawable (pressed));
    button.imageInsetPercent = arrowImageInsetPercent;
    button.fillColourDown = juce::Colours::transparentBlack;
    // Holding an arrow repeats its click, first after 100 ms and then about every 15 ms, so the
    // small steps add up to a steady scroll.
    button.setRepeatSpeed (arrowRepeatFirstMs, arrowRepeatMs);
    button.onClick = [this, direction] { scrollOneStep (direction); };
    addAndMakeVisible (button);
}

int QFDropDownMenu::getRowHeight() const
{
    return (int) ((float) getHeight() * rowHeightPercent / 100.0f);
}

void QFDropDownMenu::scrollOneStep (int direction)
{
    // At a height of 768 a step is 3.84, cut to 3 pixels; the viewport keeps the position within
    // the list.
    const auto step = (int) (scrollStepPercent * (float) getHeight() / 100.0f);
    const auto position = viewport.getViewPosition();
    viewport.setViewPosition (position.x, position.y + (direction < 0 ? -step : step));
}

void QFDropDownMenu::layOutListBox (juce::Component& list, int numRows, int scrollIndex)
{
    auto* anchorComponent = anchor.getComponent();
    if (anchorComponent == nullptr)
        return;

    listBoxArea = getListBoxAreaFor (getLocalArea (anchorComponent, anchorComponent->getLocalBounds()));
    const auto height = (float) getHeight();
    // At a height of 768 the strip is 25.92 pixels. The arrows cut it to 25, or to the box height
    // when that is smaller.
    const auto strip = height * arrowStripRows * rowHeightPercent / 100.0f;
    const auto area = listBoxArea;
    const auto arrowHeight = juce::jmin ((int) area.getHeight(), (int) strip);

    upButton.setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                        juce::roundToInt (area.getWidth()), arrowHeight);
    downButton.setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getBottom()) - arrowHeight,
                          juce::roundToInt (area.getWidth()), arrowHeight);
    viewport.setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY() + strip),
                        juce::roundToInt (area.getWidth()),
                        juce::roundToInt (juce::jmax (area.getHeight() - 2.0f * strip, 0.0f)));

    // Multiplying before rounding keeps the fraction of each row: ten rows at height 768 give
    // 345.6 + 1, so 347 pixels.
    const auto listHeight = juce::roundToInt (height * rowHeightPercent / 100.0f * (float) numRows + 1.0f);
    // The viewport places the list; only its size is ours.
    list.setSize (juce::roundToInt (area.getWidth()), juce::jmax (0, listHeight));
    // Passing false leaves the list's ownership with the caller; the viewport will not delete it.
    if (viewport.getViewedComponent() != &list)
        viewport.setViewedComponent (&list, false);

    // With 147 pixels hidden, row 4 of 10 scrolls to 58.8, so 59. A list shorter than the viewport
    // makes hidden negative, which the final jmax turns into 0, and an empty list divides by 1.
    const auto hidden = (double) (list.getHeight() - viewport.getHeight());
    const auto y = juce::roundToInt (hidden * juce::jmax (scrollIndex, 0) / juce::jmax (numRows, 1));
    viewport.setViewPosition (0, juce::jmax (0, y));
    repaint();
}

bool QFDropDownMenu::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::escapeKey))
        return false;
    closeList();
    return true;
}

void QFDropDownMenu::paint (juce::Graphics& g)
{
    if (anchor == nullptr)
        return;

    const auto height = (float) getHeight();
    const auto box = listBoxArea.expanded (height * shadowGrowPercent / 100.0f);
    juce::Path outline;
    outline.addRoundedRectangle (box, boxCorner);
    {
        // The shadow is drawn only around the edges: the box covers the rest.
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip must end with this block, or the fill below would lose the excluded centre.
        g.reduceClipRegion (box.expanded (height * shadowClipGrowPercent / 100.0f).getSmallestIntegerContainer());
        g.excludeClipRegion (
            box.withSizeKeepingCentre (box.getWidth() * shadowInnerPart, box.getHeight() * shadowInnerPart)
                .getSmallestIntegerContainer());
        shadow.drawForPath (g, outline);
    }

    g.setColour (QFColours::textEditorBackground);
    g.fillRoundedRectangle (listBoxArea, boxCorner);
    g.setColour (QFColours::textDimmed.withAlpha ((juce::uint8) 0x80));
    g.drawRoundedRectangle (listBoxArea, boxCorner, outlineThickness);
}
