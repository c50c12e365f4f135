// Pictures of the settings overlay, the two drop-downs, the tag selector and the window frame at
// the editor's default size and at 1600 x 1200, for a person to look at. They land in
// build/gallery/settings/.

#include "boundwidgets/QFArpPatternPopupMenu.h"
#include "boundwidgets/QFExterior.h"
#include "boundwidgets/QFGroupPopupMenu.h"
#include "boundwidgets/QFSettingsPanel.h"
#include "core/QFColours.h"
#include "core/QFDocumentTypes.h"
#include "editor/QFTagSelectorPanel.h"

#include "library/GroupFixture.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeAudioDevices.h"
#include "support/MessagePump.h"
#include "support/ScopedExtraFontHeight.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::String area = "settings";

/** The editor's areas at its default size, scaled to the stage. */
juce::Rectangle<int> scaled (juce::Rectangle<int> atDefaultSize, int width)
{
    // Only the width sets the scale, so a stage must keep the 4:3 shape of 1024 x 768, as 1600 x
    // 1200 does. At 1600 the factor is 1.5625, and { 5, 77, 1014, 410 } becomes { 8, 120, 1584,
    // 641 } after each value is rounded on its own.
    return (atDefaultSize.toFloat() * ((float) width / 1024.0f)).toNearestInt();
}

/** A window of the editor's size: a plain page and the layers panel under the frame, and the
    component to look at on top. */
struct Stage : public juce::Component
{
    // The areas are worked out once from the constructor's width and there is no resized(), so a
    // stage keeps the size it was built with. The frame is added first, so whatever a test adds
    // later lies in front of it.
    Stage (QFManager& manager, int width, int height) : exterior (manager)
    {
        setSize (width, height);
        page = scaled ({ 5, 5, 1014, 482 }, width);
        layers = scaled ({ 5, 492, 1014, 271 }, width);
        addAndMakeVisible (exterior);
        exterior.setAreas (page, layers);
        exterior.setBounds (getLocalBounds());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (QFColours::panelBackground);
        g.setColour (QFColours::darkBackground);
        // The division is in whole numbers: at the default size 271 / 12 gives 22, so the dark
        // block stands 22 pixels inside the layers area on each side.
        g.fillRect (layers.reduced (layers.getHeight() / 12));
    }

    // Both are in the stage's own coordinates, so a test can place a child from them directly.
    juce::Rectangle<int> page, layers;
    QFExterior exterior;
};

// Fills the library with files for the menus to list, takes the pictures, and checks them by their
// pixels. The checks need the stage as well as the part, because the picture is in stage
// coordinates.
class SettingsGallery : public grouptest::GroupFixture
{
protected:
    void writePatterns()
    {
        // The files go straight to the disk, so a test has to call refreshPatternList() afterwards
        // before it relies on these names.
        for (const auto* name : { "Bouncy Eighths", "My Pattern", "Night Drive" })
        {
            juce::XmlElement document (QFDocumentTypes::patternTypeId);
            document.setAttribute ("v", 1);
            const auto file = QFArpsManager::getPatternFile (manager().getArpsManager().getPatternsFolder(), name);
            // The folder is made first, since writing the document does not create missing
            // folders.
            file.getParentDirectory().createDirectory();
            document.writeTo (file);
        }
    }

    void writeGroups()
    {
        // One sample serves all 23 groups, because only their names matter to the menu. Each name
        // gets a "G" in front, so "Kalimba" is written as "GKalimba", the name the group test then
        // asks for.
        const auto sample = writeSample ("one.wav");
        for (const auto* name :
             { "Airy Pads",    "Bass Stack",     "Bell Tree",  "Brass Section", "Choir Oohs",     "Dark Keys",
               "Dusty Piano",  "Felt Piano",     "Glass Harp", "Granular Wash", "Kalimba",        "Lo-Fi Drums",
               "Marimba Soft", "Mellow Strings", "Music Box",  "Nylon Guitar",  "Organ Drawbars", "Pluck Lead",
               "Pulse Arp",    "Rhodes Warm",    "Sub Bass",   "Tape Flutes",   "Vocal Chops" })
            writeGroup (juce::String ("G") + name, { sample });
    }

