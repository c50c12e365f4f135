#pragma once

#include "core/QFColours.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the editor's drop-down lists and their popup menus: a rounded box with an arrow
    image and an optional fixed title, and popups of rounded items on a rounded dark background.
    Panels own one per differently styled group of boxes, set the fields after construction and
    assign it with setLookAndFeel. Lengths are percentages of the box's or item's size. */
class QFComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    /** The item text that gets a taller item with a line under it: the empty effect slot. */
    static constexpr const char* emptyItemText = "Empty";
    static constexpr int emptyItemExtraHeight = 5;
    static constexpr float popupCorner = 7.0f;
    static constexpr float itemCorner = 4.0f;

    QFComboBoxLAF();

    /** A fixed text on the box's left part when not empty. */
    juce::String title;
    float titleXPercent = 26.0f;
    float arrowXPercent = 88.5f;
    float titleYPercent = 0.0f;
    float arrowYPercent = 0.0f;
    juce::Colour backgroundColour { QFColours::buttonFill };
    float fontHeightPercent = 37.7f;
    float textXPercent = 0.0f;
    float textYPercent = 0.0f;
    /** Text height of popup items and section headers, percent of their height. */
    float popupItemTextPercent = 23.0f;
    float popupFontHeight = 22.0f;
    int popupItemHeight = 45;
    /** Box corner, percent of the inner height (50: round ends). */
    float cornerPercent = 50.0f;
    bool popupItemWidthFromText = false;
    int popupMinColumns = 1;
    bool arrowAlwaysOn = false;
    float insetPercent = 5.0f;
    bool showArrow = true;
    juce::Colour popupTickedTextColour { QFColours::text };
    juce::Colour popupTextColour { QFColours::textDimmed };
    juce::Colour titleColour { QFColours::textDimmed };
    juce::Colour sectionHeaderColour { QFColours::text };

    /** The box's shape and the arrow's square in a box of the given size. */
    juce::Rectangle<float> getBoxArea (int width, int height) const;
    juce::Rectangle<float> getArrowArea (int width, int height) const;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

protected:
    /** The popup menu font at another height. */
    juce::Font getPopupMenuFontOfHeight (float height) const;
    static void drawSeparator (juce::Graphics& g, juce::Rectangle<float> area);

private:
    void drawArrow (juce::Graphics& g, int width, int height, juce::ComboBox& box) const;
    void drawTitle (juce::Graphics& g, int width, int height) const;
};
