// The colour rows of the pack editor and their picker.

#include "browser/BrowserFixture.h"

#include "browser/QFColourPicker.h"
#include "browser/QFColourSelectorComponent.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace browsertest
{
namespace
{
// Each test makes its own rows with makeRow and reads what they report from one shared list. The
// library is generated first, so a pack can be selected where a test needs one.
class ColourSelectorTest : public BrowserFixture
{
protected:
    void SetUp() override { generateLibrary(); }

    std::unique_ptr<QFColourSelectorComponent> makeRow (QFColourDestinations destination)
    {
        auto row = std::make_unique<QFColourSelectorComponent> (manager(), destination, "Row");
        row->setSize (460, 31);
        // The callback holds the fixture, which outlives the rows a test makes, so even a late
        // call from a picker would land in the list and be seen.
        row->onColourChange = [this] (juce::Colour c) { changes.push_back (c); };
        return row;
    }

    // Reported colours of all rows, oldest first. A colour set with false as the second argument
    // adds nothing here.
    std::vector<juce::Colour> changes;
};

TEST_F (ColourSelectorTest, TheHexFieldAppliesSixDigitsOnReturnOnly)
{
    auto row = makeRow (QFColourDestinations::panelTopColour);
    row->setSelectedColour (juce::Colour (0xff0a0b0c), false);
    auto& field = *row->hexEditor;
    EXPECT_EQ (field.getText(), "0a0b0c");
    EXPECT_TRUE (changes.empty()) << "set without notification";

    struct Case
    {
        const char* name;
        const char* typed;
        const char* action; // "return", "blur" or "escape"
        juce::uint32 colour;
        const char* shown;
    };
    // The cases share one row, so the colour carries over from case to case. Five digits never
    // apply: return leaves them standing, while losing focus puts the current colour's text back.
    // Six digits and a blur leave the new text but keep the old colour. In the last case x and g
    // are dropped and the seventh digit is cut, so 12x34g567 becomes 123456.
    const Case cases[] {
        { "mixed case", "AbC12f", "return", 0xffabc12f, "abc12f" },
        { "five digits and return", "12345", "return", 0xffabc12f, "12345" },
        { "five digits and blur", "12345", "blur", 0xffabc12f, "abc12f" },
        { "six digits and blur", "123456", "blur", 0xffabc12f, "123456" },
        { "escape", "654321", "escape", 0xffabc12f, "abc12f" },
        { "a seventh and foreign characters", "12x34g567", "return", 0xff123456, "123456" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clearing first keeps the previous case's text out. The new text goes in through
        // insertTextAtCaret because that path runs the editor's input filter, as typing does.
        field.setText ({}, false);
        field.insertTextAtCaret (c.typed);
        const juce::String action (c.action);
        // Calling the callbacks directly spares the test a window and keyboard focus.
        if (action == "return")
            field.onReturnKey();
        else if (action == "blur")
            field.onFocusLost();
        else
            field.onEscapeKey();
        EXPECT_EQ (row->getColour(), juce::Colour (c.colour));
        EXPECT_EQ (field.getText(), c.shown);
    }
    // Six cases give two changes, one for each return on six digits.
    EXPECT_EQ (changes, (std::vector<juce::Colour> { juce::Colour (0xffabc12f), juce::Colour (0xff123456) }));
}

TEST_F (ColourSelectorTest, ResetGivesTheDestinationsDefault)
{
    const juce::uint32 defaults[] {
        0xffff6370, 0xffffb46b, 0xff70cf97, 0xff6561fc, 0xff434153, 0xff32313e, 0xff25252f
    };
    for (juce::uint8 destination = 0; destination < 7; ++destination)
    {
        auto row = makeRow ((QFColourDestinations) destination);
        // triggerClick only posts the click, so the colour can be read only after the messages are
        // delivered.
        row->resetButton->triggerClick();
        testsupport::deliverPendingMessages();
        EXPECT_EQ (row->getColour(), juce::Colour (defaults[destination])) << (int) destination;
    }
    EXPECT_EQ (changes.size(), 7u) << "passed on like any change";

    // Destination 7 is one past the last default, so a reset has nothing to give and red stays.
    auto beyond = makeRow ((QFColourDestinations) 7);
    beyond->setSelectedColour (juce::Colours::red, false);
    beyond->resetButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (beyond->getColour(), juce::Colours::red);
}

TEST_F (ColourSelectorTest, ThePickerOpensOnTheRowsColourAndCancelRestores)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display for the call-out";

    library().setSelectedPackIndex (0);
    library().packs[0].gradientBottom = juce::Colour (0xff223344);
    // Two rows with different colours show whether the picker acts on its own destination only.
    auto top = makeRow (QFColourDestinations::panelTopColour);
    auto bottom = makeRow (QFColourDestinations::panelBottomColour);
    bottom->setSelectedColour (juce::Colour (0xff223344), false);
    top->setSelectedColour (juce::Colour (0xff556677), false);
    // Declared after the rows, the window is destroyed before the component it shows.
    const testsupport::DesktopWindow window (*bottom);

    bottom->swatchButton->triggerClick();
    testsupport::deliverPendingMessages();
    auto* picker = bottom->getOpenPicker();
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (picker->colourSelector->getCurrentColour(), juce::Colour (0xff223344)) << "opens on the row's colour";
    EXPECT_EQ (manager().getEditorState().pickerColourIndex, QFColourDestinations::panelBottomColour);

    picker->colourSelector->setCurrentColour (juce::Colour (0xff00ff00));
    testsupport::deliverPendingMessages();
    EXPECT_EQ (bottom->getColour(), juce::Colour (0xff00ff00)) << "every move reaches the row";
    EXPECT_EQ (bottom->hexEditor->getText(), "00ff00");

    picker->cancelButton->triggerClick();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (bottom->getColour(), juce::Colour (0xff223344)) << "CANCEL puts back the colour it opened with";
    EXPECT_EQ (top->getColour(), juce::Colour (0xff556677)) << "another destination's row is left alone";
    EXPECT_EQ (bottom->getOpenPicker(), nullptr) << "closed";
    // Cancelling is reported as well, so whoever followed the green preview is told to go back.
    EXPECT_EQ (changes.back(), juce::Colour (0xff223344));
}

TEST_F (ColourSelectorTest, APickerThatOutlivesItsRowIsClosedNotUsed)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display for the call-out";

    auto row = makeRow (QFColourDestinations::layer2Colour);
    auto window = std::make_unique<testsupport::DesktopWindow> (*row);
    row->paletteButton->triggerClick();
    testsupport::deliverPendingMessages();
    // A SafePointer turns null when its component is deleted, so the test can ask whether the
    // picker still exists.
    juce::Component::SafePointer<QFColourSelectorComponent::QFColourPicker> picker (row->getOpenPicker());
    ASSERT_NE (picker, nullptr);

    // The window goes first because it shows the row; the row then goes while its picker is open.
    window.reset();
    row.reset();
    // The picker may be gone at once or only after the next messages; both are accepted here.
    if (picker != nullptr)
    {
        // Until the call-out goes, its buttons and selector reach nothing.
        picker->colourSelector->setCurrentColour (juce::Colours::blue);
        picker->okButton->triggerClick();
        testsupport::deliverPendingMessages();
    }
    testsupport::deliverPendingMessages();
    EXPECT_EQ (picker, nullptr) << "the call-out was dismissed with its row";
    // Neither the blue choice nor the OK click may come through, although the callback's target is
    // still alive.
    EXPECT_TRUE (changes.empty());
}
} // namespace
} // namespace browsertest
