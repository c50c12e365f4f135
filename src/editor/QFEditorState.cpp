/*
 * Copies the editor's size, panel and map-lines switch to and from attributes of one XML element.
 */
#include "editor/QFEditorState.h"

QFEditorState::QFEditorState (QFManager& owner) : manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFEditorState::saveToXml (juce::XmlElement& state) const
{
    state.setAttribute ("e-width", bounds.getWidth());
    state.setAttribute ("e-height", bounds.getHeight());
    state.setAttribute ("e-panel", currentPanel);
    state.setAttribute ("e-mapLines", mapLines ? 1 : 0);
}

void QFEditorState::loadFromXml (const juce::XmlElement& state)
{
    // Only width and height are stored, so loading puts the position back to 0, 0.
    bounds = { 0, 0, state.getIntAttribute ("e-width", defaultWidth), state.getIntAttribute ("e-height", defaultHeight) };
    currentPanel = state.getIntAttribute ("e-panel", 0);
    mapLines = state.getBoolAttribute ("e-mapLines", true);
}
