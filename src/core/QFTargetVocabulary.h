#pragma once

#include <juce_core/juce_core.h>

/** The names that controls carry as their component identifiers so that modulation can name them
    as targets. A layer control's identifier is its label, one blank and the layer number 1..4
    ("ARP RATE LAYER 2"); the master and wheel controls carry the label alone. Built once at load
    and read-only afterwards. */
namespace QFTargetVocabulary
{
struct ModulationTargetLabels
{
    const juce::String volumeMaster { "VOLUME MASTER" };
    const juce::String panMaster { "PAN MASTER" };
    const juce::String modulationWheel { "MODULATION WHEEL" };
    const juce::String volumeLayer { "VOLUME LAYER" };
    const juce::String panLayer { "PAN LAYER" };
    const juce::String transposeLayer { "TRANSPOSE LAYER" };
    const juce::String fineLayer { "FINE LAYER" };
    const juce::String octaveLayer { "OCTAVE LAYER" };
    const juce::String attackLayer { "ATTACK LAYER" };
    const juce::String decayLayer { "DECAY LAYER" };
    const juce::String sustainLayer { "SUSTAIN LAYER" };
    const juce::String releaseLayer { "RELEASE LAYER" };
    const juce::String arpRateLayer { "ARP RATE LAYER" };
    const juce::String arpSwingLayer { "ARP SWING LAYER" };
};

extern const ModulationTargetLabels modulationTargetLabels;
} // namespace QFTargetVocabulary
