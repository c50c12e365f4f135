/*
 * Opens the editor's popups, lists, overlays and menus with real clicks, closes each in a given
 * way and checks that the computer keyboard plays notes again. Small helpers find the controls,
 * open a popup and tell whether it is open; the tables of closings combine them into cases, and a
 * runner takes each case from a clean window through opening, closing and a played key. Cases
 * share one fixture within a test, so the openers restore the groups and sounds they need and the
 * runner closes leftovers before each case. Some tests also count pixels to see that text is drawn
 * again after a popup has gone, and several remove what they saved.
 */
#include "window/DesktopMenuFixture.h"

#include "boundwidgets/QFArpPatternPopupMenu.h"
#include "boundwidgets/QFGroupPopupMenu.h"
#include "boundwidgets/QFSettingsPanel.h"
#include "browser/QFFilterBox.h"
#include "browser/QFLibraryPanel.h"
#include "browser/QFPresetComponent.h"
#include "browser/QFPresetItem.h"
#include "browser/QFPresetList.h"
#include "browser/QFSavePresetPanel.h"
#include "core/QFColours.h"
#include "editor/QFPopupStackView.h"
#include "editor/QFTagSelectorPanel.h"
#include "library/QFArpsManager.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "panels/QFArpPanel.h"
#include "panels/QFControlBar.h"
#include "panels/QFLayerComponent.h"
#include "panels/QFLayersPanel.h"
#include "panels/QFMainPanel.h"
#include "session/QFPopupController.h"
#include "soundeditor/QFSoundsEditorPanel.h"

#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using windowtest::DesktopMenuFixture;

