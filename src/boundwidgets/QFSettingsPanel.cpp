/*
 * Builds the settings panel and keeps its controls in step with the state behind them: the MIDI
 * manager, the editor state, the library manager and the global settings. The constructor fills
 * each control from that state, hooks up its handler and then registers for changes, which the
 * destructor undoes. User input flows out through comboBoxChanged and the onClick, onValueChange
 * and onDragEnd handlers. Changes made elsewhere come back through the listener callbacks near the
 * end. Standalone runs get the audio device box and MIDI input list, plugin runs the plugin output
 * box. Device code does nothing useful until setDeviceManager has supplied a device manager.
 */
#include "boundwidgets/QFSettingsPanel.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "core/QFColours.h"
#include "core/QFDefaultFolders.h"
#include "core/QFGlobalSettings.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFProportions.h"
#include "engine/QFReadCache.h"
#include "engine/QFSoundFilePool.h"
#include "library/QFLibraryManager.h"
#include "model/QFModel.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "processor/QFUndoHistory.h"
#include "session/QFPopupController.h"

#include <functional>

namespace
{
// Layout, percent of the panel's width (x, widths) or height (y, heights).
constexpr float column1XPercent = 17.8224f;
constexpr float column2XPercent = 61.9065f;
constexpr float rowHeightPercent = 6.23365f;
constexpr float column1WidthPercent = 10.0654f;
constexpr float initYPercent = 20.5327f;
constexpr float mpeYPercent = 28.0f;
constexpr float inputChannelYPercent = 36.0f;
constexpr float pluginOutputYPercent = 44.0f;
constexpr float toggleWidthPercent = 5.6729f;
constexpr float outputsYPercent = 51.1592f;
constexpr float outputsWidthPercent = 23.3084f;
constexpr float outputsHeightPercent = 30.5328f;
/** Of the outputs list: the gap above the depth boxes, their height and the width they share. */
constexpr float depthGapPercent = 15.0f;
constexpr float depthHeightPercent = 20.0f;
constexpr float depthRowPercent = 75.56075f;
// A fraction of the depth row's width, not a percentage like its neighbours.
constexpr float masterDepthShare = 0.45f;
constexpr float inputsYPercent = 20.5327f;
constexpr float inputsWidthPercent = 30.7196f;
constexpr float inputsHeightPercent = 25.2991f;
constexpr float inputsHeadingYPercent = 13.4018f;
constexpr float inputsHeadingHeightPercent = 15.0f;
// Percent of the panel's height by which paint() lifts the box behind the inputs list above the
// list itself.
constexpr float inputsRaisePercent = 0.588785f;
constexpr float inputsCornerPercent = 5.4f;
constexpr float audioDeviceYPercent = 52.1214f;
constexpr float audioDeviceWidthPercent = 17.8224f;
constexpr float mapLinesYPercent = 59.5f;
constexpr float locationYPercent = 66.8f;
constexpr float fontSizeYPercent = 74.4f;
constexpr float fontSizeWidthPercent = 15.0f;
// Percent of the location row's height, as is chooseWidthPercent, so both buttons keep their shape
// when only the panel's width changes. A row 30 high gives 33 and 45.
constexpr float resetWidthPercent = 110.0f;
constexpr float chooseWidthPercent = 150.0f;
// Percent of the whole panel's height, not of the row's.
constexpr float locationTopIndentPercent = 0.0654206f;
constexpr float locationFontPercent = 32.0f;
constexpr float cachingBoxWidthPercent = 10.0f;
constexpr float cachingGapPercent = 1.0f;
// Percent of the list's own height, for both lists: four rows fill a list.
constexpr float listRowPercent = 25.0f;
constexpr float panelCornerPercent = 0.5f;
constexpr float locationCornerPercent = 20.0f;
constexpr float headingFontPercent = 2.0f;
constexpr float headingGapPercent = 2.0f;
constexpr float headingWidthPercent = 15.5f;
// In pixels, unlike the percentages around it.
constexpr float outlineThickness = 0.25f;
constexpr float kerning = 0.1f;

// Controls.
constexpr float comboCornerPercent = 20.0f;
constexpr float comboArrowXPercent = 74.0561f;
constexpr float comboFontPercent = 32.0f;
constexpr float toggleFontPercent = 32.0f;
constexpr float toggleRingPercent = 10.0f;
constexpr float toggleCornerPercent = 20.0f;
constexpr float chooseFontPercent = 50.0f;
constexpr int resetImageInsetPercent = 24;
const juce::Colour toggleOnFill { 0xff5d5b73 };
const juce::Colour inputDotColour { 0xffaab6bd };
const juce::Colour scrollThumbColour { 0xff6f6f6f };
const juce::Colour selectionColour = juce::Colour (0xffccd0d5).withAlpha ((juce::uint8) 0x33);
const juce::Colour caretColour { QFColours::textDimmed };

// Inputs list rows, percent of the row's height.
constexpr float dotXPercent = 65.0f;
// 35 above, 30 for the dot and 35 below make up the full row height, which centres the dot
// vertically.
constexpr float dotYPercent = 35.0f;
constexpr float dotSizePercent = 30.0f;
// Also a percentage of the height, so that the name clears the dot: in a row 40 high the dot spans
// 26 to 38 and the name starts at 60.
constexpr float inputNameXPercent = 150.0f;
constexpr float inputNameFontPercent = 40.0f;

// Output rows, percent of the row's height (inset) or width.
constexpr float outputRowInsetPercent = 11.0f;
constexpr float channelComboWidthPercent = 21.8785f;
constexpr float outputRowGapPercent = 2.56075f;

// Both prefixes must stay two characters long and differ from each other: outputRowChanged drops
// two characters to read the row number and uses the prefix to tell the boxes apart. "OD2" is the
// device box of row 2.
constexpr const char* deviceComboIdPrefix = "OD";
constexpr const char* channelComboIdPrefix = "OC";
// The entry that stands for no device. It has item id 1, and the devices follow from id 2.
constexpr const char* noOutputDevice = "-";
constexpr const char* chooserTitle = "Set library location..";
constexpr const char* notAFolderMessage = "The chosen location is not a folder on this computer.";

/** What an empty device box or list shows. */
constexpr const char* noneText = "none";

using QFProportions::clampedPercentOf;

/** A MIDI input row's name, as the list and its empty state show it. */
void paintInputName (juce::Graphics& g, const juce::String& name, int width, int height)
{
    const auto nameX = (int) ((float) height * inputNameXPercent / 100.0f);
    g.setColour (QFColours::textDimmed);
    g.setFont (QFFonts::getSemiBoldFont ((float) height * inputNameFontPercent / 100.0f, kerning));
    // In a row narrower than the name's indent the width is held at zero rather than going
    // negative.
    g.drawText (name, nameX, 0, juce::jmax (0, width - nameX), height, juce::Justification::centredLeft, true);
}

// The box keeps only a pointer to the look, so whoever owns the look must reset the box's look and
// feel before the look goes. Both destructors below do so.
void setUpComboColours (juce::ComboBox& combo, QFComboBoxLAF& look)
{
    combo.setColour (juce::ComboBox::textColourId, QFColours::textDimmed);
    combo.setLookAndFeel (&look);
}
} // namespace

