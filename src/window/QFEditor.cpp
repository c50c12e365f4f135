/*
 * Builds the editor window and keeps it in step with the manager. Each page sits in a slot with
 * hooks that bind, refresh or recolour it, and the editor state decides which pages show. Listener
 * calls from the manager, editor state, library and groups reach the pages through those hooks; a
 * state swap unbinds pages in stateAboutToChange and binds them to the new live state in
 * stateChanged. A right click is traced to a modulation destination and opens a menu for it. In
 * the stand-alone program, key and focus events also go to the computer keyboard.
 */
#include "window/QFEditor.h"

#include "boundwidgets/QFArpPatternPopupMenu.h"
#include "boundwidgets/QFExterior.h"
#include "boundwidgets/QFGroupPopupMenu.h"
#include "boundwidgets/QFSettingsPanel.h"
#include "browser/QFLibraryPanel.h"
#include "browser/QFPackBox.h"
#include "browser/QFPresetList.h"
#include "editor/QFTagSelectorPanel.h"
#include "panels/QFArpPanel.h"
#include "panels/QFChordsPanel.h"
#include "panels/QFControlsPanel.h"
#include "panels/QFEffectParameters.h"
#include "panels/QFEffectsPanel.h"
#include "panels/QFLayerComponent.h"
#include "panels/QFLayersPanel.h"
#include "panels/QFMainPanel.h"
#include "panels/QFMasterPanel.h"
#include "panels/QFModulationPanel.h"
#include "panels/QFXYPadPanel.h"
#include "soundeditor/QFSoundsEditorPanel.h"
#include "soundeditor/QFVolumePanController.h"

#include "core/QFEffectVocabulary.h"
#include "core/QFProcessIdentity.h"
#include "core/qfl/SharedInstanceHolder.h"
#include "editor/QFProportions.h"
#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"

namespace
{
constexpr int tooltipDelayMs = 700;
constexpr float contextMenuItemHeightPercent = 5.0f;

/** Whether c is the control or lies inside it. */
bool isAt (const juce::Component* c, const juce::Component* control)
{
    // Descendants count because a click often lands on a child, such as a slider's text box, and
    // not on the control itself. A null control matches nothing, so callers can pass pointers of
    // controls that do not exist.
    return control != nullptr && (c == control || control->isParentOf (c));
}

/** Whether c lies inside the area (a proper descendant). */
bool isInside (const juce::Component* c, const juce::Component* area)
{
    return area != nullptr && area->isParentOf (c);
}

using QFProportions::truncatedPercentOf;

bool staysOnTop (QFEditor::Page page)
{
    using Page = QFEditor::Page;
    // JUCE keeps always-on-top children in front of ordinary siblings, so raising one of the other
    // pages does not cover these.
    return page == Page::tagSelector || page == Page::home || page == Page::info || page == Page::settings
           || page == Page::groupPopup || page == Page::arpPatternPopup;
}
} // namespace

