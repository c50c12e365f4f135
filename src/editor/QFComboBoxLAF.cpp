/*
 * Draws the combo boxes and their popup menus from the style fields. For the box, getBoxArea gives
 * the inner rectangle on which the background, arrow and title are all placed, while
 * positionComboBoxText places the text label separately from the full box size. For the popup,
 * getOptionsForComboBoxPopupMenu sets where it opens, getIdealPopupMenuItemSize sizes the items,
 * and the draw methods paint whatever size results. Sizes are read from the fields on each call,
 * so no layout is cached here.
 */
#include "editor/QFComboBoxLAF.h"

#include "core/QFColours.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float arrowMarginPercent = 36.2f;
constexpr float itemInsetPercent = 11.5f;
constexpr float inactiveTextAlpha = 0.33f;
constexpr float emptyItemLineYPercent = 97.0f;
const juce::Colour popupBackground { QFColours::buttonFill };
const juce::Colour popupOutline = QFColours::textDimmed.withAlpha ((juce::uint8) 0x80);
constexpr float popupOutlineThickness = 0.25f;
constexpr float upDownArrowInset = 0.35f;

/** A rounded rectangle whose corner is at most half its shorter side. */
juce::Path roundedArea (juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (area, juce::jmin (corner, area.getWidth() / 2.0f, area.getHeight() / 2.0f));
    return path;
}
} // namespace

QFComboBoxLAF::QFComboBoxLAF()
{
    // Only the shapes drawn here show.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
}

juce::Rectangle<float> QFComboBoxLAF::getBoxArea (int width, int height) const
{
    // The inset comes from the height alone and is the same on all four sides: a 200 x 40 box at 5
    // percent loses 2 on each, leaving 196 x 36.
    const auto inset = (float) height * insetPercent / 100.0f;
    return { inset, inset, juce::jmax (0.0f, (float) width - 2.0f * inset),
             juce::jmax (0.0f, (float) height - 2.0f * inset) };
}

juce::Rectangle<float> QFComboBoxLAF::getArrowArea (int width, int height) const
{
    const auto inner = getBoxArea (width, height);
    // The margin above and below sets the size of the square: for an inner height of 36 it is
    // about 13, so the arrow is about 10 wide. The same margin is also added to the left of
    // arrowXPercent.
    const auto margin = inner.getHeight() * arrowMarginPercent / 100.0f;
    const auto side = juce::jmax (0.0f, inner.getHeight() - 2.0f * margin);
    return { inner.getWidth() * arrowXPercent / 100.0f + margin,
             inner.getY() + margin + inner.getHeight() * arrowYPercent / 100.0f, side, side };
}

void QFComboBoxLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    const auto inner = getBoxArea (width, height);
    // The background goes first because the arrow and title lie on top of it.
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (inner, inner.getHeight() * cornerPercent / 100.0f);
    if (showArrow)
        drawArrow (g, width, height, box);
    if (title.isNotEmpty())
        drawTitle (g, width, height);
}

void QFComboBoxLAF::drawArrow (juce::Graphics& g, int width, int height, juce::ComboBox& box) const
{
    // The arrow stays lit while the list is open, or permanently when arrowAlwaysOn is set.
    const auto on = box.isPopupActive() || arrowAlwaysOn;
    // If no image is found the arrow is simply left out; a disabled box shows it at half opacity.
    if (auto* image = QFImages::getDrawable (on ? "pointer_down_on" : "pointer_down_off"))
        image->drawWithin (g, getArrowArea (width, height), juce::RectanglePlacement::centred,
                           box.isEnabled() ? 1.0f : 0.5f);
}

void QFComboBoxLAF::drawTitle (juce::Graphics& g, int width, int height) const
{
    const auto inner = getBoxArea (width, height);
    const auto inset = inner.getX();
    g.setFont (QFFonts::getSemiBoldFont ((float) height * fontHeightPercent / 100.0f, 0.1f));
    g.setColour (titleColour);
    // The title gets half of the inner width less the inset, and text beyond that is cut without
    // an ellipsis.
    const juce::Rectangle<float> area (inner.getWidth() * titleXPercent / 100.0f,
                                       inset + inner.getHeight() * titleYPercent / 100.0f,
                                       juce::jmax (0.0f, inner.getWidth() * 50.0f / 100.0f - inset), inner.getHeight());
    g.drawText (title, area, juce::Justification::centredLeft, false);
}

void QFComboBoxLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto width = box.getWidth();
    const auto height = box.getHeight();
    const auto font = QFFonts::getSemiBoldFont ((float) height * fontHeightPercent / 100.0f, 0.1f);
    if (label.getFont() != font)
        label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    // The label is as large as the whole box and its text is centred, so the percentages shift the
    // text from the middle: at 200 wide a textXPercent of 5 moves it 10 to the right.
    label.setBounds (juce::roundToInt ((float) width * textXPercent / 100.0f),
                     juce::roundToInt ((float) height * textYPercent / 100.0f), width, height);
}