//==================================================================================================
// The models are built before the panel's other members: they reach them only when called.
QFSettingsPanel::MidiInputsListModel::MidiInputsListModel (QFSettingsPanel& p) : panel (p) {}

int QFSettingsPanel::MidiInputsListModel::getNumRows()
{
    // Read from the MIDI manager at each call, so a changed device list shows after updateContent
    // without the model holding a copy.
    return panel.midiManager.getMidiInputs().size();
}

void QFSettingsPanel::MidiInputsListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto& inputs = panel.midiManager.getMidiInputs();
    // JUCE may ask for rows past the end to fill the visible area, and the device list may have
    // shrunk since the last update.
    if (! juce::isPositiveAndBelow (row, inputs.size()))
        return;

    const auto& device = inputs.getReference (row);
    const auto h = (float) height;
    // Without a device manager the names are still listed, only without the dot that marks an
    // enabled input.
    if (panel.deviceManager != nullptr && panel.deviceManager->isMidiInputDeviceEnabled (device.identifier))
    {
        g.setColour (inputDotColour);
        g.fillEllipse (h * dotXPercent / 100.0f, h * dotYPercent / 100.0f, h * dotSizePercent / 100.0f,
                       h * dotSizePercent / 100.0f);
    }
    paintInputName (g, device.name, width, height);
}

void QFSettingsPanel::MidiInputsListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // A click toggles the device. Enabling and disabling also add and remove the panel's callback,
    // so that the two stay paired.
    auto* devices = panel.deviceManager;
    const auto& inputs = panel.midiManager.getMidiInputs();
    if (devices == nullptr || ! juce::isPositiveAndBelow (row, inputs.size()))
        return;

    // A copy, not a reference into the device list, so it stays valid for the calls below even if
    // one of them causes the list to be rebuilt.
    const auto identifier = inputs.getReference (row).identifier;
    if (devices->isMidiInputDeviceEnabled (identifier))
    {
        devices->setMidiInputDeviceEnabled (identifier, false);
        devices->removeMidiInputDeviceCallback (identifier, panel.midiInputCallback);
    }
    else
    {
        // Enabling comes first: JUCE registers a callback for a named device only while that
        // device is enabled, so the reverse order would leave the input silent.
        devices->setMidiInputDeviceEnabled (identifier, true);
        if (panel.midiInputCallback != nullptr)
            devices->addMidiInputDeviceCallback (identifier, panel.midiInputCallback);
    }
    // Repaints the one row, since its dot depends on the state just changed.
    panel.midiInputsList.repaintRow (row);
}

//==================================================================================================
QFSettingsPanel::MidiOutputsListItem::MidiOutputsListItem()
{
    // Item ids equal the channel numbers, so ids and routing channels convert without an offset.
    // Channels start at 1, which also avoids id 0, JUCE's mark for no selection.
    for (int channel = 1; channel <= QFMidiManager::lastMidiChannel; ++channel)
        channelCombo.addItem ("Ch. " + juce::String (channel), channel);
    channelCombo.setSelectedId (1, juce::dontSendNotification);
    for (auto* combo : { &deviceCombo, &channelCombo })
    {
        setUpComboColours (*combo, look);
        addAndMakeVisible (*combo);
    }
}

QFSettingsPanel::MidiOutputsListItem::~MidiOutputsListItem()
{
    // The look belongs to this item, so the boxes let go of it before the members are destroyed.
    deviceCombo.setLookAndFeel (nullptr);
    channelCombo.setLookAndFeel (nullptr);
}

void QFSettingsPanel::MidiOutputsListItem::resized()
{
    const auto width = getWidth();
    const auto inset = clampedPercentOf (getHeight(), outputRowInsetPercent);
    const auto area = getLocalBounds().reduced (0, inset);
    // The channel box gets its share at the right edge and the device box what is left after the
    // gap. In a row 400 wide that is about 87 for the channel, 10 for the gap and some 300 for the
    // device.
    const auto channelWidth = juce::jmin (width, clampedPercentOf (width, channelComboWidthPercent));
    channelCombo.setBounds (area.withLeft (width - channelWidth));
    deviceCombo.setBounds (
        area.withWidth (juce::jmax (0, width - channelWidth - clampedPercentOf (width, outputRowGapPercent))));
}

//==================================================================================================
QFSettingsPanel::MidiOutputsListModel::MidiOutputsListModel (QFSettingsPanel& p) : panel (p) {}

