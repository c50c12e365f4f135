#include "model/QFMPESynthesiser.h"

#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoiceMPE.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFMPEInstrument.h"
#include "model/QFModulationManager.h"
#include "session/QFPlayhead.h"

#include <utility>

QFMPESynthesiser::QFMPESynthesiser (QFMPEInstrument& instrument, QFPlayhead& playheadRecord,
                                    QFModulationManager* routing, QFLayer& owner)
    : juce::MPESynthesiser (instrument),
      layerInstrument (instrument),
      playhead (playheadRecord),
      modulationManager (routing),
      layer (owner)
{
    // The notes' callbacks come from the layer's instrument's own list.
    layerInstrument.addListener (this);
    for (int i = 0; i < numVoices; ++i)
        addVoice (new QFSamplerVoiceMPE (chunkBuffer));
}

QFMPESynthesiser::~QFMPESynthesiser()
{
    noticeDelivery.cancel();
    layerInstrument.removeListener (this);
}

void QFMPESynthesiser::turnOffAllVoices (bool allowTailOff)
{
    // The framework's version releases the notes through a function of the framework's instrument
    // that the layer's instrument cannot override, so the layer's instrument releases them here.
    juce::MPESynthesiser::turnOffAllVoices (allowTailOff);
    layerInstrument.releaseAllNotes();
}

void QFMPESynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    juce::MPESynthesiserBase::setCurrentPlaybackSampleRate (newRate);
    turnOffAllVoices (false); // the voices under their lock, then the instrument under its own

    const juce::ScopedLock sl (voicesLock);
    for (auto* voice : voices)
        voice->setCurrentSampleRate (newRate);
}

void QFMPESynthesiser::makeVoiceSources()
{
    // Voices without sources have never started a note, so the audio thread does not look at them.
    for (auto* voice : voices)
        static_cast<QFSamplerVoiceMPE*> (voice)->makeSources();
}

QFSamplerVoiceMPE& QFMPESynthesiser::getSamplerVoice (int index) const
{
    // The voices are made with the synthesiser and never change, so no lock is needed.
    return *static_cast<QFSamplerVoiceMPE*> (voices.getUnchecked (index));
}

//==================================================================================================
void QFMPESynthesiser::noteAdded (juce::MPENote newNote)
{
    const juce::ScopedLock sl (voicesLock);
    const auto mode = layer.voiceMode.getTyped();
    if (mode == QFVoiceMode::mono)
        releaseVoicesForMono();
    else if (mode == QFVoiceMode::legato && retargetHeldVoice (newNote))
        return;

    startSounds (newNote);
}

void QFMPESynthesiser::releaseVoicesForMono()
{
    for (auto* voice : voices)
        if (voice->isActive())
            stopVoice (voice, voice->getCurrentlyPlayingNote(), true);
}

bool QFMPESynthesiser::retargetHeldVoice (const juce::MPENote& newNote)
{
    for (auto* voice : voices)
    {
        if (voice->isActive() && voice->getCurrentlyPlayingNote().keyState != juce::MPENote::off)
        {
            // From now on the voice answers the new note: its release, its expression.
            static_cast<QFSamplerVoiceMPE*> (voice)->retarget (newNote);
            return true;
        }
    }
    return false;
}

void QFMPESynthesiser::startSounds (const juce::MPENote& newNote)
{
    auto& renderer = layer.getRenderer();
    const int note = newNote.initialNote;
    const int roundRobinLayer = renderer.currentRoundRobinLayer (note);
    const int midiVelocity = newNote.noteOnVelocity.as7BitInt();

    // A note starts at most as many voices as there are: a further start could only take a voice
    // this note has just started, so the sounds beyond are not looked at.
    int started = 0;
    for (auto sound = layer.sounds.begin(); sound != layer.sounds.end() && started < numVoices; ++sound)
        if ((*sound)->answers (note, midiVelocity, roundRobinLayer) && startVoiceOn (**sound, newNote))
            ++started;

    notices.roundRobinLayerChosen (roundRobinLayer);
    noticeDelivery.trigger();
    renderer.nextRoundRobin (note);
}

bool QFMPESynthesiser::startVoiceOn (QFSamplerSound& sound, const juce::MPENote& newNote)
{
    auto* voice = static_cast<QFSamplerVoiceMPE*> (findFreeVoice (newNote, true));
    if (voice == nullptr)
        return false;

    // A stolen voice ends its old note before the new note is set up, or ending it would undo that.
    if (voice->isActive())
        voice->stopNow();

    soundingVoices.mark (voices.indexOf (voice));
    voice->assign (sound, layer.voiceMode.getTyped(), playhead.tempo);
    if (modulationManager != nullptr)
        modulationManager->connectMPEVoice (layer, voice->getParameters(), newNote.midiChannel);
    startVoice (voice, newNote);

    notices.soundStarted (sound);
    sound.selectNextSample();
    return true;
}

//==================================================================================================
void QFMPESynthesiser::renderNextSubBlock (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    const juce::ScopedLock sl (voicesLock);
    auto& effects = layer.getEffects();
    const double tempo = playhead.tempo;

    // As the plain synthesiser: shifted notes side by side, every voice added in voice order.
    qfl::RealtimeWorkers::Batch ownBatch (renderHelpers);
    auto& batch = shiftedBatch != nullptr ? *shiftedBatch : ownBatch;
    soundingVoices.render (
        [&] (int index)
        {
            auto& voice = getSamplerVoice (index);
            if (voice.isActive())
            {
                voice.setHostTempo (tempo);
                voice.renderNextBlock (QFSynthesiser::channelBufferOf (effects, voice.getNote().midiChannel),
                                       startSample, numSamples, batch);
                if (voice.isDeferred())
                    deferredVoices |= QFSoundingVoices::bitOf (index);
            }
            return voice.isActive();
        });

    if (shiftedBatch == nullptr)
    {
        ownBatch.run();
        finishDeferredVoicesLocked();
    }
}

void QFMPESynthesiser::finishDeferredVoices()
{
    const juce::ScopedLock sl (voicesLock);
    finishDeferredVoicesLocked();
}

void QFMPESynthesiser::finishDeferredVoicesLocked()
{
    QFSoundingVoices::forEachOf (std::exchange (deferredVoices, 0),
                                 [this] (int index) { getSamplerVoice (index).finishDeferred(); });
}

void QFMPESynthesiser::stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds)
{
    const juce::ScopedLock sl (voicesLock);
    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = getSamplerVoice (i);
        if (voice.isActive() && QFSynthesiser::isAmong (sounds, voice.getSound()))
            voice.stopNow();
    }
    notices.forget (sounds);
}

juce::MPESynthesiserVoice* QFMPESynthesiser::findVoiceToSteal (juce::MPENote noteToStealVoiceFor) const
{
    const int preferredNote = noteToStealVoiceFor.isValid()
                                  ? (int) noteToStealVoiceFor.initialNote
                                  : QFVoiceStealing<juce::MPESynthesiserVoice, StealRules>::anyNote;
    return stealing.choose (
        voices, [] (juce::MPESynthesiserVoice*) { return true; }, preferredNote);
}
