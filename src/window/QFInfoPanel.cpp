/*
 * Builds and paints the information overlay. The constructor creates six link buttons with icons
 * looked up in QFImages, and resized() spreads them along one row. Painting fills a rounded panel
 * first, then draws the title, the texts and the separators over it. Positions and font sizes are
 * percentages of the current width or height, so the layout scales with the component. The
 * separators are placed by constants of their own, which must be kept in step with the row that
 * resized() lays out.
 */
#include "window/QFInfoPanel.h"

#include "core/QFColours.h"
#include "core/QFDocumentTypes.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"

namespace
{
constexpr float kerning = 0.1f;
const juce::Colour lineColour = QFColours::buttonFill;

const juce::String helpLine ("Want to learn how to make the most out of our software?");
// The tabs and the line break are part of the text: the fitting breaks the line there.
const juce::String linksLine ("Below you will find links to user manuals, video tutorials, guides, access to our "
                              "support,\t\t\t\t\t\t  \r\nor you can connect with our team and other users to "
                              "suggest new features on our community forum.");
const juce::String reverbCredit ("Reverberation powered by QREV technology from Rizavora.");
const juce::String developmentCredit ("Designed and developed by the Quillfen team.");

// The hover picture is found by name: "info_manual" pairs with "info_manual_hover". The button
// stores both pointers without owning them, so the drawables must outlive it.
std::unique_ptr<QFInfoPanel::QFHyperlinkButton> makeLink (const char* label, const char* address, const char* icon)
{
    const juce::String iconName (icon);
    return std::make_unique<QFInfoPanel::QFHyperlinkButton> (label, juce::URL (address),
                                                             QFImages::getDrawable (iconName),
                                                             QFImages::getDrawable (iconName + "_hover"));
}

// A full-width strip placed by percentages of the height: at height 800, yPercent 10.6 and
// heightPercent 5 give a strip that starts at 84.8 and is 40 high.
juce::Rectangle<float> box (float width, float height, float yPercent, float heightPercent)
{
    return { 0.0f, height * yPercent / 100.0f, width, height * heightPercent / 100.0f };
}

void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // The minimum horizontal scale of 1.0 forbids squeezing the letters; text too long for one
    // line may wrap onto a second instead.
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 2, 1.0f);
}

void drawImage (juce::Graphics& g, const char* name, juce::Rectangle<float> area)
{
    // A name without a drawable leaves its area empty rather than failing the paint.
    if (auto* image = QFImages::getDrawable (name))
        image->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

//==================================================================================================
QFInfoPanel::QFHyperlinkButton::QFHyperlinkButton (const juce::String& text, const juce::URL& url,
                                                   juce::Drawable* normalIcon, juce::Drawable* highlightedIcon)
    : juce::Button (text), label (text), address (url), icon (normalIcon), hoverIcon (highlightedIcon)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void QFInfoPanel::QFHyperlinkButton::clicked()
{
    // A link built with an empty URL still takes the click but opens nothing.
    if (! address.isEmpty())
        address.launchInDefaultBrowser();
}

void QFInfoPanel::QFHyperlinkButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // The null check covers whichever icon was chosen: with no hover picture, the highlighted
    // button shows its label alone. The normal icon is not used as a fallback.
    if (auto* shown = isHighlighted ? hoverIcon : icon)
        shown->drawWithin (g, box (width, height, 19.15f, 41.5f), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (isHighlighted ? QFColours::text.withAlpha (0.5f) : QFColours::text);
    g.setFont (QFFonts::getSemiBoldFont (height * 7.0f / 100.0f, kerning));
    // The label fills the band from 79.34% to 99.34% of the height, clear of the icon, which ends
    // at 60.65%.
    const juce::Rectangle<float> labelArea (0.0f, height * 79.34f / 100.0f, width, std::max (0.0f, height * 0.2f));
    g.drawText (label, labelArea, juce::Justification::centred, true);
}

//==================================================================================================
QFInfoPanel::QFInfoPanel() : juce::Button ("Info")
{
    // The corners outside the rounded outline are not painted, so what lies beneath has to be
    // drawn too.
    setOpaque (false);
    manualButton = makeLink ("Manual", helpCentreAddress, "info_manual");
    videosButton = makeLink ("Videos", videosAddress, "info_youtube");
    supportButton = makeLink ("Support", helpCentreAddress, "info_support");
    websiteButton = makeLink ("Website", websiteAddress, "info_website");
    forumButton = makeLink ("Forum", forumAddress, "info_forum");
    joinUsButton = makeLink ("Join Us", newsletterAddress, "info_email");

    // Must follow the six assignments, since getLinks() hands out the raw pointers held at that
    // moment. Adding a child does not transfer ownership; the unique_ptr members keep it.
    for (auto* link : getLinks())
        addAndMakeVisible (link);
}

std::array<QFInfoPanel::QFHyperlinkButton*, QFInfoPanel::numLinks> QFInfoPanel::getLinks() const
{
    // The position in this array decides the slot on the row and, for index 0, the wide inset in
    // resized().
    return { manualButton.get(),  videosButton.get(), supportButton.get(),
             websiteButton.get(), forumButton.get(),  joinUsButton.get() };
}

juce::String QFInfoPanel::noticeText (int year)
{
    return juce::String::fromUTF8 ("\xc2\xa9 ") + juce::String (year) + " Quillfen. All rights reserved.";
}

void QFInfoPanel::paintButton (juce::Graphics& g, bool, bool)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const float corner = width * 0.5f / 100.0f;

    juce::Path outline;
    outline.addRoundedRectangle (bounds, corner);
    // The clip stays in force for the rest of the paint: fillAll() fills just the rounded shape,
    // and the title, texts and separators are cut to it as well.
    g.reduceClipRegion (outline);
    g.setColour (QFColours::panelBackground);
    g.fillAll();
    g.setColour (juce::Colour (lineColour));
    g.drawRoundedRectangle (bounds, corner, 0.25f);

    paintTitle (g, width, height);
    paintTexts (g, width, height);
    paintSeparators (g, width, height);
}