juce::Component* QFSettingsPanel::MidiOutputsListModel::refreshComponentForRow (int row, bool,
                                                                                juce::Component* existing)
{
    // JUCE hands over ownership of the existing component: it has to be returned again or deleted
    // here. The cast gives null both for no component and for one of another type.
    auto* item = dynamic_cast<MidiOutputsListItem*> (existing);
    // For a row outside the list the component is deleted and null returned, so that no controls
    // appear there. The panel is taken off the boxes' listeners first.
    if (row >= getNumRows() || row < 0)
    {
        if (item != nullptr)
        {
            item->deviceCombo.removeListener (&panel);
            item->channelCombo.removeListener (&panel);
        }
        delete existing;
        return nullptr;
    }

    if (item == nullptr)
    {
        // Reached with null, where delete does nothing, or with a component of another type, which
        // can't be reused.
        delete existing;
        item = new MidiOutputsListItem();
        item->deviceCombo.setComponentID (deviceComboIdPrefix + juce::String (row));
        item->channelCombo.setComponentID (channelComboIdPrefix + juce::String (row));
        item->deviceCombo.addListener (&panel);
        item->channelCombo.addListener (&panel);
    }

    fillDeviceCombo (item->deviceCombo, row);
    int channel = 1;
    {
        // The channel is copied under the lock and the box updated after its release, so the lock
        // isn't held during interface work.
        const juce::ScopedLock sl (panel.midiManager.getLock());
        channel = panel.midiManager.getOutputRouting (row).channel;
    }
    // Sent without notification: this only shows the stored routing, and a notification would make
    // outputRowChanged write it back.
    item->channelCombo.setSelectedId (channel, juce::dontSendNotification);
    return item;
}

void QFSettingsPanel::MidiOutputsListModel::fillDeviceCombo (juce::ComboBox& combo, int row)
{
    auto& midi = panel.midiManager;
    juce::String name, identifier;
    {
        // Both strings are copied while the lock is held, because the routing can change once it
        // is released.
        const juce::ScopedLock sl (midi.getLock());
        const auto& routing = midi.getOutputRouting (row);
        name = routing.deviceName;
        identifier = routing.deviceIdentifier;
    }

    combo.clear (juce::dontSendNotification);
    combo.addItem (noOutputDevice, 1);
    const auto& outputs = midi.getMidiOutputs();
    for (int i = 0; i < outputs.size(); ++i)
    {
        // Ids are the device's index plus 2, as 0 means no selection and 1 is the "-" entry.
        // Device 0 gets id 2, and outputRowChanged subtracts the 2 again.
        combo.addItem (outputs.getReference (i).name, i + 2);
        // Name and identifier must both match, so two devices of the same name are not confused.
        if (outputs.getReference (i).name == name && outputs.getReference (i).identifier == identifier)
            combo.setSelectedId (i + 2, juce::dontSendNotification);
    }
    // A stored device that isn't in the list now, such as an unplugged one, shows as "-". No
    // notification is sent, so this leaves the stored routing as it is.
    if (combo.getSelectedId() == 0)
        combo.setSelectedId (1, juce::dontSendNotification);
}

//==================================================================================================
QFSettingsPanel::QFSettingsPanel (QFManager& m)
    : manager (m), midiManager (m.getMidiManager()), standalone (QFProcessor::isStandaloneApplication())
{
    setUpComboLooks();
    setUpMpeToggle();
    setUpInputChannelCombo();
    // The mode is fixed at construction. The controls of the other mode exist as members but are
    // never added to the panel, so they stay invisible.
    if (standalone)
        setUpStandaloneControls();
    else
        setUpPluginOutputCombo();

    midiOutputsList.setModel (&outputsModel);
    midiOutputsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (midiOutputsList);

    setUpDepthBoxes();
    setUpLocationRow();
    addAndMakeVisible (fontSizeSelector);
    setUpCachingBoxes();
    setUpMapLinesAndInit();

    // Registration comes last, so that a callback finds controls that are already set up.
    midiManager.listeners.add (this);
    manager.getEditorState().addListener (this);
}

QFSettingsPanel::~QFSettingsPanel()
{
    manager.getEditorState().removeListener (this);
    midiManager.listeners.remove (this);
    // The callback captures this panel and would otherwise be called after the panel is gone.
    manager.getLibraryManager().onLibraryPathChanged = nullptr;

    // The rows hold the panel as their combos' listener and go with the list.
    midiOutputsList.setModel (nullptr);
    midiInputsList.setModel (nullptr);
    // The looks are members of the panel, so the boxes drop their pointers before members are
    // destroyed.
    for (auto* combo : { &audioDeviceCombo, &inputChannelCombo, &pluginOutputCombo })
        combo->setLookAndFeel (nullptr);
}

void QFSettingsPanel::setUpComboLooks()
{
    // Shared settings first, then what differs: comboLook draws an arrow at a set position, while
    // deviceComboLook, used for the audio device box alone, draws none.
    for (auto* look : { &comboLook, &deviceComboLook })
    {
        look->cornerPercent = comboCornerPercent;
        look->insetPercent = 0.0f;
    }
    comboLook.arrowXPercent = comboArrowXPercent;
    comboLook.fontHeightPercent = comboFontPercent;
    comboLook.sectionHeaderColour = QFColours::textDimmed;
    deviceComboLook.showArrow = false;
}

void QFSettingsPanel::setUpToggle (QFTextButton& toggle)
{
    // The button flips its own state before it calls onClick, so the handlers read
    // getToggleState() as the new value.
    toggle.setClickingTogglesState (true);
    toggle.fontHeightPercent = toggleFontPercent;
    toggle.insetXPercent = 0.0f;
    toggle.insetYPercent = 0.0f;
    toggle.ringWidthPercent = toggleRingPercent;
    toggle.cornerPercent = toggleCornerPercent;
    toggle.fillColourOn = toggleOnFill;
    toggle.textColour = QFColours::textDimmed;
    toggle.textColourOn = QFColours::text;
    addAndMakeVisible (toggle);
}

void QFSettingsPanel::setUpMpeToggle()
{
    setUpToggle (mpeToggle);
    mpeToggle.setToggleState (QFGlobalSettings::getInstance().mpeEnabled.load(), juce::dontSendNotification);
    mpeToggle.onClick = [this] { mpeClicked(); };
    // Runs the handler once by hand to set the caption. The toggle was just set from the setting,
    // so nothing is saved, but the manager's listeners are called.
    mpeClicked();
}