namespace
{
using Page = QFEditor::Page;
using Fixture = DesktopMenuFixture;
using Row = QFPresetList::PresetItem::PresetComponent;
constexpr auto escapeKey = testsupport::ScreenInput::escapeKey;
constexpr auto returnKey = testsupport::ScreenInput::returnKey;
constexpr auto rightButton = juce::ModifierKeys::rightButtonModifier;
// The order matters: the first layer starts with the first group, and the case that picks row 1 of
// the list waits for the second.
const juce::String groupKeys[] { "GKeys One", "GKeys Two" };
// Typed into the save panel as it stands; the browser test deletes the saved sound under this name
// with a U in front.
constexpr const char* savedPresetName = "keys test";
// Unlike the typed name, this is the whole key, with its U, because it goes straight to the
// library.
constexpr const char* listedPresetKey = "UKeys Listed";
/** How long a hand takes from the mouse to the keys. */
constexpr int handReachesTheKeysMs = 300;

/** Where the keyboard focus is, for a failure's message. */
std::string describeFocus()
{
    // Builds the path from the focused component outwards, such as "A in B in C". The type names
    // come from typeid, so their spelling depends on the compiler.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return "nowhere";
    std::string path;
    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        path += std::string (typeid (*c).name()) + (c->getParentComponent() != nullptr ? " in " : "");
    return path;
}

void typeText (Fixture& f, const juce::String& text)
{
    // One key press per character, with the character's code as the key, so it serves plain text
    // such as names and no key combinations.
    for (const auto c : text)
        f.input->typeKey ((int) c);
}

// Takes a fixture it doesn't use, so that it fits the isOpen field of PopupClosing.
bool isMenuOpen (Fixture&)
{
    return Fixture::shownMenu() != nullptr;
}

/** A click outside a menu or a list, on the editor's top edge, where no control lies. */
void clickOutside (Fixture& f)
{
    // The place is in parts of the editor's size: in an editor 1024 by 768 it is about (512, 1.5).
    f.clickAt (f.editor(), { 0.5f, 0.002f });
}

//==================================================================================================
// The sound editor's page and the layer strips

QFSoundsEditorPanel& soundsPage (Fixture& f)
{
    return f.page<QFSoundsEditorPanel> (Page::soundsEditor);
}

QFGroupsPanel& groupList (Fixture& f)
{
    return *soundsPage (f).groupsPanel;
}

/** Saves the groups that the lists show, and gives the first layer the first of them. */
void saveGroups (Fixture& f)
{
    auto& groups = f.manager().getGroupManager();
    for (const auto& key : groupKeys)
    {
        // Openers call this before every case, so a group that is still there is left alone and
        // one that an earlier case removed is saved again.
        if (! groups.containsGroup (key))
        {
            // An ASSERT returns only from the function it stands in, which must be void. The
            // caller goes on, and the runner then fails on its own wait for the popup.
            ASSERT_TRUE (groups.saveGroupWithName (key, 0));
        }
    }
    // An earlier case may have loaded the second group or removed the first. Going back to the
    // first makes a pick of the second a real change.
    if (groups.getGroupName (0) != groupKeys[0])
    {
        ASSERT_TRUE (groups.loadGroupWithName (groupKeys[0], 0));
    }
}

void openGroupList (Fixture& f)
{
    // The groups are saved before the list opens, because the closings click its row 1 and so need
    // at least two rows.
    saveGroups (f);
    f.showPanel (QFEditorPanel::soundEditor);
    f.input->clickOn (*soundsPage (f).header->menuButton);
}

bool isGroupListOpen (Fixture& f)
{
    // The list is a child of the sound editor's page. isShowing also asks the parents, so a list
    // on a hidden page counts as closed.
    return groupList (f).isShowing();
}

/** The question that REMOVE in the group list asks. */
void openRemoveQuestion (Fixture& f)
{
    openGroupList (f);
    // REMOVE can be clicked only once the list is on screen.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isGroupListOpen (f); }));
    f.input->clickOn (*groupList (f).removeButton);
}

QFPopupStackView& popupView (Fixture& f)
{
    return f.editor().getPopupView();
}

bool isQuestionOpen (Fixture& f)
{
    // Both must hold: the view can be on screen with no question in it, and clickAnswer uses the
    // top popup without asking again.
    return popupView (f).isShowing() && popupView (f).getTopPopup() != nullptr;
}

// Call it only while isQuestionOpen holds, as it uses the top popup directly.
void clickAnswer (Fixture& f, QFPopupController::Button button)
{
    f.input->clickOn (*popupView (f).getTopPopup()->getButton (button));
}

QFLayerController& stripHeader (Fixture& f)
{
    // Strip 0 is the first layer, the same one that saveGroups gives the first group.
    return *f.page<QFLayersPanel> (Page::layers).getStrip (0).header;
}

void openGroupDropDown (Fixture& f)
{
    saveGroups (f);
    f.showPanel (QFEditorPanel::none);
    f.input->clickOn (*stripHeader (f).groupNameButton);
}

bool isGroupDropDownOpen (Fixture& f)
{
    // The drop-down is a page of the editor itself and not part of a layer strip, so its own
    // visibility is asked.
    return f.editor().getPage (Page::groupPopup)->isVisible();
}

QFGroupPopupMenu& groupDropDown (Fixture& f)
{
    return f.page<QFGroupPopupMenu> (Page::groupPopup);
}

void openLayerMenu (Fixture& f)
{
    f.showPanel (QFEditorPanel::none);
    f.input->clickOn (*stripHeader (f).menuButton);
}

void openSoundMap (Fixture& f)
{
    f.showPanel (QFEditorPanel::soundEditor);
    auto& map = *soundsPage (f).mappingEditor;
    // The menu belongs to the right button, and the centre is in the map's own coordinates.
    f.input->click (map, map.getLocalBounds().getCentre(), rightButton);
}

//==================================================================================================
// The arp page

QFArpPanel& arpPage (Fixture& f)
{
    return f.page<QFArpPanel> (Page::arp);
}

QFArpPatternController& patternBar (Fixture& f)
{
    return arpPage (f).patternController;
}

QFArpPatternPopupMenu& patternList (Fixture& f)
{
    return f.page<QFArpPatternPopupMenu> (Page::arpPatternPopup);
}

void openPatternList (Fixture& f)
{
    f.showPanel (QFEditorPanel::arp);
    // The list button also closes an open list, as one of the closings does, so this opens it only
    // from a closed state.
    f.input->clickOn (patternBar (f).listButton);
}

bool isPatternListOpen (Fixture& f)
{
    return patternList (f).isVisible();
}

void openSavePatternPanel (Fixture& f)
{
    f.showPanel (QFEditorPanel::arp);
    f.input->clickOn (patternBar (f).saveButton);
}

bool isSavePatternPanelOpen (Fixture& f)
{
    return arpPage (f).saveDialog.isShowing();
}

/** Types onto the end of the name the panel offers, which makes a user pattern's name, and saves. */
void saveTypedPatternName (Fixture& f)
{
    auto& field = arpPage (f).saveDialog.nameEditor;
    const auto offered = field.getText();
    // A click near the right end puts the caret behind a name that is shorter than the field. The
    // wait for the whole text below fails if the caret landed inside the name.
    f.clickAt (field, { 0.9f, 0.5f });
    // The false leaves out child components: the field itself must hold the focus before anything
    // is typed.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }));
    // Keys typed within a moment of the click can reach the window before the window manager has
    // let the click through.
    testsupport::pumpMessagesFor (handReachesTheKeysMs);
    typeText (f, " k");
    // Typed keys arrive through the message loop. Saving before both characters are in would store
    // another name.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return field.getText() == offered + " k"; })) << field.getText();
    f.input->clickOn (arpPage (f).saveDialog.saveButton);
}

//==================================================================================================
// The browser

QFLibraryPanel& libraryPage (Fixture& f)
{
    return f.page<QFLibraryPanel> (Page::library);
}

QFTagSelectorPanel& tagSelector (Fixture& f)
{
    return f.page<QFTagSelectorPanel> (Page::tagSelector);
}

bool isTagSelectorOpen (Fixture& f)
{
    return tagSelector (f).isShowing();
}

void showBrowser (Fixture& f)
{
    f.showPanel (QFEditorPanel::none);
    f.manager().getEditorState().setBrowserVisible (true);
    // The browser posts further work as it opens, and the controls inside it are clicked right
    // after this returns.
    testsupport::deliverPendingMessages (200);
}

void openFilterTags (Fixture& f)
{
    showBrowser (f);
    f.input->clickOn (*libraryPage (f).filterBox);
}

QFPresetController& presetBar (Fixture& f)
{
    return *f.page<QFLayersPanel> (Page::layers).controlBarWithSelector->presetBar;
}

/** The preset bar's save button opens the browser with the save-preset panel. */
void openSavePresetPanel (Fixture& f)
{
    f.showPanel (QFEditorPanel::none);
    // This button toggles the panel: one of the closings clicks it a second time to close it.
    f.input->clickOn (*presetBar (f).saveButton);
}

bool isSavePresetPanelOpen (Fixture& f)
{
    return libraryPage (f).savePresetPanel->isShowing();
}

void openPresetTag (Fixture& f)
{
    openSavePresetPanel (f);
    // Two popups deep: the tag buttons lie on the save-preset panel, which must be on screen
    // before one of them is clicked.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isSavePresetPanelOpen (f); }));
    f.input->clickOn (libraryPage (f).savePresetPanel->tagButtons[0]);
}

QFPresetList& soundList (Fixture& f)
{
    return *libraryPage (f).presetList;
}

/** The row of the sound that the list of user sounds shows. */
Row* listedRow (Fixture& f)
{
    // Null at any step means that the sound isn't listed or its row isn't built yet. The list
    // replaces its rows when it rebuilds, so callers look the row up again instead of keeping the
    // pointer over pumped messages.
    auto* item = soundList (f).findItem (listedPresetKey);
    auto* holder = item != nullptr ? soundList (f).getItemComponent (item) : nullptr;
    return holder != nullptr && holder->getNumChildComponents() > 0 ? dynamic_cast<Row*> (holder->getChildComponent (0))
                                                                    : nullptr;
}

/** Shows the user sounds, one of them saved for the list. */
void showSoundList (Fixture& f)
{
    auto& library = f.manager().getLibraryManager();
    // The sound is saved once and stays for the later cases; the test deletes it at its end.
    if (library.getUserPresets().count (listedPresetKey) == 0)
    {
        ASSERT_TRUE (library.savePreset (listedPresetKey, {}, -1));
    }
    showBrowser (f);
    // The folder is chosen before the rebuild, so the rebuilt rows are those of the user sounds.
    library.setBrowserFolder (QFLibraryManager::FolderId::user);
    soundList (f).rebuildItems (false);
    // The list rebuilds its rows once more from what the browser posts as it opens.
    testsupport::deliverPendingMessages (200);
    // The row is looked up at each poll, because the one found a moment earlier may have been
    // replaced by a rebuild.
    ASSERT_TRUE (
        testsupport::pumpMessagesUntil ([&] { return listedRow (f) != nullptr && listedRow (f)->isShowing(); }));
}

void openRename (Fixture& f)
{
    showSoundList (f);
    f.input->clickOn (listedRow (f)->editButton);
}

bool isRenaming (Fixture& f)
{
    // A missing row counts as not renaming, so a rename that ends in a rebuild of the list also
    // reads as closed.
    auto* row = listedRow (f);
    return row != nullptr && row->nameEditor.isVisible();
}

void openDeleteQuestion (Fixture& f)
{
    showSoundList (f);
    f.input->clickOn (listedRow (f)->trashButton);
}

//==================================================================================================
// The overlays and the folder chooser

QFMainPanel& homePage (Fixture& f)
{
    return f.page<QFMainPanel> (Page::home);
}

QFSettingsPanel& settings (Fixture& f)
{
    return f.page<QFSettingsPanel> (Page::settings);
}

void openSettings (Fixture& f)
{
    f.showPanel (QFEditorPanel::none);
    // The settings button also closes the settings, so every opener first goes back to the home
    // page, and the runner has closed the overlay before that.
    f.input->clickOn (*homePage (f).settingsButton);
}

bool isSettingsOpen (Fixture& f)
{
    return settings (f).isShowing();
}

void openInfo (Fixture& f)
{
    f.showPanel (QFEditorPanel::none);
    f.input->clickOn (*homePage (f).infoButton);
}

bool isInfoOpen (Fixture& f)
{
    return f.editor().getInfoPanel()->isShowing();
}

/** The framework's own folder chooser window while one shows. */
juce::FileChooserDialogBox* shownChooser()
{
    // The chooser is a window of its own on the desktop and no child of the editor, so the search
    // goes over the top-level components.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i));
            box != nullptr && box->isShowing())
            return box;
    return nullptr;
}

