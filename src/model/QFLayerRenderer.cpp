/*
 * Turns one layer's MIDI into audio and adds it to a shared output buffer. A block passes through
 * the chord engine and the arpeggiator, then is cut at its events into sub-blocks that the plain
 * and the MPE synthesiser render into a work buffer. Voices put off into a batch must have run
 * before their sub-block is finished, so one sub-block at a time stays pending, and the block's
 * last one waits for finishBlock. The finished block gets the pad's weight, feeds the peak and is
 * mixed into the output. A snapshot of the voice positions, guarded by its own mutex, then goes
 * out to other threads.
 */
#include "model/QFLayerRenderer.h"

#include "core/QFSubBlocks.h"

#include "effects/QFEffectsStack.h"
#include "engine/QFSamplerVoice.h"
#include "engine/QFSamplerVoiceMPE.h"
#include "engine/QFSamplerVoiceMPEBackend.h"
#include "model/QFInstanceContext.h"
#include "model/QFLayer.h"
#include "model/QFMPEInstrument.h"
#include "model/QFMPESynthesiser.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "model/QFSynthesiser.h"
#include "performance/QFArpEngine.h"
#include "performance/QFChordEngine.h"
#include "performance/QFModulationEngine.h"
#include "performance/QFXYPadEngine.h"
#include "session/QFPlayhead.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The layer's round-robin modes.
constexpr int sequentialRoundRobin = 0;
constexpr int randomNonRepeatingRoundRobin = 1;
constexpr int randomRoundRobin = 2;

/** The MPE notes held at once: one per MPE voice. More held notes could not all sound; the
    synthesiser would give a new one a voice of the older notes. */
constexpr int mpeNoteCapacity = QFMPESynthesiser::numVoices;

/** Weights this close count as equal, so a weight that only flickers in its last bit does not
    restart the ramp. */
bool isSameWeight (float a, float b)
{
    // The tolerance grows with the weights: around 0.5 it is about 0.00000006. Near zero that
    // product shrinks to nothing, so the second test lets differences up to the smallest normal
    // float count as equal.
    const float difference = std::abs (a - b);
    return difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon()
           || difference <= std::numeric_limits<float>::min();
}

/** A plain or an MPE voice's entry of the snapshot. */
template <typename Voice>
QFVoicePosition positionOf (const Voice& voice)
{
    QFVoicePosition position;
    position.sound = voice.getSound();
    position.level = voice.getEnvelopeLevel();
    // A voice without a source still gets an entry with its sound and level; its heads keep the
    // defaults.
    if (const auto* source = voice.getSource())
    {
        position.headA = source->getMainPosition();
        position.headB = source->getCrossfadePosition();
        // The source can exchange the roles of its two heads. Swapping them back keeps headA and
        // headB each on the same head, so a reader sees no jump between them.
        if (source->isHeadSwapped())
            std::swap (position.headA, position.headB);
    }
    return position;
}

float largestMagnitude (const float* samples, int numSamples)
{
    // One pass finds both extremes, and negating the minimum avoids a rectified copy: samples from
    // -0.8 to 0.5 give max (0.8, 0.5) = 0.8.
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
    return std::max (-range.getStart(), range.getEnd());
}
} // namespace

QFLayerRenderer::QFLayerRenderer (QFLayer& owner, QFInstanceContext& instance, QFModulationManager* routing,
                                  QFXYPadEngine* pad)
    : layer (&owner),
      context (instance),
      midiManager (&instance.getMidiManager()),
      modulationManager (routing),
      xyPad (pad),
      mpeActive (midiManager->isMpeEnabled()),
      synthesiser (std::make_unique<QFSynthesiser> (instance.getPlayhead(), routing, owner)),
      mpeInstrument (std::make_unique<QFMPEInstrument> (mpeNoteCapacity)),
      mpeSynthesiser (std::make_unique<QFMPESynthesiser> (*mpeInstrument, instance.getPlayhead(), routing, owner)),
      random (1)
{
    // Replaces the fixed seed 1 of the initialiser list, so layers do not all draw the same
    // round-robin sequence.
    random.setSeedRandomly();
    updateMPEZoneLayout();
    // Registration comes last, so a callback finds both synthesisers and the instrument already
    // built.
    midiManager->listeners.add (this); // under the list's lock, and only once
}