//==================================================================================================
QFEditor::QFEditor (QFProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      manager (&processor.getManager()),
      tooltipWindow (getSharedTooltipWindow()),
      computerKeyboard (makeComputerKeyboard()),
      popupView (manager->getPopupController()),
      standalone (QFProcessIdentity::isStandaloneApplication())
{
    // The order of these steps matters: the overlays and the popup view need the installed pages,
    // and the first size is set once there is something to lay out.
    installLookAndFeel();
    buildPages();
    buildInfoPanel();
    manager->getEditorState().setExtraPanel (QFExtraPanel::none);
    // Called by hand because the editor is not yet a listener of the editor state, so the change
    // just above does not come back as extraPanelChanged.
    applyOverlayVisibility (QFExtraPanel::none);
    buildContextMenu();
    attachPopupView();
    setInitialSize();
    startTimer (sizeLimitCheckMs);
    setUpComputerKeyboard();

    // Bound while hidden too, so that it shows the selected layer whenever it is opened.
    bindSoundsEditorToSelectedLayer();
    // installPage sets a page's visibility but does not run its shown hook. This call does so for
    // the page the state opens with.
    currentPanelChanged (manager->getEditorState().getCurrentPanel());

    // Both ways to the menu, a right click and a long right press, go through this member, so
    // replacing it changes both.
    contextMenuOpener = [this] (const juce::MouseEvent& event) { showPopUpForComponent (event); };
    touchAndHold.onHold = [this] (const juce::MouseEvent& press)
    {
        // The press's component may have gone during the hold (a list rebuilt under it).
        if (heldComponent != nullptr && heldComponent == press.eventComponent && press.mods.isRightButtonDown()
            && ! contextMenuShowing && contextMenuOpener)
            contextMenuOpener (press);
    };
    // The second argument brings in the mouse events of nested children too, so the handlers below
    // see clicks on every page and tell them apart by eventComponent.
    addMouseListener (this, true);
    // Registered after setInitialSize, so the first size, which may have been cut to fit the
    // display, is not written back over the remembered one.
    addComponentListener (this);

    // The listeners come last: their callbacks use the pages, the popup view and the context menu,
    // which exist by now.
    manager->listeners.add (this);
    manager->getEditorState().addListener (this);
    manager->getLibraryManager().listeners.add (this);
    manager->getGroupManager().listeners.add (this);
}

QFEditor::~QFEditor()
{
    if (standalone)
    {
        // Focus and key callbacks end before the held notes are stopped, so no late event can
        // start a note again.
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        removeKeyListener (this);
        releaseHeldKeys();
    }
    else
    {
        setLookAndFeel (nullptr);
    }

    // Callbacks are cut off before the first page goes, because they would reach into slots that
    // are being emptied.
    manager->listeners.remove (this);
    manager->getGroupManager().listeners.remove (this);
    manager->getLibraryManager().listeners.remove (this);
    manager->getEditorState().removeListener (this);
    // An open menu still uses contextMenu's look and the components behind it, so it is dismissed
    // before they are destroyed.
    closeContextMenu();

    // The places in the order the pages go; each page's own destructor unbinds it.
    for (auto page : { Page::arpPatternPopup, Page::groupPopup, Page::exterior })
        slot (page).component.reset();
    computerKeyboard.reset();
    tooltipWindow.reset();
    touchAndHold.stopTimer();
    contextMenu.reset();
    infoPanel = nullptr;
    for (auto page :
         { Page::info, Page::library, Page::tagSelector, Page::settings, Page::master, Page::arp, Page::chords,
           Page::effects, Page::xyPad, Page::modulation, Page::controls, Page::home, Page::soundsEditor, Page::layers })
        slot (page).component.reset();

    // The default look is cleared only while it is still this editor's. One that was set later by
    // other code stays in place.
    if (standalone && &juce::LookAndFeel::getDefaultLookAndFeel() == &defaultLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    stopTimer();
}

//==================================================================================================
// Construction

void QFEditor::installLookAndFeel()
{
    if (! standalone)
    {
        // In a plug-in the look goes to this component and its children. The default look is
        // shared by the JUCE components in the process and would also change windows that are not
        // this editor's.
        setLookAndFeel (&defaultLookAndFeel);
        return;
    }

    // The program's other windows (dialogs, menus) take the same look.
    juce::LookAndFeel::setDefaultLookAndFeel (&defaultLookAndFeel);
    auto& desktop = juce::Desktop::getInstance();
    // Windows already on the desktop are told to take the new look. The loop runs backwards with a
    // null check because a window's callback may change the list.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* component = desktop.getComponent (i))
            component->sendLookAndFeelChange();
}

void QFEditor::buildPages()
{
    auto tags = std::make_unique<QFTagSelectorPanel>();
    // The plain pointer is taken before the move and stays valid, since moving a unique_ptr leaves
    // the object where it is. The same pattern follows for the other pages: their hooks capture
    // such pointers and sit in the slot that owns the component.
    auto* tagSelector = tags.get();
    installPage (Page::tagSelector, std::move (tags));

    auto library = std::make_unique<QFLibraryPanel> (*manager, tagSelector);
    auto* libraryPanel = library.get();
    libraryPanel->presetList->chooseSingleTag =
        [tagSelector] (juce::uint8 current, std::function<void (const QFTagSelectorPanel::Tags&)> onChosen) {
            // The single choice answers with one code, but the caller expects a full set of tags,
            // so the other two places are filled with 0: code 7 becomes { 7, 0, 0 }.
            tagSelector->openSingleChoice (current, [onChosen] (juce::uint8 code) { onChosen ({ code, 0, 0 }); });
        };
    libraryPanel->onImportPackChosen = [this] (const juce::URL& pack)
    { manager->getLibraryManager().importPack (pack); };
    libraryPanel->presetList->rebuildItems (false);
    PageHooks libraryHooks;
    libraryHooks.shown = [libraryPanel] { libraryPanel->updateView(); };
    // Leaving the browser leaves an edit of a pack unsaved.
    libraryHooks.hidden = [libraryPanel] { libraryPanel->packEditor->setEditing (false, false); };
    installPage (Page::library, std::move (library), std::move (libraryHooks));

    // The layers panel built in here takes the library panel, so the library page has to exist
    // first.
    buildFramePages (*libraryPanel);

    auto sounds = std::make_unique<QFSoundsEditorPanel> (*manager);
    auto* soundsPage = sounds.get();
    PageHooks soundsHooks;
    // The selected layer is read when the hook runs and not when it is made. The same hook
    // therefore serves a state swap and a change of the selected layer.
    soundsHooks.bind = [this, soundsPage] (QFState& state)
    { soundsPage->bind (state.getLayer (manager->getEditorState().getSelectedLayer())); };
    soundsHooks.unbind = [soundsPage] { soundsPage->unbind(); };
    soundsHooks.shown = [soundsPage] { soundsPage->updateView(); };
    installPage (Page::soundsEditor, std::move (sounds), std::move (soundsHooks));

    auto frame = std::make_unique<QFExterior> (*manager);
    auto* exterior = frame.get();
    PageHooks frameHooks;
    // The frame is told its areas by resized and does not work them out, so the layout stays in
    // layoutFor alone.
    frameHooks.frameChanged = [exterior] (juce::Rectangle<int> pageArea, juce::Rectangle<int> layersPanel)
    { exterior->setAreas (pageArea, layersPanel); };
    frameHooks.fileDragHighlightChanged = [exterior] (bool on) { exterior->setFileDropHighlight (on); };
    installPage (Page::exterior, std::move (frame), std::move (frameHooks));

    auto settings = std::make_unique<QFSettingsPanel> (*manager);
    auto* settingsPanel = settings.get();
    PageHooks settingsHooks;
    settingsHooks.shown = [settingsPanel] { settingsPanel->updateAudioDeviceList(); };
    installPage (Page::settings, std::move (settings), std::move (settingsHooks));

    auto groups = std::make_unique<QFGroupPopupMenu> (*manager);
    auto* groupMenu = groups.get();
    PageHooks groupHooks;
    groupHooks.anchorChanged = [groupMenu] (juce::Component* anchor, juce::int8 layer)
    { groupMenu->open (anchor, layer); };
    installPage (Page::groupPopup, std::move (groups), std::move (groupHooks));

    installPage (Page::arpPatternPopup, std::make_unique<QFArpPatternPopupMenu> (*manager));

    // filesDropped imports through this member after checking the file, and starts no import when
    // it is empty. The library panel's own import button does not pass through it.
    packImporter = [this] (const juce::File& pack) { manager->getLibraryManager().importPack (juce::URL (pack)); };
}

void QFEditor::buildFramePages (QFLibraryPanel& libraryPanel)
{
    // This reference serves the first binding only. Hooks that need the state later are handed it
    // or call getLiveState again, because a swap replaces what is live.
    auto& live = getLiveState();

    installEffectsPage (live);
    installLayersPanel (live, libraryPanel);
    installMasterPage (live);
    installArpPage (live);

    auto xyPad = std::make_unique<QFXYPadPanel> (*manager);
    auto* xyPadPanel = xyPad.get();
    PageHooks xyPadHooks;
    xyPadHooks.bind = [xyPadPanel] (QFState& state) { xyPadPanel->bind (state.getXYPad()); };
    xyPadHooks.unbind = [xyPadPanel] { xyPadPanel->unbind(); };
    xyPadHooks.shown = [xyPadPanel] { xyPadPanel->updateView(); };
    installPage (Page::xyPad, std::move (xyPad), std::move (xyPadHooks));
    xyPadPanel->bind (live.getXYPad());

    auto modulation = std::make_unique<QFModulationPanel>();
    auto* modulationPanel = modulation.get();
    // The shown hook below keeps its own copy of bind, so it still works after the hooks are moved
    // into the slot, and it asks for the live state at each run.
    auto modulationHooks = bindingHooks (*modulationPanel);
    // Binding again reloads the routing list and the selected engine's controls.
    modulationHooks.shown = [this, bind = modulationHooks.bind] { bind (getLiveState()); };
    modulationHooks.updateColours = [modulationPanel] { modulationPanel->modulationList->updateColours(); };
    installPage (Page::modulation, std::move (modulation), std::move (modulationHooks));
    // The hooks were moved into the slot on the line above, so the first binding goes straight to
    // the panel.
    modulationPanel->bind (live);

    auto controls = std::make_unique<QFControlsPanel> (*manager);
    auto* controlsPanel = controls.get();
    PageHooks controlsHooks;
    controlsHooks.bind = [controlsPanel] (QFState& state)
    {
        // Strip k stands for layer k. The search for modulation destinations relies on the same
        // pairing when it turns a clicked strip into a layer number.
        for (int k = 0; k < QFControlsPanel::numStrips; ++k)
            controlsPanel->layerControls[(size_t) k]->bind (state, state.getLayer (k));
    };
    controlsHooks.unbind = [controlsPanel] { controlsPanel->unbind(); };
    controlsHooks.updateColours = [controlsPanel]
    {
        for (auto& strip : controlsPanel->layerControls)
            strip->updateColours();
    };
    // The hooks are copied here and not moved, because bind is still called on the next line. A
    // moved-from function could be empty.
    installPage (Page::controls, std::move (controls), controlsHooks);
    controlsHooks.bind (live);

    auto chords = std::make_unique<QFChordsPanel>();
    auto* chordsPanel = chords.get();
    auto chordsHooks = bindingHooks (*chordsPanel);
    chordsHooks.updateColours = [chordsPanel] { chordsPanel->updateColours(); };
    installPage (Page::chords, std::move (chords), std::move (chordsHooks));
    chordsPanel->bind (live);

    auto home = std::make_unique<QFMainPanel> (*manager);
    auto* mainPanel = home.get();
    installPage (Page::home, std::move (home), bindingHooks (*mainPanel));
    mainPanel->bind (live);
}

void QFEditor::installEffectsPage (QFState& live)
{
    auto effects = std::make_unique<QFEffectsPanel> (*manager);
    auto* effectsPanel = effects.get();
    PageHooks hooks;
    hooks.bind = [effectsPanel] (QFState& state)
    {
        for (int k = 0; k < QFEffectsPanel::numStrips; ++k)
            effectsPanel->layerEffectsStrips[(size_t) k]->bind (state.getModulationManager(), state.getLayer (k));
    };
    hooks.unbind = [effectsPanel]
    {
        // Only the strips are unbound; they stay in place and take the layers of the next state
        // when bind runs again.
        for (auto& strip : effectsPanel->layerEffectsStrips)
            strip->unbind();
    };
    // Binding again refreshes every strip from its layer.
    hooks.shown = [this, bind = hooks.bind] { bind (getLiveState()); };
    hooks.updateColours = [effectsPanel]
    {
        for (auto& strip : effectsPanel->layerEffectsStrips)
            strip->updateColours();
    };
    // Copied for the same reason as on the controls page: the local bind hook does the first
    // binding afterwards.
    installPage (Page::effects, std::move (effects), hooks);
    hooks.bind (live);
}

void QFEditor::installLayersPanel (QFState& live, QFLibraryPanel& libraryPanel)
{
    auto layers = std::make_unique<QFLayersPanel> (*manager, &libraryPanel);
    auto* layersPanel = layers.get();
    auto hooks = bindingHooks (*layersPanel);
    hooks.updateColours = [layersPanel] { layersPanel->updateColours(); };
    // Lets the editor find the strips' volume and pan controls without knowing the panel's inside.
    // A click on the volume slider of the strip with index 2 gives layerVolume for layer 2; a
    // click elsewhere in that strip gives nothing.
    hooks.findDestination = [layersPanel] (juce::Component* clicked) -> std::optional<QFModulationDestDescriptor>
    {
        using Kind = QFModulationDestDescriptor::Kind;
        for (int k = 0; k < QFLayersPanel::numLayers; ++k)
        {
            auto& strip = layersPanel->getStrip (k);
            if (! isInside (clicked, &strip) || strip.volumePan == nullptr)
                continue;
            if (isAt (clicked, strip.volumePan->volumeSlider.get()))
                return QFModulationDestDescriptor::layerParameter (Kind::layerVolume, k);
            if (isAt (clicked, strip.volumePan->panSlider.get()))
                return QFModulationDestDescriptor::layerParameter (Kind::layerPan, k);
        }
        return std::nullopt;
    };
    installPage (Page::layers, std::move (layers), std::move (hooks));
    layersPanel->bind (live);
}

void QFEditor::installArpPage (QFState& live)
{
    auto arp = std::make_unique<QFArpPanel> (manager->getArpsManager());
    auto* arpPanel = arp.get();
    auto hooks = bindingHooks (*arpPanel);
    hooks.updateColours = [arpPanel] { arpPanel->updateColours(); };
    installPage (Page::arp, std::move (arp), std::move (hooks));
    arpPanel->bind (live);
}

void QFEditor::installMasterPage (QFState& live)
{
    auto master = std::make_unique<QFMasterPanel> (*manager);
    auto* masterPanel = master.get();
    auto hooks = bindingHooks (*masterPanel);
    // The master page has no updateColours hook and is not in updateLayerColours' list, so it
    // takes its colours each time it is shown.
    hooks.shown = [masterPanel] { masterPanel->effectParameters->updateColours(); };
    installPage (Page::master, std::move (master), std::move (hooks));
    masterPanel->bind (live);
}

void QFEditor::buildInfoPanel()
{
    auto panel = std::make_unique<QFInfoPanel>();
    // The click changes the editor state and hides nothing itself. The panel disappears when the
    // state answers with extraPanelChanged, so the state and the screen cannot disagree.
    panel->onClick = [this] { manager->getEditorState().setExtraPanel (QFExtraPanel::none); };
    // Does not own the panel, which belongs to its slot. The destructor clears this pointer before
    // it empties that slot.
    infoPanel = panel.get();
    installPage (Page::info, std::move (panel));
}

void QFEditor::buildContextMenu()
{
    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    menuLookAndFeel.popupItemWidthFromText = true;
    contextMenu = std::make_unique<juce::PopupMenu>();
    // The menu only points to its look, so menuLookAndFeel has to live as long as the menu. The
    // destructor resets the menu while the look still exists.
    contextMenu->setLookAndFeel (&menuLookAndFeel);
}

void QFEditor::attachPopupView()
{
    // Owned here, but the messages it shows are the manager's and outlive the window.
    popupView.setAlwaysOnTop (true);
    addChildComponent (popupView);
    popupView.showPopups();
    popupView.onAllClosed = [this]
    {
        // The focus returns to the sound editor only if it is really on screen, since a component
        // that is not showing cannot take the keyboard focus.
        if (auto* soundsEditor = getPage (Page::soundsEditor); soundsEditor != nullptr && soundsEditor->isShowing())
            soundsEditor->grabKeyboardFocus();
    };
}

void QFEditor::setInitialSize()
{
    setResizable (true, true);
    // The constrainer applies the ratio when the user drags the window. It has to be set up before
    // the size limits, which are worked out to match that ratio.
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    updateSizeLimits();

    // Neither the lower limits nor the aspect ratio apply to the size the state remembers.
    const auto remembered = manager->getEditorState().getBounds();
    // A limit of 0 means that no display was found yet, and the remembered size is then used as it
    // is. Otherwise each side is cut on its own: a width of 1600 with a maxWidth of 1200 opens at
    // 1200.
    const int width = maxWidth > 0 ? std::min (remembered.getWidth(), maxWidth) : remembered.getWidth();
    const int height = maxHeight > 0 ? std::min (remembered.getHeight(), maxHeight) : remembered.getHeight();
    setSize (width, height);
}

std::unique_ptr<QFComputerKeyboard> QFEditor::makeComputerKeyboard()
{
    // Runs from the constructor's initialiser list, so it may use manager but not the pages, which
    // are built later. The functions below keep a reference to the MIDI manager, which must
    // outlive the computer keyboard.
    auto& midi = manager->getMidiManager();
    QFComputerKeyboard::Environment environment;
    environment.isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    environment.getModifiers = [] { return juce::ModifierKeys::currentModifiers; };
    environment.getOctave = [&midi] { return midi.getKeyMappingOctave(); };
    environment.setOctave = [&midi] (int octave) { midi.setKeyMappingOctave (octave); };
    environment.isMpeEnabled = [&midi] { return midi.isMpeEnabled(); };
    environment.getInputChannel = [&midi] { return midi.getInputChannel(); };
    return std::make_unique<QFComputerKeyboard> (midi.keyboardState, std::move (environment));
}

void QFEditor::setUpComputerKeyboard()
{
    // The computer keyboard object exists in a plug-in too, but no key or focus listener is added
    // there, so the keys stay with the host.
    if (! standalone)
        return;

    setWantsKeyboardFocus (true);
    addKeyListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

//==================================================================================================
// Pages

void QFEditor::installPage (Page page, std::unique_ptr<juce::Component> component, PageHooks hooks)
{
    // A slot can be filled again: the old component leaves the child list first and is deleted by
    // the assignment below. The hooks are replaced with it, as they point into the old component.
    // Installing null leaves an empty slot, which the other methods skip.
    auto& place = slot (page);
    if (place.component != nullptr)
        removeChildComponent (place.component.get());

    place.component = std::move (component);
    place.hooks = std::move (hooks);
    if (place.component == nullptr)
        return;

    place.component->setAlwaysOnTop (staysOnTop (page));
    addChildComponent (place.component.get());
    // The new child was added at the front, whatever page it is. Restacking puts it back in its
    // place in the page order.
    restack();

    // Shows or hides the page without running its hooks, because the caller may not have bound it
    // yet.
    place.component->setVisible (isShownByEditorState (page));
    // Gives the new page its bounds even when the window's own size does not change. This makes
    // resized run before the later pages exist.
    resized();
}

bool QFEditor::isShownByEditorState (Page page) const
{
    const auto& state = manager->getEditorState();
    const auto panel = state.getCurrentPanel();
    const bool browser = state.isBrowserVisible();
    // The browser takes the place of the current page, so a page counts as shown only while the
    // browser is closed. The current panel is kept and reappears when the browser closes.
    const auto pageShown = [panel, browser] (QFEditorPanel shown) { return panel == shown && ! browser; };

    switch (page)
    {
        case Page::library:
            return browser;
        case Page::home:
            return pageShown (QFEditorPanel::none);
        case Page::controls:
            return pageShown (QFEditorPanel::controls);
        case Page::effects:
            return pageShown (QFEditorPanel::effects);
        case Page::modulation:
            return pageShown (QFEditorPanel::modulation);
        case Page::xyPad:
            return pageShown (QFEditorPanel::vector);
        case Page::chords:
            return pageShown (QFEditorPanel::chords);
        case Page::arp:
            return pageShown (QFEditorPanel::arp);
        case Page::master:
            return pageShown (QFEditorPanel::master);
        case Page::layers:
            // The layers strip gives way to the sound editor alone. With the browser open over the
            // sound editor, pageShown is false for it, so the strip is visible below the browser.
            return ! pageShown (QFEditorPanel::soundEditor);
        case Page::soundsEditor:
            return pageShown (QFEditorPanel::soundEditor);
        case Page::exterior:
            return true;
        case Page::info:
            return state.getExtraPanel() == QFExtraPanel::info;
        case Page::settings:
            return state.getExtraPanel() == QFExtraPanel::settings;
        // The drop-downs and the tag chooser wait for their managers to show them.
        case Page::tagSelector:
        case Page::groupPopup:
        case Page::arpPatternPopup:
            return false;
    }
    // Reached only for a value outside the enum, since every case above returns.
    return false;
}

void QFEditor::restack()
{
    // Each page goes in front of the ones before it, so the order of the Page values is the order
    // from back to front. The false keeps the keyboard focus where it is.
    for (int page = 0; page < numPages; ++page)
        if (auto* component = pages[(size_t) page].component.get())
            component->toFront (false);
    // The resize corner stays above the pages, the popups above everything.
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
    // The popup view is always on top, like several pages, so among those only the order of these
    // calls puts it in front. It has to be raised last.
    popupView.toFront (false);
}

void QFEditor::setPageVisible (Page page, bool visible)
{
    auto* component = getPage (page);
    if (component == nullptr)
        return;

    // The visibility is set before the hook, so a shown hook works on a visible page. The hook
    // runs on each call even if nothing changed, so shown also refreshes an open page and hidden
    // must bear being repeated.
    component->setVisible (visible);
    runHook (page, visible ? &PageHooks::shown : &PageHooks::hidden);
}

bool QFEditor::isPageVisible (Page page) const
{
    const auto* component = getPage (page);
    return component != nullptr && component->isVisible();
}

void QFEditor::repaintPage (Page page)
{
    if (auto* component = getPage (page))
        component->repaint();
}

void QFEditor::runHook (Page page, std::function<void()> PageHooks::*hook)
{
    // The member pointer picks which hook to run, for example &PageHooks::unbind. An empty slot or
    // an unset hook does nothing, so callers can list pages without knowing which hooks they have.
    const auto& place = slot (page);
    if (place.component != nullptr && place.hooks.*hook)
        (place.hooks.*hook)();
}

void QFEditor::bindPage (Page page, QFState& state)
{
    const auto& place = slot (page);
    if (place.component != nullptr && place.hooks.bind)
        place.hooks.bind (state);
}

QFState& QFEditor::getLiveState() const
{
    return manager->getModel().getLiveState();
}

//==================================================================================================
// Layout and size

QFEditor::Layout QFEditor::layoutFor (int width, int height)
{
    // The margin comes from the width on all four sides. Take 1000 x 750 with a margin of 10, a
    // layers height of 200, a gap of 5 and an overlay top of 75: the layers panel starts at 540,
    // the page area runs from 10 to 535, and the overlays start at 85 and also end at 535.
    const auto w = (float) width;
    const auto h = (float) height;
    const int margin = truncatedPercentOf (w, marginPercentOfWidth);
    // The clamps keep a very small window from giving negative sizes.
    const int innerWidth = std::max (0, width - 2 * margin);
    const int innerHeight = std::max (0, height - 2 * margin);

    const int layersHeight = std::min (innerHeight, truncatedPercentOf (h, layersPanelPercentOfHeight));
    const int rest = innerHeight - layersHeight;
    // The gap can take no more than the height that is left, so the page height stops at 0.
    const int pageHeight = rest - std::min (rest, truncatedPercentOf (w, pageGapPercentOfWidth));
    const int overlayTop = truncatedPercentOf (h, overlayTopPercentOfHeight);

    Layout layout;
    layout.layersPanel = { margin, margin + innerHeight - layersHeight, innerWidth, layersHeight };
    layout.pageArea = { margin, margin, innerWidth, pageHeight };
    layout.overlays = { margin, margin + overlayTop, innerWidth, std::max (0, pageHeight - overlayTop) };
    // The sound editor covers the whole window, including the layers strip, which is hidden while
    // it shows.
    layout.soundsEditor = { 0, 0, width, height };
    return layout;
}

void QFEditor::resized()
{
    // Also called by installPage while pages are still being added, so each page is looked up and
    // skipped when its slot is empty.
    const auto whole = getLocalBounds();
    popupView.setBounds (whole);
    for (auto page : { Page::tagSelector, Page::groupPopup, Page::arpPatternPopup })
        if (auto* component = getPage (page))
            component->setBounds (whole);

    const auto layout = layoutFor (getWidth(), getHeight());
    if (auto* layers = getPage (Page::layers))
        layers->setBounds (layout.layersPanel);
    for (auto page : { Page::home, Page::controls, Page::effects, Page::modulation, Page::xyPad, Page::chords,
                       Page::arp, Page::master, Page::library })
        if (auto* component = getPage (page))
            component->setBounds (layout.pageArea);
    for (auto page : { Page::info, Page::settings })
        if (auto* component = getPage (page))
            component->setBounds (layout.overlays);
    if (auto* soundsEditor = getPage (Page::soundsEditor))
        soundsEditor->setBounds (layout.soundsEditor);

    updateLayerColours();

    if (auto* exterior = getPage (Page::exterior))
    {
        const auto* layers = getPage (Page::layers);
        // The frame gets its areas before its bounds, so it already holds the new ones when
        // setBounds makes it lay itself out. Without a layers page the computed rectangle stands
        // in.
        if (const auto& frameChanged = slot (Page::exterior).hooks.frameChanged)
            frameChanged (layout.pageArea, layers != nullptr ? layers->getBounds() : layout.layersPanel);
        exterior->repaint();
        exterior->setBounds (whole);
    }
}

QFEditor::SizeLimits QFEditor::sizeLimitsFor (int userAreaHeight)
{
    const auto h = (float) userAreaHeight;
    // The width limits come from the display's height times the aspect ratio and not from its
    // width. Both limits then agree with the fixed ratio, apart from truncation to whole pixels.
    const auto fourThirds = (float) (userAreaHeight * aspectRatio);
    SizeLimits limits;
    limits.minWidth = std::max (0, truncatedPercentOf (fourThirds, minSizePercent));
    limits.minHeight = std::max (0, truncatedPercentOf (h, minSizePercent));
    // A maximum below its minimum is raised to it, since the constrainer needs an ordered pair.
    limits.maxWidth = std::max (limits.minWidth, truncatedPercentOf (fourThirds, maxSizePercent));
    limits.maxHeight = std::max (limits.minHeight, truncatedPercentOf (h, maxSizePercent));
    return limits;
}

void QFEditor::updateSizeLimits()
{
    // Without a display (a host that has not placed the window yet) the limits stay as they are.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display != nullptr)
        applySizeLimits (display->userArea.getHeight());
}

void QFEditor::applySizeLimits (int userAreaHeight)
{
    const auto limits = sizeLimitsFor (userAreaHeight);
    // Minimum and maximum come from the same height, so unchanged maxima are taken as an unchanged
    // display, and the constrainer is left alone on most timer ticks.
    if (limits.maxWidth == maxWidth && limits.maxHeight == maxHeight)
        return;

    maxWidth = limits.maxWidth;
    maxHeight = limits.maxHeight;
    getConstrainer()->setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
}

void QFEditor::timerCallback()
{
    // Polled, because the usable height can change without a resize of the editor, as when the
    // window is moved to another display.
    updateSizeLimits();
}

void QFEditor::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moves are ignored and only the editor's own size is stored, which setInitialSize reads when
    // a window is opened again.
    if (&component == this && wasResized)
        manager->getEditorState().setEditorSize (getWidth(), getHeight());
}

void QFEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

//==================================================================================================
// Page visibility

void QFEditor::currentPanelChanged (QFEditorPanel)
{
    // The listener's page is the editor state's; visibility is read from the state alone.
    setPageVisible (Page::home, isShownByEditorState (Page::home));
    repaintPage (Page::exterior);
    setPageVisible (Page::controls, isShownByEditorState (Page::controls));
    setPageVisible (Page::effects, isShownByEditorState (Page::effects));
    // The routing list reloads before it shows.
    const bool modulationShown = isShownByEditorState (Page::modulation);
    // The hook is run by hand before the page is made visible. setPageVisible would do it the
    // other way round and show the old list first.
    if (modulationShown)
        runHook (Page::modulation, &PageHooks::shown);
    if (auto* modulation = getPage (Page::modulation))
        modulation->setVisible (modulationShown);
    for (auto page : { Page::xyPad, Page::chords, Page::arp, Page::master })
        setPageVisible (page, isShownByEditorState (page));

    const bool browser = isShownByEditorState (Page::library);
    // isPageVisible still gives the visibility from before this change, so the colours are
    // refreshed when the browser opens and when it closes. The test has to stay above the
    // setPageVisible call for the library.
    if (browser || isPageVisible (Page::library))
        updateLayerColours();
    // On closing, this runs the hidden hook, which ends an edit of a pack.
    setPageVisible (Page::library, browser);

    if (auto* layers = getPage (Page::layers))
        layers->setVisible (isShownByEditorState (Page::layers));
    setPageVisible (Page::soundsEditor, isShownByEditorState (Page::soundsEditor));
}

void QFEditor::browserVisibilityChanged()
{
    // Opening or closing the browser changes the visibility of the page it replaces and may change
    // that of the layers strip, so the whole set is worked out again.
    currentPanelChanged (manager->getEditorState().getCurrentPanel());
}

void QFEditor::extraPanelChanged (QFExtraPanel panel)
{
    applyOverlayVisibility (panel);
}

void QFEditor::applyOverlayVisibility (QFExtraPanel panel)
{
    // Both overlays are compared with the same value, so at most one is visible, and none hides
    // both.
    if (auto* info = getPage (Page::info))
        info->setVisible (panel == QFExtraPanel::info);
    if (auto* settings = getPage (Page::settings))
        settings->setVisible (panel == QFExtraPanel::settings);
    // Only the program has audio devices to list.
    if (standalone && panel == QFExtraPanel::settings)
        runHook (Page::settings, &PageHooks::shown);
}

void QFEditor::selectedLayerChanged (int)
{
    bindSoundsEditorToSelectedLayer();
}

void QFEditor::bindSoundsEditorToSelectedLayer()
{
    // The page's hook picks the editor state's selected layer of the state.
    bindPage (Page::soundsEditor, getLiveState());
}

//==================================================================================================
// State swaps

void QFEditor::stateAboutToChange()
{
    // The menu names a destination of the state that is going.
    closeContextMenu();
    // Notes are stopped while the outgoing state is still the live one; they would otherwise sound
    // on across the swap.
    releaseHeldKeys();
    // After this no bound control still refers to the outgoing state. A page that binds to the
    // state has to be named here and in stateChanged: the ten pages of this list are bound again
    // there.
    for (auto page : { Page::modulation, Page::xyPad, Page::effects, Page::controls, Page::home, Page::layers,
                       Page::soundsEditor, Page::chords, Page::arp, Page::master })
        runHook (page, &PageHooks::unbind);
}

void QFEditor::stateChanged()
{
    // Looked up after the swap, so this is the new state. The old reference must not be kept from
    // before.
    auto& state = getLiveState();
    for (auto page : { Page::modulation, Page::xyPad, Page::effects, Page::controls, Page::home, Page::layers })
        bindPage (page, state);
    // The sound editor shows one layer, so it is bound through the method that follows the
    // selection.
    bindSoundsEditorToSelectedLayer();
    for (auto page : { Page::chords, Page::arp, Page::master })
        bindPage (page, state);
}

//==================================================================================================
// Theme colours

void QFEditor::updateLayerColours()
{
    // Pages without an updateColours hook would be skipped; the frame has none and is repainted
    // below instead.
    for (auto page : { Page::layers, Page::controls, Page::effects, Page::chords, Page::arp, Page::modulation })
        runHook (page, &PageHooks::updateColours);
    repaintPage (Page::exterior);
    repaintPage (Page::layers);
}

void QFEditor::selectedPackChanged()
{
    updateLayerColours();
}

void QFEditor::currentPackChanged()
{
    updateLayerColours();
}

void QFEditor::refreshLayerColours()
{
    // The narrow form of updateLayerColours: it recolours the layers strip and repaints the frame,
    // and leaves the other pages alone.
    runHook (Page::layers, &PageHooks::updateColours);
    repaintPage (Page::layers);
    repaintPage (Page::exterior);
}

//==================================================================================================
// Drop-downs and mouse

void QFEditor::showGroupPopupChanged (bool show, juce::Component* anchor, juce::int8 layer)
{
    auto* popup = getPage (Page::groupPopup);
    if (popup == nullptr)
        return;

    // The group manager decides whether the list is open; this only applies it. The popup is also
    // absent from isShownByEditorState's visible pages, so a panel change does not open it.
    popup->setVisible (show);
    // Closing passes a null anchor, as mouseDown does, and then the menu is not opened again on a
    // component.
    if (anchor != nullptr)
        if (const auto& anchorChanged = slot (Page::groupPopup).hooks.anchorChanged)
            anchorChanged (anchor, layer);
    popup->toFront (true);
    popup->repaint();
}

void QFEditor::mouseDown (const juce::MouseEvent& event)
{
    // With the group list open, a press outside it only closes the list. It does not start the
    // hold for the context menu as well.
    if (isPageVisible (Page::groupPopup) && event.eventComponent->getComponentID() != groupListId)
        manager->getGroupManager().setShowGroupPopup (false, nullptr, -1);
    else if (event.mods.isRightButtonDown())
    {
        // Kept so that onHold can check that the pressed component still exists when the hold time
        // is over.
        heldComponent = event.eventComponent;
        touchAndHold.start (event);
    }
}

void QFEditor::mouseDrag (const juce::MouseEvent& event)
{
    // A small drift during the hold is allowed; moving further than holdCancelDistance makes it a
    // drag, and no menu opens from the hold.
    if (event.mods.isRightButtonDown() && event.getDistanceFromDragStart() > holdCancelDistance
        && touchAndHold.isTimerRunning())
        touchAndHold.stopTimer();
}

void QFEditor::mouseUp (const juce::MouseEvent& event)
{
    const bool rightButton = event.mods.isRightButtonDown();
    // Letting go early ends the hold, and the release opens the menu instead. If the hold has
    // already opened it, contextMenuShowing is true and the release opens no second one.
    if (rightButton)
        touchAndHold.stopTimer();

    abandonGroupCreation (event);

    const auto id = event.eventComponent->getComponentID();
    // The group list and the mappings component are left out, so a right click on them does not
    // open this menu.
    if (rightButton && id != groupListId && id != mappingsId && ! contextMenuShowing && contextMenuOpener)
        contextMenuOpener (event);
}

void QFEditor::abandonGroupCreation (const juce::MouseEvent& event)
{
    // Runs on each mouse release. Creating a group from the sound editor ends with a click
    // elsewhere, while clicks in the name field or in the group list let it go on.
    auto& groups = manager->getGroupManager();
    const auto id = event.eventComponent->getComponentID();
    if (! groups.isCreateGroupActive() || ! groups.isShowGroupPopupForSoundEditor()
        || id.startsWith (groupNameEditorIdPrefix) || id == groupListId)
        return;

    groups.setCreateGroupActive (false, (juce::uint8) manager->getEditorState().getSelectedLayer(),
                                 isPageVisible (Page::soundsEditor));
}

//==================================================================================================
// Pack file drop

bool QFEditor::isPackFileDrag (const juce::StringArray& files)
{
    // Looks at the name alone, so it is quick enough to answer during a drag. The suffix must
    // match in case, and two packs dragged together are refused. Whether the file exists is
    // checked at the drop.
    return files.size() == 1 && files[0].endsWith (packFileSuffix);
}

bool QFEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return isPackFileDrag (files);
}

void QFEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    setFileDragHighlight (true);
}

