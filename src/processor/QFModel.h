#pragma once

#include "processor/QFLayerViews.h"

#include <juce_audio_basics/juce_audio_basics.h>

class QFManager;

/** The live, preview and fading sound set-ups of an instance and their mix. */
class QFModel
{
public:
    explicit QFModel (QFManager& owner);

    void prepare (double newSampleRate, int newBlockSize);

    /** Audio thread: renders every state into output (already cleared by the caller). */
    void process (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const QFLayerViews& layerViews);

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    QFManager& manager;
    double sampleRate = 44100.0;
    int blockSize = 512;
};
