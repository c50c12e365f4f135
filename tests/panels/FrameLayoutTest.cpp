/*
 * Checks the exact pixel bounds that the panels give their children at fixed sizes. A test builds
 * its panels on the manager of a local EditorRig, sets their size, which runs the layout at once,
 * and compares the children's bounds with literal rectangles. Bounds are relative to the direct
 * parent, so the numbers inside a nested bar start again at 0. The rig is declared before the
 * panels and is therefore destroyed after them.
 */
#include "panels/QFControlBar.h"
#include "panels/QFControlsPanel.h"
#include "panels/QFEffectsPanel.h"
#include "panels/QFMainPanel.h"

#include "browser/QFLibraryPanel.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

using Rect = juce::Rectangle<int>;

namespace
{
QFLibraryPanel& libraryPageOf (QFEditor& editor)
{
    return *dynamic_cast<QFLibraryPanel*> (editor.getPage (QFEditor::Page::library));
}

// Keeps the order of the list, so a mismatch points to the child at that position. The pointers
// are dereferenced and must not be null.
std::vector<Rect> boundsOf (std::initializer_list<const juce::Component*> components)
{
    std::vector<Rect> bounds;
    for (const auto* component : components)
        bounds.push_back (component->getBounds());
    return bounds;
}
} // namespace

TEST (FrameLayout, TheHomePageCentresTheProductIconNearTheTop)
{
    testsupport::EditorRig rig;
    QFMainPanel page (rig.getManager());
    // The icon stays centred to within half a pixel: 411 + 192 / 2 = 507 is half of 1014, while
    // 162 + 75 / 2 = 199.5 misses the middle of 400 by 0.5.
    const struct
    {
        int width, height;
        Rect icon;
    } cases[] = {
        { 1014, 482, { 411, 8, 192, 53 } },
        { 1317, 621, { 534, 11, 249, 68 } },
        { 400, 200, { 162, 3, 75, 22 } },
    };
    for (const auto& c : cases)
    {
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.infoButton->getBounds(), c.icon) << c.width << " x " << c.height;
    }
}

TEST (FrameLayout, QuarterStripsOfTheControlsAndEffectsPagesLeaveTheRemainderEmpty)
{
    testsupport::EditorRig rig;
    QFControlsPanel controls (rig.getManager());
    QFEffectsPanel effects (rig.getManager());
    controls.setSize (1014, 482);
    effects.setSize (1014, 482);

    // A quarter of 1014 is 253.5, cut to 253, so the fourth strip ends at 1012 and two pixels stay
    // empty on the right.
    const std::vector<Rect> expected {
        { 0, 0, 253, 482 }, { 253, 0, 253, 482 }, { 506, 0, 253, 482 }, { 759, 0, 253, 482 }
    };
    const auto& c = controls.layerControls;
    const auto& e = effects.layerEffectsStrips;
    EXPECT_EQ (boundsOf ({ c[0].get(), c[1].get(), c[2].get(), c[3].get() }), expected);
    EXPECT_EQ (boundsOf ({ e[0].get(), e[1].get(), e[2].get(), e[3].get() }), expected);
}

TEST (FrameLayout, TheControlBarCutsPresetBarDiceAndSelectorFromTheRight)
{
    testsupport::EditorRig rig;
    QFControlBar bar (rig.getManager(), libraryPageOf (*rig.getEditor()));
    bar.setSize (1014, 40);

    // Selector: 63 % wide, reaching 0.5 % past the right edge; dice 4 % left of it.
    EXPECT_EQ (bar.pageSelector->getBounds(), Rect (1014 + 5 - 638, 0, 638, 40));
    // The selector's shift of 5 does not move the dice: it ends at 376, five pixels before the
    // selector starts at 381.
    EXPECT_EQ (bar.diceButton->getBounds(), Rect (1014 - 638 - 40, 0, 40, 40));
    EXPECT_EQ (bar.presetBar->getBounds(), Rect (0, 0, 1014 - 638 - 40, 40));

    // The selector's seven buttons are a seventh wide each.
    for (int k = 0; k < QFEditorSelector::numButtons; ++k)
        EXPECT_EQ (bar.pageSelector->getButton (QFEditorSelector::getPages()[(size_t) k])->getBounds(),
                   Rect (k * 91, 0, 91, 40))
            << k;

    // The preset bar: five buttons of 9.5 % cut from the right, then the name of 51.8 %.
    auto& preset = *bar.presetBar;
    // 9.5 % of the bar's 336 pixels is 31.92, cut to 31, so the first button starts at 305 and the
    // fifth at 181. The name takes 174 and starts at 7, which leaves seven pixels over.
    EXPECT_EQ (boundsOf ({ preset.saveButton.get(), preset.menuButton.get(), preset.favouriteButton.get(),
                           preset.nextButton.get(), preset.previousButton.get(), preset.nameButton.get() }),
               (std::vector<Rect> { { 305, 0, 31, 40 },
                                    { 274, 0, 31, 40 },
                                    { 243, 0, 31, 40 },
                                    { 212, 0, 31, 40 },
                                    { 181, 0, 31, 40 },
                                    { 7, 0, 174, 40 } }));
}