// The chooser must be open and must have a button with exactly this text, since both results are
// used without a check.
juce::Button& chooserButton (const juce::String& text)
{
    // A std::function, so that the lambda can call itself for the children. The search goes depth
    // first and tests each child before its descendants.
    std::function<juce::Button*(juce::Component&)> find = [&] (juce::Component& parent) -> juce::Button*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child);
                button != nullptr && button->getButtonText() == text)
                return button;
            if (auto* found = find (*child))
                return found;
        }
        return nullptr;
    };
    return *find (*shownChooser());
}

void openFolderChooser (Fixture& f)
{
    // The folder has to exist for the case that closes the chooser by opening it. A folder that is
    // already there is left as it is.
    f.manager().getLibraryManager().getLibraryPath().createDirectory();
    openSettings (f);
    // The choose button lies on the settings overlay, so the overlay must be on screen before the
    // click.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isSettingsOpen (f); }));
    f.input->clickOn (settings (f).getChooseButton());
}

bool isChooserOpen (Fixture&)
{
    return shownChooser() != nullptr;
}

/** Keys typed at the chooser reach it once its window has the input focus. */
void typeAtChooser (Fixture& f, int key)
{
    // The chooser's window gets the input focus from the window manager some time after it shows.
    // Keys typed earlier would go to the editor's window.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return shownChooser()->getPeer()->isFocused(); }));
    f.input->typeKey (key);
}

