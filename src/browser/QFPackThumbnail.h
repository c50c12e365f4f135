#pragma once

#include "browser/QFLibraryThumbnail.h"
#include "editor/QFDrawableButton.h"
#include "editor/QFTextButton.h"

#include <memory>

class QFLibraryManager;

/** A tile of the pack grid: the pack's icon (or a grey placeholder) and name, an edit button for
    a new icon and a "..." button for the pack's menu. It is also where dragged user presets are
    dropped to move them into the pack; the preset row finds it by its component ID. */
class QFPackThumbnail : public QFLibraryThumbnail, public juce::DragAndDropTarget
{
public:
    static constexpr const char* componentId = "pT";
    static constexpr int maxShownNameLength = 17;

    QFPackThumbnail (qfl::ViewportDragScroller* dragScroller, const juce::Image* backgroundImage,
                     QFLibraryManager& libraryManager, juce::int16 packIndex);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** Moves the user presets of a preset drag description into this pack (pack presets stay),
        then saves the library index. */
    void dropPresets (const juce::var& description);

    /** A name longer than 17 code points shows its first 16 and "..". */
    static juce::String shortenName (const juce::String& name);
    juce::String getPackName() const;

    std::unique_ptr<QFTextButton> menuButton;
    std::unique_ptr<QFDrawableButton> editButton;
    QFLibraryManager& libraryManager;
    const juce::int16 packIndex;

private:
    void paintPlaceholderIcon (juce::Graphics& g);
};
