#include "effects/QFEffectsStack.h"
#include "model/QFLayer.h"
#include "model/QFModel.h"
#include "model/QFState.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"
#include "session/QFPlayhead.h"
#include "support/MessagePump.h"
#include "support/StandInEffects.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

using testsupport::DelayLike;
using testsupport::EqLike;
using testsupport::LoFiLike;
using testsupport::PlayedEffect;
using testsupport::ReverbLike;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int subBlock = 128;
// The silence, in samples, after which a chain is no longer called. With ten seconds this is
// 441000 samples, or 3445 whole sub-blocks of 128 and 40 samples over.
constexpr int silenceLimit = (int) (sampleRate * QFEffectsStack::silenceSeconds);

struct CountingListener : QFEffectsStack::Listener
{
    // The tests zero both counts by assigning a fresh listener. The object keeps its address, so
    // it stays registered with the stack.
    int selected = 0;
    int effects = 0;
    void selectedSlotChanged() override { ++selected; }
    void effectsChanged() override { ++effects; }
};

/** A prepared stack with the test types installed, its owner's lock held as the callers hold it. */
struct StackFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse. The test types come first so that
    // they are installed before a stack is built and stay until both stacks are gone, and the
    // locks come before the objects that refer to them.
    testsupport::ScopedTestTypes types;
    juce::CriticalSection callbackLock;
    QFPlayhead playhead { callbackLock };
    qfl::CheckedMutex stateLock;
    // Locks on construction, so every test body starts with the owner's lock held. A test that
    // lets another thread take the lock must release this one first.
    std::unique_lock<qfl::CheckedMutex> held { stateLock };
    QFEffectsStack layer { playhead, QFEffectsStack::layerMode };
    QFEffectsStack master { playhead, QFEffectsStack::masterMode };
    juce::AudioBuffer<float> view { 2, subBlock };
    juce::MidiBuffer midi;
    CountingListener listener;

    StackFixture()
    {
        layer.setOwnerLock (stateLock);
        master.setOwnerLock (stateLock);
        layer.prepareToPlay (sampleRate, 512);
        master.prepareToPlay (sampleRate, 512);
        layer.listeners.add (&listener);
    }

    ~StackFixture() override { layer.listeners.remove (&listener); }

    template <typename Effect>
    static Effect& instance (const QFEffectsStack& stack, int slot, int index)
    {
        // A cast to a reference throws std::bad_cast when the slot holds another type, so a wrong
        // type fails the test at once.
        return dynamic_cast<Effect&> (stack.getSlot (slot).getInstance (index));
    }

    /** One render sub-block of the layer stack, as the layer renderer drives it: the voice (a
        constant level) renders into the buffer of its channel, when there is one. */
    void renderSubBlock (int soundingChannel = -1, float level = 1.0f)
    {
        // The view is cleared first, so what it holds after process comes from this sub-block
        // alone. The voice has to write between prepareChannelBuffers and process, since process
        // is what carries the channel buffers into the view.
        view.clear();
        layer.prepareChannelBuffers (view);
        // A negative channel writes nothing, which makes this a sub-block of silence.
        if (soundingChannel >= 0)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (layer.getChannelBuffer (soundingChannel).getWritePointer (c), level,
                                                   subBlock);
        layer.process (view, midi);
    }
};

juce::int64 processedBy (const QFEffectsStack& stack, int slot, int index)
{
    return dynamic_cast<DelayLike&> (stack.getSlot (slot).getInstance (index)).processedSamples;
}
} // namespace

