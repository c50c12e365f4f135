/*
 * Checks the information panel first on its own and then inside a whole editor. The panel tests
 * give it a fixed size and look at the bounds, addresses and painted pixels of its links, with no
 * window shown and no mouse moved. The last test opens the panel through the editor state, as an
 * overlay of the editor, and writes pictures of it to the gallery. Tests that build a panel create
 * an EditorRig first, because the panel needs the image table that the rig holds.
 */
#include "core/QFColours.h"
#include "window/QFEditor.h"
#include "window/QFInfoPanel.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Paints into a cleared image of the link's own size, so the link must have its bounds, here from
// the panel's setSize, before this is called. The highlight is passed in as an argument, which
// spares the test a mouse.
juce::Image paintLink (QFInfoPanel::QFHyperlinkButton& link, bool highlighted)
{
    juce::Image image (juce::Image::ARGB, link.getWidth(), link.getHeight(), true);
    juce::Graphics g (image);
    link.paintButton (g, highlighted, false);
    return image;
}

// The thresholds leave out antialiased edges and dimmed letters: a pixel counts only with alpha
// above 240 and brightness above 0.95.
int countOpaqueWhite (const juce::Image& image, Rect area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 240 && pixel.getBrightness() > 0.95f)
                ++count;
    return count;
}
} // namespace

TEST (InfoPanel, LinksSitInSixSlotsWithTheWideInsetOnTheFirstOnly)
{
    testsupport::EditorRig rig; // holds the image table
    QFInfoPanel panel;
    panel.setSize (1014, 410);

    const auto links = panel.getLinks();
    // From the second link to the sixth there are four steps over 827 - 191 = 636 pixels, 159
    // each. One step back from 191 is 32, so the first link starts 19 pixels further in, at 51,
    // and is 118 wide instead of 155.
    EXPECT_EQ (links[0]->getBounds(), Rect (51, 113, 118, 155));
    EXPECT_EQ (links[1]->getBounds(), Rect (191, 113, 155, 155));
    EXPECT_EQ (links[5]->getBounds(), Rect (827, 113, 155, 155));
}

TEST (InfoPanel, LinksOpenFixedSecureAddressesInTheirOrder)
{
    testsupport::EditorRig rig;
    QFInfoPanel panel;
    const juce::StringArray labels { "Manual", "Videos", "Support", "Website", "Forum", "Join Us" };
    const auto links = panel.getLinks();
    for (size_t i = 0; i < links.size(); ++i)
    {
        EXPECT_EQ (links[i]->getLabel(), labels[(int) i]);
        EXPECT_TRUE (links[i]->getAddress().toString (false).startsWith ("https://")) << labels[(int) i];
        EXPECT_TRUE (links[i]->isVisible());
    }
    // Manual and Support lead to the same address, compared here with its query parameters, which
    // the prefix check above leaves out.
    EXPECT_EQ (panel.manualButton->getAddress().toString (true), panel.supportButton->getAddress().toString (true));
}

TEST (InfoPanel, HoveringALinkSwapsItsIconAndDimsItsLabel)
{
    testsupport::EditorRig rig;
    QFInfoPanel panel;
    panel.setSize (1014, 410);
    auto& link = *panel.videosButton;

    const auto normal = paintLink (link, false);
    const auto hovered = paintLink (link, true);
    // At a link height of 155 this is 122.977, cut to 122, which leaves the lowest 33 rows for the
    // label.
    const int labelTop = (int) ((float) link.getHeight() * 0.7934f);
    const Rect labelArea (0, labelTop, link.getWidth(), link.getHeight() - labelTop);
    EXPECT_GT (countOpaqueWhite (normal, labelArea), 20);
    EXPECT_EQ (countOpaqueWhite (hovered, labelArea), 0);

    // At a height of 155 the icon area starts at row 29 and is 64 rows high, so it ends well above
    // the label at 122 and a change of the label can't pass for a change of the icon.
    const Rect iconArea (0, (int) ((float) link.getHeight() * 0.1915f), link.getWidth(),
                         (int) ((float) link.getHeight() * 0.415f));
    bool iconDiffers = false;
    for (int y = iconArea.getY(); y < iconArea.getBottom() && ! iconDiffers; ++y)
        for (int x = iconArea.getX(); x < iconArea.getRight() && ! iconDiffers; ++x)
            iconDiffers = normal.getPixelAt (x, y) != hovered.getPixelAt (x, y);
    EXPECT_TRUE (iconDiffers);
}

TEST (InfoPanel, TheNoticeNamesTheYearItIsGiven)
{
    // The year is an argument, so the test doesn't depend on the clock.
    EXPECT_TRUE (QFInfoPanel::noticeText (2031).contains ("2031"));
    EXPECT_NE (QFInfoPanel::noticeText (2031), QFInfoPanel::noticeText (2032));
}

TEST (InfoPanel, GalleryOfTheOverlayAndTheWindow)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    editor.setSize (1024, 768);
    rig.getManager().getEditorState().setExtraPanel (QFExtraPanel::info);

    auto* panel = editor.getInfoPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), QFEditor::layoutFor (1024, 768).overlays);
    const auto overlay = testsupport::snapshot (*panel);
    // The panel is filled with its background colour except where it draws.
    EXPECT_LT (testsupport::countPixelsUnlike (overlay, { 2, 2, 1010, 14 }, QFColours::panelBackground, 2), 50);
    EXPECT_GT (testsupport::countPixelsUnlike (overlay, { 0, 18, 1014, 25 }, QFColours::panelBackground, 2), 100)
        << "the title line";

    EXPECT_TRUE (testsupport::writeGalleryImage (overlay, "window", "info-overlay-1014x410").existsAsFile());
    EXPECT_TRUE (testsupport::writeGallerySnapshot (editor, "window", "editor-info-1024x768").existsAsFile());
    rig.getManager().getEditorState().setExtraPanel (QFExtraPanel::none);
    EXPECT_TRUE (testsupport::writeGallerySnapshot (editor, "window", "editor-1024x768").existsAsFile());
    // The size changes while the overlay is closed, so the last picture shows it opened in an
    // editor that already has the larger size.
    editor.setSize (1600, 1200);
    rig.getManager().getEditorState().setExtraPanel (QFExtraPanel::info);
    EXPECT_TRUE (testsupport::writeGallerySnapshot (editor, "window", "editor-info-1600x1200").existsAsFile());
}
