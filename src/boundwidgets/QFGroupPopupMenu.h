#pragma once

#include "core/qfl/ViewportDragScroller.h"
#include "editor/QFDropDownMenu.h"
#include "editor/QFTextButton.h"

#include <memory>
#include <vector>

class QFManager;
class QFGroupManager;

/** The pop-up list of sound groups over a layer strip (the anchor): every group the group manager
    knows, in its order, with the layer's current group lit. A click on a row loads that group
    into the layer and closes the list; the list also scrolls by dragging, and a drag is never a
    click.

    The editor opens and closes it when the group manager's showGroupPopup flag changes; a press
    outside the components with the ID menuAreaId closes it through the group manager. */
class QFGroupPopupMenu : public QFDropDownMenu
{
public:
    static constexpr const char* menuAreaId = "GroupPopMenuArea";
    static constexpr const char* groupProperty = "group";
    static constexpr int radioGroup = 32;
    static constexpr float rowFontPercent = 32.0f;
    /** The list box starts this far down the editor, percent of its height. */
    static constexpr float topPercent = 23.0f;
    /** Gap between the list box and the anchor, percent of the editor's height. */
    static constexpr float gapPercent = 0.5f;

    /** The rows: one text button per group key. */
    class ListOfGroups : public juce::Component
    {
    public:
        explicit ListOfGroups (QFGroupPopupMenu& menu);

        /** Rebuilds the rows from the group manager's keys; nothing while the menu has no layer. */
        void prepareToShow();
        const std::vector<std::unique_ptr<QFTextButton>>& getRows() const noexcept { return rows; }

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void resized() override;

    private:
        std::unique_ptr<QFTextButton> makeRow (const juce::String& groupKey);

        QFGroupPopupMenu& menu;
        std::vector<std::unique_ptr<QFTextButton>> rows;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListOfGroups)
    };

    explicit QFGroupPopupMenu (QFManager& manager);
    ~QFGroupPopupMenu() override;

    /** Shows the list for the layer above the anchor, rebuilt and scrolled to the layer's group. */
    void open (juce::Component* anchor, int layer);
    void close();

    /** True for a component that belongs to the open list (its own ID or a parent's is menuAreaId):
        a press there does not close the list. */
    static bool isInsideMenuArea (const juce::Component* component);

    int getLayer() const noexcept { return layer; }
    int getScrollIndex() const noexcept { return scrollIndex; }
    ListOfGroups& getList() noexcept { return list; }
    QFGroupManager& getGroupManager() noexcept { return groupManager; }
    qfl::ViewportDragScroller& getDragScroller() noexcept { return dragScroller; }

    bool hitTest (int x, int y) override;
    void resized() override;

protected:
    juce::Rectangle<float> getListBoxAreaFor (juce::Rectangle<int> anchorBounds) const override;
    /** Clears the group manager's flag, on which the editor hides the list. */
    void closeList() override;

private:
    QFManager& manager;
    QFGroupManager& groupManager;
    qfl::ViewportDragScroller dragScroller { getViewport() };
    int layer = -1;
    ListOfGroups list { *this };
    int scrollIndex = 0;

    friend class ListOfGroups;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFGroupPopupMenu)
};
