/*
 * Turns a block of MIDI into sound by cutting it into sub-blocks, and also swaps, saves and loads
 * the layers that make the sound. In each sub-block the modulation runs first, then the layers
 * begin, a shared batch of shifted voices runs, and the layers finish one after another through a
 * single work buffer. The master effects then process the whole block once. Rendering, preparing,
 * loading, saving and layer exchange share one lock, so slow work such as building or deleting a
 * layer is kept outside it. A replaced layer passes from its slot to the removed list, then to the
 * retired list, and is then deleted.
 */
#include "model/QFState.h"

#include "engine/QFSamplerSound.h"
#include "engine/QFShiftedStreamBudget.h"
#include "engine/QFSoundFilePool.h"

#include "core/QFStoredNames.h"
#include "core/QFSubBlocks.h"
#include "effects/QFEffectsStack.h"
#include "model/QFInstanceContext.h"
#include "model/QFLayer.h"
#include "model/QFLayerGroups.h"
#include "model/QFLayerRenderer.h"
#include "model/QFMPESynthesiser.h"
#include "model/QFModulationManager.h"
#include "model/QFSynthesiser.h"
#include "performance/QFModulationEngine.h"
#include "performance/QFXYPadEngine.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"

#include <cmath>

// Every voice of the layers, of both synthesisers (the one going out of use still sounds its
// tails), renders in the sub-block's one batch: a voice beyond the batch's room would render alone
// on the audio thread before the others start.
static_assert (QFState::numLayers * (QFSynthesiser::numVoices + QFMPESynthesiser::numVoices)
               <= qfl::RealtimeWorkers::maxTasks);

namespace
{
/** Adds source into dest from destStart. A destination with fewer channels (a mono layer bus)
    gets the average of the source's channels. */
void addFolded (juce::AudioBuffer<float>& dest, int destStart, const juce::AudioBuffer<float>& source, int numSamples)
{
    const int sourceChannels = source.getNumChannels();
    const int destChannels = dest.getNumChannels();
    // With enough room the channels map one to one, and further destination channels are left
    // untouched.
    if (destChannels >= sourceChannels)
    {
        for (int channel = 0; channel < sourceChannels; ++channel)
            dest.addFrom (channel, destStart, source, channel, 0, numSamples);
        return;
    }

    // The early return has taken the case of a source without channels, so this never divides by
    // zero. For stereo into mono the share is 0.5: samples of 0.6 and 0.2 add 0.4 to the bus.
    const float share = 1.0f / (float) sourceChannels;
    for (int channel = 0; channel < sourceChannels; ++channel)
        dest.addFrom (std::min (channel, destChannels - 1), destStart, source, channel, 0, numSamples,
                      destChannels == 1 ? share : 1.0f);
}

// Has to be applied before limiting to a range: NaN compares false with both bounds, so
// juce::jlimit would let it through.
float finiteOr (float value, float fallback)
{
    return std::isfinite (value) ? value : fallback;
}

// These names are the stored format. The engine and layer tags repeat for every entry and are read
// back by position, while the others are looked up by name, so renaming one makes existing
// documents lose that part.
const juce::String engineTag ("E");
const juce::String xyPadTag ("XYPAD");
const juce::String layerTag ("L");
const juce::String masterTag ("Master");
const juce::String masterEffectsTag ("Effects");
const juce::String masterPanAttribute ("pan");
const juce::String masterVolumeAttribute ("volume");
} // namespace

// The modulation manager and the XY pad are made before the layers because each layer receives raw
// pointers to them. The members are declared in the same order, so on destruction the layers go
// first and those pointers stay valid. Nothing is prepared here; that waits for prepare().
QFState::QFState (QFInstanceContext& owner, int stateMode) : context (owner), mode (stateMode)
{
    for (size_t engine = 0; engine < engines.size(); ++engine)
        engines[engine] = std::make_unique<QFModulationEngine> (context.getPlayhead(), (juce::uint8) engine);

    modulationManager = std::make_unique<QFModulationManager> (*this, &context.getMidiManager());
    xyPad = std::make_unique<QFXYPadEngine> (context.getPlayhead(), *this);

    for (int layer = 0; layer < numLayers; ++layer)
    {
        layerSlots[(size_t) layer].layer =
            std::make_unique<QFLayer> (layer, context, modulationManager.get(), xyPad.get(), mode);
        // This is the same lock that render() holds for a whole block, so an exchange of effects
        // made under it cannot fall in the middle of one.
        layerSlots[(size_t) layer].layer->setOwnerLock (lock);
    }

    masterEffects = std::make_unique<QFEffectsStack> (context.getPlayhead(), QFEffectsStack::masterMode);
    masterEffects->setOwnerLock (lock);

    modulationManager->followEffects (*masterEffects);
    for (auto& slot : layerSlots)
        modulationManager->followEffects (slot.layer->getEffects());
}

