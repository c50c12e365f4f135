/*
 * Holds the editor's view state and tells its listeners when a setter changes it. Page changes run
 * through openPanel, which closes the overlay, hides the browser if need be and then shows the
 * page, so listeners may get several calls for one request. Saving and loading carry the size,
 * page and map lines as attributes of the host state, and loading goes through the same notifying
 * paths as the setters, except for the size.
 */
#include "session/QFEditorState.h"

QFEditorState::QFEditorState()
    : lastFolder (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName())
{
}

void QFEditorState::setEditorSize (int width, int height)
{
    bounds = { 0, 0, width, height };
}

void QFEditorState::setLastFolder (const juce::String& folder)
{
    lastFolder = folder;
}

void QFEditorState::setSelectedLayer (int layer)
{
    // Pages index the state's layers with it.
    selectedLayer.store (juce::jlimit (0, numLayers - 1, layer), std::memory_order_relaxed);
    // Listeners get the limited value, not the one passed in.
    listeners.call ([this] (Listener& l) { l.selectedLayerChanged (getSelectedLayer()); });
}

void QFEditorState::closeExtraPanel()
{
    setExtraPanel (QFExtraPanel::none);
}

void QFEditorState::hideBrowserForPage (QFEditorPanel panel)
{
    if (panel == QFEditorPanel::none || ! browserVisible)
        return;

    browserVisible = false;
    listeners.call (&Listener::browserVisibilityChanged);
}

void QFEditorState::setCurrentPanel (QFEditorPanel panel)
{
    // Asking for the open page shows none but still passes the page itself as the request, so the
    // browser is hidden in that case too.
    openPanel (panel == currentPanel ? QFEditorPanel::none : panel, panel);
}

void QFEditorState::openPanel (QFEditorPanel shown, QFEditorPanel requested)
{
    closeExtraPanel();
    hideBrowserForPage (requested);
    // The overlay's and the browser's listeners have run by now and still saw the former page.
    currentPanel = shown;
    listeners.call ([this] (Listener& l) { l.currentPanelChanged (currentPanel); });
}

void QFEditorState::setExtraPanel (QFExtraPanel panel)
{
    extraPanel = panel;
    listeners.call ([this] (Listener& l) { l.extraPanelChanged (extraPanel); });
}

void QFEditorState::setBrowserVisible (bool visible)
{
    if (browserVisible == visible)
        return;

    // The overlay goes first, so the browser's listeners already find it closed.
    if (visible)
        closeExtraPanel();
    browserVisible = visible;
    listeners.call (&Listener::browserVisibilityChanged);
}

void QFEditorState::setMapLines (bool on)
{
    if (mapLines == on)
        return;

    mapLines = on;
    listeners.call ([this] (Listener& l) { l.mapLinesChanged (mapLines); });
}

void QFEditorState::closeColourPicker (bool cancel)
{
    listeners.call ([this, cancel] (Listener& l) { l.colourPickerCloseRequested (cancel, pickerColourIndex); });
}

void QFEditorState::saveToXml (juce::XmlElement& state) const
{
    state.setAttribute ("e-width", bounds.getWidth());
    state.setAttribute ("e-height", bounds.getHeight());
    state.setAttribute ("e-panel", (int) currentPanel);
    state.setAttribute ("e-mapLines", mapLines ? 1 : 0);
}

// Numbers 0 to 8 are accepted; a page added after chords needs this upper limit moved with it.
QFEditorPanel QFEditorState::storedPanel (int number)
{
    // A page number no editor knows opens no page.
    return juce::isPositiveAndNotGreaterThan (number, (int) QFEditorPanel::chords) ? (QFEditorPanel) number
                                                                                   : QFEditorPanel::none;
}

void QFEditorState::loadFromXml (const juce::XmlElement& state)
{
    const int height = state.getIntAttribute ("e-height", defaultHeight);
    const int width = state.getIntAttribute ("e-width", defaultWidth);
    setEditorSize (width, height);

    // The stored page is opened as it is, without the toggle of setCurrentPanel.
    const auto panel = storedPanel (state.getIntAttribute ("e-panel", (int) QFEditorPanel::none));
    // A stored none leaves the browser as it is, yet the page's listeners are still called.
    openPanel (panel, panel);

    setMapLines (state.getBoolAttribute ("e-mapLines", true));
}
