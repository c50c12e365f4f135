#pragma once

#include "editor/QFCachedDropShadow.h"
#include "library/QFLibraryManager.h"
#include "performance/QFXYPadEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QFManager;

/** The pad that blends the layers: the outline for the layers taking part (a square for four, a
    triangle for three, a line for two) with their numbers at its corners in the pack colours, a
    glow, a floor shadow and the point. A press or drag places the point inside the outline, a
    double click puts it back in the centre. While the movement runs the audio thread moves the
    point without notifying, so a 33 ms timer repaints. Message thread only. */
class QFXYPadComponent : public juce::Component,
                         public QFXYPadEngine::Listener,
                         public QFLibraryManager::Listener,
                         public juce::Timer
{
public:
    static constexpr int movementRepaintMs = 33;
    static constexpr float padSidePercentOfWidth = 60.0f;
    static constexpr float padDropPercentOfHeight = 10.0f;
    static constexpr float lineTopShare = 0.46f;
    static constexpr float lineBottomShare = 0.54f;
    static constexpr float outlineScale = 1.05f;
    static constexpr float outlineCornerPercent = 5.0f;
    static constexpr float numberFontPercent = 3.0f;
    static constexpr float numberBoxPercent = 5.0f;
    static constexpr float numberRadiusShare = 0.95f;
    static constexpr float glowRadiusShare = 0.707f;
    static constexpr float innerOutlineScale = 0.6f;
    static constexpr float shadowPillPercent = 5.0f;
    static constexpr float pointDiameterPercent = 7.5f;
    static constexpr float pointDotInsetShare = 0.3f;
    static constexpr juce::uint8 numberAlphaActive = 255, numberAlphaInactive = 168;
    static constexpr juce::uint8 glowAlphaActive = 38, glowAlphaInactive = 18;
    static constexpr juce::uint8 pointAlphaActive = 255, pointAlphaInactive = 128;
    static inline const juce::Colour pointColour { 0xffccd0d5 };

    explicit QFXYPadComponent (QFManager& manager);
    ~QFXYPadComponent() override;

    /** Moves the view to the engine's listener list and refreshes timer, point and outline. */
    void bind (QFXYPadEngine& engine);

    juce::Rectangle<float> getPadArea() const noexcept { return padArea; }
    float getPadRadius() const noexcept { return padRadius; }
    juce::Point<float> getPadCentre() const noexcept { return padArea.getCentre(); }
    /** The outline for the given number of layers, in the view's coordinates. */
    juce::Path createOutlinePath (int numLayersTakingPart) const;
    /** Where a press at p puts the point: p when inside the outline, else its nearest point on it. */
    juce::Point<float> constrainToOutline (juce::Point<float> p) const;
    /** The centre of the box of the layer number at the k-th place among the enabled layers. */
    juce::Point<float> getNumberCentre (int place, int numLayersTakingPart) const;
    /** The point's centre for the engine's position. */
    juce::Point<float> getPointCentre() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void xyPositionChanged (float angle, float distance) override;
    void xyActiveChanged (bool active) override;
    void xyMovementActiveChanged (bool moving) override;
    void xyLayersEnabledChanged() override;

    void selectedPackChanged() override;
    void currentPackChanged() override;

    void timerCallback() override;

private:
    int numLayersTakingPart() const;
    bool isPadActive() const;
    void updateTimer();
    void setPositionFromMouse (juce::Point<float> p);
    juce::Path createScaledOutline() const;
    float numberRadius (int numTaking) const;
    void paintNumbers (juce::Graphics& g, int numTaking) const;
    void paintGlow (juce::Graphics& g, const juce::Path& scaledOutline, int numTaking) const;
    void paintFloorShadow (juce::Graphics& g, const juce::Path& scaledOutline);
    void paintPoint (juce::Graphics& g) const;

    QFManager& manager;
    QFXYPadEngine* engine = nullptr;
    juce::Rectangle<float> padArea;
    float padRadius = 1.0f;
    QFCachedDropShadow floorShadow { juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 26), 15, {}) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFXYPadComponent)
};
