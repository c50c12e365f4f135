// The tag filter box: its chips follow the tag selector and the chips' close buttons, each chip in
// a colour no other chip has.

#include "browser/BrowserFixture.h"

#include "browser/QFFilterBox.h"
#include "browser/QFTagComponent.h"
#include "core/QFLibraryVocabulary.h"
#include "editor/QFTagSelectorPanel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
using Tags = QFLibraryManager::Tags;

// Each test makes a box over the instance's filter and compares the filter tags with the chips.
// The box, the selector and the library have to agree after every change.
class FilterBoxTest : public BrowserFixture
{
protected:
    /** Tag and colour slot of every chip, in order. */
    static std::vector<std::pair<int, int>> chipsOf (const QFFilterBox& box)
    {
        std::vector<std::pair<int, int>> chips;
        for (const auto& chip : box.tagComponents)
            chips.emplace_back (chip->tag, chip->colourSlot);
        return chips;
    }

    // Kept in the fixture so that it outlives the boxes, which are given a pointer to it.
    QFTagSelectorPanel selector;
};

TEST_F (FilterBoxTest, ChipsFollowTheSelectorInFreeColours)
{
    QFFilterBox box (manager(), &selector);
    box.setSize (200, 175);
    box.clicked();
    EXPECT_TRUE (selector.isVisible());
    EXPECT_FALSE (selector.isSingleChoice());
    EXPECT_FALSE (selector.getButtonForTag (0)->isVisible()) << "the empty tag is no filter";

    using Chips = std::vector<std::pair<int, int>>;
    struct Step
    {
        const char* name;
        juce::uint8 toggled;
        Tags filter;
        Chips chips;
    };
    // The steps build on each other. The filter keeps tags by place, while chips stand in the
    // order they were added. At the fourth step the filter is full, so 9 takes the place of 3 and
    // its chip goes last with slot 3. Slot 0 comes round next and is free by then, so 11 gets it,
    // although removing 130 has freed slot 1 too.
    const Step steps[] {
        { "first", 3, { 3, 0, 0 }, { { 3, 0 } } },
        { "a category", 130, { 3, 130, 0 }, { { 3, 0 }, { 130, 1 } } },
        { "third", 7, { 3, 130, 7 }, { { 3, 0 }, { 130, 1 }, { 7, 2 } } },
        { "a fourth replaces the first", 9, { 9, 130, 7 }, { { 130, 1 }, { 7, 2 }, { 9, 3 } } },
        { "choosing a chosen tag removes it", 130, { 9, 0, 7 }, { { 7, 2 }, { 9, 3 } } },
        { "a freed slot is used when the cycle reaches it", 11, { 9, 11, 7 }, { { 7, 2 }, { 9, 3 }, { 11, 0 } } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        selector.toggleTag (step.toggled);
        EXPECT_EQ (library().getPresetFilterTags(), step.filter);
        EXPECT_EQ (chipsOf (box), step.chips);
    }

    // Stacked from a quarter down, each a quarter high.
    EXPECT_EQ (box.tagComponents[0]->getBounds(), juce::Rectangle<int> (20, 43, 130, 43));
    // A quarter of 175 is 43 in whole pixels, so the third chip starts at 3 * 43 = 129.
    EXPECT_EQ (box.tagComponents[2]->getBounds(), juce::Rectangle<int> (20, 129, 130, 43));
}

TEST_F (FilterBoxTest, ABoxMadeOverAFilterShowsItsTagsInOrder)
{
    library().setPresetFilterTags ({ 129, 0, 5 });
    QFFilterBox box (manager(), &selector);
    // The empty middle place makes no chip and uses up no colour slot, so 5 gets slot 1.
    EXPECT_EQ (chipsOf (box), (std::vector<std::pair<int, int>> { { 129, 0 }, { 5, 1 } }));
    EXPECT_EQ (box.tagComponents[0]->getText(), "Brass");
    EXPECT_EQ (box.tagComponents[1]->getText(), QFLibraryVocabulary::genreNames[5]);
}

TEST_F (FilterBoxTest, AChipsCloseButtonTakesItsTagOut)
{
    library().setPresetFilterTags ({ 2, 4, 6 });
    QFFilterBox box (manager(), &selector);
    box.setSize (200, 175);
    ASSERT_EQ (box.tagComponents.size(), 3u);

    box.tagComponents[1]->closeButton.triggerClick();
    testsupport::deliverPendingMessages();
    // The removed tag leaves a 0 in its place; 6 does not move up.
    EXPECT_EQ (library().getPresetFilterTags(), (Tags { 2, 0, 6 }));
    EXPECT_EQ (chipsOf (box), (std::vector<std::pair<int, int>> { { 2, 0 }, { 6, 2 } })) << "the others keep colours";
    // The second chip now starts at 2 * 43.
    EXPECT_EQ (box.tagComponents[1]->getY(), 86) << "and close up";

    // Slots 0 to 2 were handed out at the start, so the new chip gets 3 and not the freed 1.
    box.applyFilterTags ({ 2, 8, 6 });
    EXPECT_EQ (chipsOf (box).back(), (std::pair<int, int> { 8, 3 })) << "the cycle goes on past the freed slot";
}

TEST_F (FilterBoxTest, AClickOnAChipsBodyReachesTheBox)
{
    library().setPresetFilterTags ({ 2, 0, 0 });
    QFFilterBox box (manager(), &selector);
    box.setSize (200, 175);
    // getComponentAt finds nothing in an invisible component, and a new component starts out
    // invisible.
    box.setVisible (true);
    const auto& chip = *box.tagComponents[0];
    EXPECT_EQ (box.getComponentAt (chip.getBounds().getTopLeft() + juce::Point<int> (5, 20)), &box);
    EXPECT_EQ (box.getComponentAt (chip.getBounds().getTopRight() + juce::Point<int> (-5, 20)), &chip.closeButton);
}
} // namespace
} // namespace browsertest