QFState::~QFState()
{
    // The delivery's callback captures this state, so it is cancelled before anything is torn
    // down.
    retiredLayersDelivery.cancel();
    // No link may outlive the parameters it points at.
    modulationManager->clear();
}

// Looks at the solo switch alone: a layer that is soloed but switched off still silences the
// others.
bool QFState::isAnySolo() const
{
    for (const auto& slot : layerSlots)
        if (slot.layer->solo.getStoredValue() >= switchThreshold)
            return true;
    return false;
}

// Shared by prepare() and makeLayer(), so a layer built later gets the same rate and block size as
// those already in the slots.
void QFState::prepareLayer (QFLayer& layer)
{
    layer.getRenderer().prepareToPlay (sampleRate, blockSize);
    layer.getEffects().prepareToPlay (sampleRate, blockSize);
}

// Sets both ramps straight to their end values, so playback starts at the right gain instead of
// fading in. At 48 kHz a later switch takes 480 samples.
void QFState::prepareSlotRamps (LayerSlot& slot, bool anySolo)
{
    const auto& layer = *slot.layer;
    slot.enableRamp.reset (sampleRate, slotRampSeconds);
    slot.soloRamp.reset (sampleRate, slotRampSeconds);
    slot.enableRamp.setCurrentAndTargetValue (layer.enabled.getStoredValue() >= switchThreshold ? 1.0f : 0.0f);
    slot.soloRamp.setCurrentAndTargetValue (! anySolo || layer.solo.getStoredValue() >= switchThreshold ? 1.0f : 0.0f);
}

void QFState::prepare (double newSampleRate, int newBlockSize)
{
    // Declared outside the locked scope so that the layers spliced into it are destroyed after the
    // lock is released. Layers already in the retired list are not taken here; they still wait for
    // their delivery.
    std::list<RemovedLayer> removed;
    {
        const std::lock_guard<qfl::CheckedMutex> guard (lock);
        sampleRate = newSampleRate;
        blockSize = newBlockSize;

        for (auto& engine : engines)
            engine->prepare();
        xyPad->prepare (sampleRate);

        const bool anySolo = isAnySolo();
        for (auto& slot : layerSlots)
        {
            prepareLayer (*slot.layer);
            prepareSlotRamps (slot, anySolo);
        }

        // A new rate or block size makes the fades meaningless; the layers go after the lock.
        removed.splice (removed.end(), removedLayers);

        masterEffects->prepareToPlay (sampleRate, blockSize);

        // Reserves stereo room for the longest sub-block, so the resizing in renderSubBlock()
        // needs no allocation for outputs of up to two channels.
        workBuffer.setSize (2, maxSubBlockLength);
        const int midiBytes = std::max (blockSize, minimumMidiBytes);
        subBlockMidi.ensureSize ((size_t) midiBytes);
        for (auto& copy : layerMidi)
            copy.ensureSize ((size_t) midiBytes);
    }
}

void QFState::render (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const QFLayerViews& layerViews)
{
    const std::lock_guard<qfl::CheckedMutex> guard (lock);
    // Read once per block, so every sub-block and layer works from the same answer even if a solo
    // switch changes meanwhile.
    const bool anySolo = isAnySolo();

    QFSubBlocks::forEachSubBlock (midi, output.getNumSamples(),
                                  [&] (int start, int length)
                                  { renderSubBlock (output, midi, layerViews, start, length, anySolo); });

    // Runs after all sub-blocks and on the whole buffer, so anything output held on entry goes
    // through the master effects too. The layer views were filled earlier and stay without them.
    masterEffects->process (output, midi);
}