QFLayerRenderer::~QFLayerRenderer()
{
    // Has to come before the members are destroyed, or the MIDI manager could call into a renderer
    // that is half gone.
    midiManager->listeners.remove (this);
}

void QFLayerRenderer::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    layer->getChordEngine().prepare (sampleRate);
    synthesiser->setCurrentPlaybackSampleRate (sampleRate);
    mpeSynthesiser->setCurrentPlaybackSampleRate (sampleRate);

    // Sized for the larger of the two lengths, so the setSize in beginBlock can reuse this memory
    // for blocks up to that size.
    workBuffer.setSize (numOutputChannels, std::max (blockSize, maxSubBlockLength));
    layerGain.reset (sampleRate, xyWeightRampSeconds);
    // The gain starts at full weight without a ramp; the first block then glides to the pad's
    // weight if that differs.
    layerGain.setCurrentAndTargetValue (1.0f);
    peak = 0.0f;
    // Reserved here so that publishVoicePositions can append on the audio thread without
    // allocating.
    voicePositions.reserve ((size_t) maxVoicePositions);
}

bool QFLayerRenderer::isLayerOn() const
{
    return layer->enabled.getValue() >= switchThreshold;
}

//==================================================================================================
void QFLayerRenderer::processBlock (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi)
{
    qfl::RealtimeWorkers::Batch shifted (renderHelpers);
    beginBlock (output.getNumSamples(), midi, shifted);
    // The batch has to run between the two calls: beginBlock leaves the last sub-block's shifted
    // voices in it, and finishBlock mixes their results.
    shifted.run();
    finishBlock (output);
}

void QFLayerRenderer::beginBlock (int numSamples, juce::MidiBuffer& midi, qfl::RealtimeWorkers::Batch& shifted)
{
    // Read once, so that every event of the block is treated by the same answer even if the switch
    // changes meanwhile.
    const bool layerOn = isLayerOn();

    // The block still renders while the layer is switched off, so sounding voices go on with their
    // tails during the caller's off-ramp; a played noise must not.
    if (! layerOn)
        layer->getEffects().resetNoiseInstances();
    followMpeSetting();

    // Both engines also run while switched off: they then let the MIDI through and end the notes
    // they still hold.
    layer->getChordEngine().process (midi, numSamples);
    // Runs on the buffer the chord engine has already processed, so the arpeggiator plays the
    // notes of chords and not just the keys pressed.
    layer->getArpEngine().process (midi, numSamples);

    // The last argument keeps the existing memory when it is large enough. Old samples stay in the
    // buffer, and each sub-block clears its own stretch.
    workBuffer.setSize (numOutputChannels, numSamples, false, false, true);
    blockLength = numSamples;
    blockHasSignal = false;
    renderSubBlocks (midi, numSamples, layerOn, shifted);
}

void QFLayerRenderer::finishBlock (juce::AudioBuffer<float>& output)
{
    finishSubBlock();
    // Called for silent blocks too, so that the weight's ramp keeps moving with time. It precedes
    // the peak, which therefore shows the weighted level.
    applyXYWeight (blockLength, blockHasSignal);

    if (blockHasSignal && blockLength > 0)
    {
        trackPeak (blockLength);
        addInto (output, blockLength);
    }
    publishVoicePositions();
}

void QFLayerRenderer::followMpeSetting()
{
    const bool enabled = midiManager->isMpeEnabled();
    if (enabled == mpeActive.load (std::memory_order_relaxed))
        return;

    // The synthesiser going out of use releases its voices; new notes go to the other one.
    if (enabled)
        synthesiser->allNotesOff (0, true);
    else
        mpeSynthesiser->turnOffAllVoices (true);
    layer->getEffects().resetNoiseInstances();
    // Changes only where later events go. Both synthesisers are still rendered, so the tails of
    // the one just released ring out.
    mpeActive = enabled;
}