void QFSettingsPanel::setUpInputChannelCombo()
{
    // OMNI sits at index 0 and channel n at index n, so the item index is the very value the MIDI
    // manager gets and returns. The ids are one higher, as id 0 isn't allowed: channel 5 has index
    // 5 and id 6.
    inputChannelCombo.addItem ("OMNI", 1);
    for (int channel = 1; channel <= QFMidiManager::lastMidiChannel; ++channel)
        inputChannelCombo.addItem (juce::String (channel), channel + 1);
    setUpComboColours (inputChannelCombo, comboLook);
    inputChannelCombo.addListener (this);
    inputChannelCombo.setSelectedItemIndex (midiManager.getInputChannel(), juce::dontSendNotification);
    addAndMakeVisible (inputChannelCombo);
}

void QFSettingsPanel::setUpStandaloneControls()
{
    setUpComboColours (audioDeviceCombo, deviceComboLook);
    audioDeviceCombo.setJustificationType (juce::Justification::centred);
    // The box has no items yet; updateAudioDeviceList fills it. Until then, or when no devices are
    // found, it shows this text.
    audioDeviceCombo.setTextWhenNothingSelected (noneText);
    audioDeviceCombo.setTextWhenNoChoicesAvailable (noneText);
    audioDeviceCombo.addListener (this);
    addAndMakeVisible (audioDeviceCombo);

    midiInputsList.setModel (&inputsModel);
    // Transparent, so that the rounded box and the "none" row which paint() draws beneath the list
    // show through.
    midiInputsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    midiInputsList.setColour (juce::ListBox::textColourId, QFColours::textDimmed);
    midiInputsList.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, scrollThumbColour);
    addAndMakeVisible (midiInputsList);
}

void QFSettingsPanel::setUpPluginOutputCombo()
{
    for (int arp = 1; arp <= QFMidiManager::maxArpOutput; ++arp)
        pluginOutputCombo.addItem ("ARP " + juce::String (arp), arp);
    pluginOutputCombo.addItem ("ALL", QFMidiManager::maxArpOutput + 1);
    // The stored output counts from 0 and the ids from 1: 0 selects "ARP 1", and maxArpOutput
    // selects "ALL". On a change comboBoxChanged passes back the item index, which again counts
    // from 0.
    pluginOutputCombo.setSelectedId (midiManager.getArpOutput() + 1, juce::dontSendNotification);
    pluginOutputCombo.addListener (this);
    setUpComboColours (pluginOutputCombo, comboLook);
    addAndMakeVisible (pluginOutputCombo);
}

void QFSettingsPanel::setUpDepthBoxes()
{
    // Each box is given the setter it writes to, so one routine serves both depths.
    setUpDepthBox (mpeDepthBox, midiManager.getMpePitchBendDepth(), &QFMidiManager::setMpePitchBendDepth);
    setUpDepthBox (masterDepthBox, midiManager.getGlobalPitchBendDepth(), &QFMidiManager::setGlobalPitchBendDepth);
}

void QFSettingsPanel::setUpDepthBox (QFBoxSliderWithTitle& box, int depth, DepthSetter setter)
{
    box.slider.setRange (minDepth, maxDepth, 1.0);
    // The asynchronous notification is delivered later from the message loop, by which time
    // onValueChange below has been assigned.
    box.slider.setValue (depth, juce::sendNotificationAsync);
    // Bound to the MIDI manager here: a closure holding both this and a member-function pointer is
    // mis-read by this compiler's sanitizer builds.
    const auto setDepth = std::bind_front (setter, &midiManager);
    box.slider.onValueChange = [&box, setDepth] { setDepth ((int) box.slider.getValue()); };
    // A depth outside the range is shown as its bound, and the MIDI manager takes that bound
    // too: also when the box already showed it, so that no change notification follows.
    if ((int) box.slider.getValue() != depth)
        setDepth ((int) box.slider.getValue());
    addAndMakeVisible (box);
}

void QFSettingsPanel::setUpLocationRow()
{
    // The field only displays the path. It changes through the two buttons, or wherever else the
    // library path is set.
    locationField.setReadOnly (true);
    locationField.setMultiLine (false);
    locationField.setJustification (juce::Justification::centredLeft);
    locationField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    locationField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    locationField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    locationField.setColour (juce::TextEditor::textColourId, QFColours::textDimmed);
    locationField.setColour (juce::TextEditor::highlightColourId, selectionColour);
    locationField.setColour (juce::CaretComponent::caretColourId, caretColour);
    addAndMakeVisible (locationField);

    chooseButton.setButtonText (juce::String::fromUTF8 ("\xc2\xb7\xc2\xb7\xc2\xb7"));
    chooseButton.drawBackground = false;
    chooseButton.fontHeightPercent = chooseFontPercent;
    chooseButton.textColour = QFColours::textDimmed;
    chooseButton.textColourOn = QFColours::text;
    chooseButton.onClick = [this] { chooseLibraryFolder(); };
    addAndMakeVisible (chooseButton);

    resetButton.imageInsetPercent = resetImageInsetPercent;
    resetButton.setImages (QFImages::getDrawable ("reset_mod_off"), nullptr, QFImages::getDrawable ("reset_mod_on"));
    resetButton.onClick = [this]
    {
        // Only the library's path is set here; the field's text is left to the
        // onLibraryPathChanged callback below.
        manager.getLibraryManager().setLibraryPath (
            qfl::File (QFDefaultFolders::get().defaultLibraryFolder.getFullPathName()));
    };
    addAndMakeVisible (resetButton);

    auto& library = manager.getLibraryManager();
    // This is a single callback, not a listener list, so setting it replaces whatever was there.
    // The destructor clears it.
    library.onLibraryPathChanged = [this, &library]
    { locationField.setText (library.getLibraryPath().getFullPathName(), juce::sendNotification); };
    // Called once by hand to show the current path from the start.
    library.onLibraryPathChanged();
}