void QFInfoPanel::paintTitle (juce::Graphics& g, float width, float height)
{
    const auto font = QFFonts::getSemiBoldFont (height * 2.5f / 100.0f, kerning);
    const juce::String name (JucePlugin_Name);
    // The leading space is the gap between name and version; it is measured with the version, so
    // the centring accounts for it.
    const juce::String version = juce::String (" VERSION ") + QFDocumentTypes::productVersion;
    const float nameWidth = font.getStringWidthFloat (name);
    const float versionWidth = font.getStringWidthFloat (version);
    // Both parts are centred as one line: at width 1000, with a name 120 wide and a version 180
    // wide, x is 350 and the version starts at 470.
    const float x = (width - (nameWidth + versionWidth)) / 2.0f;
    const float y = height * 4.46f / 100.0f;
    const float lineHeight = height * 5.0f / 100.0f;

    g.setFont (font);
    g.setColour (QFColours::textDimmed);
    g.drawText (name, juce::Rectangle<float> (x, y, nameWidth, lineHeight), juce::Justification::centredLeft, true);
    g.setColour (QFColours::text);
    g.drawText (version, juce::Rectangle<float> (x + nameWidth, y, versionWidth, lineHeight),
                juce::Justification::centredRight, true);
}

void QFInfoPanel::paintTexts (juce::Graphics& g, float width, float height)
{
    g.setFont (QFFonts::getSemiBoldFont (height * 2.25f / 100.0f, kerning));
    g.setColour (QFColours::text);
    g.drawText (helpLine, box (width, height, 10.6f, 5.0f), juce::Justification::centred, true);

    g.setColour (QFColours::textDimmed);
    drawFitted (g, linksLine, box (width, height, 13.7f, 10.0f));
    drawFitted (g, reverbCredit, box (width, height, 71.13f, 5.0f));
    drawImage (g, "info_rizavora_logo", box (width, height, 76.79f, 2.87f));
    drawFitted (g, developmentCredit, box (width, height, 84.1f, 5.0f));
    // The year comes from the clock at every paint, so the line follows it without a rebuild.
    drawFitted (g, noticeText (juce::Time::getCurrentTime().getYear()), box (width, height, 86.8f, 5.0f));
    drawImage (g, "info_quillfen_logo", box (width, height, 91.8f, 5.0f));
}

void QFInfoPanel::paintSeparators (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colour (lineColour));
    // One line fewer than links, each near a slot boundary of resized(): the lines stand at 18.7,
    // 34.35, 50, 65.65 and 81.3% of the width, the boundaries at about 18.67, 34.33, 50, 65.67 and
    // 81.33%. Changing the row margin or numLinks means changing these constants.
    for (int k = 0; k < numLinks - 1; ++k)
        g.fillRect (juce::Rectangle<float> (width * (18.7f + (float) k * 15.65f) / 100.0f, height * 27.2f / 100.0f,
                                            0.5f, height * 39.13f / 100.0f));
}

void QFInfoPanel::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const int top = juce::roundToInt (height * 27.5f / 100.0f);
    // Leaves 37.76% of the height: at height 768 the links are 290 high and start at 211.
    const int linkHeight = juce::roundToInt (std::max (0.0f, height - 2.0f * height * 31.12f / 100.0f));
    const float slot = width * 94.0f / 100.0f / (float) numLinks;
    const float rowLeft = width * 3.0f / 100.0f;

    const auto links = getLinks();
    for (int i = 0; i < numLinks; ++i)
    {
        // Only the first link has the wide inset.
        const float inset = width * (i == 0 ? 2.0f : 0.2f) / 100.0f;
        // The inset is taken off both sides. At width 1000 a slot is 156.67 wide: link 0 starts at
        // 50 and is 117 wide, link 1 starts at 189 and is 153 wide.
        const float left = rowLeft + slot * (float) i + inset;
        links[(size_t) i]->setBounds (juce::roundToInt (left), top, juce::roundToInt (slot - 2.0f * inset), linkHeight);
    }
}
