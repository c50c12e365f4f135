/*
 * Draws the editor's general widgets: scroll bars, button texts, text editors, popup items, the
 * corner resizer, window title bars, tooltips and call-out boxes. The constructor sets the colours
 * that are looked up by ID; the draw methods take most others straight from the palette or the
 * constants below. Some methods work in pairs: getTooltipBounds and drawTooltip share
 * layOutTooltip, and getIdealPopupMenuItemSize fixes the height from which drawPopupMenuItem
 * derives its font. A change to one side of a pair has to suit the other.
 */
#include "editor/QFDefaultLAF.h"

#include "core/QFColours.h"
#include "editor/QFFonts.h"

namespace
{
const juce::Colour dimmedText { QFColours::slate };
const juce::Colour resizerColour { 0xff9ca9b1 };

constexpr float scrollTrackStart = 0.75f;
constexpr float textButtonFontPercent = 35.0f;
constexpr float textButtonMinimumScale = 0.8f;
constexpr float textEditorCorner = 0.16f;
constexpr float resizerEdge = 0.13f;
constexpr float titleFontShare = 0.6f;
constexpr float titleTopShare = 0.1f;
constexpr float tooltipCorner = 0.1f;

/** A rounded rectangle whose corner is at most half its shorter side. */
juce::Path roundedArea (juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (area, juce::jmin (corner, area.getWidth() / 2.0f, area.getHeight() / 2.0f));
    return path;
}
} // namespace

QFDefaultLAF::QFDefaultLAF()
{
    // Changed in place: re-applying the scheme would reset the colours the combo look set.
    getCurrentColourScheme().setUIColour (ColourScheme::UIColour::widgetBackground, QFColours::darkBackground);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::backgroundColourId, QFColours::buttonFill);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, QFColours::textHighlight);
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::ProgressBar::backgroundColourId, QFColours::buttonFill);
    setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
}

void QFDefaultLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                  bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    // Only the last quarter across the bar is drawn: a thin track and thumb along its far edge.
    // The framework's horizontal bars get the same look turned sideways.
    juce::Rectangle<float> track, thumb;
    if (vertical)
    {
        // For a bar 12 wide the drawn part starts at 9 and is 3 wide. The thumb start is used as
        // it comes, already a position along the bar, so y isn't added to it.
        const auto start = juce::roundToInt (scrollTrackStart * (float) width);
        track = juce::Rectangle<int> (x + start, y, juce::jmax (0, width - start), height).toFloat();
        thumb = juce::Rectangle<int> (x + start, thumbStart, width - start, juce::jmax (0, thumbSize)).toFloat();
    }
    else
    {
        const auto start = juce::roundToInt (scrollTrackStart * (float) height);
        track = juce::Rectangle<int> (x, y + start, width, juce::jmax (0, height - start)).toFloat();
        thumb = juce::Rectangle<int> (thumbStart, y + start, juce::jmax (0, thumbSize), height - start).toFloat();
    }
    // Half the thickness gives fully round ends, 1.5 for a track 3 wide. The thumb is equally
    // thick and shares the corner.
    const auto corner = (vertical ? track.getWidth() : track.getHeight()) * 50.0f / 100.0f;
    g.setColour (QFColours::buttonFill);
    g.fillRoundedRectangle (track, corner);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (thumb, corner);
}

juce::Font QFDefaultLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font follows the height passed in: a button 40 high gets 14.
    return QFFonts::getSemiBoldFont ((float) buttonHeight * textButtonFontPercent / 100.0f, 0.1f);
}

void QFDefaultLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Pressing turns the text white at once, even when the button isn't toggled on.
    g.setColour (button.getToggleState() || down ? juce::Colours::white : dimmedText);
    // The text stays on one line and may be squeezed to 80 percent of its width before it is
    // shortened.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1,
                      textButtonMinimumScale);
}

void QFDefaultLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Asking the editor for its colour lets a single editor override the one set in the
    // constructor. The corner follows the height, 4.8 for an editor 30 high.
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, textEditorCorner * (float) height);
}

void QFDefaultLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& areaInt, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                      const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto area = areaInt.toFloat();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    if (isSeparator)
    {
        // A separator is drawn before the clip and returns early, so neither the rounding nor the
        // text applies to it.
        g.setColour (juce::Colours::white);
        g.fillRect (area.getX() + 0.05f * w, area.getY() + (h - 0.5f) / 2.0f, 0.9f * w, 0.5f);
        return;
    }

    // Both insets are shares of the item's width.
    g.reduceClipRegion (
        roundedArea ({ area.getX() + 0.022f * w, area.getY() + 0.012f * w, w - 0.044f * w, h - 0.024f * w },
                     itemCorner));
    // The fill ends at the rounded clip: an item 200 wide keeps 4.4 free at the sides and 2.4
    // above and below.
    if (isHighlighted && isActive)
        g.fillAll (QFColours::panelBackground);

    // A ticked item stays white even when inactive; only one that is neither ticked nor active is
    // dimmed.
    g.setColour (isTicked || isActive ? juce::Colours::white : dimmedText);
    g.setFont (getPopupMenuFontOfHeight (0.5f * h));
    const auto margin = juce::jmax (5.0f, 0.1f * w);
    g.drawFittedText (text.toUpperCase(),
                      juce::Rectangle<float> (area.getX() + margin, area.getY(), w - 2.0f * margin, h).toNearestInt(),
                      juce::Justification::centred, 1);
}

