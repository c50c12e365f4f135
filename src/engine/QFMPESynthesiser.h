#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class QFMPEInstrument;
class QFPlayhead;
class QFModulationManager;
class QFLayer;

/** A layer's MPE sampler, bound to the layer's MPE instrument: while MPE input is on, the layer
    renderer feeds the instrument and renders this synthesiser beside the plain one.

    Least form: the framework's MPE synthesiser without voices, so a layer in MPE mode renders
    silence; its voices, their note rules and their rendering into the effects-stack channel of each
    note come with the MPE synthesiser's own issue. */
class QFMPESynthesiser : public juce::MPESynthesiser
{
public:
    QFMPESynthesiser (QFMPEInstrument& instrument, QFPlayhead& playhead, QFModulationManager* modulationManager,
                      QFLayer& layer);
    ~QFMPESynthesiser() override;

private:
    QFPlayhead& playhead;
    QFModulationManager* modulationManager;
    QFLayer& layer;
};