void QFState::renderSubBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi,
                              const QFLayerViews& layerViews, int start, int length, bool anySolo)
{
    // Neither keeps nor clears the old samples; finishLayerSlot() and renderRemovedLayers() clear
    // the buffer before a layer writes to it.
    workBuffer.setSize (output.getNumChannels(), length, false, false, true);
    subBlockMidi.clear();
    QFSubBlocks::copySubBlockMidi (midi, start, length, subBlockMidi);

    // The links, engines and XY pad advance before any layer begins, so the layers render with the
    // modulation of this sub-block and not of the previous one.
    modulationManager->processMidi (subBlockMidi);
    for (auto& engine : engines)
        engine->process (workBuffer);
    xyPad->process (length);

    // The shifted voices of every layer render side by side, once all layers have handed theirs
    // over; the layers are then finished in their order.
    qfl::RealtimeWorkers::Batch shifted (renderHelpers);
    for (int index = 0; index < numLayers; ++index)
        beginLayerSlot (index, length, anySolo, shifted);
    // Once the layers have started their notes, whose starts the batch makes too.
    shifted.limitWorkers (QFShiftedStreamBudget::workersFor (context.getSoundFilePool().rendersOffline()));
    // Holds for the block's final sub-block only: with 512 samples, the one starting at 384 with
    // length 128 reaches 512, while the one before ends at 384.
    if (start + length >= output.getNumSamples())
        shifted.markLastOfRun();
    // Must stay between the two loops: beginning a layer hands its shifted voices to the batch,
    // and finishing it needs their result.
    shifted.run();
    for (int index = 0; index < numLayers; ++index)
        finishLayerSlot (index, output, layerViews, start, length);

    renderRemovedLayers (output, layerViews, start, length);
}

// Aims the ramps, gathers the layer's MIDI and starts its rendering; finishLayerSlot() applies the
// ramps afterwards. A layer muted by another's solo still renders with its gain at 0, since only
// the enable ramp decides whether it runs, so its sound carries on when the solo ends.
void QFState::beginLayerSlot (int index, int length, bool anySolo, qfl::RealtimeWorkers::Batch& shifted)
{
    auto& slot = layerSlots[(size_t) index];
    auto& layer = *slot.layer;
    const bool soloed = layer.solo.getStoredValue() >= switchThreshold;

    // Setting a target that is already set does not restart a ramp, so this can be repeated in
    // every sub-block.
    slot.enableRamp.setTargetValue (layer.enabled.getStoredValue() >= switchThreshold ? 1.0f : 0.0f);
    slot.soloRamp.setTargetValue (! anySolo || soloed ? 1.0f : 0.0f);
    layer.mutedBySolo.store (anySolo && ! soloed, std::memory_order_relaxed);

    // The copy is separate because the keyboard state below adds its own notes to it, and these
    // must reach the selected layer only.
    auto& layerMidiCopy = layerMidi[(size_t) index];
    layerMidiCopy.clear();
    layerMidiCopy.addEvents (subBlockMidi, 0, -1, 0);
    if (index == context.getEditorState().selectedLayer.load (std::memory_order_relaxed))
    {
        auto& midiManager = context.getMidiManager();
        const juce::SpinLock::ScopedLockType guard (midiManager.keyboardListenersLock);
        midiManager.mappingKeyboardState.processNextMidiBuffer (layerMidiCopy, 0, length, true);
    }

    // A switched-off layer whose ramp has ended costs nothing.
    slot.renders = slot.enableRamp.isSmoothing() || slot.enableRamp.getTargetValue() > switchThreshold;
    // The decision is kept in the slot because the ramp moves on in finishLayerSlot(), which must
    // agree with it. At 48 kHz the 480-sample ramp of a layer just switched off spans four
    // sub-blocks of 128, and the fifth skips the layer.
    if (slot.renders)
        layer.getRenderer().beginBlock (length, layerMidiCopy, shifted);
}

void QFState::finishLayerSlot (int index, juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int start,
                               int length)
{
    auto& slot = layerSlots[(size_t) index];
    workBuffer.clear();
    if (slot.renders)
        slot.layer->getRenderer().finishBlock (workBuffer);

    // Applied even when the layer did not render and the buffer is silent, so that the solo ramp
    // keeps moving in time and is in place when the layer is switched on again.
    slot.enableRamp.applyGain (workBuffer, length);
    slot.soloRamp.applyGain (workBuffer, length);
    addToOutputs (output, layerViews[(size_t) index], start, length);
}

