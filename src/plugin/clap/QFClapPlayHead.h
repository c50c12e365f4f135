#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The host's transport as the processor reads it: the last transport the host gave, turned into
    the framework's position record. Written and read on the audio thread only. */
class QFClapPlayHead : public juce::AudioPlayHead
{
public:
    /** The rate that turns the host's seconds into the sample time. */
    void setSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Takes the transport of a block or of a transport event; null when the host has none. */
    void setTransport (const qfclap::TransportEvent* transport) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    static PositionInfo toPosition (const qfclap::TransportEvent& transport, double sampleRate);

    PositionInfo position;
    bool hasTransport = false;
    double sampleRate = 44100.0;
};