//==================================================================================================
/** A popup of the editor or of a page and one way in which it closes. */
struct PopupClosing
{
    // The popup and the closing only name the case in a failure's trace.
    const char* popup;
    const char* closing;
    /** Shows the page and opens the popup as a hand does. */
    void (*open) (Fixture&);
    // Polled twice by the runner: until true after opening and until false after closing. It must
    // therefore describe the popup under test and not something that stays open behind it.
    bool (*isOpen) (Fixture&);
    // Only gives the input; the runner does the waiting. A closing made of several steps waits
    // between them itself.
    void (*close) (Fixture&);
};

// Kept apart from the other closings of the sound editor, because the test that uses it also looks
// at the group name box after each one.
const PopupClosing groupListClosings[] = {
    { "the sound editor's group list", "its CLOSE button", openGroupList, isGroupListOpen,
      [] (Fixture& f) { f.input->clickOn (*groupList (f).closeButton); } },
    { "the sound editor's group list", "Escape", openGroupList, isGroupListOpen,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "the sound editor's group list", "a click outside it", openGroupList, isGroupListOpen,
      [] (Fixture& f) {
          // A spot on the page's header, in parts of its size, left of centre and near the top,
          // and not on the menu button that opened the list.
          f.clickAt (*soundsPage (f).header, { 0.3f, 0.15f });
      } },
    { "the sound editor's group list", "its menu button", openGroupList, isGroupListOpen,
      [] (Fixture& f) { f.input->clickOn (*soundsPage (f).header->menuButton); } },
};