void QFEditor::fileDragExit (const juce::StringArray&)
{
    setFileDragHighlight (false);
}

void QFEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop is not followed by fileDragExit, so the highlight is cleared here, before the early
    // returns.
    setFileDragHighlight (false);

    // Only one existing local file of the pack type is imported: a drop that bypassed the drag
    // check, a missing file or a folder named like a pack starts nothing.
    if (! isPackFileDrag (files) || ! juce::File::isAbsolutePath (files[0]))
        return;
    // Made only after the absolute path check, because juce::File asserts on a relative path.
    const juce::File file (files[0]);
    if (! file.existsAsFile())
        return;

    if (packImporter)
        packImporter (file);

    // The browser opens once the import has been asked for. The editor state reports this back
    // through browserVisibilityChanged, which switches the pages.
    auto& state = manager->getEditorState();
    if (! state.isBrowserVisible())
        state.setBrowserVisible (true);
}

void QFEditor::setFileDragHighlight (bool on)
{
    // The flag is kept even without a frame page, and the frame, if there is one, is told through
    // its hook.
    fileDragHighlighted = on;
    if (getPage (Page::exterior) != nullptr)
        if (const auto& highlight = slot (Page::exterior).hooks.fileDragHighlightChanged)
            highlight (on);
    repaint();
}