// Renders replaced layers on top of their successors, into the view of the same index. The list is
// handed over as a whole: a layer whose fade has ended is skipped but stays until no other is
// fading.
void QFState::renderRemovedLayers (juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int start,
                                   int length)
{
    if (removedLayers.empty())
        return;

    bool anyFading = false;
    for (auto& removed : removedLayers)
    {
        if (! removed.ramp.isSmoothing())
            continue;

        // Set also in the sub-block where the fade ends, so the handover happens in the following
        // one at the earliest.
        anyFading = true;
        workBuffer.clear();
        removed.layer->getRenderer().processBlock (workBuffer, subBlockMidi);
        removed.ramp.applyGain (workBuffer, length);
        addToOutputs (output, layerViews[(size_t) removed.layer->getIndex()], start, length);
    }

    if (! anyFading)
    {
        // Splicing relinks the list nodes without allocating or freeing, and no layer is destroyed
        // on the audio thread.
        retiredLayers.splice (retiredLayers.end(), removedLayers);
        retiredLayersDelivery.trigger();
    }
}

void QFState::addToOutputs (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* layerView, int start,
                            int length)
{
    addFolded (output, start, workBuffer, length);
    if (layerView != nullptr)
        addFolded (*layerView, start, workBuffer, length);
}

// Counts the layers in the slots only; replaced layers that are still fading out are left out.
int QFState::countShiftingVoices() const
{
    int voices = 0;
    for (const auto& slot : layerSlots)
        voices += slot.layer->countShiftingVoices();
    return voices;
}

void QFState::resetLayer (int index)
{
    replaceLayer (index, makeLayer (index));
}

// Repeats for one layer what the constructor and prepare() do for all, without taking the lock, so
// the audio thread can keep rendering meanwhile. Before the first prepare() it uses the default
// rate and block size.
std::unique_ptr<QFLayer> QFState::makeLayer (int index)
{
    jassert (juce::isPositiveAndBelow (index, numLayers));
    auto fresh = std::make_unique<QFLayer> (index, context, modulationManager.get(), xyPad.get(), liveMode);
    fresh->setOwnerLock (lock);
    modulationManager->followEffects (fresh->getEffects());
    prepareLayer (*fresh);
    return fresh;
}

void QFState::replaceLayer (int index, std::unique_ptr<QFLayer> fresh)
{
    jassert (juce::isPositiveAndBelow (index, numLayers) && fresh != nullptr && fresh->getIndex() == index);

    // Allocated before the lock, so the audio thread waits only for the exchange.
    std::list<RemovedLayer> record (1);
    // The single-precision length makes this fade 440 samples at 44.1 kHz, where the slot ramps
    // take 441: 0.01f lies just below 0.01 and the product is rounded down.
    auto& ramp = record.front().ramp;
    ramp.reset ((int) std::floor (sampleRate * (double) removedLayerFadeSeconds));
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.setTargetValue (0.0f);

    const std::lock_guard<qfl::CheckedMutex> guard (lock);
    // Comes while the old layer is still alive and in its slot, so no link is left pointing at
    // parameters that will be deleted with it.
    modulationManager->removeModulationsOfLayer (index);

    // The slot keeps its ramps across the exchange. The next sub-block aims them at the fresh
    // layer's own switches, so a difference in enable or solo is smoothed as well.
    auto& slot = layerSlots[(size_t) index];
    slot.layer->getRenderer().stopAllVoices();
    record.front().layer = std::move (slot.layer);
    slot.layer = std::move (fresh);
    removedLayers.splice (removedLayers.end(), record);
}

// Takes everything retired so far in one splice, so one call can cover several handovers, and a
// call that finds the list empty does nothing.
void QFState::deleteRetiredLayers()
{
    std::list<RemovedLayer> faded;
    {
        const std::lock_guard<qfl::CheckedMutex> guard (lock);
        faded.splice (faded.end(), retiredLayers);
    }
    // The layers are deleted here, after the lock is released.
}

QFEffectType QFState::getLayerSlotType (int layer, int slot) const
{
    return getLayer (layer).getEffects().getSlot (slot).getType();
}

QFEffectType QFState::getMasterSlotType (int slot) const
{
    return masterEffects->getSlot (slot).getType();
}

// Turns false once deleteRetiredLayers() has taken the list, which can be shortly before the
// layers' destructors have finished.
bool QFState::hasRemovedLayers()
{
    const std::lock_guard<qfl::CheckedMutex> guard (lock);
    return ! removedLayers.empty() || ! retiredLayers.empty();
}

