#pragma once

#include "engine/QFVoicePosition.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class QFManager;
class QFLayer;
class QFSamplerSound;

/** The sound editor's waveform view: the first selected sound of the bound layer, zoomed by its
    zoom values, with start and end markers, loop zones and region, fades, loop cross-fades and
    the read heads of the voices playing it. Dragging a marker or the loop region writes through
    the layer's sound-list operations, with one undo step per press. A 33 ms timer repaints only
    the marker band, and only while something there moves. Message thread only. */
class QFThumbnailComponent : public juce::Component, private juce::Timer
{
public:
    /** Where the parts of the view go for a component size and a sound's zoom and region. */
    struct Layout
    {
        int margin = 0;
        int innerWidth = 0;
        juce::Rectangle<int> waveformArea;
        juce::Rectangle<int> markerArea;
        juce::Rectangle<float> startZone, endZone;
        float startLineX = 0, endLineX = 0, lineWidth = 0;

        static Layout compute (int width, int height, float zoomLeft, float zoomRight, float start, float end);
    };

    explicit QFThumbnailComponent (QFManager& manager);
    ~QFThumbnailComponent() override;

    QFLayer* layer = nullptr;
    /** Keeps the timer repainting until a fully loaded waveform has been drawn. */
    bool needsRefresh = false;

    bool isShowingVoices() const noexcept { return wasPlaying; }
    /** The marker area grown upward by 6 % of the height, cut to the view. */
    juce::Rectangle<int> getMarkerBand() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;

private:
    enum class Zone
    {
        none,
        startMarker,
        endMarker,
        loopStart,
        loopEnd,
        loopRegion
    };

    struct ShownVoice
    {
        float position, otherPosition, level;
    };

    void timerCallback() override;
    QFSamplerSound* shownSound() const;
    int selectionSize() const;
    void paintSound (juce::Graphics& g, QFSamplerSound& sound);
    bool paintWaveform (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout);
    void paintLoading (juce::Graphics& g, juce::AudioThumbnail& thumbnail, const Layout& layout);
    void paintVoices (juce::Graphics& g, const Layout& layout);
    void paintFades (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout);
    void paintLoop (juce::Graphics& g, QFSamplerSound& sound, const Layout& layout);
    void paintMarkers (juce::Graphics& g, const Layout& layout);
    Zone hitTestZones (juce::Point<int> point) const;
    float fractionOf (float x) const;

    QFManager& manager;
    bool wasPlaying = false;
    juce::Rectangle<int> markerArea;
    juce::Rectangle<float> startZone, endZone;
    juce::Rectangle<int> loopStartZone, loopEndZone, loopRegionZone;
    Zone drag = Zone::none;
    float pressStart = 0, pressEnd = 0, pressLoopStart = 0, pressLoopEnd = 0;
    std::vector<QFVoicePosition> voiceCopy;
    std::vector<ShownVoice> shownVoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFThumbnailComponent)
};
