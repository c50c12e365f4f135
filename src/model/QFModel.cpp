/*
 * Mixes the live state, an optional preview and the fading states into the output block by block,
 * and swaps states while that goes on. Slow work such as preparing a state runs under setUpLock;
 * the pointers then change hands under lock, which process holds while it renders. Where both are
 * taken, setUpLock comes first. A replaced state moves to fading as a list node, and from there to
 * retired once its ramp has ended, so the audio thread hands it over without allocating or
 * deleting.
 */
#include "model/QFModel.h"

#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFShifterStartBudget.h"
#include "model/QFInstanceContext.h"
#include "model/QFState.h"
#include "platform/QFShifterKit.h"

#include <algorithm>
#include <cmath>

QFModel::QFModel (QFInstanceContext& owner)
    : context (owner), live (std::make_unique<QFState> (owner, QFState::liveMode))
{
    // Reserved here so that adding the preview's note-on in process need not allocate.
    previewMidi.ensureSize (previewMidiBytes);
    for (auto& buffer : fadeLayerBuffers)
        buffer.setSize (2, blockSize);
}

QFModel::~QFModel()
{
    ztxSetDemand (shifterOwner(), QFSamplerVoiceMPEBackend::numChannels, 0.0f, 0);
    // Cancelled before the lists are cleared, because the delivery's callback works on retired
    // too.
    retiredStatesDelivery.cancel();
    retired.clear();
    fading.clear();
    live.reset();
    preview.reset();
}

int QFModel::getFadeLength() const noexcept
{
    // The float 0.1 lies slightly above 0.1, so at 44100 Hz the product is just over 4410 and
    // rounds down to 4410.
    return (int) std::floor (sampleRate * (double) fadeSeconds);
}

std::list<QFModel::FadeRecord> QFModel::makeFade (std::unique_ptr<QFState> state) const
{
    std::list<FadeRecord> record (1);
    auto& ramp = record.front().ramp;
    ramp.reset (getFadeLength());
    // The ramp must stand at 1 first: a new one stands at 0, and setting a target it already has
    // starts no ramp.
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.setTargetValue (0.0f); // with a length of 0 it stands at 0 at once
    record.front().state = std::move (state);
    return record;
}

void QFModel::prepare (double newSampleRate, int newBlockSize)
{
    const std::lock_guard<std::mutex> setUp (setUpLock);
    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    if (preview != nullptr)
        preview->prepare (sampleRate, blockSize);
    live->prepare (sampleRate, blockSize);

    // The fading states were not prepared for the new rate and their ramps were measured at the
    // old one, so they end here.
    dropFadingStates();

    mixBuffer.setSize (2, blockSize, false, false, true);
    for (auto& buffer : fadeLayerBuffers)
        buffer.setSize (2, blockSize, false, false, true);
    peakLeft = 0.0f;
    peakRight = 0.0f;
    announceShifterDemand (live.get(), preview.get());
}

void QFModel::dropFadingStates()
{
    // Declared outside the locked scope, so that whatever is still in it is deleted after the lock
    // is released.
    std::list<FadeRecord> dropped;
    {
        const std::lock_guard<std::mutex> guard (lock);
        dropped.splice (dropped.end(), fading);

        // A host without a run loop prepares on its own thread while the plug-in's message thread
        // may be delivering the states' queued notifications: they are deleted on that thread.
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            retired.splice (retired.end(), dropped);
            retiredStatesDelivery.trigger();
        }
    }
}

void QFModel::updatePreloads()
{
    const std::lock_guard<std::mutex> setUp (setUpLock);
    live->updatePreloads();
}

void QFModel::updateShifterDemand()
{
    const std::lock_guard<std::mutex> setUp (setUpLock);
    announceShifterDemand (live.get(), preview.get());
}

