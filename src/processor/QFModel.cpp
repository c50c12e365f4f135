/*
 * Keeps the sample rate and block size last given to prepare; process leaves its buffers as they
 * are.
 */
#include "processor/QFModel.h"

QFModel::QFModel (QFManager& owner) : manager (owner)
{
    juce::ignoreUnused (manager);
}

void QFModel::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
}

void QFModel::process (juce::AudioBuffer<float>&, juce::MidiBuffer&, const QFLayerViews&) {}