void QFSettingsPanel::setUpCachingBoxes()
{
    const auto& settings = QFGlobalSettings::getInstance();
    const auto setUp =
        [this] (QFBoxSliderWithTitle& box, int low, int high, int step, int value, std::function<void()> apply)
    {
        box.slider.setRange (low, high, step);
        // Nothing is applied during setup. A stored value outside the range shows as the nearest
        // bound, while the setting keeps its own value until a drag ends.
        box.slider.setValue (value, juce::dontSendNotification);
        // Applied once a drag ends; a typed value counts as a drag of its own, so it is applied
        // when it is committed.
        box.slider.onDragEnd = std::move (apply);
        addAndMakeVisible (box);
    };
    // The lower bound is one step, so the stops are one step, two steps and so on, and zero can't
    // be chosen.
    setUp (preloadBox, preloadStep, QFGlobalSettings::maxPreloadCacheBuffers, preloadStep,
           settings.preloadCacheBuffers.load(), [this] { applyPreloadBuffers(); });
    setUp (readCacheBox, QFGlobalSettings::minReadCacheSize, QFGlobalSettings::maxReadCacheSize, readCacheStep,
           settings.readCacheSize.load(), [this] { applyReadCacheSize(); });
    // The suffix affects the displayed text only; getValue() still gives the plain number that
    // applyReadCacheSize stores.
    readCacheBox.slider.setTextValueSuffix (" MB");
    setUp (threadsBox, QFGlobalSettings::minReadCacheThreads, QFGlobalSettings::maxReadCacheThreads, 1,
           settings.readCacheThreads.load(), [this] { applyReadCacheThreads(); });
}

void QFSettingsPanel::setUpMapLinesAndInit()
{
    setUpToggle (mapLinesToggle);
    mapLinesToggle.setToggleState (manager.getEditorState().getMapLines(), juce::dontSendNotification);
    // The state was set without notification, so the caption has to be brought in line by hand.
    setToggleCaption (mapLinesToggle);
    // Only the editor state is changed here. The caption is left to mapLinesChanged, which also
    // serves changes that don't come from this button.
    mapLinesToggle.onClick = [this] { manager.getEditorState().setMapLines (mapLinesToggle.getToggleState()); };

    initButton.setButtonText ("INIT STATE");
    initButton.fontHeightPercent = toggleFontPercent;
    initButton.insetXPercent = 0.0f;
    initButton.insetYPercent = 0.0f;
    initButton.cornerPercent = toggleCornerPercent;
    initButton.onClick = [this]
    {
        // Recorded before the load, so that the history gets the state the load is about to
        // replace. The history is looked up at the click and may be null, in which case the state
        // is loaded without a record.
        if (auto* history = findUndoHistory (*this))
            history->recordState();
        manager.loadInitState();
    };
    addAndMakeVisible (initButton);
}

//==================================================================================================
void QFSettingsPanel::setToggleCaption (QFTextButton& toggle)
{
    const juce::String caption = toggle.getToggleState() ? "ON" : "OFF";
    // The text is compared first, so a call that changes nothing causes no repaint.
    if (toggle.getButtonText() != caption)
    {
        toggle.setButtonText (caption);
        toggle.repaint();
    }
}

void QFSettingsPanel::mpeClicked()
{
    setToggleCaption (mpeToggle);
    auto& settings = QFGlobalSettings::getInstance();
    const auto on = mpeToggle.getToggleState();
    // The settings are written only on a real change, which also keeps the call from the
    // constructor from saving.
    if (settings.mpeEnabled.load() != on)
    {
        settings.mpeEnabled = on;
        settings.save();
    }
    // Called whether or not the value changed, so listeners have to cope with being told the same
    // state again.
    manager.listeners.call (&QFManager::Listener::mpeEnabledChanged);
}

void QFSettingsPanel::comboBoxChanged (juce::ComboBox* combo)
{
    // The three fixed boxes are told apart by address. What remains are the boxes in the output
    // rows, which outputRowChanged identifies by component ID.
    if (combo == &inputChannelCombo)
        midiManager.setInputChannel (inputChannelCombo.getSelectedItemIndex());
    else if (combo == &pluginOutputCombo)
        midiManager.setArpOutput (pluginOutputCombo.getSelectedItemIndex());
    else if (combo == &audioDeviceCombo)
        audioDeviceChosen();
    else if (combo != nullptr)
        outputRowChanged (*combo);
}

void QFSettingsPanel::outputRowChanged (juce::ComboBox& combo)
{
    const auto id = combo.getComponentID();
    // The row follows the two-character prefix: "OC3" gives 3.
    const auto row = id.substring (2).getIntValue();
    if (! juce::isPositiveAndBelow (row, QFMidiManager::numLayers))
        return;

    // The MIDI manager's lock guards the routing on both sides.
    const juce::ScopedLock sl (midiManager.getLock());
    auto& routing = midiManager.getOutputRouting (row);
    if (id.startsWith (channelComboIdPrefix))
    {
        // The id is the channel itself. The limit turns id 0, for no selection, into channel 1.
        routing.channel = (juce::uint8) juce::jlimit (1, QFMidiManager::lastMidiChannel, combo.getSelectedId());
        return;
    }

    const auto& outputs = midiManager.getMidiOutputs();
    // Undoes the offset of fillDeviceCombo: id 2 is device 0, while the "-" entry gives -1 and
    // counts as no device.
    const auto index = combo.getSelectedId() - 2;
    const bool chosen = juce::isPositiveAndBelow (index, outputs.size());
    // Name and identifier are set together, or both emptied for "-", since fillDeviceCombo
    // compares the pair.
    routing.deviceName = chosen ? outputs.getReference (index).name : juce::String();
    routing.deviceIdentifier = chosen ? outputs.getReference (index).identifier : juce::String();
}