//==================================================================================================
// Computer keyboard

bool QFEditor::isKeyboardTarget() const
{
    if (! standalone)
        return false;

    // A modal component takes the keys away unless it is the editor, contains the editor or lets
    // events through to it.
    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        if (modal != this && ! modal->isParentOf (this) && ! modal->canModalEventBeSentToComponent (this))
            return false;

    // The focus has to lie on the editor or inside it. With no focus at all, as when another
    // program is active, the keys play nothing.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || (focused != this && ! isParentOf (focused)))
        return false;

    // Typing a name or a search text plays nothing.
    return ! isTextEntry (focused);
}

bool QFEditor::isTextEntry (const juce::Component* component)
{
    // A parent is checked too, because the focus can be on a component inside a text editor.
    return dynamic_cast<const juce::TextEditor*> (component) != nullptr
           || component->findParentComponentOfClass<juce::TextEditor>() != nullptr;
}

std::unique_ptr<juce::ComponentTraverser> QFEditor::createKeyboardFocusTraverser()
{
    // Replaces JUCE's own choice of the first component to get the focus, which could be a search
    // or name field. The keys would then type there and play no notes.
    return std::make_unique<FocusTraverser>();
}

juce::Component* QFEditor::FocusTraverser::getDefaultComponent (juce::Component* parent)
{
    // Takes the first component in traversal order that is not a text entry, and gives null if
    // there are only text entries.
    for (auto* component : getAllComponents (parent))
        if (! isTextEntry (component))
            return component;
    return nullptr;
}

