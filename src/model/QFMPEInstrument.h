#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A layer's MPE instrument: it turns the layer's MIDI into MPE notes for the layer's MPE
    synthesiser while MPE input is on. Its zone layout follows the instance's pitch-bend depths. */
class QFMPEInstrument : public juce::MPEInstrument
{
public:
    QFMPEInstrument();
    ~QFMPEInstrument() override;
};