//==================================================================================================
void QFLayerRenderer::renderSubBlocks (const juce::MidiBuffer& midi, int numSamples, bool layerOn,
                                       qfl::RealtimeWorkers::Batch& shifted)
{
    // A sub-block's shifted voices are finished before the events after it change the voices.
    const auto finishPending = [&]
    {
        // For a sub-block, an event and another sub-block, the event finishes the first one, and
        // the second then starts with nothing pending and stays pending at the end.
        if (pendingLength == 0)
            return;
        shifted.run();
        finishSubBlock();
    };
    QFSubBlocks::forEachSubBlock (
        midi, numSamples,
        [&] (const juce::MidiMessageMetadata& event)
        {
            finishPending();
            handleEvent (event.getMessage(), layerOn);
        },
        [&] (int start, int length)
        {
            // There is a single pendingView, so the previous sub-block must be finished before the
            // view is pointed at the next one.
            finishPending();
            renderSubBlockVoices (start, length, shifted);
        });
}

void QFLayerRenderer::handleEvent (const juce::MidiMessage& message, bool layerOn)
{
    const bool noteOn = message.isNoteOn();
    // The engines restart before the synthesiser sees the note, so the new voice starts with
    // modulation from its beginning. A note-on with velocity 0 counts as a note-off and restarts
    // nothing.
    if (noteOn)
        retriggerEngines();

    if (mpeActive.load (std::memory_order_relaxed))
        mpeInstrument->processNextMidiEvent (message);
    else
        synthesiser->handleMidiEvent (message);

    // A layer fading out starts no noise; its note-offs and pedals still reach the noise effects.
    if (! (noteOn && ! layerOn))
        layer->getEffects().handleNoiseMidi (message, mpeActive.load (std::memory_order_relaxed));
}

void QFLayerRenderer::retriggerEngines()
{
    if (modulationManager == nullptr)
        return;
    auto& state = modulationManager->getState();
    // The engines belong to the state, not to this layer, so a note here restarts them for
    // everything they modulate.
    for (int engine = 0; engine < QFState::numEngines; ++engine)
        state.getEngine (engine).retrigger();
}

void QFLayerRenderer::renderSubBlockVoices (int start, int length, qfl::RealtimeWorkers::Batch& shifted)
{
    // The view shares workBuffer's memory from start onwards, so voices and effects write straight
    // into the block at position 0 of the view. It holds only until workBuffer is resized.
    pendingView.setDataToReferTo (workBuffer.getArrayOfWritePointers(), numOutputChannels, start, length);
    pendingView.clear(); // flagged clear, so that whether anything sounded shows when it is finished

    layer->getEffects().prepareChannelBuffers (pendingView);
    // Most layers never play MPE notes: their MPE voices are not visited while none can sound.
    mpeSynthesiser->setShiftedVoicesBatch (&shifted);
    synthesiser->setShiftedVoicesBatch (&shifted);
    if (mpeSynthesiser->mayBeSounding())
        mpeSynthesiser->renderNextBlock (pendingView, emptyMidi, 0, length);
    // The MIDI is empty because handleEvent has already passed on the events before this
    // sub-block.
    synthesiser->renderNextBlock (pendingView, emptyMidi, 0, length);
    // The batch belongs to the caller and may end with the block, so neither synthesiser keeps a
    // pointer to it.
    mpeSynthesiser->setShiftedVoicesBatch (nullptr);
    synthesiser->setShiftedVoicesBatch (nullptr);
    pendingLength = length;
}

