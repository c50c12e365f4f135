#pragma once

#include "effects/QFEffectStateBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class QFPlayhead;

/** An effect processor: one per MIDI channel in a layer stack's slot, one in the master stack's.
    It owns its own State, bound to the slot's common State, and reads its parameters from it. */
class QFEffectBase
{
public:
    virtual ~QFEffectBase();

    virtual QFEffectStateBase& getState() { return *state; }
    /** Binds the own State's parameters to those of the slot's common State. */
    virtual void bindToCommonState (QFEffectStateBase& common) { state->bindParametersTo (common); }
    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void release() = 0;
    virtual void reset() = 0;
    /** Audio thread: processes the buffer in place. */
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    /** A note or pedal message that a layer stack routes to a played effect (the noise effect) on
        the instance's MIDI channel. Other types ignore it. */
    virtual void handleMidi (const juce::MidiMessage&) {}
    /** True while a played effect sounds with no reset pending: a layer stack keeps running the
        instance's channel meanwhile. Other types never sound on their own. */
    virtual bool isSounding() const { return false; }

protected:
    QFEffectBase (QFPlayhead* playhead, std::unique_ptr<QFEffectStateBase> ownState);

    QFPlayhead* const playhead;

private:
    // A derived class's processing record is its own member and so goes before this State.
    std::unique_ptr<QFEffectStateBase> state;

    JUCE_DECLARE_NON_COPYABLE (QFEffectBase)
};
