#pragma once

#include "core/QFConstants.h"
#include "core/QFSerializationMode.h"
#include "core/qfl/CheckedMutex.h"
#include "core/qfl/MessageThreadDelivery.h"
#include "core/qfl/RealtimeWorkers.h"
#include "model/QFLayerViews.h"
#include "parameters/QFEffectSlotTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>

class QFInstanceContext;
class QFLayer;
class QFModulationEngine;
class QFModulationManager;
class QFXYPadEngine;
class QFEffectsStack;

/** One complete sound set-up: four layers, four modulation engines, the modulation routing, the
    XY pad and the master effects stack.

    It renders in sub-blocks of at most 128 samples that end at the block's first MIDI event and
    then at every later note or controller event, so that modulation and the performance engines
    act at the sample where an event falls. Every layer sits in a slot with an enable ramp and a
    solo ramp of 10 ms, so switching never clicks; a layer replaced as a whole fades out over 10 ms
    while its successor already plays, and is deleted later on the message thread. */
class QFState : public QFEffectSlotTypes
{
public:
    /** Told when the master volume changed (sent by the master page's volume control). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void masterVolumeChanged() {}
    };

    static constexpr int liveMode = 1;
    static constexpr int previewMode = 0;
    static constexpr int numLayers = QFConstants::numLayers;
    static constexpr int numEngines = 4;
    static constexpr int maxSubBlockLength = QFConstants::maxSubBlockLength;
    static constexpr double slotRampSeconds = 0.01;
    /** Single precision on purpose: the removed-layer fade is one sample shorter than the slot ramps. */
    static constexpr float removedLayerFadeSeconds = 0.01f;
    static constexpr float switchThreshold = 0.5f;
    /** Room for the MIDI of a sub-block, reserved at prepare time so rendering never allocates. */
    static constexpr int minimumMidiBytes = 4096;
    static constexpr float defaultMasterVolume = 0.75f;
    static constexpr float defaultMasterPan = 0.0f;

    QFState (QFInstanceContext& context, int mode);
    ~QFState() override;

    /** Message thread (through the model). */
    void prepare (double sampleRate, int blockSize);
    /** Has every sound of every layer recompute its positions, after the preload-buffers setting
        changed; the caller holds the model's lock. */
    void updatePreloads();

    /** Audio thread (through the model): adds the state's sound to output and each layer's sound
        to its view, where the view exists. */
    void render (juce::AudioBuffer<float>& output, juce::MidiBuffer& midi, const QFLayerViews& layerViews);

    /** Message thread: puts a fresh layer into the slot at once while the old one fades out. */
    void resetLayer (int layer);
    /** Message thread: a fresh layer for the slot, built and prepared for this state, that the
        audio thread does not know yet; it may be loaded before replaceLayer puts it in. */
    std::unique_ptr<QFLayer> makeLayer (int layer);
    /** Message thread: puts the layer made by makeLayer into its slot while the old one fades
        out, dropping the modulation links to the slot. Holds the state's lock for the exchange only. */
    void replaceLayer (int layer, std::unique_ptr<QFLayer> fresh);

    void loadFromXml (const juce::XmlElement& element);
    void saveToXml (juce::XmlElement& element, QFSerializationMode mode);

    /** Deletes the faded layers, outside the lock, on the message thread; like the model's
        deletion of faded states it may run beside a load on another thread. The audio thread hands
        them over through a delivery that calls this. */
    void deleteRetiredLayers();

    int getMode() const noexcept { return mode; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    QFLayer& getLayer (int layer) const { return *layerSlots[(size_t) layer].layer; }
    QFModulationEngine& getEngine (int engine) const { return *engines[(size_t) engine]; }
    QFModulationManager& getModulationManager() const noexcept { return *modulationManager; }
    QFXYPadEngine& getXYPad() const noexcept { return *xyPad; }
    QFEffectsStack& getMasterEffects() const noexcept { return *masterEffects; }
    /** Held by whoever exchanges or reorders the content of this state's effect slots. */
    qfl::CheckedMutex& getLock() noexcept { return lock; }

    QFEffectType getLayerSlotType (int layer, int slot) const override;
    QFEffectType getMasterSlotType (int slot) const override;

    /** The modulation engine the pages show (0..3); any thread, not stored in documents. */
    int getSelectedEngine() const noexcept { return selectedEngine.load (std::memory_order_relaxed); }
    void setSelectedEngine (int engine) noexcept
    {
        selectedEngine.store (juce::jlimit (0, numEngines - 1, engine), std::memory_order_relaxed);
    }

    /** How many of the layers' voices may run the pitch shifter at once. */
    int countShiftingVoices() const;

    /** True while some removed layer is still fading out or waiting to be deleted. */
    bool hasRemovedLayers();

    juce::ListenerList<Listener> listeners;

private:
    struct LayerSlot
    {
        juce::SmoothedValue<float> soloRamp;
        juce::SmoothedValue<float> enableRamp;
        std::unique_ptr<QFLayer> layer;
        /** The layer renders the sub-block being rendered (its enable ramp is on or still moving). */
        bool renders = false;
    };

    struct RemovedLayer
    {
        juce::SmoothedValue<float> ramp;
        std::unique_ptr<QFLayer> layer;
    };

    bool isAnySolo() const;
    void prepareLayer (QFLayer& layer);
    void prepareSlotRamps (LayerSlot& slot, bool anySolo);
    void renderSubBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, const QFLayerViews& layerViews,
                         int start, int length, bool anySolo);
    /** A layer's sub-block up to its shifted voices, which it leaves to shifted, then (once
        shifted has run for every layer) the rest of it, ramped and added to the outputs. */
    void beginLayerSlot (int index, int length, bool anySolo, qfl::RealtimeWorkers::Batch& shifted);
    void finishLayerSlot (int index, juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int start,
                          int length);
    void renderRemovedLayers (juce::AudioBuffer<float>& output, const QFLayerViews& layerViews, int start, int length);
    void addToOutputs (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* layerView, int start, int length);
    void applyMasterSection (const juce::XmlElement* master);

    QFInstanceContext& context;
    const int mode;
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::array<std::unique_ptr<QFModulationEngine>, numEngines> engines;
    std::unique_ptr<QFModulationManager> modulationManager;
    std::unique_ptr<QFXYPadEngine> xyPad;
    std::array<LayerSlot, numLayers> layerSlots;
    // Lists so that records move between them by splicing, which allocates nothing on the audio thread.
    std::list<RemovedLayer> removedLayers;
    std::list<RemovedLayer> retiredLayers;
    std::unique_ptr<QFEffectsStack> masterEffects;
    juce::AudioBuffer<float> workBuffer;
    /** The process's render helpers, made with the state (off the audio thread). */
    qfl::RealtimeWorkers* const renderHelpers = &qfl::RealtimeWorkers::getInstance();
    juce::MidiBuffer subBlockMidi;
    std::array<juce::MidiBuffer, numLayers> layerMidi; // each layer's own copy of the sub-block MIDI
    qfl::CheckedMutex lock;
    std::atomic<int> selectedEngine { 0 };
    qfl::MessageThreadDelivery retiredLayersDelivery { [this] (const std::atomic<bool>&) { deleteRetiredLayers(); } };

    JUCE_DECLARE_NON_COPYABLE (QFState)
};