void QFSettingsPanel::audioDeviceChosen()
{
    const auto id = audioDeviceCombo.getSelectedId();
    if (deviceManager == nullptr || id <= 0)
        return;

    int type = -1;
    // The first ids rise from type to type, so the last one not above the chosen id marks its
    // type. With first ids 1, 101 and 201, id 105 passes the first two tests and ends on type 1.
    for (int i = 0; i < deviceTypeFirstIds.size(); ++i)
        if (id >= deviceTypeFirstIds[i])
            type = i;
    if (type < 0)
        return;

    // The type has to be switched first, as JUCE looks the device name up among the devices of the
    // current type.
    deviceManager->setCurrentAudioDeviceType (deviceTypeNames[type], true);
    // Only the output name is filled in. The sample rate and buffer size stay at zero, which
    // leaves their choice to JUCE.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = audioDeviceCombo.getText();
    // The true flag marks the device as the user's explicit choice. JUCE returns an empty string
    // on success and otherwise a message, which is shown as a popup.
    const auto error = deviceManager->setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        manager.getPopupController().addPopupMessage (QFPopupType::customError, error);
}

void QFSettingsPanel::chooseLibraryFolder()
{
    // Held in a member because launchAsync returns at once and the chooser must outlive this
    // method while the dialog is open.
    folderChooser = std::make_unique<juce::FileChooser> (chooserTitle, manager.getLibraryManager().getLibraryPath(),
                                                         juce::String(), true);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    // The panel can be destroyed while the dialog is open; the SafePointer is then null and the
    // result is dropped. A cancelled dialog gives no results, and the path stays as it is.
    folderChooser->launchAsync (flags,
                                [safeThis = juce::Component::SafePointer<QFSettingsPanel> (this)] (
                                    const juce::FileChooser& chooser)
                                {
                                    const auto results = chooser.getURLResults();
                                    if (safeThis != nullptr && ! results.isEmpty())
                                        safeThis->libraryFolderChosen (results.getReference (0));
                                });
}

void QFSettingsPanel::libraryFolderChosen (const juce::URL& chosen)
{
    // The chooser may return a URL that isn't a local file, and isDirectory() is also false for a
    // folder that doesn't exist. Both end in the popup with the library path unchanged.
    if (chosen.isLocalFile() && chosen.getLocalFile().isDirectory())
    {
        manager.getLibraryManager().setLibraryPath (qfl::File (chosen, chosen.getLocalFile().getFullPathName()));
        return;
    }
    manager.getPopupController().addPopupMessage (QFPopupType::customError, notAFolderMessage);
}

void QFSettingsPanel::applyPreloadBuffers()
{
    auto& settings = QFGlobalSettings::getInstance();
    const auto value = (int) preloadBox.slider.getValue();
    if (value != settings.preloadCacheBuffers.load())
    {
        settings.preloadCacheBuffers = value;
        settings.save();
    }
    // These run even when the value is unchanged. None of them is passed the value, so the setting
    // is stored before they are called.
    manager.getModel().updatePreloads();
    manager.getSoundFilePool().refreshAllPreloads();
    manager.getReadCache().updateReadAhead();
}

void QFSettingsPanel::applyReadCacheSize()
{
    auto& settings = QFGlobalSettings::getInstance();
    const auto value = (int) readCacheBox.slider.getValue();
    if (value != settings.readCacheSize.load())
    {
        settings.readCacheSize = value;
        settings.save();
    }
    auto& cache = manager.getReadCache();
    // The capacity is brought up to date before the read-ahead is worked out again.
    cache.updateCapacity();
    cache.updateReadAhead();
}

void QFSettingsPanel::applyReadCacheThreads()
{
    auto& settings = QFGlobalSettings::getInstance();
    const auto value = (int) threadsBox.slider.getValue();
    if (value != settings.readCacheThreads.load())
    {
        settings.readCacheThreads = value;
        settings.save();
    }
    manager.getReadCache().updateThreadCount();
}

//==================================================================================================
void QFSettingsPanel::setDeviceManager (juce::AudioDeviceManager* devices, juce::MidiInputCallback* callback)
{
    // Both pointers may be null and are not owned, so they must stay valid for as long as the
    // panel may use them. The inputs are refreshed because their dots depend on the device
    // manager.
    deviceManager = devices;
    midiInputCallback = callback;
    refreshMidiInputs();
}

void QFSettingsPanel::updateAudioDeviceList()
{
    if (! standalone || deviceManager == nullptr)
        return;

    // Rebuilds the box from scratch along with the two arrays that map an item id to its device
    // type. The arrays run in parallel and must be cleared and filled together, as
    // audioDeviceChosen uses one index for both.
    audioDeviceCombo.clear (juce::dontSendNotification);
    deviceTypeNames.clear();
    deviceTypeFirstIds.clear();
    // Null when no device is open, in which case nothing gets selected and the box shows "none".
    const auto* open = deviceManager->getCurrentAudioDevice();
    // Starts at 1 because a combo box uses id 0 for no selection.
    int firstId = 1;
    for (auto* type : deviceManager->getAvailableDeviceTypes())
    {
        deviceTypeNames.add (type->getTypeName());
        deviceTypeFirstIds.add (firstId);
        if (type->getTypeName().isNotEmpty())
            audioDeviceCombo.addSectionHeading (type->getTypeName());
        // JUCE requires a scan before the names of a device type are asked for. The false below
        // asks for output devices.
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);
        for (int i = 0; i < names.size(); ++i)
            audioDeviceCombo.addItem (names[i], firstId + i);
        // The type is compared as well as the name, since one device can be listed under several
        // types. Without notification, showing the open device doesn't set it up again.
        if (open != nullptr && open->getTypeName() == type->getTypeName() && names.contains (open->getName()))
            audioDeviceCombo.setSelectedId (firstId + names.indexOf (open->getName()), juce::dontSendNotification);
        // A type with more devices than one block takes as many ids as it needs.
        firstId += juce::jmax (idsPerDeviceType, names.size());
    }
}

