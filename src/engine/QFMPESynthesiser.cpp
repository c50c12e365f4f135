/*
 * Builds the JUCE synthesiser on the caller's instrument and refers to the playhead and layer
 * without owning them, so they must outlive it.
 */
#include "engine/QFMPESynthesiser.h"

#include "engine/QFMPEInstrument.h"

QFMPESynthesiser::QFMPESynthesiser (QFMPEInstrument& instrument, QFPlayhead& playheadRecord,
                                    QFModulationManager* routing, QFLayer& owner)
    : juce::MPESynthesiser (instrument), playhead (playheadRecord), modulationManager (routing), layer (owner)
{
    juce::ignoreUnused (playhead, modulationManager, layer);
}

QFMPESynthesiser::~QFMPESynthesiser() = default;
