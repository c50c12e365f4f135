#pragma once

#include "plugin/clap/QFClapAbi.h"

/** The module's fixed ports: no audio input, five stereo audio outputs named like the processor's
    buses ("Output", then one per layer), and one note port in each direction. */
class QFClapPorts
{
public:
    static constexpr uint32_t numAudioOutputs = 5;
    static constexpr uint32_t channelsPerPort = 2;
    static constexpr uint32_t numOutputChannels = numAudioOutputs * channelsPerPort;

    static uint32_t countAudioPorts (bool isInput);
    static bool getAudioPort (uint32_t index, bool isInput, qfclap::AudioPortInfo& info);

    static uint32_t countNotePorts (bool isInput);
    static bool getNotePort (uint32_t index, bool isInput, qfclap::NotePortInfo& info);
};