bool QFEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Plays nothing: the answer true only claims the key, so that it is not passed on. The notes
    // start in keyStateChanged.
    return computerKeyboard->keyPressed (key, isKeyboardTarget());
}

bool QFEditor::keyStateChanged (bool, juce::Component*)
{
    if (! standalone)
        return false;
    // The up or down flag is not passed on, since the computer keyboard asks for the state of its
    // keys itself.
    return computerKeyboard->keyStateChanged (isKeyboardTarget());
}

void QFEditor::globalFocusChanged (juce::Component* focused)
{
    if (standalone)
    {
        // Only a component with which the keys play is remembered, so a text field is never the
        // place that restoreKeyboardFocus returns to.
        if (focused != nullptr && isKeyboardTarget())
            lastKeyboardFocus = focused;
        else if (focused == nullptr)
            restoreKeyboardFocus();
    }
    // The target is asked for after a possible restore. If the focus came straight back to the
    // editor, held notes sound on; otherwise they stop here.
    computerKeyboard->focusChanged (isKeyboardTarget());
}

void QFEditor::restoreKeyboardFocus()
{
    // A closed text entry or menu leaves the focus nowhere while the window stays active; a focus
    // that went to another window, or a dialog such as a file chooser that waits, keeps it.
    auto* peer = getPeer();
    if (peer == nullptr || ! peer->isFocused() || ! isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;
    // The remembered component may be gone or on a hidden page by now. The editor itself then
    // takes the focus, so that the keys play again.
    auto* target =
        lastKeyboardFocus != nullptr && lastKeyboardFocus->isShowing() ? lastKeyboardFocus.getComponent() : this;
    target->grabKeyboardFocus();
}

void QFEditor::releaseHeldKeys()
{
    if (computerKeyboard != nullptr)
        computerKeyboard->releaseHeldKeys();
}

void QFEditor::mpeEnabledChanged()
{
    // The switch changes the channel that new notes get. Notes already held are stopped on the
    // channel they started on.
    releaseHeldKeys();
}

//==================================================================================================
std::shared_ptr<juce::TooltipWindow> QFEditor::getSharedTooltipWindow()
{
    // Editors share one tooltip window. It has no parent and follows the mouse over the JUCE
    // components of the process, so one per editor would show a tip several times.
    static qfl::SharedInstanceHolder<juce::TooltipWindow> holder;
    return holder.get ([] { return std::make_unique<juce::TooltipWindow> (nullptr, tooltipDelayMs); });
}

//==================================================================================================
// Control context menu

const juce::StringArray& QFEditor::getEffectParameterKeys (QFEffectType type)
{
    // The identifiers are the engine's; the panel's own rules say which of them each of its
    // controls stands for (the four reverb preset buttons share one).
    static const std::array<juce::StringArray, numEffectTypes> keys = []
    {
        // Built once, on the first call. Entry i of a type's list belongs to control i of the
        // panel, because both follow the order of the control rules;
        // findEffectParameterDestination depends on that.
        std::array<juce::StringArray, numEffectTypes> table;
        for (size_t number = 0; number < table.size(); ++number)
        {
            const auto effectType = (QFEffectType) number;
            const auto& ids = QFEffectVocabulary::effectParameterIds (effectType);
            for (const auto& rule : QFEffectParameters::getControlRules (effectType))
                table[number].add (ids.getId (rule.parameterIndex));
        }
        return table;
    }();
    static const juce::StringArray none;
    // A type beyond the table gives an empty list, so no control is matched for it.
    return (size_t) type < keys.size() ? keys[(size_t) type] : none;
}

std::optional<QFEditor::EffectParameterDestination>
QFEditor::findEffectParameterDestination (QFEffectParameters& panel, juce::Component* clicked) const
{
    const auto* stack = panel.getEffectsStack();
    if (stack == nullptr || clicked == nullptr)
        return std::nullopt;

    // Only the selected slot's controls are shown, and only they can stand for its parameters.
    const int slot = stack->getSelectedSlot();
    const auto type = stack->getSlot (slot).getType();
    const auto controls = panel.getControls (type);
    const auto& keys = getEffectParameterKeys (type);
    jassert ((int) controls.size() == keys.size());

    // The smaller count bounds the loop, so it stays inside both lists in release builds, where
    // the assertion above does nothing. A click on control 2 takes key 2 and stores its hash along
    // with the type and the slot.
    for (int i = 0; i < std::min ((int) controls.size(), keys.size()); ++i)
        if (isAt (clicked, controls[(size_t) i]))
            return EffectParameterDestination { QFEffectVocabulary::hashOfIdentifier (keys[i]), (juce::uint8) type,
                                                slot };
    return std::nullopt;
}

std::optional<QFModulationDestDescriptor> QFEditor::findModulationDestination (juce::Component* clicked) const
{
    if (clicked == nullptr)
        return std::nullopt;
    // Home and controls are searched by their own methods, and a click inside them ends there
    // whether or not a control matches. The other pages share the last search.
    if (isInside (clicked, getPage (Page::home)))
        return findHomeDestination (clicked);
    if (isInside (clicked, getPage (Page::controls)))
        return findControlsDestination (clicked);
    return findDestinationOnLayerAndEffectPages (clicked);
}

std::optional<QFModulationDestDescriptor> QFEditor::findHomeDestination (juce::Component* clicked) const
{
    // The cast gives null for an empty slot or for another kind of component, and the click then
    // has no destination.
    const auto* home = dynamic_cast<const QFMainPanel*> (getPage (Page::home));
    if (home != nullptr && isAt (clicked, home->masterVolumeSlider.get()))
        return QFModulationDestDescriptor::masterVolume();
    return std::nullopt;
}

std::optional<QFModulationDestDescriptor> QFEditor::findControlsDestination (juce::Component* clicked) const
{
    const auto* controls = dynamic_cast<const QFControlsPanel*> (getPage (Page::controls));
    if (controls == nullptr)
        return std::nullopt;

    using Kind = QFModulationDestDescriptor::Kind;
    for (int k = 0; k < QFControlsPanel::numStrips; ++k)
    {
        const auto& strip = *controls->layerControls[(size_t) k];
        // Only the strip that holds the click is searched, since its index gives the layer number.
        if (! isInside (clicked, &strip))
            continue;

        const auto& envelope = *strip.envelope;
        // Pairs each control with its destination kind, so a new control of a strip needs one more
        // row here. A null control is no match in isAt.
        const std::pair<const juce::Component*, Kind> targets[] = {
            { strip.transposeSlider.get(), Kind::layerTranspose }, { strip.octaveSelector.get(), Kind::layerOctave },
            { strip.fineTuneSlider.get(), Kind::layerFineTune },   { envelope.attackSlider.get(), Kind::layerAttack },
            { envelope.decaySlider.get(), Kind::layerDecay },      { envelope.sustainSlider.get(), Kind::layerSustain },
            { envelope.releaseSlider.get(), Kind::layerRelease },
        };
        for (const auto& [control, kind] : targets)
            if (isAt (clicked, control))
                return QFModulationDestDescriptor::layerParameter (kind, k);
    }
    return std::nullopt;
}

std::optional<QFModulationDestDescriptor>
QFEditor::findDestinationOnLayerAndEffectPages (juce::Component* clicked) const
{
    // The layers panel knows its strips' volume and pan controls; without its hook it offers none.
    if (isInside (clicked, getPage (Page::layers)))
    {
        const auto& find = slot (Page::layers).hooks.findDestination;
        // A click inside the layers panel is settled here and is not looked for among the effects.
        return find ? find (clicked) : std::nullopt;
    }

    // Effect controls are found through the parameter panel they lie in, wherever a strip or the
    // master page holds it.
    auto* panel = clicked->findParentComponentOfClass<QFEffectParameters>();

    if (const auto* effects = dynamic_cast<const QFEffectsPanel*> (getPage (Page::effects));
        effects != nullptr && isInside (clicked, effects))
    {
        // The strip that holds the parameter panel gives the layer, and the panel itself gives the
        // slot, the effect and the parameter.
        for (int k = 0; k < QFEffectsPanel::numStrips; ++k)
            if (panel != nullptr && isInside (panel, effects->layerEffectsStrips[(size_t) k].get()))
                if (const auto found = findEffectParameterDestination (*panel, clicked))
                    return QFModulationDestDescriptor::layerEffect (k, found->slot, (QFEffectType) found->effectType,
                                                                    found->parameterHash);
        // The click was on the effects page but on no parameter, so the master page is not
        // searched.
        return std::nullopt;
    }

    // The master page uses the same kind of parameter panel. Here no layer is needed, as the slot,
    // the effect and the parameter name the destination.
    if (auto* master = getPage (Page::master); panel != nullptr && isInside (panel, master))
        if (const auto found = findEffectParameterDestination (*panel, clicked))
            return QFModulationDestDescriptor::masterEffect (found->slot, (QFEffectType) found->effectType,
                                                             found->parameterHash);
    return std::nullopt;
}

void QFEditor::fillContextMenu (const QFModulationDestDescriptor& destination)
{
    auto& routing = getLiveState().getModulationManager();
    // Empty when nothing is attached. It decides whether the header names a source and whether
    // DETACH is offered.
    const auto source = routing.getSourceForDestination (destination);
    bool learning = false;
    {
        // The audio thread fires and clears a pending learn under the state's lock.
        const std::lock_guard<qfl::CheckedMutex> lock (getLiveState().getLock());
        // The lock covers this one read and is released before the menu is filled, so the audio
        // thread does not wait for the menu.
        learning = routing.isLearningCC();
    }

    // One menu object is used again each time, so the items of the last destination go first.
    contextMenu->clear();
    auto header = destination.getName();
    if (source.has_value())
        header << ": " << source->getName();
    contextMenu->addSectionHeader (header);

    using Action = ContextMenuAction;
    if (source.has_value())
    {
        addContextMenuItem ("DETACH", destination, Action::detach);
        contextMenu->addSeparator();
    }
    if (learning)
        addContextMenuItem ("CANCEL CC LEARN", destination, Action::cancelCCLearn);
    else
        addContextMenuItem ("LEARN CC ATTACHMENT", destination, Action::learnCC);
    contextMenu->addSeparator();

    // The text counts from 1 and the stored value from 0: "ATTACH TO MODULATION 1" carries engine
    // 0.
    for (int engine = 0; engine < QFModulationSourceDescriptor::numEngines; ++engine)
        addContextMenuItem ("ATTACH TO MODULATION " + juce::String (engine + 1), destination, Action::attachEngine,
                            engine);
    contextMenu->addSeparator();

    using DestKind = QFModulationDestDescriptor::Kind;
    // The master destinations get no MPE items, so their menu ends here.
    if (destination.getKind() == DestKind::masterEffect || destination.getKind() == DestKind::masterVolume)
        return;

    using SourceKind = QFModulationSourceDescriptor::Kind;
    // With MPE off the items are still listed, but greyed out.
    const bool mpe = manager->getMidiManager().isMpeEnabled();
    const std::pair<const char*, SourceKind> mpeItems[] = {
        { "ATTACH TO MPE STRIKE", SourceKind::mpeStrike }, { "ATTACH TO MPE LIFT", SourceKind::mpeLift },
        { "ATTACH TO MPE BEND", SourceKind::mpeBend },     { "ATTACH TO MPE PRESSURE", SourceKind::mpePressure },
        { "ATTACH TO MPE TIMBRE", SourceKind::mpeTimbre },
    };
    // The kind travels in the int value and is cast back in runContextMenuAction.
    for (const auto& [text, kind] : mpeItems)
        addContextMenuItem (text, destination, Action::attachMPE, (int) kind, mpe);
}

void QFEditor::addContextMenuItem (const juce::String& text, const QFModulationDestDescriptor& destination,
                                   ContextMenuAction action, int value, bool enabled)
{
    juce::PopupMenu::Item item (text);
    // A popup menu reports 0 when it is dismissed without a choice, so item IDs have to start
    // above it.
    item.itemID = contextMenu->getNumItems() + 1;
    item.isEnabled = enabled;
    // The routing is looked up when the item is chosen, never kept from when the menu opened.
    juce::Component::SafePointer<QFEditor> editor (this);
    // Destination, action and value are copied into the item, as the menu opens asynchronously and
    // this call is over when the choice is made. The editor may be gone too, so it is reached
    // through a pointer that turns null.
    item.action = [editor, destination, action, value]
    {
        if (editor != nullptr)
            editor->runContextMenuAction (destination, action, value);
    };
    contextMenu->addItem (std::move (item));
}

void QFEditor::runContextMenuAction (const QFModulationDestDescriptor& destination, ContextMenuAction action, int value)
{
    // A state swap closes the menu, and this looks up the live state again, so the action does not
    // use the routing of a state that has gone.
    auto& routing = getLiveState().getModulationManager();
    switch (action)
    {
        case ContextMenuAction::detach:
            routing.removeModulationsOfDestination (destination);
            break;
        case ContextMenuAction::learnCC:
            routing.learnCCModulation (destination);
            break;
        case ContextMenuAction::cancelCCLearn:
            routing.cancelCCLearn();
            break;
        case ContextMenuAction::attachEngine:
            // Here the value is the engine's number, counted from 0. For MPE it is the source
            // kind, and the other actions ignore it.
            routing.addModulation (QFModulationSourceDescriptor::engine (value), destination);
            break;
        case ContextMenuAction::attachMPE:
            routing.addModulation (QFModulationSourceDescriptor::mpe ((QFModulationSourceDescriptor::Kind) value),
                                   destination);
            break;
    }
}

void QFEditor::showPopUpForComponent (const juce::MouseEvent& event)
{
    const auto destination = findModulationDestination (event.eventComponent);
    // A click on something that cannot be modulated opens no menu, and contextMenuShowing stays
    // false.
    if (! destination.has_value())
        return;

    fillContextMenu (*destination);
    // Set before the menu opens, so that a release or a finished hold in the meantime does not
    // open a second one. The callback below clears it, also when nothing was chosen.
    contextMenuShowing = true;

    // The top-level component is the menu's parent, so the menu is drawn inside the window and not
    // as a window of its own. The item height follows the editor: at a height of 600, 5 percent
    // gives 30 pixels.
    const auto options =
        juce::PopupMenu::Options()
            .withTargetComponent (event.eventComponent)
            .withMousePosition()
            .withParentComponent (getTopLevelComponent())
            .withStandardItemHeight ((int) ((float) getHeight() * contextMenuItemHeightPercent / 100.0f));
    juce::Component::SafePointer<QFEditor> editor (this);
    contextMenu->showMenuAsync (options,
                                [editor] (int)
                                {
                                    // The menu can finish after the editor has been deleted, and
                                    // then there is no flag left to clear.
                                    if (editor != nullptr)
                                        editor->contextMenuShowing = false;
                                });
}

void QFEditor::closeContextMenu()
{
    // The call closes all JUCE menus that are open in the process, so it is made only while this
    // editor's own menu shows. The flag is cleared by the menu's callback and not here.
    if (contextMenuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
}