    juce::Image write (juce::Component& component, const juce::String& name)
    {
        // The picture is returned so that the pixel checks look at the very image that was saved.
        // A failed write is reported but does not stop the test, so the remaining pictures are
        // still made.
        const auto picture = testsupport::snapshot (component);
        EXPECT_TRUE (testsupport::writeGalleryImage (picture, area, name).existsAsFile()) << name;
        return picture;
    }

    /** Every label of the part shows its text in its box. */
    static void expectLabelsWritten (const juce::Image& picture, juce::Component& stage, juce::Component& part)
    {
        // The missing texts are joined into one string and compared with an empty one, so a
        // failure names the labels that were not drawn.
        EXPECT_EQ (testsupport::textsNotDrawn (picture, stage, part).joinIntoString (", "), "");
    }

    /** The part shows a row switched on, and writes its text in the main text colour. */
    static void expectChosenRowWritten (const juce::Image& picture, juce::Component& stage, juce::Component& part)
    {
        // Counts the switched-on buttons, so that a menu without a chosen row fails at the end
        // instead of passing because nothing was checked.
        int chosen = 0;
        // A std::function rather than auto, because the lambda has to call itself by name to go
        // down through the children.
        std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
        {
            auto* button = dynamic_cast<juce::Button*> (&component);
            // isVisible() looks at the button's own flag only, not at its parents. A hidden button
            // is passed over, but its children are still visited.
            if (button != nullptr && button->getToggleState() && button->isVisible())
            {
                ++chosen;
                // The button's bounds are moved into stage coordinates, the ones the picture uses.
                // More than 10 pixels must match, so a few stray ones do not count as text.
                const auto box = stage.getLocalArea (button, button->getLocalBounds());
                EXPECT_GT (testsupport::countPixelsLike (picture, box, QFColours::text, 40), 10)
                    << button->getButtonText();
            }
            for (auto* child : component.getChildren())
                visit (*child);
        };
        visit (part);
        EXPECT_GT (chosen, 0);
    }

    /** Where the box's value text starts, in the box's coordinates. */
    static float valueTextLeft (QFBoxSliderWithTitle& box)
    {
        // The slider's value is held by a Label among its children. Its text is taken to be
        // centred, so it starts half its width left of the label's middle: a text 30 wide around x
        // = 100 starts at 85.
        for (auto* child : box.slider.getChildren())
            if (auto* value = dynamic_cast<juce::Label*> (child))
            {
                const auto textWidth = value->getFont().getStringWidthFloat (value->getText());
                const auto middle = (float) box.getLocalArea (value, value->getLocalBounds()).getCentreX();
                return middle - textWidth / 2.0f;
            }
        // Without a value label there is nothing to run into, so the limit is the right edge of
        // the box.
        return (float) box.getWidth();
    }

    /** The box's title shows whole, in lines that fit its height, and ends before the value. */
    static void expectTitleWhole (QFBoxSliderWithTitle& box)
    {
        // The bounds of the title are in its parent's coordinates and valueTextLeft() answers in
        // the box's. The two can be compared only while the title is a direct child of the box.
        const auto& title = box.titleLabel;
        const auto font = title.getFont();
        const auto lines = juce::StringArray::fromLines (title.getText());
        float widest = 0.0f;
        // The title may be broken into lines, so the widest line decides the width and the number
        // of lines the height.
        for (const auto& line : lines)
            widest = juce::jmax (widest, font.getStringWidthFloat (line));
        // The label's border is taken off first, as text is not laid out there. With the text area
        // starting at x = 4 and a widest line of 60, the title ends at 64 and passes if the value
        // starts at 85.
        const auto text = title.getBorderSize().subtractedFrom (title.getBounds()).toFloat();
        const auto name = title.getText().replace ("\n", " ");
        EXPECT_LE (widest, text.getWidth()) << name << " is cut";
        EXPECT_LE ((float) lines.size() * font.getHeight(), text.getHeight()) << name << " loses a line";
        EXPECT_LT (text.getX() + widest, valueTextLeft (box)) << name << " runs into its value";
    }

    static juce::String sizeName (int width, int height) { return juce::String (width) + "x" + juce::String (height); }
};
} // namespace