void QFLayerRenderer::finishSubBlock()
{
    if (pendingLength == 0)
        return;
    // The deferred voices are mixed in before the effects run; otherwise the effects would process
    // the sub-block without them.
    mpeSynthesiser->finishDeferredVoices();
    synthesiser->finishDeferredVoices();
    layer->getEffects().process (pendingView, emptyMidi);
    // Any write to the view takes away its cleared flag. Once one sub-block has sounded, the whole
    // block counts as having signal, even if later ones are silent.
    blockHasSignal = ! pendingView.hasBeenCleared() || blockHasSignal;
    pendingLength = 0;
}

//==================================================================================================
void QFLayerRenderer::applyXYWeight (int numSamples, bool hasSignal)
{
    const float weight = xyPad != nullptr ? xyPad->getLayerWeight (layer->getIndex()) : 1.0f;
    if (! isSameWeight (weight, layerGain.getTargetValue()))
        layerGain.setTargetValue (weight);

    if (! hasSignal)
    {
        // The ramp advances through silence, so a sound that starts later meets the weight it
        // would have reached by then.
        layerGain.skip (numSamples);
        return;
    }

    auto* left = workBuffer.getWritePointer (0);
    auto* right = workBuffer.getWritePointer (1);
    if (! layerGain.isSmoothing())
    {
        const float gain = layerGain.getTargetValue();
        if (gain != 1.0f)
            for (auto* channel : { left, right })
                juce::FloatVectorOperations::multiply (channel, gain, numSamples);
        return;
    }

    // Goes sample by sample because getNextValue advances the ramp: it is called once per sample
    // and its gain shared by both channels, which keeps the stereo balance.
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = layerGain.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }
}

void QFLayerRenderer::trackPeak (int numSamples)
{
    const float level = std::max (largestMagnitude (workBuffer.getReadPointer (0), numSamples),
                                  largestMagnitude (workBuffer.getReadPointer (1), numSamples));
    float current = peak.load();
    // A failed exchange reloads current, so the loop ends when the level is stored or another
    // thread has left a value at least as high. With level 0.7 and a peak reset from 0.5 to 0 in
    // between, the retry still stores 0.7.
    while (level > current && ! peak.compare_exchange_weak (current, level))
    {
    }
}

void QFLayerRenderer::addInto (juce::AudioBuffer<float>& output, int numSamples)
{
    // Adds to what the destination holds, so several sources can share it. Channels after the
    // first two stay untouched.
    if (output.getNumChannels() >= numOutputChannels)
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            output.addFrom (channel, 0, workBuffer.getReadPointer (channel), numSamples);
        return;
    }

    // A mono destination gets the average of both channels.
    if (output.getNumChannels() == 1)
        for (int channel = 0; channel < numOutputChannels; ++channel)
            output.addFrom (0, 0, workBuffer.getReadPointer (channel), numSamples, 1.0f / (float) numOutputChannels);
}

void QFLayerRenderer::publishVoicePositions()
{
    // The audio thread never waits for a reader: while one copies, this block's snapshot is skipped.
    const std::unique_lock<std::mutex> guard (voicePositionsLock, std::try_to_lock);
    if (! guard.owns_lock())
        return;

    // Clearing keeps the reserved capacity.
    voicePositions.clear();
    mpeSynthesiser->getSoundingVoices().forEach (
        [this] (int index)
        {
            if (const auto& voice = mpeSynthesiser->getSamplerVoice (index); voice.isActive())
                voicePositions.push_back (positionOf (voice));
        });
    synthesiser->getSoundingVoices().forEach (
        [this] (int index)
        {
            if (const auto& voice = synthesiser->getSamplerVoice (index); voice.isVoiceActive())
                voicePositions.push_back (positionOf (voice));
        });

    auto& preview = synthesiser->getPreviewVoice();
    // Taken while voicePositionsLock is held, so code that holds the preview lock must not wait
    // for voicePositionsLock, or the two threads could block each other.
    const juce::ScopedLock previewLock (preview.getLock());
    if (synthesiser->getPreviewSound() != nullptr)
        voicePositions.push_back (positionOf (preview));
}