// Holds the lock throughout, so rendering waits and no layer can be exchanged halfway. Engines and
// layers are written in index order without a number here, and loadFromXml() depends on that
// order.
void QFState::saveToXml (juce::XmlElement& element, QFSerializationMode serializationMode)
{
    const std::lock_guard<qfl::CheckedMutex> guard (lock);

    for (int layer = 0; layer < numLayers; ++layer)
        element.setAttribute (QFStoredNames::groupAttribute (layer), context.getLayerGroups().getGroupName (layer));

    auto* enginesElement = element.createNewChildElement (QFStoredNames::enginesTag);
    for (auto& engine : engines)
        engine->saveToXml (*enginesElement->createNewChildElement (engineTag));

    xyPad->saveToXml (*element.createNewChildElement (xyPadTag));

    auto* layersElement = element.createNewChildElement (QFStoredNames::layersTag);
    for (auto& slot : layerSlots)
        slot.layer->saveToXml (*layersElement->createNewChildElement (layerTag), serializationMode);

    auto& volumePan = masterEffects->getVolumePanState();
    auto* master = element.createNewChildElement (masterTag);
    master->setAttribute (masterPanAttribute, volumePan.pan.getStoredTyped());
    master->setAttribute (masterVolumeAttribute, volumePan.volume.getStoredTyped());
    masterEffects->saveToXml (*master->createNewChildElement (masterEffectsTag));

    modulationManager->saveToXml (element);
}

void QFState::loadFromXml (const juce::XmlElement& element)
{
    const std::lock_guard<qfl::CheckedMutex> guard (lock);

    const auto* enginesElement = element.getChildByName (QFStoredNames::enginesTag);
    // Each engine is called even when its element or the whole list is missing, and then gets a
    // null pointer.
    for (int engine = 0; engine < numEngines; ++engine)
        engines[(size_t) engine]->loadFromXml (enginesElement != nullptr ? enginesElement->getChildElement (engine)
                                                                         : nullptr,
                                               QFSerializationMode::state);

    // Without a stored pad the present one stays as it is.
    if (const auto* pad = element.getChildByName (xyPadTag))
        xyPad->loadFromXml (*pad);

    const auto* layersElement = element.getChildByName (QFStoredNames::layersTag);
    for (int layer = 0; layer < numLayers; ++layer)
    {
        // Null when the document has no layer list or fewer layers than the state; the layer's
        // content is then left alone.
        const auto* layerElement = layersElement != nullptr ? layersElement->getChildElement (layer) : nullptr;
        if (layerElement != nullptr)
            layerSlots[(size_t) layer].layer->loadFromXml (*layerElement, element.getStringAttribute (
                                                                              QFStoredNames::groupAttribute (layer)));
        else if (mode == liveMode)
            // The layer stays empty, so it must not keep the group name of the layer it replaces: a
            // later save would name that group for it, and loading that save would fill it.
            context.getLayerGroups().setGroupName (layer, {});
    }

    applyMasterSection (element.getChildByName (masterTag));
    // Comes last because links point at parameters, and the layers and master effects holding them
    // have to be loaded first.
    modulationManager->loadFromXml (element);
}

// A missing section or attribute gives the default pan and volume, but the effects are loaded only
// where their element exists.
void QFState::applyMasterSection (const juce::XmlElement* master)
{
    auto& volumePan = masterEffects->getVolumePanState();
    const auto pan = master != nullptr ? (float) master->getDoubleAttribute (masterPanAttribute, defaultMasterPan)
                                       : defaultMasterPan;
    const auto volume = master != nullptr
                            ? (float) master->getDoubleAttribute (masterVolumeAttribute, defaultMasterVolume)
                            : defaultMasterVolume;

    // A foreign document may hold anything: the values are limited to their parameters' ranges.
    volumePan.pan.setStoredTyped (juce::jlimit (-1.0f, 1.0f, finiteOr (pan, defaultMasterPan)));
    // A stored volume of 1.7 becomes 1.0, while an infinite or NaN one becomes the default 0.75
    // and not the nearest limit.
    volumePan.volume.setStoredTyped (juce::jlimit (0.0f, 1.0f, finiteOr (volume, defaultMasterVolume)));

    if (master != nullptr)
        if (const auto* effects = master->getChildByName (masterEffectsTag))
            masterEffects->loadFromXml (*effects);
}

void QFState::updatePreloads()
{
    // Lives until the function returns, so it spans the updates of all sounds in all layers; as an
    // unnamed temporary it would end before the loop.
    const QFSoundFilePool::DeferredRequests deferred (context.getSoundFilePool());
    for (int layer = 0; layer < numLayers; ++layer)
        for (auto& sound : getLayer (layer).sounds)
            sound->updatePositions();
}
