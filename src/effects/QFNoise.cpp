/*
 * Adds looped noise to a buffer by driving an engine that owns the synthesiser. Both entry points,
 * process for a block and handleMidi for a single message, sync the engine first, so a requested
 * reset and the current parameters apply before the note does. release and reset only raise the
 * request that this sync carries out.
 */
#include "effects/QFNoise.h"

#include "effects/QFNoiseEngine.h"

#include <algorithm>

namespace QFEffects
{
QFNoise::QFNoise (QFPlayhead* playheadRecord)
    : QFEffectBase (playheadRecord, std::make_unique<State>()), engine (std::make_unique<QFNoiseEngine>())
{
}

QFNoise::~QFNoise() = default;

void QFNoise::prepare (double sampleRate, int)
{
    engine->prepare (sampleRate);
    engine->syncParameters (getNoiseState());
}

void QFNoise::release()
{
    engine->requestReset();
}

void QFNoise::reset()
{
    engine->requestReset();
}

void QFNoise::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;

    engine->syncParameters (getNoiseState());
    auto& synth = engine->getSynth();

    // Each event takes effect at its own position; only channel messages of up to 3 bytes count.
    constexpr int longestChannelMessage = 3;
    // With events at 0, 100 and 100 in 256 samples: the first is handled, 0 to 99 rendered, both
    // later ones handled, then 100 to 255 rendered.
    int start = 0;
    for (const auto event : midi)
    {
        const int position = event.samplePosition;
        if (position >= numSamples)
            break;
        if (event.numBytes > longestChannelMessage)
            continue;
        if (position > start)
            synth.render (buffer, start, position - start);
        synth.handleMessage (event.getMessage());
        // Never moves back, so no sample gets the noise added twice.
        start = std::max (start, position);
    }

    synth.render (buffer, start, numSamples - start);
}

void QFNoise::handleMidi (const juce::MidiMessage& message)
{
    engine->syncParameters (getNoiseState());
    engine->getSynth().handleMessage (message);
}

bool QFNoise::isSounding() const
{
    // A requested reset already counts as silence, although the voice stops only at the next sync.
    return ! engine->isResetPending() && engine->getSynth().getVoice().isVoiceActive();
}
} // namespace QFEffects
