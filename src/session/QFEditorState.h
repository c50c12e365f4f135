#pragma once

#include "core/QFConstants.h"
#include "core/qfl/ListenerList.h"
#include "session/QFEditorPanel.h"
#include "session/QFExtraPanel.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** What the editor window shows: its size, the selected layer, the open page, the overlay panel,
    whether the library browser is shown, whether mapped ranges are drawn, the folder of the
    sample files last given to the mapping editor, and the pack colour the open colour picker edits.

    The instance keeps it, not the editor, so it survives while the host closes and reopens the
    window. The pages change it through the setters (message thread) and follow it as listeners;
    message-thread callers may read the fields directly. Size, page and map lines are stored in
    the host state document; the rest lasts as long as the instance. */
class QFEditorState
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectedLayerChanged (int /*layer*/) {}
        virtual void currentPanelChanged (QFEditorPanel) {}
        virtual void extraPanelChanged (QFExtraPanel) {}
        /** The listener reads browserVisible. */
        virtual void browserVisibilityChanged() {}
        virtual void mapLinesChanged (bool /*on*/) {}
        /** Sent by nothing in the session: the editor repaints the layer colours. */
        virtual void refreshLayerColours() {}
        /** The colour picker of pack colour colourIndex is to close; with cancel its row first puts
            back pickerColour. */
        virtual void colourPickerCloseRequested (bool /*cancel*/, juce::uint8 /*colourIndex*/) {}
    };

    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;
    static constexpr int numLayers = QFConstants::numLayers;

    QFEditorState();

    /** The editor's size; x and y stay 0. No notification. */
    void setEditorSize (int width, int height);
    /** No notification. */
    void setLastFolder (const juce::String& folder);
    /** Notifies also when unchanged; limited to the four layers. */
    void setSelectedLayer (int layer);
    /** Closes the overlay, hides the browser when a page opens, and opens the page, or closes it
        when it is the one already open. */
    void setCurrentPanel (QFEditorPanel panel);
    /** Notifies also when unchanged; toggling is the caller's business. */
    void setExtraPanel (QFExtraPanel panel);
    /** Showing the browser closes the overlay first. Nothing happens when unchanged. */
    void setBrowserVisible (bool visible);
    /** Nothing happens when unchanged. */
    void setMapLines (bool on);
    /** Tells the colour selector of pickerColourIndex to close (and with cancel to restore
        pickerColour first). */
    void closeColourPicker (bool cancel);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Writes "e-width", "e-height", "e-panel" and "e-mapLines" on a host state's root. */
    void saveToXml (juce::XmlElement& state) const;
    /** Reads the four attributes, with their defaults where they are missing. */
    void loadFromXml (const juce::XmlElement& state);

    juce::Rectangle<int> getBounds() const noexcept { return bounds; }
    int getSelectedLayer() const noexcept { return selectedLayer.load (std::memory_order_relaxed); }
    QFEditorPanel getCurrentPanel() const noexcept { return currentPanel; }
    QFExtraPanel getExtraPanel() const noexcept { return extraPanel; }
    bool isBrowserVisible() const noexcept { return browserVisible; }
    bool getMapLines() const noexcept { return mapLines; }
    juce::String getLastFolder() const { return lastFolder; }

    juce::Rectangle<int> bounds { 0, 0, defaultWidth, defaultHeight };
    /** Also read by the audio thread: the layer that gets the mapping keyboard's notes. */
    std::atomic<int> selectedLayer { 0 };
    QFEditorPanel currentPanel = QFEditorPanel::none;
    QFExtraPanel extraPanel = QFExtraPanel::none;
    bool browserVisible = false;
    bool mapLines = true;
    juce::String lastFolder;
    /** The pack colour (0-6) the open colour picker edits, and its colour when the picker opened. */
    juce::uint8 pickerColourIndex = 0;
    juce::Colour pickerColour;

private:
    void closeExtraPanel();
    void hideBrowserForPage (QFEditorPanel panel);
    /** Closes the overlay, hides the browser when the requested page is a real one, and shows shown. */
    void openPanel (QFEditorPanel shown, QFEditorPanel requested);
    static QFEditorPanel storedPanel (int number);

    qfl::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (QFEditorState)
};