// The rows may change the groups: a pick loads the second one and Yes removes one. Each opener
// that needs the groups calls saveGroups, so the order of the rows doesn't matter.
const PopupClosing soundEditorClosings[] = {
    { "the sound editor's group list", "a group picked, then CLOSE", openGroupList, isGroupListOpen,
      [] (Fixture& f)
      {
          f.input->clickOn (*groupList (f).list->rows[1]);
          // The pick must have loaded the group before CLOSE is clicked, otherwise the case would
          // be no different from closing the list without a pick.
          ASSERT_TRUE (testsupport::pumpMessagesUntil (
              [&] { return f.manager().getGroupManager().getGroupName (0) == groupKeys[1]; }));
          f.input->clickOn (*groupList (f).closeButton);
      } },
    { "the group list's question to remove the group", "No", openRemoveQuestion, isQuestionOpen,
      [] (Fixture& f) { clickAnswer (f, QFPopupController::Button::no); } },
    { "the group list's question to remove the group", "Yes", openRemoveQuestion, isQuestionOpen,
      [] (Fixture& f) { clickAnswer (f, QFPopupController::Button::yes); } },
    { "the group list's question to remove the group", "Escape", openRemoveQuestion, isQuestionOpen,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "the sound map's menu", "Escape", openSoundMap, isMenuOpen, [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "the sound map's menu", "a click outside it", openSoundMap, isMenuOpen, clickOutside },

    { "a layer strip's group drop-down", "a group picked", openGroupDropDown, isGroupDropDownOpen,
      [] (Fixture& f) { f.input->clickOn (*groupDropDown (f).getList().getRows()[1]); } },
    { "a layer strip's group drop-down", "a click outside it", openGroupDropDown, isGroupDropDownOpen, clickOutside },
    { "a layer strip's group drop-down", "Escape", openGroupDropDown, isGroupDropDownOpen,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "a layer strip's layer menu", "COPY LAYER picked", openLayerMenu, isMenuOpen,
      [] (Fixture& f) { f.pickWithTheMouse ("COPY LAYER"); } },
    { "a layer strip's layer menu", "Escape", openLayerMenu, isMenuOpen,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "a layer strip's layer menu", "a click outside it", openLayerMenu, isMenuOpen, clickOutside },
};

// The last row saves a user pattern that stays in the list; the test that runs this table removes
// it afterwards.
const PopupClosing arpClosings[] = {
    { "the arp page's pattern list", "a pattern picked", openPatternList, isPatternListOpen,
      [] (Fixture& f) { f.input->clickOn (*patternList (f).getList().getRows()[1]); } },
    { "the arp page's pattern list", "Escape", openPatternList, isPatternListOpen,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "the arp page's pattern list", "a click outside it", openPatternList, isPatternListOpen, clickOutside },
    { "the arp page's pattern list", "its list button", openPatternList, isPatternListOpen,
      [] (Fixture& f) { f.input->clickOn (patternBar (f).listButton); } },
    { "the save-pattern panel", "its close button", openSavePatternPanel, isSavePatternPanelOpen,
      [] (Fixture& f) { f.input->clickOn (arpPage (f).saveDialog.closeButton); } },
    { "the save-pattern panel", "the pattern bar's save button", openSavePatternPanel, isSavePatternPanelOpen,
      [] (Fixture& f) { f.input->clickOn (patternBar (f).saveButton); } },
    { "the save-pattern panel", "a typed name saved", openSavePatternPanel, isSavePatternPanelOpen,
      saveTypedPatternName },
};

// The question to delete a sound is answered with No, so the listed sound is still there for the
// double click that follows the table in its test.
const PopupClosing browserClosings[] = {
    { "the tag selector of the browser's filter", "a click outside its sheet", openFilterTags, isTagSelectorOpen,
      [] (Fixture& f) {
          // The selector reaches beyond its sheet, and this spot near the left edge, 0.02 of the
          // width, lies beside the sheet.
          f.clickAt (tagSelector (f), { 0.02f, 0.5f });
      } },
    { "the tag selector of a sound's tag", "a tag picked", openPresetTag, isTagSelectorOpen,
      [] (Fixture& f) { f.input->clickOn (*tagSelector (f).getButtonForTag (5)); } },
    { "the save-preset panel", "a typed name saved with Return", openSavePresetPanel, isSavePresetPanelOpen,
      [] (Fixture& f)
      {
          // Nothing is clicked before typing, so the case also needs the panel to put the focus
          // into its name field as it opens.
          typeText (f, savedPresetName);
          f.input->typeKey (returnKey);
      } },
    { "the save-preset panel", "its close button", openSavePresetPanel, isSavePresetPanelOpen,
      [] (Fixture& f) { f.input->clickOn (libraryPage (f).savePresetPanel->closeButton); } },
    { "the save-preset panel", "the preset bar's save button", openSavePresetPanel, isSavePresetPanelOpen,
      [] (Fixture& f) { f.input->clickOn (*presetBar (f).saveButton); } },
    { "the sound list's rename box", "Escape", openRename, isRenaming,
      [] (Fixture& f) { f.input->typeKey (escapeKey); } },
    { "the sound list's rename box", "Return", openRename, isRenaming,
      [] (Fixture& f) { f.input->typeKey (returnKey); } },
    { "the sound list's question to delete a sound", "No", openDeleteQuestion, isQuestionOpen,
      [] (Fixture& f) { clickAnswer (f, QFPopupController::Button::no); } },
};

// The cases with the channel menu and the folder chooser open something on top of the settings,
// and only that has to close. They take no step to close the settings themselves.
const PopupClosing overlayClosings[] = {
    { "the settings", "the settings button", openSettings, isSettingsOpen,
      [] (Fixture& f) { f.input->clickOn (*homePage (f).settingsButton); } },
    { "the settings' input channel menu", "a channel picked",
      [] (Fixture& f)
      {
          // Written out in the table because the menu needs the settings on screen first. The case
          // then watches the menu and not the settings.
          openSettings (f);
          ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isSettingsOpen (f); }));
          f.input->clickOn (settings (f).getInputChannelCombo());
      },
      isMenuOpen, [] (Fixture& f) { f.pickWithTheMouse ("2"); } },
    { "the settings' folder chooser", "Cancel", openFolderChooser, isChooserOpen,
      [] (Fixture& f) { f.input->clickOn (chooserButton ("Cancel")); } },
    { "the settings' folder chooser", "Escape", openFolderChooser, isChooserOpen,
      [] (Fixture& f) { typeAtChooser (f, escapeKey); } },
    { "the settings' folder chooser", "the library's folder opened", openFolderChooser, isChooserOpen,
      [] (Fixture& f) { f.input->clickOn (chooserButton ("Open")); } },
    { "the information overlay", "a click on it", openInfo, isInfoOpen,
      [] (Fixture& f) {
          // In a panel of 1014 by 410 this is about (51, 390), below the links, whose lower edge
          // is at 268, so the click lands on the panel and opens no address.
          f.clickAt (*f.editor().getInfoPanel(), { 0.05f, 0.95f });
      } },
    { "the information overlay", "the information button", openInfo, isInfoOpen,
      [] (Fixture& f) { f.input->clickOn (*homePage (f).infoButton); } },
};

