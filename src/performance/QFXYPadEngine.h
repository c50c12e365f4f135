#pragma once

#include <juce_core/juce_core.h>

#include <array>

class QFPlayhead;
class QFState;

/** The XY pad of a state: weights the four layers from a moving point.

    Least form: the weights that the layer renderers read and the per-sample increment that the
    state recomputes on prepare; movement and the stored form come with the engine's own issue. */
class QFXYPadEngine
{
public:
    static constexpr int numLayers = 4;

    QFXYPadEngine (QFPlayhead& playhead, QFState& state);

    /** Recomputes the per-sample increment for the rate. */
    void prepare (double sampleRate);
    /** Audio thread, once per render sub-block after the modulation engines. */
    void process (int numSamples);

    void saveToXml (juce::XmlElement& element) const;
    void loadFromXml (const juce::XmlElement& element);

    double getIncrement() const noexcept { return increment; }

    // The weights as the layer renderers read them.
    bool isActive() const noexcept { return active; }
    bool isLayerEnabled (int layer) const noexcept { return layerEnabled[(size_t) layer]; }
    float getLayerGain (int layer) const noexcept { return layerGain[(size_t) layer]; }

    bool active = false;
    std::array<bool, numLayers> layerEnabled {};
    std::array<float, numLayers> layerGain { 1.0f, 1.0f, 1.0f, 1.0f };
    float movementFrequency = 1.0f;

private:
    QFPlayhead& playhead;
    QFState& state;
    double increment = 0.0;
    double position = 0.0;
};
