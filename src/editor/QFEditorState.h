#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

class QFManager;

/** What the editor window shows, kept by the instance so that it survives the window.

    Least form: the size, the selected layer, the open page and the mapped-ranges switch, with the
    four attributes of the host state document; setters, listeners and the rest come with the
    editor's own issue. */
class QFEditorState
{
public:
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;

    explicit QFEditorState (QFManager& owner);

    /** Writes "e-width", "e-height", "e-panel" and "e-mapLines" on the state element. */
    void saveToXml (juce::XmlElement& state) const;
    /** Reads the four attributes, with their defaults where they are missing. */
    void loadFromXml (const juce::XmlElement& state);

    juce::Rectangle<int> bounds { 0, 0, defaultWidth, defaultHeight };
    /** Read by the audio thread: the layer that gets the mapping keyboard's notes. */
    std::atomic<int> selectedLayer { 0 };
    int currentPanel = 0;
    bool mapLines = true;

private:
    QFManager& manager;
};