/** Runs each closing from a window whose keys play: opens the popup, closes it that way and
    plays a key, which must sound. */
class PopupClosingRunner
{
public:
    // Keeps a reference, so the fixture must outlive the runner. The tests create the runner
    // inside their own body.
    explicit PopupClosingRunner (Fixture& fixture) : f (fixture) {}

    // The size comes from the array's type, so a table can grow without a count to keep in step.
    template <size_t count>
    void run (const PopupClosing (&closings)[count])
    {
        for (const auto& c : closings)
        {
            SCOPED_TRACE (std::string (c.popup) + ", closed by " + c.closing);
            // A failed assertion leaves only runOne. The loop goes on with the next case, which
            // clears the window first.
            runOne (c);
        }
        // The last case may leave something open as well, and the code after the run works on the
        // same window.
        closeEverything();
    }

    /** One closing, from a window with nothing open. */
    void runOne (const PopupClosing& c)
    {
        // The order gives the result its meaning: clear the window, give the editor the focus,
        // prove that a key sounds, and only then open the popup.
        closeEverything();
        f.giveTheEditorTheKeys();
        // If the keys are already dead here, the popup isn't to blame, so the case stops.
        ASSERT_TRUE (f.keyboardPlays()) << "before it opens";
        c.open (f);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return c.isOpen (f); })) << "it opens";
        // Framework menus take a release in their first moments for the end of the click that
        // opened them.
        if (Fixture::shownMenu() != nullptr)
            testsupport::pumpMessagesFor (Fixture::handReachesTheRowMs);
        // The closing counts from what isOpen sees. A popup that takes the click but stays on
        // screen fails at the wait below and not at the key.
        c.close (f);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! c.isOpen (f); })) << "it closes";
        // Closing can post more work, such as handing the focus back, which gets time to run
        // before the key is tried.
        testsupport::deliverPendingMessages (200);
        EXPECT_TRUE (f.keyboardPlays()) << "the keys play after it closed; the focus is " << describeFocus();
    }

private:
    /** Back to the home page with nothing open, whatever a case left open behind its popup. */
    void closeEverything()
    {
        // Menus go first, since an open one would catch the input meant for what lies behind it.
        juce::PopupMenu::dismissAllActiveMenus();
        auto& popups = f.manager().getPopupController();
        // The newest question is answered first. The loop ends because an answer takes its message
        // off the list, and No keeps the groups and sounds that a question is about.
        while (! popups.getMessages().empty())
            popups.answer (popups.getMessages().back().id, QFPopupController::resultNo);
        // The drop-down of the layer strips and the list of the sound editor have separate flags,
        // so both are cleared.
        f.manager().getGroupManager().setShowGroupPopup (false, nullptr, -1);
        f.manager().getGroupManager().setShowGroupPopupForSoundEditor (false);
        f.manager().getArpsManager().setShowPatternsPopup (false, nullptr);
        f.manager().getArpsManager().setShowSaveArpPanel (false);
        // Done through the library page itself, as the panel belongs to it and has no flag in the
        // managers used above.
        libraryPage (f).showSavePresetPanel (false);
        // As the save panel's own close button leaves it.
        presetBar (f).saveButton->setToggleState (false, juce::dontSendNotification);
        tagSelector (f).setVisible (false);
        f.showPanel (QFEditorPanel::none);
        f.manager().getEditorState().setExtraPanel (QFExtraPanel::none);
        // The dismissal above is finished by the message loop, so the menu may still be on screen
        // until messages have run.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([] { return Fixture::shownMenu() == nullptr; }));
        testsupport::deliverPendingMessages (100);
    }

    Fixture& f;
};