TEST_F (SettingsGallery, SettingsOverlayInBothForms)
{
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
        for (const bool standalone : { true, false })
        {
            // In force before the panel is built, as the panel takes its form from it. Two sizes
            // and two forms make four pictures.
            const QFProcessor::ScopedStandaloneOverride form (standalone);
            // Declared before the panel, which is given a pointer to it, so it outlives the panel
            // when the loop body ends.
            juce::AudioDeviceManager devices;
            devices.addAudioDeviceType (std::make_unique<testsupport::FakeDeviceType> (
                "ALSA", juce::StringArray { "Built-in Audio Analog Stereo", "USB Audio Interface" }));
            devices.addAudioDeviceType (
                std::make_unique<testsupport::FakeDeviceType> ("JACK", juce::StringArray { "system" }));
            devices.setCurrentAudioDeviceType ("ALSA", true);

            Stage stage (manager(), width, height);
            QFSettingsPanel panel (manager());
            panel.setDeviceManager (&devices, nullptr);
            panel.updateAudioDeviceList();
            stage.addAndMakeVisible (panel);
            panel.setBounds (scaled ({ 5, 77, 1014, 410 }, width));
            // Updates that arrive as messages have to be handled before the snapshot, or the
            // picture would show the panel half set up.
            testsupport::deliverPendingMessages();
            const auto picture =
                write (stage, (standalone ? "settings_standalone_" : "settings_plugin_") + sizeName (width, height));
            expectLabelsWritten (picture, stage, panel);
            stage.removeChildComponent (&panel);
            devices.closeAudioDevice();
        }
}

TEST_F (SettingsGallery, SettingsOverlayAtTheLargestFontWithoutDevices)
{
    // Held outside the loop so that both sizes are drawn with it, and the panels are built while
    // it applies.
    const testsupport::ScopedExtraFontHeight largest (QFGlobalSettings::maxExtraFontHeight);
    const QFProcessor::ScopedStandaloneOverride form (true);
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
    {
        juce::AudioDeviceManager devices;
        // A type with an empty device list gives the combo nothing to offer, which is the state
        // this test is about.
        devices.addAudioDeviceType (std::make_unique<testsupport::FakeDeviceType> ("ALSA", juce::StringArray {}));
        Stage stage (manager(), width, height);
        QFSettingsPanel panel (manager());
        panel.setDeviceManager (&devices, nullptr);
        panel.updateAudioDeviceList();
        stage.addAndMakeVisible (panel);
        panel.setBounds (scaled ({ 5, 77, 1014, 410 }, width));
        testsupport::deliverPendingMessages();
        const auto picture = write (stage, "settings_largest_font_no_devices_" + sizeName (width, height));
        expectLabelsWritten (picture, stage, panel);

        // These titles share their box with a value, so they are the ones that the largest font
        // could push into it.
        for (auto* box : { &panel.getMpeDepthBox(), &panel.getMasterDepthBox(), &panel.getPreloadBox(),
                           &panel.getReadCacheBox(), &panel.getThreadsBox() })
            expectTitleWhole (*box);

        // Nothing to list: both boxes say so, in the middle of their first row.
        auto& combo = panel.getAudioDeviceCombo();
        EXPECT_EQ (combo.getNumItems(), 0);
        // A quarter is taken off each side, which leaves the middle half: a combo of 200 x 24
        // leaves 100 x 12. That keeps the outline and the outer edges out of the count.
        const auto comboText =
            stage.getLocalArea (&panel, combo.getBounds()).reduced (combo.getWidth() / 4, combo.getHeight() / 4);
        // The corner pixel of that area stands for the background, so the check needs no fixed
        // colour. It holds only while no text reaches that corner.
        EXPECT_GT (testsupport::countPixelsUnlike (picture, comboText,
                                                   picture.getPixelAt (comboText.getX(), comboText.getY()), 30),
                   10)
            << "the device box shows none";
        auto& inputs = panel.getMidiInputsList();
        // Checked only while the list has no rows, since a listed input would take the place of
        // the message.
        if (inputs.getModel()->getNumRows() == 0)
        {
            // The position of row 0 follows from the row height, so it can be asked for even when
            // the list is empty.
            const auto firstRow = stage.getLocalArea (&inputs, inputs.getRowPosition (0, true));
            EXPECT_GT (testsupport::countPixelsLike (picture, firstRow, QFColours::textDimmed, 40), 10)
                << "the MIDI inputs box shows none";
        }
        stage.removeChildComponent (&panel);
    }
}