void QFModel::announceShifterDemand (const QFState* liveState, const QFState* previewState)
{
    int streams = 0;
    for (const auto* state : { liveState, previewState })
        if (state != nullptr)
            streams += state->countShiftingVoices();
    // Read from sampleRate, so prepare stores the new rate before it announces the demand.
    const auto workRate = std::min (sampleRate.load(), QFSamplerVoiceMPEBackendRepitching::maxWorkRate);
    ztxSetDemand (shifterOwner(), QFSamplerVoiceMPEBackend::numChannels, (float) workRate, streams);
}

const void* QFModel::shifterOwner() const noexcept
{
    return QFSamplerVoiceMPEBackendRepitching::shifterOwnerOf (context.getSoundFilePool());
}

void QFModel::process (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const QFLayerViews& layerViews)
{
    const int numSamples = output.getNumSamples();
    // Shifted notes start within the block while its time allows.
    const QFShifterStartBudget::Block startBudget (numSamples, sampleRate);
    // Reuses the storage while the block is no longer than the prepared size.
    mixBuffer.setSize (2, numSamples, false, false, true);

    // Held to the end of the block, so no state can be swapped out or deleted while it renders.
    const std::lock_guard<std::mutex> guard (lock);

    if (preview != nullptr)
    {
        mixBuffer.clear();
        previewMidi.clear();
        // The note goes out once, at the first sample of the preview's first block; setPreview
        // arms it again.
        if (! previewNoteSent)
        {
            previewNoteSent = true;
            previewMidi.addEvent (juce::MidiMessage::noteOn (previewNoteChannel, previewNoteNumber,
                                                             previewNoteVelocity),
                                  0);
        }
        preview->render (mixBuffer, previewMidi, layerViews);
        addStateToOutput (output, numSamples);
    }

    // The states share mixBuffer in turn, so each one starts from silence.
    mixBuffer.clear();
    live->render (mixBuffer, midi, layerViews);
    addStateToOutput (output, numSamples);

    renderFading (output, layerViews, numSamples);

    // A buffer still flagged as cleared is silent and could not raise a peak.
    if (! output.hasBeenCleared())
        updatePeaks (output);
}

void QFModel::addStateToOutput (juce::AudioBuffer<float>& output, int numSamples)
{
    if (output.getNumChannels() >= 2)
    {
        output.addFrom (0, 0, mixBuffer, 0, 0, numSamples);
        output.addFrom (1, 0, mixBuffer, 1, 0, numSamples);
        return;
    }

    // A mono main bus gets the average of the stereo mix.
    output.addFrom (0, 0, mixBuffer, 0, 0, numSamples, 0.5f);
    // Left 0.8 and right 0.4 give 0.4 + 0.2 = 0.6, so the sum never exceeds the louder channel.
    output.addFrom (0, 0, mixBuffer, 1, 0, numSamples, 0.5f);
}

QFLayerViews QFModel::prepareFadeLayerViews (const QFLayerViews& layerViews, int numSamples)
{
    // Views start out null, and a layer the host gives no view stays null, which addFadedLayers
    // skips.
    QFLayerViews views {};
    for (size_t layer = 0; layer < views.size(); ++layer)
    {
        if (layerViews[layer] == nullptr)
            continue;

        // Fading states render here and not into the host's views, because the ramp must not touch
        // what the live state and the preview have already added there.
        auto& buffer = fadeLayerBuffers[layer];
        buffer.setSize (layerViews[layer]->getNumChannels(), numSamples, false, false, true);
        buffer.clear();
        views[layer] = &buffer;
    }
    return views;
}

void QFModel::addFadedLayers (const QFLayerViews& fadeViews, const QFLayerViews& layerViews,
                              const juce::SmoothedValue<float>& rampAtBlockStart, int numSamples)
{
    for (size_t layer = 0; layer < fadeViews.size(); ++layer)
    {
        if (fadeViews[layer] == nullptr)
            continue;

        // Each layer bus gets the same ramp as the main output, from the same starting point.
        auto ramp = rampAtBlockStart;
        ramp.applyGain (*fadeViews[layer], numSamples);
        for (int channel = 0; channel < fadeViews[layer]->getNumChannels(); ++channel)
            layerViews[layer]->addFrom (channel, 0, *fadeViews[layer], channel, 0, numSamples);
    }
}

