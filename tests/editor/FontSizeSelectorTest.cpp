/*
 * Tests the font size selector from the click to its effects: the choice goes into the global
 * settings and their file, and the whole window is laid out again so that fonts are sized afresh.
 * A small component tree stands in for the editor, with a probe that counts layouts and records
 * its font height. Since the tests touch the process-wide settings, a fixture puts the earlier
 * value back and saves it.
 */
#include "core/QFGlobalSettings.h"
#include "editor/QFFontSizeSelector.h"
#include "editor/QFFonts.h"

#include "support/MessagePump.h"
#include "support/ScopedExtraFontHeight.h"

#include <gtest/gtest.h>

namespace
{
/** A component deep in the window that sizes a font at each layout, as every panel does. */
struct FontProbe : public juce::Component
{
    void resized() override
    {
        ++layouts;
        fontHeight = QFFonts::getMediumFont (10.0f, 0.1f).getHeight();
    }
    int layouts = 0;
    float fontHeight = 0.0f;
};

/** A window: a page holding a panel holding the probe, and a settings panel holding the selector. */
struct Window : public juce::Component
{
    Window()
    {
        addAndMakeVisible (page);
        page.addAndMakeVisible (panel);
        panel.addAndMakeVisible (probe);
        addAndMakeVisible (settings);
        settings.addAndMakeVisible (selector);
        setSize (800, 600);
        selector.setBounds (0, 0, 300, 30);
        // This gives the probe its first layout. Its plain parents never resize it afterwards, so
        // a later rise in its count means that resized() was called on it without a change of
        // size.
        probe.setBounds (0, 0, 10, 10);
    }

    juce::Component page, panel, settings;
    FontProbe probe;
    QFFontSizeSelector selector;
};

// triggerClick() only posts the click, so the queue must be run before the effects can be checked.
void click (QFTextButton& button)
{
    button.triggerClick();
    testsupport::deliverPendingMessages();
}

// Reads the file through a second settings object, so the answer doesn't come from the instance in
// memory. Starting from -1 means that a 10 or 20 returned here was set by load().
int storedExtraFontHeight()
{
    QFGlobalSettings stored (QFGlobalSettings::getInstance().file);
    stored.extraFontHeight = -1;
    stored.load();
    return stored.extraFontHeight;
}

/** Keeps the process's setting and its file as they were. */
struct SettingsFixture : public ::testing::Test
{
    ~SettingsFixture() override
    {
        QFGlobalSettings::getInstance().extraFontHeight = previous;
        QFGlobalSettings::getInstance().save();
    }
    // Read when the fixture is built, before a test body changes the setting. The destructor runs
    // after the body's scoped objects are gone, and its save also writes the file again after a
    // test that deleted it.
    const int previous = QFGlobalSettings::getInstance().extraFontHeight;
};
} // namespace

TEST_F (SettingsFixture, OpensWithTheButtonOfTheCurrentSetting)
{
    for (int percent : { 0, 10, 20 })
    {
        const testsupport::ScopedExtraFontHeight setting (percent);
        QFFontSizeSelector selector;
        for (int i = 0; i < QFFontSizeSelector::numChoices; ++i)
            EXPECT_EQ (selector.getButton (i).getToggleState(), i * 10 == percent) << percent << " " << i;
    }

    QFFontSizeSelector selector;
    EXPECT_EQ (selector.getButton (0).getButtonText(), "DEFAULT");
    EXPECT_EQ (selector.getButton (1).getButtonText(), "+10%");
    EXPECT_EQ (selector.getButton (2).getButtonText(), "+20%");
    EXPECT_EQ (selector.getButton (2).getRadioGroupId(), 276);
    // A width of 301 doesn't divide by three: the third button starts at 200.67, rounded to 201,
    // while each is 100 wide. Pixel column 200 therefore belongs to no button.
    selector.setSize (301, 31);
    EXPECT_EQ (selector.getButton (0).getBounds(), juce::Rectangle<int> (0, 0, 100, 31));
    EXPECT_EQ (selector.getButton (1).getBounds(), juce::Rectangle<int> (100, 0, 100, 31));
    EXPECT_EQ (selector.getButton (2).getBounds(), juce::Rectangle<int> (201, 0, 100, 31));
}

TEST_F (SettingsFixture, ChoiceIsSavedAndTheWholeWindowIsLaidOutWithTheNewSize)
{
    const testsupport::ScopedExtraFontHeight start (0);
    Window window;
    const auto layoutsBefore = window.probe.layouts;

    click (window.selector.getButton (1));
    EXPECT_EQ (QFGlobalSettings::getInstance().extraFontHeight, 10);
    EXPECT_EQ (storedExtraFontHeight(), 10);
    // Exactly one more layout is expected, so a choice must not lay the window out twice.
    EXPECT_EQ (window.probe.layouts, layoutsBefore + 1);
    EXPECT_FLOAT_EQ (window.probe.fontHeight, 11.0f);
    EXPECT_TRUE (window.selector.getButton (1).getToggleState());
    EXPECT_FALSE (window.selector.getButton (0).getToggleState());

    click (window.selector.getButton (2));
    EXPECT_EQ (storedExtraFontHeight(), 20);
    EXPECT_FLOAT_EQ (window.probe.fontHeight, 12.0f);
}

TEST_F (SettingsFixture, ChoosingTheSelectedSizeWritesNothingButStillLaysOut)
{
    const testsupport::ScopedExtraFontHeight start (10);
    Window window;
    const auto file = QFGlobalSettings::getInstance().file;
    // With the file gone, its reappearance after the click would prove a save.
    file.deleteFile();
    const auto layoutsBefore = window.probe.layouts;

    click (window.selector.getButton (1));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (window.selector.getButton (1).getToggleState());
    EXPECT_EQ (window.probe.layouts, layoutsBefore + 1);
}