TEST_F (SettingsGallery, GroupDropDownOverALayerStrip)
{
    writeGroups();
    // Gives layer 1 the name of a group that was just written, so the menu has a row to show as
    // chosen.
    groups().setGroupName (1, "GKalimba");
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
    {
        Stage stage (manager(), width, height);
        juce::Component strip;
        stage.addAndMakeVisible (strip);
        const auto layers = stage.layers;
        // The second quarter of the layers area, to go with the index 1 handed to open(). At the
        // default size it starts at 5 + 1014 / 4 = 258 and is 253 wide.
        strip.setBounds (layers.getX() + layers.getWidth() / 4, layers.getY(), layers.getWidth() / 4,
                         layers.getHeight());
        QFGroupPopupMenu menu (manager());
        // addChildComponent() does not show the menu, so that is left to open(). The same holds
        // for the pattern menu and the tag selector below.
        stage.addChildComponent (menu);
        menu.setBounds (stage.getLocalBounds());
        menu.open (&strip, 1);
        // No messages are delivered after open(), so the rows must be in place as soon as it
        // returns.
        expectChosenRowWritten (write (stage, "group_menu_" + sizeName (width, height)), stage, menu);
    }
}

TEST_F (SettingsGallery, PatternDropDownUnderThePatternBar)
{
    writePatterns();
    auto& arps = manager().getArpsManager();
    // The files were written without the manager's doing, so the list is read again before a
    // pattern is loaded by name. The loaded one is the row expected to be switched on.
    arps.refreshPatternList();
    arps.loadPattern ("My Pattern");
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
    {
        Stage stage (manager(), width, height);
        manager().getEditorState().setCurrentPanel (QFEditorPanel::arp);
        juce::Component bar;
        stage.addAndMakeVisible (bar);
        bar.setBounds (scaled ({ 380, 120, 260, 32 }, width));
        QFArpPatternPopupMenu menu (manager());
        stage.addChildComponent (menu);
        menu.setBounds (stage.getLocalBounds());
        // The menu is opened through the manager and not by a call on the menu itself, so it has
        // to exist and have its bounds by now.
        arps.setShowPatternsPopup (true, &bar);
        expectChosenRowWritten (write (stage, "pattern_menu_" + sizeName (width, height)), stage, menu);
        // Closed while bar and menu are still alive, because the manager was handed a pointer to
        // bar, which goes away at the end of this pass.
        arps.setShowPatternsPopup (false, nullptr);
        manager().getEditorState().setCurrentPanel (QFEditorPanel::arp);
    }
}

TEST_F (SettingsGallery, TagSelectorInBothModes)
{
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
        for (const bool single : { true, false })
        {
            Stage stage (manager(), width, height);
            QFTagSelectorPanel tags;
            stage.addChildComponent (tags);
            tags.setBounds (stage.getLocalBounds());
            // One tag is preselected in the single mode and three in the multiple mode, so both
            // pictures show a selection.
            if (single)
                tags.openSingleChoice (128 + 5, {});
            else
                tags.openMultiChoice ({ 1, 38, 128 + 3 }, {});
            // Only the writing of the file is checked here; the look of the selector is left to
            // the person viewing it.
            write (stage, (single ? "tags_single_" : "tags_multi_") + sizeName (width, height));
        }
}

TEST_F (SettingsGallery, FrameWithAndWithoutAnOpenPage)
{
    auto& state = manager().getEditorState();
    for (const auto& [width, height] : { std::pair { 1024, 768 }, std::pair { 1600, 1200 } })
        for (const bool open : { true, false })
        {
            // Set before the stage is built, so the frame is drawn in this state from the start.
            state.setBrowserVisible (open);
            Stage stage (manager(), width, height);
            write (stage, (open ? "frame_open_" : "frame_closed_") + sizeName (width, height));
        }
    state.setBrowserVisible (false);
}
