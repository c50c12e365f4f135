#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QFLayer;
class QFSamplerSound;
class QFSoundsMappingsEditor;

/** One sound on the mapping editor's map: a rectangle over its keys (across) and velocities (down,
    127 at the top). A press selects the sound (Shift adds it to the selection); a drag by the body
    moves the selected sounds, by a side edge changes their key range (only while they all share
    one key range), by the top or bottom edge their velocity range; past the map's ends a side drag
    widens the visible keys. A double click maps the selected sounds across the keyboard. Each
    gesture that moves more than a pixel records one undo snapshot before its first change.

    The mapping editor (its parent) places it and answers the key and velocity under a point. */
class QFSoundMappedComponent : public juce::Component
{
public:
    static constexpr const char* componentID = "SoundMappedBox";

    enum class DragZone
    {
        none,
        leftEdge,
        rightEdge,
        topEdge,
        bottomEdge,
        body
    };

    /** Each edge zone is this share of the rectangle's width (sides) or height (top and bottom). */
    static constexpr float edgeZonePercent = 10.0f;
    /** A gesture starts once the mouse is further than this from the press. */
    static constexpr int dragThresholdPixels = 1;

    QFSoundMappedComponent (QFLayer& layer, QFSamplerSound& sound);

    QFSamplerSound& getSound() const noexcept { return sound; }
    bool isSoundSelected() const;
    /** Side edges change key ranges only when every selected sound has the first one's key range. */
    bool canDragLeftOrRight() const;
    DragZone zoneAt (juce::Point<float> position) const;
    /** From a press on it to the release: the mapping editor keeps it through its refreshes. */
    bool isInGesture() const noexcept { return gestureInProgress; }

    /** The name the map shows for a sound: its current sample's file name (after the last "/" or
        "\"), empty when it has no sample. */
    static juce::String displayedName (const QFSamplerSound& sound);
    /** The rectangle's fill for a sound of the base colour (blue, or green for several recordings). */
    static juce::Colour fillColour (juce::Colour base);
    /** The outline a selected sound of the base colour gets. */
    static juce::Colour outlineColour (juce::Colour base);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    QFSoundsMappingsEditor* getMap() const;
    juce::Colour baseColour() const;
    float bodyHeight() const;
    void paintRootDot (juce::Graphics& g, float side) const;
    void paintName (juce::Graphics& g) const;
    float rootDotSide() const;

    void selectByPressRule (const juce::ModifierKeys& mods);
    void startGestureOnce (const juce::MouseEvent& event);
    void dragZone (int key, int velocity, float parentX);
    void dragLeftEdge (int key, float parentX);
    void dragRightEdge (int key, float parentX);
    void autoScroll (float parentX);

    QFLayer& layer;
    QFSamplerSound& sound;

    int keyGrabOffset = 0;
    int velocityGrabOffset = 0;
    DragZone zone = DragZone::none;
    juce::Rectangle<float> leftZone, rightZone, topZone, bottomZone;
    bool dragStarted = false;
    bool gestureInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFSoundMappedComponent)
};