juce::PopupMenu::Options QFComboBoxLAF::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // With the top-level component as parent the popup opens inside the editor's window instead of
    // as a desktop window of its own. It is at least as wide as the box.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withParentComponent (box.getTopLevelComponent())
        .withMinimumWidth (box.getWidth())
        .withMinimumNumColumns (popupMinColumns)
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards);
}

void QFComboBoxLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (popupBackground);
    g.fillRoundedRectangle (area, popupCorner);
    g.setColour (popupOutline);
    g.drawRoundedRectangle (area, popupCorner, popupOutlineThickness);
}

void QFComboBoxLAF::drawSeparator (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto width = area.getWidth() * 0.9f;
    g.setColour (juce::Colours::white);
    g.fillRect (area.getX() + (area.getWidth() - width) / 2.0f, area.getY() + (area.getHeight() - 0.5f) / 2.0f, width,
                0.5f);
}

void QFComboBoxLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& areaInt, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                       const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto area = areaInt.toFloat();
    if (isSeparator)
    {
        drawSeparator (g, area);
        return;
    }

    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // This line has to be drawn before the clip below. In an item 50 high it lies at 48 to 48.5,
    // but the clipped area already ends at 44.25, so it would vanish.
    if (text == emptyItemText)
    {
        const auto line = juce::jmax (0.0f, h / 100.0f);
        g.setColour (QFColours::outline);
        g.fillRect (area.getX(), area.getY() + h * emptyItemLineYPercent / 100.0f - line, w, line);
    }

    const auto inset = h * itemInsetPercent / 100.0f;
    // The clip gives the highlight its rounded shape and also bounds the text.
    g.reduceClipRegion (
        roundedArea ({ area.getX() + inset, area.getY() + inset, w - 2.0f * inset, h - 2.0f * inset }, itemCorner));
    if (isHighlighted && isActive)
        g.fillAll (QFColours::panelBackground);

    // Ticked picks the colour and inactive only fades it, so a ticked item that can't be chosen
    // still differs from the others.
    const auto colour = isTicked ? popupTickedTextColour : popupTextColour;
    g.setColour (colour.withAlpha (isActive ? 1.0f : inactiveTextAlpha));
    g.setFont (getPopupMenuFontOfHeight (h * popupItemTextPercent / 100.0f));
    // A tenth of the width on each side, but at least 5: an item 40 wide would otherwise get only
    // 4.
    const auto margin = juce::jmax (5.0f, 0.1f * w);
    g.drawFittedText (text,
                      juce::Rectangle<float> (area.getX() + margin, area.getY(), w - 2.0f * margin, h).toNearestInt(),
                      juce::Justification::centred, 1);
}

void QFComboBoxLAF::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                const juce::String& sectionName)
{
    const auto h = (float) area.getHeight();
    const auto w = (float) area.getWidth();
    g.setColour (sectionHeaderColour);
    g.setFont (getPopupMenuFontOfHeight (h * popupItemTextPercent / 100.0f));
    g.drawFittedText (sectionName, area, juce::Justification::centred, 1);
    // The underline sits in the last half pixel of the header and leaves 8 percent free at each
    // end: 200 wide gives a line from 16 to 184.
    g.fillRect ((float) area.getX() + 0.08f * w, (float) area.getBottom() - 0.5f, w - 0.16f * w, 0.5f);
}

juce::Font QFComboBoxLAF::getPopupMenuFont()
{
    // This font serves to measure item widths. The drawn text takes its height from the item
    // instead: with the defaults 22 is measured, while an item 45 high is drawn at 10.35.
    return getPopupMenuFontOfHeight (popupFontHeight);
}

juce::Font QFComboBoxLAF::getPopupMenuFontOfHeight (float height) const
{
    return QFFonts::getSemiBoldFont (height, 0.1f);
}

void QFComboBoxLAF::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    // Takes 35 percent off the top and bottom, so a row 20 high leaves 6 for the arrow.
    const auto inset = upDownArrowInset * (float) height;
    const juce::Rectangle<float> area (0.0f, inset, (float) width, juce::jmax (0.0f, (float) height - 2.0f * inset));
    if (auto* image = QFImages::getDrawable (isScrollUpArrow ? "pointer_up_off" : "pointer_down_off"))
        image->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void QFComboBoxLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int, int& idealWidth, int& idealHeight)
{
    // With the defaults an item is 45 high and the empty one 50, which makes room for its line.
    // The text must match exactly, as it must when the item is drawn.
    idealHeight = popupItemHeight + (text == emptyItemText ? emptyItemExtraHeight : 0);
    // When this is off idealWidth keeps the value it came in with, and the minimum width set in
    // the popup options still applies. When on, one item height is added to the text width as side
    // room.
    if (popupItemWidthFromText)
        idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + idealHeight;
}