/** How many pixels of the group name box differ from its background: its name or, for a layer
    without a group, the text it shows when empty. */
int groupNameBoxTextPixels (Fixture& f)
{
    auto& box = *soundsPage (f).header->nameEditor;
    const auto picture = testsupport::snapshot (f.editor());
    // The picture is of the whole editor, so the box's bounds are turned into the editor's
    // coordinates before any pixel is read.
    const auto area = f.editor().getLocalArea (&box, box.getLocalBounds());
    // Left of the text's indent lies only the background.
    const auto background = picture.getPixelAt (area.getX() + 2, area.getCentreY());
    return testsupport::countPixelsUnlike (picture, area, background, 24);
}
} // namespace

TEST_F (DesktopMenuFixture, TheKeysPlayAndTheGroupNameBoxShowsItsPromptAfterTheGroupListCloses)
{
    // The second layer has no group: its name box shows the text for an empty name.
    manager().getEditorState().setSelectedLayer (1);
    showPanel (QFEditorPanel::soundEditor);
    // If the box had a name, the counts below would measure that name and not the prompt.
    ASSERT_TRUE (soundsPage (*this).header->nameEditor->isEmpty());
    // Measured before any popup has opened, as the reference for every later count.
    const auto prompt = groupNameBoxTextPixels (*this);
    ASSERT_GT (prompt, 100) << "the prompt shows in a freshly opened page";

    // runOne is called directly, as run would clear the window at its end and offers no place to
    // look at the page after each closing.
    PopupClosingRunner runner (*this);
    for (const auto& c : groupListClosings)
    {
        SCOPED_TRACE (std::string ("closed by ") + c.closing);
        runner.runOne (c);
        // Shown again so that the count is taken on the sound editor's page. The second layer has
        // stayed without a group, because the openers load groups only into layer 0.
        showPanel (QFEditorPanel::soundEditor);
        // A tenth may be missing, for small differences in drawing: with 500 pixels at first, more
        // than 450 are needed. A box that stays blank after the list closes gives a count near 0.
        EXPECT_GT (groupNameBoxTextPixels (*this), prompt * 9 / 10) << "the prompt shows again";
        testsupport::writeGallerySnapshot (editor(), "window", "sound-editor-group-list-closed");
    }

    // The list open, for a person to look at.
    openGroupList (*this);
    // The list must be on screen, and its posted work done, before the picture is taken.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isGroupListOpen (*this); }));
    testsupport::deliverPendingMessages (200);
    testsupport::writeGallerySnapshot (editor(), "window", "sound-editor-group-list-open");
}

TEST_F (DesktopMenuFixture, TheKeysPlayAfterThePopupsOfTheSoundEditorAndTheLayerStripsClose)
{
    PopupClosingRunner (*this).run (soundEditorClosings);
    auto& groups = manager().getGroupManager();
    // Both groups go, so that the ones saved for these cases don't stay in the library.
    for (const auto& key : groupKeys)
        groups.removeGroup (key);
}

TEST_F (DesktopMenuFixture, TheKeysPlayAfterThePopupsOfTheArpPageClose)
{
    auto& arps = manager().getArpsManager();
    PopupClosingRunner (*this).run (arpClosings);
    // The patterns saved here go, out of a copy of the list that removing changes.
    const auto patterns = arps.getPatterns();
    // Built-in patterns are left alone. Here the others are those that the save-pattern case
    // stored.
    for (const auto& entry : patterns)
        if (! entry.builtIn)
            arps.removePattern (entry.name);
}

TEST_F (DesktopMenuFixture, TheKeysPlayAfterThePopupsOfTheBrowserClose)
{
    PopupClosingRunner (*this).run (browserClosings);

    // A sound loaded from the list with a double click.
    showSoundList (*this);
    // Showing the browser can move the focus, so the editor gets it back first and the key check
    // below tells only about the double click.
    giveTheEditorTheKeys();
    // The reference holds for the two clicks because no messages are pumped by the test between
    // them; a rebuild of the list would replace the row.
    auto& row = *listedRow (*this);
    input->clickOn (row);
    // The second click must follow at once, within the system's double-click time. A wait between
    // the two would make them single clicks.
    input->clickOn (row);
    EXPECT_TRUE (testsupport::pumpMessagesUntil (
        [&] { return manager().getLibraryManager().getLoadedPreset() == listedPresetKey; }))
        << "the sound loads";
    testsupport::deliverPendingMessages (200);
    EXPECT_TRUE (keyboardPlays()) << "the keys play after a sound was loaded from the list; the focus is "
                                  << describeFocus();
    auto& library = manager().getLibraryManager();
    // The second key is built as the library stores a typed name: "U" and "keys test" give "Ukeys
    // test".
    for (const auto& key : juce::StringArray { listedPresetKey, juce::String ("U") + savedPresetName })
        library.deletePreset (key, false, true);
}

