/*
 * Checks the frame that lies over the editor's page: where it leaves holes, and that it takes no
 * mouse hits. The first test sets panel and browser in the editor state and compares the frame's
 * path with its painted pixels in each case, since the two could disagree. The window passes in
 * only the areas; whether the page hole is cut has to come from the state.
 */
#include "boundwidgets/QFExterior.h"
#include "session/QFEditorState.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
// At 1024 x 768 the two areas leave a border of 5 pixels all round and a gap of 5 between them,
// from 487 to 492.
const juce::Rectangle<int> pageArea { 5, 5, 1014, 482 };
const juce::Rectangle<int> layersArea { 5, 492, 1014, 271 };

/** A window with a page under the frame, laid out as the editor does at 1024 x 768. */
struct Window : public juce::Component
{
    explicit Window (QFManager& manager) : exterior (manager)
    {
        setSize (1024, 768);
        setVisible (true);
        addAndMakeVisible (page);
        page.setBounds (pageArea);
        // Added after the page and so in front of it; otherwise the click test would pass without
        // proving anything.
        addAndMakeVisible (exterior);
        exterior.setAreas (pageArea, layersArea);
        exterior.setBounds (getLocalBounds());
    }

    juce::Component page;
    QFExterior exterior;
};

bool isTransparentAt (const juce::Image& image, juce::Point<int> point)
{
    return image.getPixelAt (point.x, point.y).getAlpha() == 0;
}
} // namespace

TEST (Exterior, CutsThePageHoleOnlyWhileAPageOrTheBrowserIsOpen)
{
    testsupport::EditorRig rig;
    auto& state = rig.getManager().getEditorState();
    Window window (rig.getManager());
    const auto inPage = pageArea.getCentre();
    const auto inLayers = layersArea.getCentre();
    // Lies in the 5 pixel left border, which stays solid in each case.
    const juce::Point<int> onFrame { 2, 400 };

    struct Case
    {
        QFEditorPanel panel;
        bool browser;
        bool pageHole;
    };
    for (const auto& c : { Case { QFEditorPanel::none, false, false }, Case { QFEditorPanel::none, true, true },
                           Case { QFEditorPanel::arp, false, true } })
    {
        state.setBrowserVisible (c.browser);
        if (state.getCurrentPanel() != c.panel)
            state.setCurrentPanel (c.panel);
        SCOPED_TRACE (testing::Message() << (int) c.panel << " " << c.browser);

        const auto frame = window.exterior.getFramePath();
        // A hole is a point the path does not contain, hence the negation.
        EXPECT_EQ (! frame.contains (inPage.toFloat()), c.pageHole);
        EXPECT_FALSE (frame.contains (inLayers.toFloat()));
        EXPECT_TRUE (frame.contains (onFrame.toFloat()));

        const auto picture = testsupport::snapshot (window.exterior);
        EXPECT_EQ (isTransparentAt (picture, inPage), c.pageHole);
        EXPECT_TRUE (isTransparentAt (picture, inLayers));
        EXPECT_FALSE (isTransparentAt (picture, onFrame));
    }
}

TEST (Exterior, LetsEveryClickThroughToThePageUnderIt)
{
    testsupport::EditorRig rig;
    Window window (rig.getManager());
    EXPECT_EQ (window.getComponentAt (pageArea.getCentre()), &window.page);
    // This point is on the border, outside the page: the hit goes to the window, so even the
    // painted part of the frame lets clicks through.
    EXPECT_EQ (window.getComponentAt (2, 2), &window);
}
