#pragma once

#include "core/QFEffectType.h"
#include "core/qfl/CheckedMutex.h"
#include "core/qfl/ListenerList.h"
#include "effects/QFVolumePan.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class QFPlayhead;

/** The effect chain of a layer or of the master section: four effect slots, each holding one
    effect type, followed by the volume/pan stage.

    In master mode every slot has one instance, which processes the whole mix. In layer mode every
    slot has one instance per MIDI channel: the layer's voices render into the buffer of their
    channel and each channel runs through its own chain, so that per-note modulation can drive the
    effects of one note without touching the others. A channel that has been silent for ten
    seconds of samples is skipped entirely. All instances of a slot follow the slot's common State.

    The stack has no lock of its own. The owning state's lock is held by the audio thread around
    every render and by whoever exchanges the content or the order of the slots; the stack asserts
    that in debug builds once it knows that lock (setOwnerLock). */
class QFEffectsStack
{
public:
    static constexpr int layerMode = 0;
    static constexpr int masterMode = 1;
    static constexpr int numSlots = 4;
    static constexpr int numLayerInstances = 16; // one per MIDI channel
    static constexpr int numChannelBuffers = numLayerInstances;
    static constexpr int numBufferChannels = 2;
    /** A layer channel keeps running this long after it last sounded, for its effect tails. */
    static constexpr double silenceSeconds = 10.0;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    /** Told on the message thread when the slots change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The selected slot or the slot order changed. */
        virtual void selectedSlotChanged() = 0;
        /** The type, the order or the on/off state of slots changed. */
        virtual void effectsChanged() = 0;
        /** A slot got fresh content (a new type, or a dropped tile): the parameters of its former
            content are gone. Sent before effectsChanged. */
        virtual void slotContentReplaced (QFEffectsStack&, int /*slot*/) {}
    };

    /** One effect slot: its on/off flag, its common State and its instances, all of one type. */
    class Slot
    {
    public:
        bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
        QFEffectType getType() const { return state->getType(); }
        QFEffectStateBase& getState() const noexcept { return *state; }
        int getNumInstances() const noexcept { return (int) instances.size(); }
        QFEffectBase& getInstance (int index) const { return *instances[(size_t) index]; }

    private:
        friend class QFEffectsStack;

        std::atomic<bool> enabled { true };
        // Declared before the instances, whose bindings point into it, so it is destroyed after them.
        std::unique_ptr<QFEffectStateBase> state;
        std::vector<std::unique_ptr<QFEffectBase>> instances;
    };

    /** What one layer channel's voices render into, and how long it has been silent. */
    struct ChannelBuffer
    {
        juce::AudioBuffer<float> buffer;
        int silenceCounter = 0;
    };

    QFEffectsStack (QFPlayhead& playhead, int mode);
    ~QFEffectsStack();

    /** The owning state's lock, which the stack asserts where its callers must hold it. */
    void setOwnerLock (const qfl::CheckedMutex& lock) noexcept { ownerLock = &lock; }
    /** True when the calling thread holds the owner's lock, or when no owner lock was given. */
    bool isOwnerLockHeld() const noexcept { return ownerLock == nullptr || ownerLock->isHeldByCurrentThread(); }

    /** Prepares every instance and sizes the channel buffers for the largest render sub-block;
        every layer channel starts idle. Only while the audio thread cannot process the stack. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Layer mode, audio thread, before the voices render: sizes every channel buffer to the
        block's length (within the prepared space) and clears it. */
    void prepareChannelBuffers (const juce::AudioBuffer<float>& block);
    /** The buffer of MIDI channel index + 1. */
    juce::AudioBuffer<float>& getChannelBuffer (int index) { return channelBuffers[(size_t) index].buffer; }
    /** Layer mode, audio thread: passes a note or pedal message to the noise effects of its
        channel (to all channels for a controller on the MPE master channel). */
    void handleNoiseMidi (const juce::MidiMessage& message, bool mpeEnabled);
    /** Audio thread. Master mode: runs the chain over the buffer in place. Layer mode: runs every
        channel that sounds (or still has a tail) through its chain and adds it into the buffer. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** Message thread, caller holds the owner's lock: gives the slot fresh content of the type
        with default values, keeping its on/off flag. Nothing happens when it holds the type. */
    void setEffectType (int slot, QFEffectType type);
    /** Message thread, caller holds the lock of the state that owns this (the target) stack: the
        target slot gets fresh content of the source slot's type and the source's on/off flag. */
    void dropSlotEffect (const Slot& source, int targetSlot);
    /** Message thread, caller holds the owner's lock: entry i of order is the former index of the
        slot that moves to position i. The content moves as it is, DSP state included, and the
        selection follows its slot. */
    void reorderSlots (const std::vector<int>& order);

    const Slot& getSlot (int slot) const { return slots[(size_t) slot]; }
    int getMode() const noexcept { return mode; }
    /** Instances per slot: 16 in layer mode, 1 in master mode. */
    int getNumInstances() const noexcept { return numInstances; }
    QFEffects::QFVolumePan::State& getVolumePanState() noexcept { return volumePanState; }
    QFEffects::QFVolumePan& getVolumePanInstance (int index) { return *volumePanInstances[(size_t) index]; }

    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    /** The FX on/off switch; switching off resets the noise effects first. No notification. */
    void setActive (bool shouldBeActive);
    void setSlotEnabled (int slot, bool enabled);
    int getSelectedSlot() const noexcept { return selectedSlot; }
    void setSelectedSlot (int slot);

    /** Resets every instance of every noise slot, so that no played noise hangs. */
    void resetNoiseInstances();

    void loadFromXml (const juce::XmlElement& effects);
    void saveToXml (juce::XmlElement& effects) const;

private:
    struct SlotContent;

    SlotContent buildContent (QFEffectType type, bool enabled, const juce::XmlElement* stored) const;
    void exchange (Slot& slot, SlotContent& content);
    void notifyContentReplaced (int slot);
    void resetNoiseInstances (const Slot& slot);
    int silenceLimit() const noexcept;
    bool isChannelPlayingNoise (int channel) const;
    void runChain (int instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processMaster (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processLayer (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void loadSlot (const juce::XmlElement& slotElement, const std::array<bool, numSlots>& enabledFlags);

    QFPlayhead& playhead;
    const int mode;
    const int numInstances;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::atomic<bool> active { true };
    int selectedSlot = 0;
    std::array<Slot, numSlots> slots;
    QFEffects::QFVolumePan::State volumePanState;
    std::vector<std::unique_ptr<QFEffects::QFVolumePan>> volumePanInstances;
    std::vector<ChannelBuffer> channelBuffers;
    const qfl::CheckedMutex* ownerLock = nullptr;

public:
    /** Declared last so it is destroyed first. */
    qfl::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (QFEffectsStack)
};