TEST_F (StackFixture, ANoteOnChannelThreeRunsOnlyChainTwoUntilTenSecondsAfterItsLastSound)
{
    layer.setEffectType (0, QFEffectType::delay);
    // The gain is set on the slot's common State and not on an instance; the sound check below
    // shows that the instance of chain 2 follows it.
    dynamic_cast<DelayLike::State&> (layer.getSlot (0).getState()).gain.setStoredTyped (0.5f);

    // A fresh stack is silent and runs nothing.
    renderSubBlock();
    EXPECT_EQ (view.getMagnitude (0, subBlock), 0.0f);
    for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
        EXPECT_EQ (processedBy (layer, 0, i), 0) << i;

    // A voice on MIDI channel 3 renders into buffer 2: only that chain runs, and its sound
    // passes the slot (0.5) and the volume/pan stage (0.75) into the layer's buffer.
    for (int block = 0; block < 4; ++block)
        renderSubBlock (2);
    EXPECT_NEAR (view.getSample (0, subBlock - 1), 0.5f * 0.75f, 1.0e-5f);
    EXPECT_NEAR (view.getSample (1, subBlock - 1), 0.5f * 0.75f, 1.0e-5f);
    // Four sub-blocks of 128 make 512 samples for instance 2, and any other count above 0 would
    // mean that a silent channel was run.
    for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
        EXPECT_EQ (processedBy (layer, 0, i), i == 2 ? 4 * subBlock : 0) << i;

    // Silence: the chain keeps running for its tail, then stops being called.
    const auto atLastSound = processedBy (layer, 0, 2);
    for (int block = 0; block < silenceLimit / subBlock + 10; ++block)
        renderSubBlock();
    // The count grows in steps of 128, so with a limit of 441000 the two bounds leave one result:
    // 3445 sub-blocks, or 440960 samples. One fewer gives 440832, below the lower bound of 440872,
    // and one more gives 441088, above the limit. The loop runs ten sub-blocks past that point to
    // show that the calls really end.
    const auto tail = processedBy (layer, 0, 2) - atLastSound;
    EXPECT_GE (tail, silenceLimit - subBlock);
    EXPECT_LT (tail, silenceLimit);

    // A new sound restarts the chain at once.
    renderSubBlock (2);
    // Exactly one more sub-block is counted, so the chain runs in the same sub-block in which the
    // sound returns.
    EXPECT_EQ (processedBy (layer, 0, 2), atLastSound + tail + subBlock);
    EXPECT_GT (view.getMagnitude (0, subBlock), 0.0f);
}

