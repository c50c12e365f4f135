/*
 * Gives modulation tests a state to route in, along with short ways to reach its layers, effect
 * slots and parameters. The fixture registers itself as a listener on the state's routing and
 * lends its own flag to the MIDI manager as the MPE switch; the destructor undoes both. Tests
 * change the routing or send a controller message, then read parameters or the notification count.
 */
#pragma once

#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"

#include <gtest/gtest.h>

#include <mutex>

/** A live-mode state of a fresh instance, with the instance's MPE switch under the test's control
    and a listener that counts the routing's notifications. */
struct ModulationFixture : ::testing::Test, QFModulationManager::Listener
{
    using Source = QFModulationSourceDescriptor;
    using Dest = QFModulationDestDescriptor;
    using SourceKind = QFModulationSourceDescriptor::Kind;
    using DestKind = QFModulationDestDescriptor::Kind;

    QFProcessor processor;
    /* Built from the processor's manager, so it must be declared after the processor; it is then
       also destroyed before it. */
    QFState state { processor.getManager(), QFState::liveMode };
    bool mpeEnabled = false;
    int notifications = 0;

    ModulationFixture()
    {
        midiManager().setMpeEnabledSource ([this] { return mpeEnabled; });
        routing().listeners.add (this);
    }

    ~ModulationFixture() override
    {
        routing().listeners.remove (this);
        /* The processor is destroyed after mpeEnabled, so the lambda that captured this fixture is
           replaced by one that captures nothing. */
        midiManager().setMpeEnabledSource ([] { return false; });
    }

    void modulationsChanged() override { ++notifications; }

    QFModulationManager& routing() { return state.getModulationManager(); }
    QFMidiManager& midiManager() { return processor.getManager().getMidiManager(); }
    QFLayer& layer (int index = 0) { return state.getLayer (index); }
    QFEffectsStack& layerStack (int index) { return layer (index).getEffects(); }

    void setEffect (QFEffectsStack& stack, int slot, QFEffectType type)
    {
        /* The state's lock is held while the slot changes its effect, so callers must not already
           hold it. */
        const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
        stack.setEffectType (slot, type);
    }

    /** The parameter of the effect instance that a stack keeps for a MIDI channel (1..16). */
    static QFParameter* channelParameter (QFEffectsStack& stack, int slot, int channel, const char* id)
    {
        return stack.getSlot (slot)
            .getInstance (channel - 1)
            .getState()
            .findParameter (QFEffectVocabulary::hashOfIdentifier (id));
    }

    /* Reads the slot's common state, which is separate from the per-channel instances that
       channelParameter looks into. */
    static QFParameter* commonParameter (QFEffectsStack& stack, int slot, const char* id)
    {
        return stack.getSlot (slot).getState().findParameter (QFEffectVocabulary::hashOfIdentifier (id));
    }

    /** Passes one controller message through the routing, as the state's render does. */
    void controller (int channel, int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
        routing().processMidi (midi);
    }

    static Dest attack (int layerIndex = 0) { return Dest::layerParameter (DestKind::layerAttack, layerIndex); }
};