void QFDefaultLAF::getIdealPopupMenuItemSize (const juce::String& text, bool, int, int& idealWidth, int& idealHeight)
{
    idealHeight = popupItemHeightDefault;
    // Rounded up so that the measured text isn't cut by a fraction of a pixel, with one item
    // height added as side room.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + popupItemHeightDefault;
}

void QFDefaultLAF::drawCornerResizer (juce::Graphics& g, int width, int height, bool, bool)
{
    // The edge is cut to a whole number, so a height of 18 gives 2. Clipping by it before drawing
    // keeps the ends of the lines off the border.
    const auto edge = (int) (resizerEdge * (float) height);
    g.reduceClipRegion (edge, edge, juce::jmax (0, width - 2 * edge), juce::jmax (0, height - 2 * edge));
    g.setColour (resizerColour);
    const auto w = (float) width;
    const auto h = (float) height;
    // Each line runs from the bottom edge to the right edge. Share 0 joins the corners, and larger
    // shares move towards the bottom right and get shorter: at 20 x 20 a share of 0.3 starts at x
    // 6 and ends at y 6.
    for (auto share : { 0.0f, 0.3f, 0.6f, 0.9f })
        g.drawLine (w * share, h + 0.1f, w + 0.1f, h * share, 1.0f);
}

void QFDefaultLAF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                               int titleSpaceX, int titleSpaceWidth, const juce::Image*,
                                               bool drawTitleTextOnLeft)
{
    // An empty bar has nothing to paint and would ask for a font of height 0.
    if (width * height == 0)
        return;
    g.fillAll (QFColours::darkBackground);

    const auto font = QFFonts::getSemiBoldFont (titleFontShare * (float) height, 0.1f);
    const auto title = window.getName();
    // Capping the width at the free space also guarantees that the shift below can't push the
    // title left of titleSpaceX.
    const auto titleWidth = juce::jmin ((int) std::ceil (font.getStringWidthFloat (title)), titleSpaceWidth);
    const auto centred = (width - titleWidth) / 2;
    // Centred on the whole window if that is clear of the left limit, then moved back if it runs
    // past the right one. With width 400, a title of 100 and a space of 200 from 10, centring
    // gives 150, which would end at 250, so x becomes 110.
    auto x = drawTitleTextOnLeft || titleSpaceX >= centred ? titleSpaceX : centred;
    if (x + titleWidth > titleSpaceX + titleSpaceWidth)
        x = titleSpaceX + titleSpaceWidth - titleWidth;

    g.setFont (font);
    g.setColour (window.isActiveWindow() ? juce::Colours::white : dimmedText);
    // The text area keeps the full height but starts a tenth lower, so the title sits a little
    // below the middle. A title that was capped ends in an ellipsis.
    g.drawText (title, x, juce::roundToInt (titleTopShare * (float) height), titleWidth, height,
                juce::Justification::centredLeft, true);
}

juce::TextLayout QFDefaultLAF::layOutTooltip (const juce::String& text)
{
    // Built anew on each call from the text alone, so measuring and drawing break the lines at the
    // same places.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (text, QFFonts::getSemiBoldFont (tooltipFontHeight, 0.1f), juce::Colours::white);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (string, tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> QFDefaultLAF::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPosition,
                                                     juce::Rectangle<int> parentArea)
{
    const auto layout = layOutTooltip (tipText);
    // Adds 14 to the width and 6 to the height as padding and drops fractions: a layout of 100.5 x
    // 18 gives a tip of 114 x 24.
    const auto width = (int) (layout.getWidth() + 14.0f);
    const auto height = (int) (layout.getHeight() + 6.0f);
    // Away from the nearer edges of the area, so the tip stays clear of the mouse and on screen.
    const auto x = screenPosition.x > parentArea.getCentreX() ? screenPosition.x - width - 12 : screenPosition.x + 24;
    // With the centre at 500 and a tip 24 high, a mouse at 900 puts the top at 870, above the
    // mouse, and one at 100 puts it at 106, below.
    const auto y = screenPosition.y > parentArea.getCentreY() ? screenPosition.y - height - 6 : screenPosition.y + 6;
    // Moves a tip that still sticks out back into the area, and shrinks it if it is larger than
    // the area.
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void QFDefaultLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto corner = tooltipCorner * h;
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);
    // The centred justification spreads the padding from getTooltipBounds evenly, about 7 at each
    // side and 3 above and below.
    layOutTooltip (text).draw (g, { 0.0f, 0.0f, w, h });
}

void QFDefaultLAF::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    // The clip remains for the stroke too, so only the inner half of the 1-pixel outline shows.
    g.reduceClipRegion (path);
    g.fillAll (QFColours::darkBackground);
    g.setColour (dimmedText);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
