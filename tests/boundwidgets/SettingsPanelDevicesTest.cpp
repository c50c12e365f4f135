// The stand-alone rows of the settings panel against a device manager with made-up devices.

#include "boundwidgets/QFSettingsPanel.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFPopupController.h"

#include "support/FakeAudioDevices.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::brokenDeviceMessage;
using testsupport::FakeDeviceType;

/** The combo's items as "id:text", with headings as "[text]". */
juce::StringArray itemsOf (juce::ComboBox& combo)
{
    juce::StringArray items;
    // The iterator stays on the top level of the menu, so entries inside a submenu would not be
    // listed. A heading "ALSA" gives "[ALSA]", and item 49 gives "49:system".
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.isSectionHeader ? "[" + item.text + "]" : juce::String (item.itemID) + ":" + item.text);
    }
    return items;
}

class SettingsPanelDevicesTest : public ::testing::Test
{
protected:
    SettingsPanelDevicesTest()
    {
        // Added before the first scan, so the system's own types stay out.
        devices.addAudioDeviceType (std::make_unique<FakeDeviceType> ("ALSA", juce::StringArray { "Good", "Broken" }));
        devices.addAudioDeviceType (std::make_unique<FakeDeviceType> ("JACK", juce::StringArray { "system" }));
        panel.setDeviceManager (&devices, &collector);
    }
    // Closes whatever device a test left open while the panel and the manager are still alive.
    ~SettingsPanelDevicesTest() override { devices.closeAudioDevice(); }

    QFPopupController& popups() { return processor.getManager().getPopupController(); }

    // Declared first so that it applies when the processor and the panel are built. The panel
    // comes last and so is destroyed before the devices and the collector it points to.
    const QFProcessor::ScopedStandaloneOverride standalone { true };
    QFProcessor processor;
    juce::AudioDeviceManager devices;
    juce::MidiMessageCollector collector;
    QFSettingsPanel panel { processor.getManager() };
};
} // namespace

TEST_F (SettingsPanelDevicesTest, ListsEveryTypeWithItsDevicesAndSelectsNothingWhileNoneIsOpen)
{
    panel.updateAudioDeviceList();
    auto& combo = panel.getAudioDeviceCombo();
    // Ids start at 1 for the first type and at 49 for the second, so one id tells both type and
    // device.
    EXPECT_EQ (itemsOf (combo), (juce::StringArray { "[ALSA]", "1:Good", "2:Broken", "[JACK]", "49:system" }));
    // A ComboBox reports 0 when nothing is selected.
    EXPECT_EQ (combo.getSelectedId(), 0);
}

TEST_F (SettingsPanelDevicesTest, ChoosingADeviceOpensItAndAFailureIsShown)
{
    panel.updateAudioDeviceList();
    auto& combo = panel.getAudioDeviceCombo();

    // The synchronous notification runs the panel's handler before the call returns, so the device
    // can be checked on the next line.
    combo.setSelectedId (49, juce::sendNotificationSync);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "system");
    EXPECT_TRUE (popups().getMessages().empty());

    combo.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (popups().getMessages().size(), 1u);
    EXPECT_EQ (popups().getMessages()[0].type, QFPopupType::customError);
    EXPECT_EQ (popups().getMessages()[0].text, brokenDeviceMessage);
    // Taken away so that the empty list checked below speaks for the next choice alone.
    popups().removePopupMessage (QFPopupType::customError, QFPopupController::resultOk);

    combo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (popups().getMessages().empty());
    // Rebuilding the list must find the open device again and select it.
    panel.updateAudioDeviceList();
    EXPECT_EQ (combo.getSelectedId(), 1);
    EXPECT_EQ (combo.getText(), "Good");
}

TEST_F (SettingsPanelDevicesTest, WithoutADeviceManagerTheListStaysEmpty)
{
    // Replaces the manager that the fixture's constructor had set.
    panel.setDeviceManager (nullptr, nullptr);
    panel.updateAudioDeviceList();
    EXPECT_EQ (panel.getAudioDeviceCombo().getNumItems(), 0);
}