void QFSettingsPanel::refreshMidiInputs()
{
    if (! standalone)
        return;
    // updateContent picks up a changed number of rows. The repaint covers a changed name or dot
    // when the number stays the same.
    midiInputsList.updateContent();
    midiInputsList.repaint();
}

//==================================================================================================
void QFSettingsPanel::mpePitchBendDepthChanged (const int& depth)
{
    // The value comes from the MIDI manager, so it is shown without notification and isn't written
    // back.
    mpeDepthBox.slider.setValue (depth, juce::dontSendNotification);
}

void QFSettingsPanel::globalPitchBendDepthChanged (const int& depth)
{
    masterDepthBox.slider.setValue (depth, juce::dontSendNotification);
}

void QFSettingsPanel::midiInputsChanged()
{
    inputChannelCombo.setSelectedItemIndex (midiManager.getInputChannel(), juce::sendNotificationAsync);
    refreshMidiInputs();
}

void QFSettingsPanel::midiOutputsChanged()
{
    // Refreshing the content runs refreshComponentForRow for the visible rows, which refills their
    // device boxes and reads the routing again.
    midiOutputsList.updateContent();
    midiOutputsList.repaint();
}

void QFSettingsPanel::midiOutputRoutingChanged()
{
    midiOutputsChanged();
}

void QFSettingsPanel::mapLinesChanged (bool on)
{
    // Without notification, so onClick isn't run and the value isn't sent back to the editor state
    // it came from.
    mapLinesToggle.setToggleState (on, juce::dontSendNotification);
    setToggleCaption (mapLinesToggle);
}

//==================================================================================================
void QFSettingsPanel::resized()
{
    // Positions are worked out afresh from the panel's size. Controls of the unused mode get
    // bounds too, which does no harm as they aren't added. In a panel 1000 wide the left column
    // starts at about 178.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto colX = clampedPercentOf (width, column1XPercent);
    const auto col2X = clampedPercentOf (width, column2XPercent);
    const auto rowH = clampedPercentOf (height, rowHeightPercent);
    const auto colW = clampedPercentOf (width, column1WidthPercent);
    const auto toggleW = clampedPercentOf (width, toggleWidthPercent);

    initButton.setBounds (colX, clampedPercentOf (height, initYPercent), colW, rowH);
    mpeToggle.setBounds (colX, clampedPercentOf (height, mpeYPercent), toggleW, rowH);
    inputChannelCombo.setBounds (colX, clampedPercentOf (height, inputChannelYPercent), colW, rowH);
    pluginOutputCombo.setBounds (colX, clampedPercentOf (height, pluginOutputYPercent), colW, rowH);

    const auto listH = clampedPercentOf (height, outputsHeightPercent);
    midiOutputsList.setBounds (colX, clampedPercentOf (height, outputsYPercent),
                               clampedPercentOf (width, outputsWidthPercent), listH);
    // At least one pixel, so that a collapsed panel doesn't give rows without height.
    midiOutputsList.setRowHeight (juce::jmax (1, clampedPercentOf (listH, listRowPercent)));

    const auto depthRow = clampedPercentOf (midiOutputsList.getWidth(), depthRowPercent);
    const auto depthY = midiOutputsList.getBottom() + clampedPercentOf (listH, depthGapPercent);
    const auto depthH = clampedPercentOf (listH, depthHeightPercent);
    const auto masterW = (int) (masterDepthShare * (float) depthRow);
    // The MPE box is as wide as the master box unless less room remains. For a list 200 wide the
    // shared row is 151: the master box takes 67, 84 remain, and the MPE box takes 67 at the right
    // end, leaving a gap of 17.
    const auto mpeW = juce::jmin (depthRow - masterW, masterW);
    masterDepthBox.setBounds (colX, depthY, masterW, depthH);
    mpeDepthBox.setBounds (colX + depthRow - mpeW, depthY, mpeW, depthH);

    const auto inputsH = clampedPercentOf (height, inputsHeightPercent);
    midiInputsList.setBounds (col2X, clampedPercentOf (height, inputsYPercent),
                              clampedPercentOf (width, inputsWidthPercent), inputsH);
    midiInputsList.setRowHeight (juce::jmax (1, clampedPercentOf (inputsH, listRowPercent)));
    audioDeviceCombo.setBounds (col2X, clampedPercentOf (height, audioDeviceYPercent),
                                clampedPercentOf (width, audioDeviceWidthPercent), rowH);
    mapLinesToggle.setBounds (col2X, clampedPercentOf (height, mapLinesYPercent), toggleW, rowH);

    // The same width as the inputs list, so the location and caching rows line up with it. paint()
    // uses the same percentages for the box behind the location row, so change both together.
    const auto rowW = clampedPercentOf (width, inputsWidthPercent);
    layOutLocationRow ({ col2X, clampedPercentOf (height, locationYPercent), rowW, rowH });
    fontSizeSelector.setBounds (col2X, clampedPercentOf (height, fontSizeYPercent),
                                clampedPercentOf (width, fontSizeWidthPercent), depthH);
    // Shares its top and height with the depth boxes, which puts both columns' last rows on one
    // line.
    layOutCachingRow ({ col2X, depthY, rowW, depthH });
}

void QFSettingsPanel::layOutLocationRow (juce::Rectangle<int> row)
{
    const auto rowH = row.getHeight();
    // Each removal shortens the row: reset takes the right end, choose the space beside it, and
    // the field the rest. A row of 300 by 30 gives 33, 45 and 222.
    resetButton.setBounds (
        row.removeFromRight (juce::jmin (row.getWidth(), clampedPercentOf (rowH, resetWidthPercent))));
    chooseButton.setBounds (
        row.removeFromRight (juce::jmin (row.getWidth(), clampedPercentOf (rowH, chooseWidthPercent))));
    locationField.setBounds (row);

    // The indents follow the size of the whole panel rather than that of the field.
    locationField.setIndents (getWidth() / 100, clampedPercentOf (getHeight(), locationTopIndentPercent));
    const auto font = QFFonts::getRegularFont ((float) row.getHeight() * locationFontPercent / 100.0f, kerning);
    locationField.setFont (font);
    // setFont affects only text added later, so the path already shown needs this call to change
    // size.
    locationField.applyFontToAllText (font);
}