void QFLayerRenderer::copyVoicePositions (std::vector<QFVoicePosition>& destination)
{
    // Room for every voice before the lock, so nothing is allocated while the audio thread may wait.
    destination.clear();
    destination.reserve ((size_t) maxVoicePositions);

    const std::lock_guard<std::mutex> guard (voicePositionsLock);
    // The caller's copy is its own from here on: stopVoicesOfSounds prunes the stored snapshot,
    // not copies handed out earlier.
    destination.assign (voicePositions.begin(), voicePositions.end());
}

//==================================================================================================
void QFLayerRenderer::stopAllVoices()
{
    layer->getEffects().resetNoiseInstances();
    for (int i = 0; i < QFSynthesiser::numVoices; ++i)
        if (auto& voice = synthesiser->getSamplerVoice (i); voice.isVoiceActive())
            voice.stopNote (0.0f, false);
    synthesiser->releasePreview();
    mpeSynthesiser->turnOffAllVoices (false);
}

void QFLayerRenderer::makeVoiceSources()
{
    // Both synthesisers get their sources whatever the MPE setting, since followMpeSetting can
    // switch between them at the start of a block.
    synthesiser->makeVoiceSources();
    mpeSynthesiser->makeVoiceSources();
}

void QFLayerRenderer::stopVoicesOfSounds (const std::vector<QFSamplerSound*>& sounds)
{
    // The voices stop before the snapshot is pruned; in the other order, a block published in
    // between could put the sounds back.
    synthesiser->stopVoicesOfSounds (sounds);
    mpeSynthesiser->stopVoicesOfSounds (sounds);

    // The snapshot must not hand the editor a sound that is about to go.
    const std::lock_guard<std::mutex> guard (voicePositionsLock);
    std::erase_if (voicePositions, [&sounds] (const QFVoicePosition& position)
                   { return QFSynthesiser::isAmong (sounds, position.sound); });
}

//==================================================================================================
int QFLayerRenderer::currentRoundRobinLayer (int note) const noexcept
{
    if (! juce::isPositiveAndBelow (note, numMidiNotes))
        return 0;
    const int index = roundRobinIndex[(size_t) note];
    // The count may have dropped since the index was stored: a stored 5 with 3 layers left reads
    // as 0. The stored value itself stays until nextRoundRobin runs for the note.
    return index < layer->roundRobinLayers.load() ? index : 0;
}

void QFLayerRenderer::nextRoundRobin (int note)
{
    if (! juce::isPositiveAndBelow (note, numMidiNotes))
        return;

    const int count = layer->roundRobinLayers;
    const int current = roundRobinIndex[(size_t) note];
    // Each note keeps its own place in the rotation. A mode that matches none of the branches
    // leaves it where it is.
    int next = current;

    if (count <= 1)
    {
        next = 0;
    }
    else if (const int mode = layer->roundRobinMode; mode == sequentialRoundRobin)
    {
        // With 4 layers, 2 leads to 3 and 3 wraps to 0. An index of 6 left from a larger count
        // starts again at 0.
        next = current > count ? 0 : (current + 1) % count;
    }
    else if (mode == randomNonRepeatingRoundRobin)
    {
        // Draws from one layer fewer and steps over the current one. With 4 layers and current 2,
        // the picks 0, 1 and 2 become 0, 1 and 3, each equally likely; with 2 layers the result
        // simply alternates.
        const int pick = random.nextInt (count - 1);
        next = pick < current ? pick : pick + 1; // never the layer just played
    }
    else if (mode == randomRoundRobin)
    {
        next = random.nextInt (count);
    }

    roundRobinIndex[(size_t) note] = (juce::uint8) next;
}

void QFLayerRenderer::updateMPEZoneLayout()
{
    // Both synthesisers are set up whichever is in use, so a later change of the MPE setting finds
    // the other one ready.
    synthesiser->setPitchWheelRange (midiManager->getGlobalPitchBendDepth());
    mpeInstrument->setZoneLayout (midiManager->getZoneLayout());
}