void QFModel::renderFading (juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int numSamples)
{
    bool anyEnded = false;
    for (auto record = fading.begin(); record != fading.end();)
    {
        mixBuffer.clear();
        // A fading state gets no new notes; what it is already playing goes on under the ramp.
        emptyMidi.clear();
        const auto fadeViews = prepareFadeLayerViews (layerViews, numSamples);
        record->state->render (mixBuffer, emptyMidi, fadeViews);

        // The layers come first, with a copy of the ramp: applying it to mixBuffer advances the
        // record's own, and the layers would then start a block ahead of the main output.
        addFadedLayers (fadeViews, layerViews, record->ramp, numSamples);
        record->ramp.applyGain (mixBuffer, numSamples);
        addStateToOutput (output, numSamples);

        // Step on before the splice, since the moved node belongs to retired and its iterator
        // would then walk that list.
        const auto current = record++;
        // A ramp of 4410 samples in blocks of 512 ends in the ninth block (8 x 512 = 4096), whose
        // remaining samples get gain 0.
        if (! current->ramp.isSmoothing())
        {
            retired.splice (retired.end(), fading, current);
            anyEnded = true;
        }
    }

    if (anyEnded)
        retiredStatesDelivery.trigger();
}

void QFModel::updatePeaks (const juce::AudioBuffer<float>& output)
{
    const int numSamples = output.getNumSamples();
    // With a mono output this is channel 0, so both peaks show the same signal.
    const int rightChannel = std::min (1, output.getNumChannels() - 1);
    peakLeft = std::max (peakLeft.load(), output.getMagnitude (0, 0, numSamples));
    peakRight = std::max (peakRight.load(), output.getMagnitude (rightChannel, 0, numSamples));
}

std::pair<float, float> QFModel::takePeaks() noexcept
{
    return { peakLeft.exchange (0.0f), peakRight.exchange (0.0f) };
}

void QFModel::setState (std::unique_ptr<QFState> newState)
{
    jassert (newState != nullptr);
    const std::lock_guard<std::mutex> setUp (setUpLock);
    newState->prepare (sampleRate, blockSize);
    // Before it plays, so that the first chord finds its shifters built.
    announceShifterDemand (newState.get(), preview.get());
    // The node is allocated before the lock is taken and gets its state under it.
    auto fade = makeFade (nullptr);

    const std::lock_guard<std::mutex> guard (lock);
    // The move leaves live null until the new state is stored below; process uses live without a
    // null check, so both steps need the same hold of the lock.
    fade.front().state = std::move (live);
    fading.splice (fading.end(), fade);
    live = std::move (newState);
}

void QFModel::setPreview (std::unique_ptr<QFState> newState)
{
    jassert (newState != nullptr);
    const std::lock_guard<std::mutex> setUp (setUpLock);
    // Leaves preview null, so process skips it while the new state is being prepared.
    fadeOutPreview();

    newState->prepare (sampleRate, blockSize);
    announceShifterDemand (live.get(), newState.get());

    const std::lock_guard<std::mutex> guard (lock);
    preview = std::move (newState);
    previewNoteSent = false;
}

void QFModel::stopPreview()
{
    const std::lock_guard<std::mutex> setUp (setUpLock);
    fadeOutPreview();
}

void QFModel::fadeOutPreview()
{
    if (preview == nullptr)
        return;

    auto fade = makeFade (nullptr);
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The move also empties preview, so the next block renders this state as a fading one.
        fade.front().state = std::move (preview);
        fading.splice (fading.end(), fade);
    }
    // States that fade out are not counted in the demand.
    announceShifterDemand (live.get(), nullptr);
}

int QFModel::getNumFadingStates()
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) fading.size();
}

int QFModel::getNumRetiredStates()
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) retired.size();
}

void QFModel::deleteRetiredStates()
{
    std::list<FadeRecord> faded;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Takes the whole list in one step, so the audio thread waits for no deletion.
        faded.splice (faded.end(), retired);
    }
    // The states, their layers, voices and effect chains are deleted here, outside the lock.
}
