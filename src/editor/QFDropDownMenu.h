#pragma once

#include "editor/QFCachedDropShadow.h"
#include "editor/QFDrawableButton.h"

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor's two drop-down lists share: a transparent overlay as large as the editor on
    which only a list box is drawn, next to the component that opened it (the anchor). The box
    holds a scroll arrow strip at its top and at its bottom and, between them, a viewport without
    scroll bars (the mouse wheel still scrolls) that shows the list of rows. Rows are 4.5 % of the
    overlay's height; opening scrolls the current row into view in proportion to its place. Escape
    closes the list while the keys are in it, as it closes the framework's menus. */
class QFDropDownMenu : public juce::Component
{
public:
    static constexpr float rowHeightPercent = 4.5f;
    /** The arrow strips are this part of a row high. */
    static constexpr float arrowStripRows = 0.75f;
    /** One arrow step, percent of the overlay's height. */
    static constexpr float scrollStepPercent = 0.5f;
    static constexpr int arrowImageInsetPercent = 32;
    static constexpr int arrowRepeatFirstMs = 100;
    static constexpr int arrowRepeatMs = 15;
    static constexpr float boxCorner = 7.0f;
    static constexpr float outlineThickness = 0.25f;
    static inline const juce::Colour shadowColour = QFColours::dropShadow;
    static constexpr int shadowRadius = 10;

    QFDropDownMenu();
    ~QFDropDownMenu() override;

    juce::Component* getAnchor() const noexcept { return anchor.getComponent(); }
    juce::Rectangle<float> getListBoxArea() const noexcept { return listBoxArea; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    QFDrawableButton& getUpButton() noexcept { return upButton; }
    QFDrawableButton& getDownButton() noexcept { return downButton; }

    /** One row's height in pixels. */
    int getRowHeight() const;
    /** Moves the view by one arrow step: up for a negative direction, down for a positive one. */
    void scrollOneStep (int direction);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    /** Closes the list through whatever opens and closes it, loading nothing. */
    virtual void closeList() = 0;

    /** The list box area for an anchor at these bounds (overlay coordinates). */
    virtual juce::Rectangle<float> getListBoxAreaFor (juce::Rectangle<int> anchorBounds) const = 0;

    /** Places arrows, viewport and list for numRows rows, and scrolls so that row scrollIndex
        shows in proportion to its place. Nothing is placed while there is no anchor. */
    void layOutListBox (juce::Component& list, int numRows, int scrollIndex);

    juce::Component::SafePointer<juce::Component> anchor;

private:
    void setUpArrow (QFDrawableButton& button, const juce::String& normal, const juce::String& pressed, int direction);

    juce::Viewport viewport;
    QFDrawableButton upButton { juce::Colours::transparentBlack };
    QFDrawableButton downButton { juce::Colours::transparentBlack };
    juce::Rectangle<float> listBoxArea;
    QFCachedDropShadow shadow { juce::DropShadow (juce::Colour (shadowColour), shadowRadius, {}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFDropDownMenu)
};
