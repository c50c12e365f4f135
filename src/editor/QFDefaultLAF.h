#pragma once

#include "editor/QFComboBoxLAF.h"

/** The look the editor sets on itself, so that every framework widget without a look of its own
    (text editors, labels, tooltips, call-out boxes, scroll bars, popup menus, plain text buttons,
    the stand-alone window's title bar) takes the instrument's dark look. Combo boxes are drawn as
    QFComboBoxLAF draws them; popup items get a compact look of their own. */
class QFDefaultLAF : public QFComboBoxLAF
{
public:
    static constexpr int popupItemHeightDefault = 25;
    static constexpr float tooltipFontHeight = 14.0f;
    static constexpr float tooltipMaxWidth = 400.0f;

    QFDefaultLAF();

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawCornerResizer (juce::Graphics& g, int width, int height, bool isMouseOver, bool isMouseDragging) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                     int titleSpaceX, int titleSpaceWidth, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                   juce::Image& cachedImage) override;

    /** The tooltip's text laid out with balanced lines, as both tooltip methods use it. */
    static juce::TextLayout layOutTooltip (const juce::String& text);
};
