#include "ShiftedTone.h"

#include <cmath>

ShiftedTone::ShiftedTone (const void* owner, double sampleRate, double pitch, int quality)
    : phaseStep (2.0 * M_PI * 440.0 / sampleRate),
      stream (ztxCreate (owner, ztxModeStreaming, quality, numChannels, (float) sampleRate, &pullTone, this))
{
    if (stream == nullptr)
        return;
    ztxSetProperty (stream, ztxPropertyPitch, pitch);
    ztxStartAhead (stream, this);
}

ShiftedTone::~ShiftedTone()
{
    ztxDestroy (stream);
}

void ShiftedTone::process (float* const* outputs, int numSamples)
{
    ztxProcess (outputs, numSamples, stream, this);
}

int ShiftedTone::pullTone (float* const* channels, int numSamples, void* user)
{
    auto& tone = *static_cast<ShiftedTone*> (user);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = (float) (0.5 * std::sin (tone.phase));
        tone.phase += tone.phaseStep;
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = value;
    }
    return numSamples;
}
