/*
 * Turns a layer's note events into sounding voices and mixes them into the effects stack's channel
 * buffers. A note-on passes through the voice mode to startSounds, and startVoiceOn prepares a
 * voice and marks it in soundingVoices, the set renderVoices works from. Voices left to a batch
 * are recorded in deferredVoices until finishDeferredVoices adds them. The preview voice stands
 * outside the base class's voice list, so rate changes, rendering and stopping treat it
 * separately; where both locks are held, the synthesiser's is taken first.
 */
#include "model/QFSynthesiser.h"

#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerSound.h"
#include "engine/QFSamplerVoice.h"
#include "model/QFLayer.h"
#include "model/QFLayerRenderer.h"
#include "model/QFLayerSoundListOperations.h"
#include "model/QFModulationManager.h"
#include "session/QFPlayhead.h"

#include <algorithm>
#include <utility>

//==================================================================================================
void QFSynthesiser::NoteNotices::push (Kind kind, int value) noexcept
{
    // Pairs with the lock in deliver, so a notice is either whole in the batch being taken or
    // whole in the next one.
    const juce::SpinLock::ScopedLockType sl (lock);
    if (count < capacity)
        queue[(size_t) count++] = { kind, value };
}

void QFSynthesiser::NoteNotices::soundStarted (QFSamplerSound& sound) noexcept
{
    // The sound has a slot of its own outside the queue, so a full queue drops blinks but not the
    // selection. When a note starts three sounds, the third is the one left here.
    lastTriggeredSound = &sound;
    push (Kind::sample, sound.playingSample);
}

void QFSynthesiser::NoteNotices::forget (const std::vector<QFSamplerSound*>& sounds) noexcept
{
    // The slot is cleared only if it still holds the pointer that was checked; a sound stored in
    // between stays.
    auto* last = lastTriggeredSound.load();
    if (isAmong (sounds, last))
        lastTriggeredSound.compare_exchange_strong (last, nullptr);
}

void QFSynthesiser::NoteNotices::deliver (QFLayer& layer)
{
    // The notices are copied out and the queue emptied under the lock, but the listeners run after
    // it is released, so the audio thread does not spin in push while the editor works.
    std::array<Notice, capacity> taken;
    int numTaken = 0;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::copy_n (queue.begin(), count, taken.begin());
        numTaken = count;
        count = 0;
    }

    for (int i = 0; i < numTaken; ++i)
    {
        const auto& notice = taken[(size_t) i];
        if (notice.kind == Kind::roundRobinLayer)
            layer.listeners.call (&QFLayer::Listener::blinkRoundRobinLayer, notice.value);
        else
            layer.listeners.call (&QFLayer::Listener::blinkSampleRoundRobinLayer, notice.value);
    }

    // The pointer is taken out even when selectFromMidi is off, so switching that on later does
    // not select a sound from an old note.
    if (auto* sound = lastTriggeredSound.exchange (nullptr))
    {
        auto& operations = layer.getSoundListOperations();
        if (operations.selectFromMidi)
            operations.selectOnly (sound);
    }
}

//==================================================================================================
bool QFSynthesiser::isAmong (const std::vector<QFSamplerSound*>& sounds, const QFSamplerSound* sound) noexcept
{
    return sound != nullptr && std::find (sounds.begin(), sounds.end(), sound) != sounds.end();
}

juce::AudioBuffer<float>& QFSynthesiser::channelBufferOf (QFEffectsStack& effects, int midiChannel)
{
    // Channel 1 gives buffer 0. Channel 0 would give -1 and is clamped to buffer 0 as well.
    return effects.getChannelBuffer (std::clamp (midiChannel - 1, 0, QFEffectsStack::numChannelBuffers - 1));
}

QFSynthesiser::QFSynthesiser (QFPlayhead& playheadRecord, QFModulationManager* routing, QFLayer& owner)
    : playhead (playheadRecord),
      modulationManager (routing),
      layer (owner),
      previewVoice (std::make_unique<QFSamplerVoice> (chunkBuffer))
{
    // The framework's findFreeVoice and startVoice want one of its own sounds, so this one is
    // passed for every note; the layer's sound reaches the voice through assign.
    placeholder = addSound (new Sound());
    for (int i = 0; i < numVoices; ++i)
        addVoice (new QFSamplerVoice (chunkBuffer));
}

QFSynthesiser::~QFSynthesiser()
{
    // The delivery's callback uses notices and layer, so it is cancelled before the members are
    // destroyed.
    noticeDelivery.cancel();
}

QFSamplerVoice& QFSynthesiser::getSamplerVoice (int index) const
{
    // The voices are made with the synthesiser and never change, so no lock is needed.
    return *static_cast<QFSamplerVoice*> (voices.getUnchecked (index));
}

