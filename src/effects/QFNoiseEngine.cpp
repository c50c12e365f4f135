/*
 * Carries a noise effect's settings and reset requests over to its synthesiser. prepare silences
 * the voice directly, while a requested reset waits in an atomic flag until syncParameters runs.
 * Tune, volume and envelope are written at each sync, the recording only when its index changes.
 */
#include "effects/QFNoiseEngine.h"

namespace
{
constexpr int lastRecording = QFNoiseSamples::numRecordings - 1;
}

QFNoiseEngine::QFNoiseEngine()
    : samples (QFNoiseSamples::getSharedInstance()), synth (std::make_unique<QFNoiseSynth> (samples->getRecording (0)))
{
}

void QFNoiseEngine::prepare (double sampleRate)
{
    synth->setCurrentPlaybackSampleRate (sampleRate);
    synth->stopVoiceAtOnce();
    synth->releaseAllPedals();
}

void QFNoiseEngine::syncParameters (const QFEffects::QFNoise::State& state)
{
    // Reads and clears the flag in one step, so a request arriving after it stays for the next
    // sync.
    if (resetRequested.exchange (false))
    {
        synth->stopVoiceAtOnce();
        synth->releaseAllPedals();
    }

    followType (std::min (state.type.getTyped(), lastRecording));

    auto& sound = synth->getSound();
    sound.tune = state.tune.getTyped();
    sound.volume = state.volume.getValue();

    synth->getVoice().setEnvelopeParameters (
        { state.attack.getTyped(), state.decay.getTyped(), state.sustain.getTyped(), state.release.getTyped() });
}

void QFNoiseEngine::followType (int type)
{
    if (type == currentType)
        return;
    // Shares the decoded samples: no allocation, and the set keeps them alive.
    synth->getSound().shareRecordingOf (samples->getRecording (type));
    currentType = type;
}
