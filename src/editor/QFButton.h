#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <functional>

/** The background style shared by QFTextButton and QFDrawableButton: a rounded shape inset in the
    button, with fill and outline colours for the normal, toggled-on, pressed and disabled looks,
    and an optional ring look (an outer ring in the normal fill around an inner area in the on or
    pressed fill).

    Lengths are percentages of the button's height, so buttons scale with the editor. Owners set
    the fields after construction; a change shows at the next repaint. */
class QFButton
{
public:
    explicit QFButton (juce::Colour background) : backgroundColour (background) {}

    /** Draws the background of the button this style belongs to. */
    void paintBackground (juce::Button& button, juce::Graphics& g, bool pressed) const;

    /** The shape's rectangle inside a button of the given size, before rounding. */
    juce::Rectangle<float> getShapeArea (float width, float height) const;

    bool drawBackground = true;
    /** The shape becomes a square of the shorter inner side, centred. */
    bool squareBackground = false;
    bool drawOutline = false;
    /** Held down, the button keeps its normal colours. */
    bool noPressedLook = false;
    /** Presses, drags and releases with the right button are ignored entirely. */
    bool ignoreRightClick = false;

    float insetXPercent = 12.0f;
    float insetYPercent = 12.0f;
    /** Width of the ring look; 0 turns it off. */
    float ringWidthPercent = 0.0f;
    float cornerPercent = 8.0f;
    float innerCornerPercent = 8.0f;
    float outlineWidthPercent = 2.5f;
    bool roundTopLeft = true, roundTopRight = true, roundBottomLeft = true, roundBottomRight = true;

    /** Fills the whole button first when fully opaque. */
    juce::Colour backgroundColour;
    juce::Colour fillColour { QFColours::buttonFill };
    juce::Colour fillColourOn { QFColours::buttonFillOver };
    juce::Colour fillColourDown { QFColours::buttonFillOver };
    /** Used only when fully opaque. */
    juce::Colour fillColourDisabled { juce::Colours::transparentBlack };
    juce::Colour outlineColour { QFColours::outline };
    juce::Colour outlineColourOn { QFColours::outline };
    juce::Colour outlineColourDown { QFColours::outline };

    /** A white bar along the top edge while toggled on (text buttons only). */
    bool showToggleBar = false;

    /** Called after the framework's own handling of the event. */
    std::function<void (const juce::MouseEvent&)> onMouseDown, onMouseUp, onMouseDrag;

protected:
    ~QFButton() = default;

    /** True when the event must not reach the button at all. */
    bool ignores (const juce::MouseEvent& event) const { return ignoreRightClick && event.mods.isRightButtonDown(); }

private:
    juce::Colour getOutlineColour (const juce::Button& button, bool pressed) const;
    void paintRing (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area, const juce::Path& shape,
                    bool pressed) const;
    void paintPlain (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area,
                     const juce::Path& shape, bool pressed) const;
};