void QFSynthesiser::setCurrentPlaybackSampleRate (double sampleRate)
{
    // The base class hands the rate to the voices added with addVoice. The preview voice is not
    // one of them and gets it below.
    juce::Synthesiser::setCurrentPlaybackSampleRate (sampleRate);
    const juce::ScopedLock sl (previewVoice->getLock());
    previewVoice->setCurrentPlaybackSampleRate (sampleRate);
}

void QFSynthesiser::makeVoiceSources()
{
    // Voices without sources have never started a note, so the audio thread does not look at them.
    for (auto* voice : voices)
        static_cast<QFSamplerVoice*> (voice)->makeSources();
    previewVoice->makeSources();
}

//==================================================================================================
void QFSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    const auto mode = layer.voiceMode.getTyped();
    // Mono releases the old voices and then starts the note like poly. Legato returns early once a
    // held voice has taken the key, so no sound is matched and the round robin does not advance;
    // with no key held it starts the note normally.
    if (mode == QFVoiceMode::mono)
        releaseVoicesForMono();
    else if (mode == QFVoiceMode::legato && retargetHeldVoice (midiNoteNumber))
        return;

    startSounds (midiChannel, midiNoteNumber, velocity);
}

void QFSynthesiser::releaseVoicesForMono()
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            voice->stopNote (0.0f, true);
}

bool QFSynthesiser::retargetHeldVoice (int midiNoteNumber)
{
    // The first voice with its key down takes the new note. One that sounds only through a pedal
    // or its release does not count, since noteOff has cleared its key-down flag.
    for (auto* voice : voices)
    {
        if (voice->isVoiceActive() && voice->isKeyDown())
        {
            static_cast<QFSamplerVoice*> (voice)->retarget (midiNoteNumber);
            return true;
        }
    }
    return false;
}

void QFSynthesiser::startSounds (int midiChannel, int midiNoteNumber, float velocity)
{
    auto& renderer = layer.getRenderer();
    // Read before the loop and advanced after it, so that all sounds of one note are matched
    // against the same round-robin layer.
    const int roundRobinLayer = renderer.currentRoundRobinLayer (midiNoteNumber);
    // The note's own MIDI velocity: its float form does not always truncate back to it.
    const int midiVelocity = juce::roundToInt (velocity * (float) highestMidiVelocity);

    // A note starts at most as many voices as there are: a further start could only take a voice
    // this note has just started, so the sounds beyond are not looked at.
    int started = 0;
    // A sound counts only once it has got a voice. If 70 sounds match and each start succeeds, the
    // first 64 in list order play and the other six are not tested.
    for (auto sound = layer.sounds.begin(); sound != layer.sounds.end() && started < numVoices; ++sound)
        if ((*sound)->answers (midiNoteNumber, midiVelocity, roundRobinLayer)
            && startVoiceOn (**sound, midiChannel, midiNoteNumber, velocity))
            ++started;

    // Queued even when no sound answered the note, and behind the sample notices that the loop has
    // already queued.
    notices.roundRobinLayerChosen (roundRobinLayer);
    noticeDelivery.trigger();
    renderer.nextRoundRobin (midiNoteNumber);
}

bool QFSynthesiser::startVoiceOn (QFSamplerSound& sound, int midiChannel, int midiNoteNumber, float velocity)
{
    // With stealing allowed, the framework turns to findVoiceToSteal when no voice is free; null
    // means that this gave none either.
    auto* voice = static_cast<QFSamplerVoice*> (findFreeVoice (placeholder.get(), midiChannel, midiNoteNumber, true));
    if (voice == nullptr)
        return false;

    // A stolen voice ends its old note before the new note is set up, or ending it would undo that.
    if (voice->isVoiceActive())
        voice->stopNote (0.0f, false);

    soundingVoices.mark (voices.indexOf (voice));
    // startVoice passes the voice only the placeholder, key, velocity and wheel position, so the
    // real sound, the mode and the modulation must be in place before it runs.
    voice->assign (sound, midiChannel, layer.voiceMode.getTyped(), playhead.tempo, pitchWheelRange);
    if (modulationManager != nullptr)
        modulationManager->connectVoice (layer, *voice, midiChannel);
    startVoice (voice, placeholder.get(), midiChannel, midiNoteNumber, velocity);

    // The notice reads playingSample, so it is queued before selectNextSample can change it.
    notices.soundStarted (sound);
    sound.selectNextSample();
    return true;
}

void QFSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    // The loop does not stop at the first match: a note may have started one voice for each sound
    // that answered it.
    for (auto* voice : voices)
    {
        auto* samplerVoice = static_cast<QFSamplerVoice*> (voice);
        if (! voice->isVoiceActive() || samplerVoice->getSoundingKey() != midiNoteNumber
            || ! voice->isPlayingChannel (midiChannel))
            continue;

        // Cleared even while a pedal holds the voice, because the framework's pedal-up handling
        // stops only voices whose key is no longer down.
        voice->setKeyDown (false);
        if (! (voice->isSustainPedalDown() || voice->isSostenutoPedalDown()))
            voice->stopNote (velocity, allowTailOff);
    }
}