TEST_F (StackFixture, SwitchedOffEffectsStillApplyTheVolumePanStage)
{
    layer.setEffectType (1, QFEffectType::delay);
    master.setEffectType (1, QFEffectType::delay);
    for (auto* stack : { &layer, &master })
    {
        // The slot's gain of 0.5 is there to expose a slot that still runs: the output would then
        // be 0.8 * 0.5 = 0.4 instead of 0.8.
        dynamic_cast<DelayLike::State&> (stack->getSlot (1).getState()).gain.setStoredTyped (0.5f);
        stack->getVolumePanState().volume.setStoredValue (0.8f);
        stack->prepareToPlay (sampleRate, 512); // the stage starts at its volume without a ramp
        stack->setActive (false);
    }

    renderSubBlock (7);
    EXPECT_NEAR (view.getSample (0, 10), 0.8f, 1.0e-5f);
    EXPECT_EQ (processedBy (layer, 1, 7), 0);

    juce::AudioBuffer<float> mix (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (mix.getWritePointer (c), 1.0f, 256);
    master.process (mix, midi);
    EXPECT_NEAR (mix.getSample (1, 200), 0.8f, 1.0e-5f);
    EXPECT_EQ (processedBy (master, 1, 0), 0);

    // On again, with the slot switched off: still only the stage.
    master.setActive (true);
    // Two switches stand before a slot, the stack's and its own, and either one alone keeps its
    // instance from running. The count reaches 256, one whole mix, only once both are on.
    master.setSlotEnabled (1, false);
    master.process (mix, midi);
    EXPECT_EQ (processedBy (master, 1, 0), 0);
    master.setSlotEnabled (1, true);
    master.process (mix, midi);
    EXPECT_EQ (processedBy (master, 1, 0), 256);
    ASSERT_EQ (master.getSlot (1).getNumInstances(), 1);
}

TEST_F (StackFixture, ReorderMovesContentWithItsStateAndTheSelectionFollows)
{
    layer.setEffectType (2, QFEffectType::delay);
    layer.setEffectType (0, QFEffectType::eq);
    layer.setSlotEnabled (2, false);
    // These references are taken before the move. They are compared by address afterwards, which
    // shows that the slot's content was moved and neither copied nor rebuilt.
    auto& movedState = layer.getSlot (2).getState();
    auto& movedInstance = layer.getSlot (2).getInstance (5);
    dynamic_cast<DelayLike::State&> (movedState).gain.setStoredTyped (0.3f);
    // The slot has to be on again before the render, or its instance would count no samples and
    // the comparison of counts after the move would prove nothing.
    layer.setSlotEnabled (2, true);
    renderSubBlock (5);
    const auto processedBefore = processedBy (layer, 2, 5);
    ASSERT_GT (processedBefore, 0);

    layer.setSelectedSlot (2);
    // Zeroed after the selection, which notifies by itself, so that only the reorder is counted.
    listener = {};
    // Entry i names the old slot that moves to position i. Here old slot 2 goes to the front, old
    // 0 to 1 and old 1 to 2, while 3 stays. The selection follows its content from 2 to 0, and the
    // equaliser ends up in slot 1.
    layer.reorderSlots ({ 2, 0, 1, 3 });

    EXPECT_EQ (layer.getSelectedSlot(), 0);
    EXPECT_EQ (&layer.getSlot (0).getState(), &movedState);
    EXPECT_EQ (&layer.getSlot (0).getInstance (5), &movedInstance);
    EXPECT_EQ (processedBy (layer, 0, 5), processedBefore);
    EXPECT_EQ (layer.getSlot (1).getType(), QFEffectType::eq);
    EXPECT_EQ (layer.getSlot (2).getType(), QFEffectType::empty);
    EXPECT_EQ (listener.selected, 1);
    EXPECT_EQ (listener.effects, 1);

    // The moved instances still follow the moved common State, and the chain keeps its order.
    renderSubBlock (5);
    EXPECT_NEAR (view.getSample (0, 0), 0.3f * 0.75f, 1.0e-5f);
    EXPECT_EQ (processedBy (layer, 0, 5), processedBefore + subBlock);

    // Anything but a permutation of the four slots is refused without a change.
    listener = {};
    // The three lists are refused for different reasons: a slot named twice, too few entries, and
    // an index past the last slot.
    for (const auto& bad : std::vector<std::vector<int>> { { 0, 0, 1, 2 }, { 0, 1, 2 }, { 0, 1, 2, 4 } })
        layer.reorderSlots (bad);
    EXPECT_EQ (&layer.getSlot (0).getState(), &movedState);
    EXPECT_EQ (listener.selected + listener.effects, 0);
}

TEST_F (StackFixture, BuildingAndDroppingGiveFreshContentWithTheRightFlag)
{
    // Type set on a switched-off slot: switched off, default values.
    layer.setSlotEnabled (2, false);
    layer.setEffectType (2, QFEffectType::delay);
    EXPECT_FALSE (layer.getSlot (2).isEnabled());
    auto& common = dynamic_cast<DelayLike::State&> (layer.getSlot (2).getState());
    EXPECT_EQ (common.gain.getStoredValue(), common.gain.getDefaultValue());
    ASSERT_EQ (layer.getSlot (2).getNumInstances(), QFEffectsStack::numLayerInstances);
    // Index 15 is the last of the sixteen channel instances. Its rate shows that setEffectType
    // prepares new instances for the rate the stack was given earlier, with no further
    // prepareToPlay.
    EXPECT_EQ (instance<DelayLike> (layer, 2, 15).preparedRate, sampleRate);

    // Dropped onto another stack's slot: the dragged tile's type and flag, default values, built for
    // the target (one instance at the target's rate); the source keeps its values.
    common.gain.setStoredTyped (0.2f);
    // The target gets a different rate from the source, so an instance carried over from the layer
    // stack would show 44100 here.
    master.prepareToPlay (48000.0, 256);
    master.dropSlotEffect (layer.getSlot (2), 3);
    EXPECT_EQ (master.getSlot (3).getType(), QFEffectType::delay);
    EXPECT_FALSE (master.getSlot (3).isEnabled());
    ASSERT_EQ (master.getSlot (3).getNumInstances(), 1);
    EXPECT_EQ (instance<DelayLike> (master, 3, 0).preparedRate, 48000.0);
    EXPECT_FLOAT_EQ (dynamic_cast<DelayLike::State&> (master.getSlot (3).getState()).gain.getStoredTyped(), 1.0f);
    EXPECT_FLOAT_EQ (common.gain.getStoredTyped(), 0.2f);
}

TEST_F (StackFixture, EveryChangeNotifiesExactlyOnce)
{
    auto* other = &master;
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int selected;
        int effects;
    };
    // The cases run in this order on one stack, and each starts from what the earlier ones left.
    // The reorder counts as a selection change only because slot 3 was selected just before and
    // its content moves to slot 0. The drop onto itself uses slot 2, where that same reorder has
    // put the delay from slot 1. Switching the stack off and loading notify nobody, although the
    // load puts an equaliser in slot 0.
    const std::vector<Case> cases {
        { "new type", [&] { layer.setEffectType (1, QFEffectType::delay); }, 0, 1 },
        { "same type again", [&] { layer.setEffectType (1, QFEffectType::delay); }, 0, 0 },
        { "slot off", [&] { layer.setSlotEnabled (1, false); }, 0, 1 },
        { "slot selected", [&] { layer.setSelectedSlot (3); }, 1, 0 },
        { "reorder",
          [&] {
              layer.reorderSlots ({ 3, 2, 1, 0 });
          },
          1, 1 },
        { "drop from another stack", [&] { layer.dropSlotEffect (other->getSlot (0), 0); }, 0, 1 },
        { "drop on itself", [&] { layer.dropSlotEffect (layer.getSlot (2), 2); }, 0, 0 },
        { "stack off", [&] { layer.setActive (false); }, 0, 0 },
        { "load", [&] { layer.loadFromXml (*juce::parseXML ("<Effects><S SlotNum='0' type='3'/></Effects>")); }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        listener = {};
        c.change();
        EXPECT_EQ (listener.selected, c.selected) << c.name;
        EXPECT_EQ (listener.effects, c.effects) << c.name;
    }
}

TEST_F (StackFixture, NoiseMessagesReachTheInstancesOfTheirChannel)
{
    layer.setEffectType (0, QFEffectType::noise);
    layer.setEffectType (1, QFEffectType::noise);
    layer.setSlotEnabled (1, false);
    // Returns a reference to the instance's own list, so that clearAll empties the real one and
    // not a copy.
    auto received = [&] (int slot, int index) -> std::vector<juce::MidiMessage>&
    { return instance<PlayedEffect> (layer, slot, index).received; };
    auto clearAll = [&]
    {
        for (int slot : { 0, 1 })
            for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
                received (slot, i).clear();
    };

    layer.handleNoiseMidi (juce::MidiMessage::noteOn (5, 60, 0.5f), false);
    for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
        EXPECT_EQ (received (0, i).size(), i == 4 ? 1u : 0u) << i;
    EXPECT_TRUE (received (1, 4).empty()); // switched-off slot

    // The sustain pedal on the MPE master channel reaches every channel, each with its own number.
    clearAll();
    // The second argument says whether MPE is on. Only then is controller 64 on channel 1 spread
    // over all the instances, and instance i gets a message rewritten to channel i + 1.
    layer.handleNoiseMidi (juce::MidiMessage::controllerEvent (1, 64, 127), true);
    for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
    {
        ASSERT_EQ (received (0, i).size(), 1u) << i;
        EXPECT_EQ (received (0, i).front().getChannel(), i + 1);
        EXPECT_TRUE (received (0, i).front().isSustainPedalOn());
    }

    // Without MPE it reaches channel 1 only; other messages, and a switched-off stack, pass nothing.
    clearAll();
    layer.handleNoiseMidi (juce::MidiMessage::controllerEvent (1, 64, 0), false);
    layer.handleNoiseMidi (juce::MidiMessage::pitchWheel (2, 100), true);
    layer.handleNoiseMidi (juce::MidiMessage::controllerEvent (2, 7, 100), true);
    layer.handleNoiseMidi (juce::MidiMessage::allNotesOff (3), true);
    layer.handleNoiseMidi (juce::MidiMessage::allSoundOff (4), true);
    layer.handleNoiseMidi (juce::MidiMessage::controllerEvent (6, 66, 127), true);
    layer.handleNoiseMidi (juce::MidiMessage::noteOff (7, 60), true);
    layer.setActive (false);
    layer.handleNoiseMidi (juce::MidiMessage::noteOn (8, 60, 0.5f), false);
    // Entry i counts what channel i + 1 received. Channel 1 has the pedal, 3 the all-notes-off, 4
    // the all-sound-off, 6 controller 66 and 7 the note-off. Channel 2 stays at 0 because pitch
    // wheel and controller 7 are not passed on, and channel 8 because the stack was already off.
    const std::vector<int> expected { 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < QFEffectsStack::numLayerInstances; ++i)
        EXPECT_EQ ((int) received (0, i).size(), expected[(size_t) i]) << i;

    // The master stack takes its noise notes from the block's MIDI instead.
    master.setEffectType (0, QFEffectType::noise);
    master.handleNoiseMidi (juce::MidiMessage::noteOn (1, 60, 0.5f), false);
    EXPECT_TRUE (instance<PlayedEffect> (master, 0, 0).received.empty());
}

TEST_F (StackFixture, SwitchingOffResetsNoiseAndAPlayedNoiseKeepsItsChannelRunning)
{
    layer.setEffectType (3, QFEffectType::noise);
    layer.setEffectType (0, QFEffectType::delay);
    auto& played = instance<PlayedEffect> (layer, 3, 9);

    // A playing noise keeps channel 9 running though no voice renders into it.
    layer.handleNoiseMidi (juce::MidiMessage::noteOn (10, 60, 0.5f), false);
    // Runs ten sub-blocks past the silence limit. The delay in slot 0 must have counted all of
    // them, 3455 * 128 = 442240 samples with a limit of 441000, while without the held note it
    // would have stopped at the limit.
    for (int block = 0; block < silenceLimit / subBlock + 10; ++block)
        renderSubBlock();
    EXPECT_EQ (processedBy (layer, 0, 9), (juce::int64) (silenceLimit / subBlock + 10) * subBlock);
    EXPECT_NEAR (view.getSample (0, 0), PlayedEffect::level * 0.75f, 1.0e-5f);

    // Returns only the resets caused by the change, so any made earlier do not matter.
    auto resetsAfter = [&] (const std::function<void()>& change)
    {
        const int before = played.resets;
        change();
        return played.resets - before;
    };
    // Resets belong to the change from on to off. Switching on makes none, and switching off a
    // stack that is already off makes none either.
    EXPECT_EQ (resetsAfter ([&] { layer.setSlotEnabled (0, false); }), 0); // not a noise slot
    EXPECT_EQ (resetsAfter ([&] { layer.setSlotEnabled (3, false); }), 1);
    EXPECT_EQ (resetsAfter ([&] { layer.setSlotEnabled (3, true); }), 0);
    EXPECT_EQ (resetsAfter ([&] { layer.setActive (false); }), 1);
    EXPECT_EQ (resetsAfter ([&] { layer.setActive (false); }), 0);
    // Neither document has slot children, so the loads keep the slot contents and the reference to
    // the played instance stays valid.
    EXPECT_EQ (resetsAfter ([&] { layer.loadFromXml (*juce::parseXML ("<Effects/>")); }), 0); // turns it on
    EXPECT_EQ (resetsAfter ([&] { layer.loadFromXml (*juce::parseXML ("<Effects active='0'/>")); }), 1);
    // The stack is off at this point, and an explicit reset still reaches the instances.
    EXPECT_EQ (resetsAfter ([&] { layer.resetNoiseInstances(); }), 1);
    EXPECT_EQ (instance<PlayedEffect> (layer, 3, 0).resets, played.resets); // every channel's instance
}

namespace
{
// A document and what the stack must hold after loading it. Type numbers are reduced to one byte
// before they are looked up: 258 becomes 2, a delay, while 268 becomes 12, which is no known type,
// and the slot keeps its content.
struct LoadCase
{
    const char* name;
    const char* xml;
    std::array<QFEffectType, 4> types;
    // True means switched on, the opposite of the stored s0 to s3, where 1 means off. The stored
    // flag takes effect only for a slot that the document rebuilds: the first case has s0='1' but
    // no children, so slot 0 stays on.
    std::array<bool, 4> enabled;
    bool active;
};

using T = QFEffectType;

/** Every case starts from a stack that is switched off with a switched-off delay in slot 1. */
const std::vector<LoadCase> loadCases {
    { "no S children: slots and flags stay, active applies",
      "<Effects active='1' s1='0' s0='1'/>",
      { T::empty, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "missing active means on",
      "<Effects/>",
      { T::empty, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "active off",
      "<Effects active='0'/>",
      { T::empty, T::delay, T::empty, T::empty },
      { true, false, true, true },
      false },
    { "s2 = 1 means off, missing s0 means on",
      "<Effects s2='1'><S SlotNum='2' type='3'/><S SlotNum='0' type='3'/></Effects>",
      { T::eq, T::delay, T::eq, T::empty },
      { true, false, false, true },
      true },
    { "boolean spellings",
      "<Effects active=' yes' s0='True' s3='no'><S SlotNum='0' type='2'/><S SlotNum='3' type='2'/></Effects>",
      { T::delay, T::delay, T::empty, T::delay },
      { false, false, true, true },
      true },
    { "rebuilt slot 1 switched on",
      "<Effects><S SlotNum='1' type='3'/></Effects>",
      { T::empty, T::eq, T::empty, T::empty },
      { true, true, true, true },
      true },
    { "bad SlotNum",
      "<Effects><S type='2'/><S SlotNum='4' type='2'/><S SlotNum='-1' type='2'/></Effects>",
      { T::empty, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "SlotNum that is not a number reads 0",
      "<Effects><S SlotNum='x' type='2'/></Effects>",
      { T::delay, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "unknown and missing types",
      "<Effects><S SlotNum='0' type='12'/><S SlotNum='2' type='-1'/><S SlotNum='3'/><S SlotNum='1' type='268'/></Effects>",
      { T::empty, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "type read as one byte",
      "<Effects><S SlotNum='0' type='258'/></Effects>",
      { T::delay, T::delay, T::empty, T::empty },
      { true, false, true, true },
      true },
    { "later duplicate wins",
      "<Effects><S SlotNum='2' type='2'/><S SlotNum='2' type='3'/></Effects>",
      { T::empty, T::delay, T::eq, T::empty },
      { true, false, true, true },
      true },
    { "unknown children skipped",
      "<Effects><X SlotNum='0' type='2'/><S SlotNum='3' type='1'/></Effects>",
      { T::empty, T::delay, T::empty, T::reverb },
      { true, false, true, true },
      true },
};
} // namespace

TEST_F (StackFixture, LoadingTakesWhatItCanAndKeepsTheRest)
{
    for (const auto& c : loadCases)
    {
        QFEffectsStack stack (playhead, QFEffectsStack::layerMode);
        stack.setOwnerLock (stateLock);
        // The switched-off delay makes both outcomes visible in slot 1: if the load leaves the
        // slot alone it stays a delay and off, and if the load rebuilds it without an s1 flag it
        // comes back on.
        stack.setEffectType (1, QFEffectType::delay);
        stack.setSlotEnabled (1, false);
        stack.setActive (false);

        // The parsed result is used without a null check, so every document in the table has to be
        // well-formed XML.
        stack.loadFromXml (*juce::parseXML (c.xml));
        EXPECT_EQ (stack.isActive(), c.active) << c.name;
        for (int n = 0; n < QFEffectsStack::numSlots; ++n)
        {
            EXPECT_EQ (stack.getSlot (n).getType(), c.types[(size_t) n]) << c.name << ", slot " << n;
            EXPECT_EQ (stack.getSlot (n).isEnabled(), c.enabled[(size_t) n]) << c.name << ", slot " << n;
        }
    }
}

namespace
{
int delayStatesBuilt = 0;

/** The DELAY stand-in, counting the common States built. */
QFEffectFactory::Builder countingDelayBuilder()
{
    return { []() -> std::unique_ptr<QFEffectStateBase>
             {
                 ++delayStatesBuilt;
                 return std::make_unique<DelayLike::State>();
             },
             QFEffectFactory::builderOf<DelayLike>().createInstance };
}
} // namespace

TEST_F (StackFixture, ThousandsOfSlotChildrenBuildOnlyTheLastOfEachSlot)
{
    const QFEffectFactory::ScopedBuilderForTesting counting (QFEffectType::delay, countingDelayBuilder());

    // A hostile document: every slot named many times, the last of each with its own gain; a
    // child that names no slot or no known type after them does not count.
    constexpr int numChildren = 4000;
    juce::XmlElement effects ("Effects");
    for (int i = 0; i < numChildren; ++i)
    {
        auto* slot = effects.createNewChildElement ("S");
        slot->setAttribute ("SlotNum", i % QFEffectsStack::numSlots);
        slot->setAttribute ("type", (int) QFEffectType::delay);
        // The gain identifies the child. Of 4000 children the last four, 3996 to 3999, name slots
        // 0 to 3, so slot 0 must end with 0.999 and slot 3 with 0.99975.
        slot->setAttribute ("GAIN", (double) i / numChildren);
    }
    // These come last on purpose: if the last child were chosen before its slot and type are
    // checked, slots 1 and 2 would lose their delays. The new parent takes ownership of each
    // released element.
    for (const auto* useless : { "<S SlotNum='9' type='2'/>", "<S SlotNum='1' type='12'/>", "<S SlotNum='2'/>" })
        effects.addChildElement (juce::parseXML (useless).release());

    delayStatesBuilt = 0;
    layer.loadFromXml (effects);
    // One State per slot, not one per child: the reader has to pick the last usable child of each
    // slot before it builds anything.
    EXPECT_EQ (delayStatesBuilt, QFEffectsStack::numSlots);
    for (int n = 0; n < QFEffectsStack::numSlots; ++n)
    {
        ASSERT_EQ (layer.getSlot (n).getType(), QFEffectType::delay);
        const auto lastIndex = numChildren - QFEffectsStack::numSlots + n;
        EXPECT_FLOAT_EQ (dynamic_cast<DelayLike::State&> (layer.getSlot (n).getState()).gain.getStoredTyped(),
                         (float) lastIndex / numChildren)
            << "slot " << n;
    }
}

TEST_F (StackFixture, StoredFormRoundTripsWithEachTypesValues)
{
    layer.setEffectType (0, QFEffectType::delay);
    layer.setEffectType (1, QFEffectType::reverb);
    layer.setEffectType (3, QFEffectType::lofi);
    layer.setSlotEnabled (1, false);
    layer.setActive (false);
    dynamic_cast<DelayLike::State&> (layer.getSlot (0).getState()).gain.setStoredTyped (0.25f);
    auto& reverb = dynamic_cast<ReverbLike::State&> (layer.getSlot (1).getState());
    reverb.preset.setStoredTyped (2);
    reverb.dryWet.setStoredTyped (0.4f);
    auto& lofi = dynamic_cast<LoFiLike::State&> (layer.getSlot (3).getState());
    lofi.dryWet.setStoredTyped (0.25f);
    lofi.bit.setStoredTyped (7);

    juce::XmlElement saved ("Effects");
    layer.saveToXml (saved);
    // The switched-off slot 1 is written as s1="1", and the empty slot 2 still gets a child. The
    // mix of 0.4 shows the digits of the float widened to a double, while 0.25 is exact in binary
    // and stays short.
    EXPECT_EQ (saved.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Effects active=\"0\" s0=\"0\" s1=\"1\" s2=\"0\" s3=\"0\">"
               "<S SlotNum=\"0\" type=\"2\" GAIN=\"0.25\"/>"
               "<S SlotNum=\"1\" type=\"1\" PRESET_SELECTED=\"2\" DRY_WET=\"0.4000000059604645\"/>"
               "<S SlotNum=\"2\" type=\"0\"/>"
               "<S SlotNum=\"3\" type=\"8\" NOISE=\"0.0\" BIT=\"7\" DRY_WET=\"0.25\"/></Effects>");

    // Loaded into a stack of the other mode, so the stored form must not depend on how many
    // instances a slot has.
    QFEffectsStack loaded (playhead, QFEffectsStack::masterMode);
    loaded.loadFromXml (saved);
    juce::XmlElement again ("Effects");
    loaded.saveToXml (again);
    // With false the order of attributes counts as well, so the second save must repeat the first
    // in order too.
    EXPECT_TRUE (again.isEquivalentTo (&saved, false));
    EXPECT_FLOAT_EQ (dynamic_cast<LoFiLike::State&> (loaded.getSlot (3).getState()).dryWet.getStoredTyped(), 0.25f);
    EXPECT_EQ (dynamic_cast<ReverbLike::State&> (loaded.getSlot (1).getState()).preset.getStoredTyped(), 2);
}

TEST_F (StackFixture, StackReadValuesTakeDefaultsAndStayInsideTheirRanges)
{
    // Slot 0 has no values, slot 1 has values too high or not a number, and slots 2 and 3 have
    // values out of range. For the bit depth 40 becomes 33 and -3 becomes 1, the ends of its
    // range, while a missing key gives 32.
    layer.loadFromXml (*juce::parseXML ("<Effects><S SlotNum='0' type='8'/>"
                                        "<S SlotNum='1' type='8' BIT='40' DRY_WET='1.5' NOISE='nan'/>"
                                        "<S SlotNum='2' type='1' PRESET_SELECTED='7' DRY_WET='-0.5'/>"
                                        "<S SlotNum='3' type='8' BIT='-3'/></Effects>"));

    auto& missing = dynamic_cast<LoFiLike::State&> (layer.getSlot (0).getState());
    EXPECT_EQ (missing.bit.getStoredTyped(), 32);
    EXPECT_FLOAT_EQ (missing.dryWet.getStoredValue(), 0.5f);
    EXPECT_FLOAT_EQ (missing.noiseAmount.getStoredValue(), 0.0f);
    EXPECT_FLOAT_EQ (missing.rate.getStoredValue(), missing.rate.getDefaultValue()); // not stored

    auto& outside = dynamic_cast<LoFiLike::State&> (layer.getSlot (1).getState());
    EXPECT_EQ (outside.bit.getStoredTyped(), 33);
    EXPECT_LE (outside.bit.getStoredValue(), 1.0f);
    EXPECT_FLOAT_EQ (outside.dryWet.getStoredValue(), 1.0f); // real values are read within their ranges
    EXPECT_FLOAT_EQ (outside.noiseAmount.getStoredValue(), 0.0f);
    EXPECT_EQ (dynamic_cast<LoFiLike::State&> (layer.getSlot (3).getState()).bit.getStoredTyped(), 1);

    auto& reverb = dynamic_cast<ReverbLike::State&> (layer.getSlot (2).getState());
    EXPECT_EQ (reverb.preset.getStoredTyped(), 0);
    // The normalised value of preset 0 is 0.125 and not 0, so the typed and the stored value
    // cannot be used for each other.
    EXPECT_FLOAT_EQ (reverb.preset.getStoredValue(), 0.125f);
    EXPECT_FLOAT_EQ (reverb.dryWet.getStoredValue(), 0.0f);
}

TEST (EffectFactory, TypesWithoutTheirClassesBuildTheEmptyEffect)
{
    for (int number = 0; number < numEffectTypes; ++number)
    {
        const auto builder = QFEffectFactory::getBuilder ((QFEffectType) number);
        auto state = builder.createState();
        auto effect = builder.createInstance (nullptr);
        ASSERT_NE (state, nullptr);
        ASSERT_NE (effect, nullptr);
        // A type either builds its own classes or the empty effect, never a State of another type.
        EXPECT_TRUE (state->getType() == (QFEffectType) number || state->getType() == QFEffectType::empty) << number;
        // The State and the instance have to be of the same type, because the stack binds its
        // instances to the slot's common State.
        EXPECT_EQ (effect->getState().getType(), state->getType()) << number;
    }
    EXPECT_EQ (QFEffectFactory::getBuilder ((QFEffectType) 200).createState()->getType(), QFEffectType::empty);
}

TEST (EffectsStackOfAState, KnowsTheLockItsCallersMustHold)
{
    QFProcessor processor;
    auto& state = processor.getManager().getModel().getLiveState();
    // True only if the master stack and the stack of every layer report the lock as held, so a
    // single stack that was not wired makes it false.
    auto stacksHeld = [&state]
    {
        bool all = state.getMasterEffects().isOwnerLockHeld();
        for (int layer = 0; layer < QFState::numLayers; ++layer)
            all = all && state.getLayer (layer).getEffects().isOwnerLockHeld();
        return all;
    };

    EXPECT_FALSE (state.getMasterEffects().isOwnerLockHeld());
    EXPECT_FALSE (state.getLayer (2).getEffects().isOwnerLockHeld());
    {
        const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
        EXPECT_TRUE (stacksHeld());
    }

    // A layer put in place by a reset is wired to the same lock.
    state.resetLayer (2);
    // The guard above has ended, so the reset ran without the test holding the lock, and the lock
    // is free again afterwards.
    EXPECT_FALSE (state.getLayer (2).getEffects().isOwnerLockHeld());
    const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
    EXPECT_TRUE (stacksHeld());
}

TEST_F (StackFixture, EditsWhileTheAudioThreadRenders)
{
    // The fixture's lock has to go first: the audio thread takes it for each sub-block and would
    // otherwise wait until the test ends.
    held.unlock();
    std::atomic<bool> stop { false };
    std::atomic<int> subBlocks { 0 };
    // A plain bool is enough because only the audio thread touches it until join, and the test
    // reads it after that. The other two are atomic because both threads use them at the same
    // time.
    bool finite = true;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, subBlock);
            juce::MidiBuffer none;
            for (int n = 0; ! stop; ++n)
            {
                // Held for the whole sub-block, from prepareChannelBuffers to process, so that no
                // slot can be replaced or moved halfway through.
                const std::lock_guard<qfl::CheckedMutex> render (stateLock);
                buffer.clear();
                layer.prepareChannelBuffers (buffer);
                // A voice on one channel at a time.
                auto& voice = layer.getChannelBuffer (n % QFEffectsStack::numChannelBuffers);
                juce::FloatVectorOperations::fill (voice.getWritePointer (0), 0.5f, subBlock);
                if (n % 64 == 0)
                    layer.handleNoiseMidi (juce::MidiMessage::noteOn (1 + n % QFEffectsStack::numChannelBuffers, 60,
                                                                      0.5f),
                                           true);
                layer.process (buffer, none);
                finite = finite && std::isfinite (buffer.getMagnitude (0, subBlock));
                ++subBlocks;
            }
        });

    const std::array<QFEffectType, 4> types { QFEffectType::delay, QFEffectType::noise, QFEffectType::eq,
                                              QFEffectType::empty };
    for (int edit = 0; edit < 400; ++edit)
    {
        {
            const std::lock_guard<qfl::CheckedMutex> exchange (stateLock);
            // The slot changes with every edit and the type with every fourth, so 16 edits offer
            // each type to each slot. The reorder after every third edit brings the last slot to
            // the front, which also moves contents while they are in use.
            layer.setEffectType (edit % 4, types[(size_t) ((edit / 4) % 4)]);
            if (edit % 3 == 0)
                layer.reorderSlots ({ 3, 0, 1, 2 });
        }
        // Plain flags are written without the lock.
        layer.setSlotEnabled ((edit + 1) % 4, edit % 2 == 0);
        // Off on every fifth edit. The last one, 399, leaves the stack on, since 399 % 5 is 4.
        layer.setActive (edit % 5 != 0);
    }

    // The edits may be done before the audio thread has rendered enough, so the test waits for its
    // count and keeps messages moving meanwhile.
    testsupport::pumpMessagesUntil ([&] { return subBlocks > 1000; });
    stop = true;
    // The thread has to be joined on every path, as destroying a running std::thread ends the
    // program. For this reason no fatal assertion may stand between its start and this line.
    audio.join();
    EXPECT_TRUE (finite);
    EXPECT_GT (subBlocks.load(), 1000);
}
