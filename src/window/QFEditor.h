#pragma once

#include "editor/QFComboBoxLAF.h"
#include "editor/QFDefaultLAF.h"
#include "editor/QFPopupStackView.h"
#include "editor/QFTouchAndHold.h"
#include "library/QFGroupManager.h"
#include "library/QFLibraryManager.h"
#include "parameters/QFModulationDestDescriptor.h"
#include "processor/QFManager.h"
#include "session/QFEditorState.h"
#include "window/QFComputerKeyboard.h"
#include "window/QFInfoPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/QFColours.h"
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QFEffectParameters;
class QFProcessor;
class QFLibraryPanel;
class QFState;

/** The editor window of one instance, in the stand-alone program and in every plug-in format: it
    builds and owns the pages and overlays, lays them out, shows the page and overlay the editor
    state names, keeps its 4:3 size within limits taken from the display, unbinds and rebinds the
    pages around every state swap, re-colours them for the current pack, imports a dropped pack
    file and plays notes from the computer keyboard in the stand-alone program.

    Each page or overlay sits in a named place (Page) with the calls the window makes on it
    (PageHooks); a place without a page is skipped by layout, visibility and binding. Components
    inside the window find the instance through it. Message thread only. */
class QFEditor : public juce::AudioProcessorEditor,
                 public QFEditorState::Listener,
                 public QFLibraryManager::Listener,
                 public QFGroupManager::Listener,
                 public juce::DragAndDropContainer,
                 public juce::KeyListener,
                 public juce::FocusChangeListener,
                 public juce::ComponentListener,
                 public QFManager::Listener,
                 public juce::Timer,
                 public juce::FileDragAndDropTarget
{
public:
    /** The places of the pages and overlays, in the order they are stacked (bottom first). */
    enum class Page
    {
        library,
        master,
        chords,
        arp,
        modulation,
        xyPad,
        effects,
        controls,
        layers,
        exterior,
        soundsEditor,
        tagSelector,
        home,
        info,
        settings,
        groupPopup,
        arpPatternPopup,
    };
    static constexpr int numPages = (int) Page::arpPatternPopup + 1;

    /** What the window calls on a page; every call may be empty. */
    struct PageHooks
    {
        /** Bind to the live state (the sounds-editor page: to its selected layer). */
        std::function<void (QFState&)> bind;
        std::function<void()> unbind;
        /** The page is visible after a page change (refresh its view). */
        std::function<void()> shown;
        /** The page is hidden after a page change. */
        std::function<void()> hidden;
        /** The current pack's colours changed. */
        std::function<void()> updateColours;
        /** The exterior: the page area and the layers panel's bounds of the new layout. */
        std::function<void (juce::Rectangle<int> pageArea, juce::Rectangle<int> layersPanel)> frameChanged;
        /** The exterior: a pack file is dragged over the window, or no longer. */
        std::function<void (bool)> fileDragHighlightChanged;
        /** The group drop-down: shown for the layer at the anchor. */
        std::function<void (juce::Component* anchor, juce::int8 layer)> anchorChanged;
        /** The layers panel: the modulation destination of a control inside it (its layer strips'
            volume and pan), none for anything else. */
        std::function<std::optional<QFModulationDestDescriptor> (juce::Component* clicked)> findDestination;
    };

    /** An effect parameter that a control of an effect parameter panel stands for. */
    struct EffectParameterDestination
    {
        juce::int64 parameterHash;
        juce::uint8 effectType;
        int slot;
    };

    /** What the context menu's items do. */
    enum class ContextMenuAction
    {
        detach,
        learnCC,
        cancelCCLearn,
        attachEngine, // with the engine 0..3
        attachMPE,    // with the source kind 2..6
    };

    /** Layout proportions, percent of the window's width or height. */
    static constexpr float marginPercentOfWidth = 0.5f;
    static constexpr float layersPanelPercentOfHeight = 35.31f;
    static constexpr float pageGapPercentOfWidth = 0.5f;
    static constexpr float overlayTopPercentOfHeight = 9.4f;
    /** Size limits, percent of the 4:3 box of the display's user area. */
    static constexpr float maxSizePercent = 95.0f;
    static constexpr float minSizePercent = 30.0f;
    static constexpr double aspectRatio = 4.0 / 3.0;
    static constexpr int sizeLimitCheckMs = 1000;
    static constexpr int holdCancelDistance = 8;
    static inline const juce::Colour backgroundColour = QFColours::buttonFill;
    static constexpr const char* packFileSuffix = ".pmpack";
    static constexpr const char* groupListId = "GroupPopMenuArea";
    static constexpr const char* mappingsId = "MAPPINGS";
    static constexpr const char* groupNameEditorIdPrefix = "groupTextEditor";

    struct SizeLimits
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };

    /** The rectangles of a layout of the given size. */
    struct Layout
    {
        juce::Rectangle<int> layersPanel, pageArea, overlays, soundsEditor;
    };

    explicit QFEditor (QFProcessor& processor);
    ~QFEditor() override;

    /** The limits for a display whose user area is this high. */
    static SizeLimits sizeLimitsFor (int userAreaHeight);
    static Layout layoutFor (int width, int height);
    /** Whether a drag of these files may be dropped: exactly one whose name ends in ".pmpack". */
    static bool isPackFileDrag (const juce::StringArray& files);

    /** The instance this editor shows. */
    QFManager& getManager() noexcept { return *manager; }
    QFPopupStackView& getPopupView() noexcept { return popupView; }
    QFComputerKeyboard& getComputerKeyboard() noexcept { return *computerKeyboard; }
    QFInfoPanel* getInfoPanel() noexcept { return infoPanel; }

    /** Puts a page or overlay into its place, replacing what was there, stacks it and lays it out
        and applies the editor state's visibility. Binding is the caller's business. */
    void installPage (Page page, std::unique_ptr<juce::Component> component, PageHooks hooks = {});
    /** Hooks that bind a page to the live state and unbind it, for pages with bind (QFState&) and unbind(). */
    template <typename PageComponent>
    static PageHooks bindingHooks (PageComponent& page)
    {
        PageHooks hooks;
        hooks.bind = [&page] (QFState& state) { page.bind (state); };
        hooks.unbind = [&page] { page.unbind(); };
        return hooks;
    }
    juce::Component* getPage (Page page) const noexcept { return slot (page).component.get(); }

    /** The limits last computed from the display; 0 before any display was found. */
    int getMaxWidth() const noexcept { return maxWidth; }
    int getMaxHeight() const noexcept { return maxHeight; }
    /** Recomputes the limits from the user area of the display that shows the window. */
    void updateSizeLimits();
    /** Applies limits computed for a user area of this height (updateSizeLimits' second half). */
    void applySizeLimits (int userAreaHeight);

    bool isFileDragHighlighted() const noexcept { return fileDragHighlighted; }

    /** Opens the context menu for the control under a right-click or a long press:
        showPopUpForComponent unless replaced. */
    std::function<void (const juce::MouseEvent&)> contextMenuOpener;
    /** Imports a dropped pack file; empty until the library's pack import is installed. */
    std::function<void (const juce::File&)> packImporter;

    /** Whether key events belong to the computer keyboard now. */
    bool isKeyboardTarget() const;
    /** Whether the component is a text entry or lies inside one: typing there plays nothing. */
    static bool isTextEntry (const juce::Component* component);

    /** Where a focus that the framework hands on inside the window goes: a popup or panel that
        closes with the focus asks its parent to take it, and a parent that wants none passes it
        to its first control that does. That control is never a text entry, whose typing would
        keep the keys from the computer keyboard (and hide the text it shows when empty). A focus
        that goes nowhere instead comes back through globalFocusChanged; Tab moves the focus as
        the framework does. */
    class FocusTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        juce::Component* getDefaultComponent (juce::Component* parent) override;
    };
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    /** Stops every note the computer keyboard holds. */
    void releaseHeldKeys();
    void updateLayerColours();

    /** Builds and shows the context menu for the event's component when it has a modulation
        destination; nothing otherwise. */
    void showPopUpForComponent (const juce::MouseEvent& event);
    /** The modulation destination of a clicked component: the home page's master volume, the
        controls page's transpose, octave, fine tune and envelope controls, the layers panel's
        volume and pan (through its findDestination hook), and the effect parameters of the
        effects page's strips and of the master page. */
    std::optional<QFModulationDestDescriptor> findModulationDestination (juce::Component* clicked) const;
    /** The parameter of the panel's selected slot that a clicked control of the panel stands for. */
    std::optional<EffectParameterDestination> findEffectParameterDestination (QFEffectParameters& panel,
                                                                              juce::Component* clicked) const;
    /** The parameter keys of a type's controls, in the order of QFEffectParameters::getControls. */
    static const juce::StringArray& getEffectParameterKeys (QFEffectType type);
    /** Clears the context menu and fills it for a destination, from the live state's routing. */
    void fillContextMenu (const QFModulationDestDescriptor& destination);
    /** Runs a context menu action on the modulation routing of the state that is live now. */
    void runContextMenuAction (const QFModulationDestDescriptor& destination, ContextMenuAction action, int value = 0);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void selectedLayerChanged (int layer) override;
    void currentPanelChanged (QFEditorPanel panel) override;
    void extraPanelChanged (QFExtraPanel panel) override;
    void browserVisibilityChanged() override;
    void refreshLayerColours() override;

    void selectedPackChanged() override;
    void currentPackChanged() override;

    void showGroupPopupChanged (bool show, juce::Component* anchor, juce::int8 layer) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    void globalFocusChanged (juce::Component* focused) override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void stateAboutToChange() override;
    void stateChanged() override;
    void mpeEnabledChanged() override;

    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The process-wide tooltip window, made when no editor holds it. */
    static std::shared_ptr<juce::TooltipWindow> getSharedTooltipWindow();