//==================================================================================================
void QFSynthesiser::renderVoices (juce::AudioBuffer<float>&, int startSample, int numSamples)
{
    auto& effects = layer.getEffects();
    const double tempo = playhead.tempo;

    // Shifted notes render side by side; every voice is added in the order of the voices, so
    // that the sum is the same whichever thread rendered which.
    qfl::RealtimeWorkers::Batch ownBatch (renderHelpers);
    auto& batch = shiftedBatch != nullptr ? *shiftedBatch : ownBatch;
    soundingVoices.render (
        [&] (int index)
        {
            auto& voice = getSamplerVoice (index);
            if (voice.isVoiceActive())
            {
                voice.setHostTempo (tempo);
                voice.renderNextBlock (channelBufferOf (effects, voice.getMidiChannel()), startSample, numSamples,
                                       batch);
                if (voice.isDeferred())
                    deferredVoices |= QFSoundingVoices::bitOf (index);
            }
            return voice.isVoiceActive();
        });
    renderPreview (startSample, numSamples);

    // With a shared batch the bits stay in deferredVoices across render calls, until
    // finishDeferredVoices is called after that batch has run.
    if (shiftedBatch == nullptr)
    {
        ownBatch.run();
        finishDeferredVoices();
    }
}

void QFSynthesiser::finishDeferredVoices()
{
    // The set is emptied as it is read, so a voice is finished once and the next round starts with
    // none.
    QFSoundingVoices::forEachOf (std::exchange (deferredVoices, 0),
                                 [this] (int index) { getSamplerVoice (index).finishDeferred(); });
}

void QFSynthesiser::renderPreview (int startSample, int numSamples)
{
    const juce::ScopedLock sl (previewVoice->getLock());
    if (previewSound.load() == nullptr)
        return;

    previewVoice->setHostTempo (playhead.tempo);
    // deferredVoices covers only the numbered voices, so the preview is rendered here without a
    // batch.
    previewVoice->renderNextBlock (channelBufferOf (layer.getEffects(), previewChannel), startSample, numSamples);
    if (! previewVoice->isVoiceActive())
        previewSound = nullptr;
}

void QFSynthesiser::startPreview (QFSamplerSound& sound)
{
    previewVoice->makeSources();
    // The same lock order as rendering: the synthesiser's, then the preview voice's.
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock voiceLock (previewVoice->getLock());

    if (previewSound.load() != nullptr)
    {
        previewVoice->stopNote (0.0f, false);
        previewSound = nullptr;
    }

    previewVoice->setCurrentPlaybackSampleRate (getSampleRate());
    // The preview uses fixed settings in place of the layer's voice mode and wheel range, and it
    // is not connected to the modulation manager.
    previewVoice->assign (sound, previewChannel, QFVoiceMode::mono, playhead.tempo, defaultPitchWheelRange);
    startVoice (previewVoice.get(), placeholder.get(), previewChannel, sound.rootNote, 1.0f);
    previewSound = &sound;
}

void QFSynthesiser::releasePreview()
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock voiceLock (previewVoice->getLock());
    // previewSound stays set during the release, as renderPreview skips the voice when it is null;
    // renderPreview clears it once the voice has ended.
    if (previewSound.load() != nullptr)
        previewVoice->stopNote (0.0f, true);
}

void QFSynthesiser::stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds)
{
    // Rendering holds the same lock, so no block is halfway through a sound while its voices are
    // cut. They stop without a tail, which would go on reading the sound.
    const juce::ScopedLock sl (lock);
    for (auto* voice : voices)
        if (voice->isVoiceActive() && isAmong (sounds, static_cast<QFSamplerVoice*> (voice)->getSound()))
            voice->stopNote (0.0f, false);

    {
        const juce::ScopedLock voiceLock (previewVoice->getLock());
        if (isAmong (sounds, previewSound.load()))
        {
            previewVoice->stopNote (0.0f, false);
            previewSound = nullptr;
        }
    }

    notices.forget (sounds);
}

juce::SynthesiserVoice* QFSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                         int midiNoteNumber) const
{
    // If all voices were held on keys 60, 64 and 67, a new 64 would take the oldest voice on 64. A
    // new 72 would spare one voice on 60 and one on 67 and take the oldest of the others.
    return stealing.choose (
        voices, [soundToPlay] (juce::SynthesiserVoice* voice) { return voice->canPlaySound (soundToPlay); },
        midiNoteNumber);
}
