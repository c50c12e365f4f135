#pragma once

#include "library/QFLibraryManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QFManager;
class QFTagSelectorPanel;

/** The tag filter of the library page: a "Genre" button with one coloured chip per filter tag.
    A click opens the shared tag selector with the filter's tags; its changes update the chips and
    the library's tag filter. A chip's close button takes its tag out of the filter.

    The chips mirror the filter as this box changed it; a change made elsewhere shows when the box
    is made again. Message thread only. */
class QFFilterBox : public juce::Button
{
public:
    class TagComponent;
    using Tags = QFLibraryManager::Tags;

    static constexpr int numColourSlots = 4;

    QFFilterBox (QFManager& manager, QFTagSelectorPanel* tagSelector);
    ~QFFilterBox() override;

    void removeTagComponent (juce::uint8 tag);
    /** What the tag selector reports while the box opened it. */
    void applyFilterTags (const Tags& tags);

    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void resized() override;

    std::vector<std::unique_ptr<TagComponent>> tagComponents;
    juce::uint8 nextColourSlot = 0;

private:
    void addTagComponent (juce::uint8 tag);
    void removeTagThroughChip (juce::uint8 tag);
    bool isColourSlotTaken (juce::uint8 slot) const;

    QFManager& manager;
    QFLibraryManager& libraryManager;
    QFTagSelectorPanel* tagSelector;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QFFilterBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFFilterBox)
};