private:
    struct PageSlot
    {
        std::unique_ptr<juce::Component> component;
        PageHooks hooks;
    };

    PageSlot& slot (Page page) noexcept { return pages[(size_t) page]; }
    const PageSlot& slot (Page page) const noexcept { return pages[(size_t) page]; }
    void installLookAndFeel();
    /** Builds the pages and overlays that exist and installs them in their places. */
    void buildPages();
    void buildInfoPanel();
    void buildFramePages (QFLibraryPanel& libraryPanel);
    void installEffectsPage (QFState& live);
    void installLayersPanel (QFState& live, QFLibraryPanel& libraryPanel);
    void installArpPage (QFState& live);
    void installMasterPage (QFState& live);
    void buildContextMenu();
    void addContextMenuItem (const juce::String& text, const QFModulationDestDescriptor& destination,
                             ContextMenuAction action, int value = 0, bool enabled = true);
    std::optional<QFModulationDestDescriptor> findHomeDestination (juce::Component* clicked) const;
    std::optional<QFModulationDestDescriptor> findControlsDestination (juce::Component* clicked) const;
    /** The pages of the layers panel, the effect strips and the master page. */
    std::optional<QFModulationDestDescriptor> findDestinationOnLayerAndEffectPages (juce::Component* clicked) const;
    void closeContextMenu();
    /** Gives the keys back to where they played notes last (or to the editor) when the focus went
        nowhere while this window stays the active one and no other window of the program waits. */
    void restoreKeyboardFocus();
    void attachPopupView();
    void setInitialSize();
    void setUpComputerKeyboard();
    std::unique_ptr<QFComputerKeyboard> makeComputerKeyboard();
    void restack();
    /** Whether the editor state shows the page now. */
    bool isShownByEditorState (Page page) const;
    void applyOverlayVisibility (QFExtraPanel panel);
    /** Shows or hides the page; runs its shown or hidden hook. Nothing for an empty place. */
    void setPageVisible (Page page, bool visible);
    bool isPageVisible (Page page) const;
    void repaintPage (Page page);
    void bindPage (Page page, QFState& state);
    void bindSoundsEditorToSelectedLayer();
    void runHook (Page page, std::function<void()> PageHooks::*hook);
    void setFileDragHighlight (bool on);
    void abandonGroupCreation (const juce::MouseEvent& event);
    QFState& getLiveState() const;

    QFManager* manager;
    QFDefaultLAF defaultLookAndFeel;
    std::array<PageSlot, numPages> pages;
    QFInfoPanel* infoPanel = nullptr;
    QFComboBoxLAF menuLookAndFeel;

public:
    std::unique_ptr<juce::PopupMenu> contextMenu;
    bool contextMenuShowing = false;
    QFTouchAndHold touchAndHold;

private:
    /** The control a long press started on; gone when the control was deleted during the press. */
    juce::Component::SafePointer<juce::Component> heldComponent;
    std::shared_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<QFComputerKeyboard> computerKeyboard;
    /** The component that had the focus while the keys last played notes. */
    juce::Component::SafePointer<juce::Component> lastKeyboardFocus;
    QFPopupStackView popupView;
    bool fileDragHighlighted = false;
    bool standalone;
    int maxWidth = 0;
    int maxHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEditor)
};