void QFSettingsPanel::layOutCachingRow (juce::Rectangle<int> row)
{
    const auto width = getWidth();
    const auto boxW = clampedPercentOf (width, cachingBoxWidthPercent);
    const auto gap = clampedPercentOf (width, cachingGapPercent);
    preloadBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), boxW)));
    row.removeFromLeft (juce::jmin (row.getWidth(), gap));
    readCacheBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), boxW)));
    row.removeFromLeft (juce::jmin (row.getWidth(), gap));
    // The last box takes what the others leave. In a panel 1000 wide the row is 307: two boxes of
    // 100 and two gaps of 10 leave it 87.
    threadsBox.setBounds (row);
}

//==================================================================================================
void QFSettingsPanel::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = (float) width * panelCornerPercent / 100.0f;
    juce::Path outline;
    outline.addRoundedRectangle (bounds, corner);
    // Clipping to the outline gives fillAll its rounded corners and confines everything painted
    // after it. It also cuts off the outer half of the stroke.
    g.reduceClipRegion (outline);
    g.fillAll (QFColours::panelBackground);
    g.setColour (QFColours::textEditorOutline);
    g.strokePath (outline, juce::PathStrokeType (outlineThickness));

    const auto rowH = (float) clampedPercentOf (height, rowHeightPercent);
    // Still in the outline colour set above, as is the inputs box below. It spans the whole
    // location row, so it lies behind the two buttons as well as the field.
    g.fillRoundedRectangle ((float) clampedPercentOf (width, column2XPercent),
                            (float) clampedPercentOf (height, locationYPercent),
                            (float) clampedPercentOf (width, inputsWidthPercent), rowH,
                            rowH * locationCornerPercent / 100.0f);
    if (standalone)
    {
        const auto list = midiInputsList.getBounds().toFloat();
        g.fillRoundedRectangle (list.translated (0.0f, -(float) height * inputsRaisePercent / 100.0f),
                                list.getHeight() * inputsCornerPercent / 100.0f);
        // The list has no row to paint in this case, so the panel paints a substitute.
        if (midiManager.getMidiInputs().isEmpty())
            paintNoMidiInputs (g);
    }

    paintHeadings (g);
}

void QFSettingsPanel::paintNoMidiInputs (juce::Graphics& g)
{
    // The list is transparent: its first row's place, painted here, shows through it.
    const auto row = midiInputsList.getRowPosition (0, true) + midiInputsList.getPosition();
    // Restores the origin when this method returns; otherwise the headings painted next would be
    // shifted.
    const juce::Graphics::ScopedSaveState saved (g);
    // paintInputName draws from (0, 0), as it does inside a list row, so the origin is moved to
    // where the first row would be.
    g.setOrigin (row.getPosition());
    paintInputName (g, noneText, row.getWidth(), row.getHeight());
}

void QFSettingsPanel::paintHeadings (juce::Graphics& g)
{
    // Colour and font are set once here and hold for all the headings, as paintHeading sets
    // neither. Most positions come from the controls' bounds, so the headings follow resized().
    g.setColour (QFColours::text);
    g.setFont (QFFonts::getSemiBoldFont ((float) getHeight() * headingFontPercent / 100.0f, kerning));

    if (standalone)
    {
        // This heading isn't level with its list, so it gets a rectangle of its own. The width is
        // zero because paintHeading uses only the left edge, top and height.
        paintHeading (g, "MIDI INPUTS",
                      { clampedPercentOf (getWidth(), column2XPercent),
                        clampedPercentOf (getHeight(), inputsHeadingYPercent), 0,
                        clampedPercentOf (getHeight(), inputsHeadingHeightPercent) });
        paintHeading (g, "AUDIO DEVICE", audioDeviceCombo.getBounds());
    }
    else
    {
        paintHeading (g, "PLUGIN MIDI OUTPUT", pluginOutputCombo.getBounds());
    }
    paintHeading (g, "INPUT MIDI CHANNEL", inputChannelCombo.getBounds());
    paintHeading (g, "MPE", mpeToggle.getBounds());
    paintHeading (g, "SHOW MAPPED RANGE", mapLinesToggle.getBounds());
    paintHeading (g, "SAMPLE LIBRARY LOCATION", locationField.getBounds());

    const auto list = midiOutputsList.getBounds();
    for (int layer = 0; layer < QFMidiManager::numLayers; ++layer)
    {
        // Multiplying before dividing makes each band end exactly where the next begins, with no
        // pixels lost at the end. A height of 153 with four layers gives edges at 0, 38, 76, 114
        // and 153.
        const auto top = list.getY() + list.getHeight() * layer / QFMidiManager::numLayers;
        const auto bottom = list.getY() + list.getHeight() * (layer + 1) / QFMidiManager::numLayers;
        paintHeading (g, "LAYER " + juce::String (layer + 1) + " MIDI OUTPUT",
                      { list.getX(), top, list.getWidth(), bottom - top });
    }
    // One heading serves both depth boxes and is placed by the left one, just as "CACHING" is
    // placed by the first of its three boxes.
    paintHeading (g, "PITCH BEND DEPTH", masterDepthBox.getBounds());
    paintHeading (g, "FONT SIZE", fontSizeSelector.getBounds());
    paintHeading (g, "CACHING", preloadBox.getBounds());
}

void QFSettingsPanel::paintHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> control)
{
    const auto headingW = clampedPercentOf (getWidth(), headingWidthPercent);
    // The heading ends a fixed gap left of the control, and right alignment makes headings in a
    // column end together. In a panel 1000 wide, a control at 178 gives 178 - 20 - 155 = 3, so the
    // text ends at 158.
    const auto x = control.getX() - clampedPercentOf (getWidth(), headingGapPercent) - headingW;
    g.drawText (text, x, control.getY(), headingW, control.getHeight(), juce::Justification::centredRight, false);
}