TEST_F (DesktopMenuFixture, TheKeysPlayAfterTheOverlaysAndTheFolderChooserClose)
{
    PopupClosingRunner (*this).run (overlayClosings);
}

namespace
{
/** The rows of the pattern list that the list box shows whole, each with the number of its
    pixels in the colours of row text. */
std::vector<std::pair<juce::String, int>> shownPatternRows (Fixture& f)
{
    auto& list = patternList (f);
    const auto picture = testsupport::snapshot (f.editor());
    // The part of the editor that the list box shows. Rows scrolled out of it have bounds too, but
    // nothing of them is drawn.
    const auto shown = f.editor().getLocalArea (&list.getViewport(), list.getViewport().getLocalBounds());
    std::vector<std::pair<juce::String, int>> rows;
    for (const auto& row : list.getList().getRows())
    {
        const auto bounds = f.editor().getLocalArea (row.get(), row->getLocalBounds());
        // A row wholly outside the box gives an empty area with height 0 and is skipped by the
        // check below. Of a row 24 high, at least 18 must be inside.
        const auto area = bounds.getIntersection (shown);
        // A row cut by the list box's edge may show too little of its name to count.
        if (area.getHeight() < bounds.getHeight() * 3 / 4)
            continue;
        // The two text colours are added up, so a name counts whichever of them it is drawn in.
        const auto text = testsupport::countPixelsLike (picture, area, QFColours::textDimmed, 40)
                          + testsupport::countPixelsLike (picture, area, QFColours::text, 40);
        rows.emplace_back (row->getButtonText(), text);
    }
    return rows;
}
} // namespace

TEST_F (DesktopMenuFixture, ThePatternListShowsItsRowsEveryTimeItOpens)
{
    // The fixture's window may start on another page, and the pattern bar must be on screen for
    // its buttons to be clicked.
    showPanel (QFEditorPanel::arp);
    giveTheEditorTheKeys();
    auto& arps = manager().getArpsManager();
    // Asks the manager at each call, so a comparison after a click sees the pattern that is
    // current then.
    const auto pattern = [&] { return arps.getCurrentPatternNames()[(size_t) arps.getCurrentArpEnginePanel()]; };

    // Picked from the list, then stepped to with the bar's arrow: each opening lists the patterns.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("opening " + std::to_string (round + 1));
        input->clickOn (patternBar (*this).listButton);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return isPatternListOpen (*this); }));
        // The list may fill or lay out its rows after it has become visible, and the picture and
        // the pixel counts need the finished state.
        testsupport::deliverPendingMessages (200);
        testsupport::writeGallerySnapshot (editor(), "window", "arp-pattern-list-open-" + juce::String (round + 1));
        const auto rows = shownPatternRows (*this);
        // With no rows the loop below would check nothing and pass.
        ASSERT_GE (rows.size(), 3u) << "the list box shows rows";
        for (const auto& [name, textPixels] : rows)
            EXPECT_GT (textPixels, 20) << name << " shows its name";

        // The cast applies to round before the 1 is added, so the openings pick rows 1, 2 and 3.
        // Row 0 is left out, and each opening picks another row.
        auto& row = *patternList (*this).getList().getRows()[(size_t) round + 1];
        // The name is copied before the click, as it is needed after the list has closed.
        const auto picked = row.getButtonText();
        // Leaves the time a hand needs to reach the row, so that the click isn't taken for part of
        // the one that opened the list.
        testsupport::pumpMessagesFor (handReachesTheRowMs);
        input->clickOn (row);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return ! isPatternListOpen (*this); }));
        // Read without a wait: by the time the list is gone, the picked pattern must already be
        // the current one.
        EXPECT_EQ (pattern(), picked);
        testsupport::writeGallerySnapshot (editor(), "window", "arp-pattern-list-closed");
        // After the second pick the arrow moves on, so the third opening starts from a pattern
        // that was not picked in the list.
        if (round == 1)
        {
            input->clickOn (patternBar (*this).nextButton);
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return pattern() != picked; }));
        }
    }
}
