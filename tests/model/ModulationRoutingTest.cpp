/*
 * Exercises live modulation routing by attaching links between a source (engine, controller or
 * MPE) and a destination parameter, then reading the outcome from the parameter, the link lists
 * and a change counter. A test typically attaches through routing(), moves the source by writing
 * an engine output or sending a controller message, and compares values. Plain and MPE links sit
 * in two separate lists, so a check on what is attached may need both. The notifications counter
 * keeps growing, so it is set to 0 before a counted step when earlier steps have raised it. Direct
 * edits of an effects stack are made under the state lock.
 */
#include "ModulationFixture.h"

#include "engine/QFVoiceParameters.h"
#include "support/BlockedThread.h"
#include "support/StreamingRig.h"

#include <atomic>
#include <thread>

namespace
{
using RoutingFixture = ModulationFixture;
} // namespace

// The mapped value is rangeMin + (rangeMax - rangeMin) * s, where s is the source, or 1 - source
// when inverted. With -0.5..1 a source of 0.3 maps to -0.05 and clamps to 0, while 0.8 maps to
// 0.7. Clamping applies when the range itself leaves 0..1, so a source of 1.0132 passes through a
// range of 0..1 unchanged.
TEST_F (RoutingFixture, ValueMappingFollowsRangeInvertBypassAndHold)
{
    auto& engineOutput = state.getEngine (0).getOutput();
    auto& attackParameter = layer().attack;
    attackParameter.setStoredValue (0.35f);
    routing().addModulation (Source::engine (0), attack());
    ASSERT_EQ (routing().getLinks().size(), 1u);
    // This refers to the state inside the link, so the loop below changes the live link in place.
    // No link is attached or removed while it is in use.
    auto& settings = routing().getLinks().front()->getState();

    // The applied value is what the parameter yields, the reported one is what the routing lists
    // for the destination. They differ under bypass: the parameter falls back to its stored 0.35
    // while the report still shows 0.2 + 0.4 * 0.5 = 0.4.
    const struct
    {
        const char* name;
        float rangeMin, rangeMax;
        bool invert, bypass, hold;
        float source, applied, reported;
    } cases[] = {
        { "full range passes the source", 0.0f, 1.0f, false, false, false, 0.3f, 0.3f, 0.3f },
        { "inverted narrow range, source 0", 0.2f, 0.6f, true, false, false, 0.0f, 0.6f, 0.6f },
        { "inverted narrow range, source 1", 0.2f, 0.6f, true, false, false, 1.0f, 0.2f, 0.2f },
        { "range below 0 clamps", -0.5f, 1.0f, false, false, false, 0.3f, 0.0f, 0.0f },
        { "range below 0, above a third", -0.5f, 1.0f, false, false, false, 0.8f, 0.7f, 0.7f },
        { "range inside 0..1 lets an overshoot through", 0.0f, 1.0f, false, false, false, 1.0132f, 1.0132f, 1.0132f },
        { "range above 1 clamps", 0.0f, 1.5f, false, false, false, 1.0f, 1.0f, 1.0f },
        { "bypass keeps the stored value, reports the mapped one", 0.2f, 0.6f, false, true, false, 0.5f, 0.35f, 0.4f },
        { "hold applies the held value", 0.0f, 1.0f, false, false, true, 0.9f, 0.8f, 0.8f },
        { "bypass wins over hold", 0.0f, 1.0f, false, true, true, 0.9f, 0.35f, 0.8f },
    };

    for (const auto& c : cases)
    {
        settings.setRange (c.rangeMin, c.rangeMax);
        settings.setInverted (c.invert);
        settings.setBypassed (c.bypass);
        // One link serves every row, so a hold from an earlier row has to go before this row
        // decides whether it wants one.
        settings.releaseHold();
        if (c.hold)
            settings.holdAt (0.8f);
        engineOutput.setValue (c.source);

        EXPECT_NEAR (attackParameter.getValue(), c.applied, 1.0e-6f) << c.name;
        const auto values = routing().getModulationValues (attack());
        ASSERT_TRUE (values.has_value()) << c.name;
        ASSERT_EQ (values->size(), 1u) << c.name;
        EXPECT_NEAR (values->front(), c.reported, 1.0e-6f) << c.name;
    }
}

// A destination carries one link at a time when links are attached through addModulation, whatever
// kind the old and new sources are.
TEST_F (RoutingFixture, AttachingReplacesTheLinkOfTheDestinationAndNotifiesTwice)
{
    routing().addModulation (Source::engine (0), attack());
    EXPECT_EQ (notifications, 1);

    notifications = 0;
    routing().addModulation (Source::engine (1), attack());
    // A first attach costs one notification, but one that displaces an existing link costs two.
    EXPECT_EQ (notifications, 2);
    ASSERT_EQ (routing().getLinks().size(), 1u);
    EXPECT_EQ (routing().getSourceForDestination (attack()), Source::engine (1));

    // An MPE source replaces the plain link too, and the plain one's connection is gone.
    state.getEngine (1).getOutput().setValue (0.9f);
    routing().addModulation (Source::mpe (SourceKind::mpeBend), attack());
    EXPECT_TRUE (routing().getLinks().empty());
    ASSERT_EQ (routing().getMPELinks().size(), 1u);
    EXPECT_EQ (layer().attack.getConnection(), nullptr);
    EXPECT_FLOAT_EQ (layer().attack.getValue(), layer().attack.getStoredValue());
    // The result has two kinds of nothing: an empty list means the destination is linked but has
    // no value to show, while no list at all, as for the unlinked master volume below, means there
    // is no link.
    const auto values = routing().getModulationValues (attack());
    ASSERT_TRUE (values.has_value()) << "an MPE destination without a sounding note has an empty list";
    EXPECT_TRUE (values->empty());

    // A destination the state does not have (the empty slot has no parameters) gets no link.
    routing().addModulation (Source::engine (2), makeEffectDestDescriptor (0, 2, QFEffectType::empty, "feedback"));
    EXPECT_FALSE (routing()
                      .getSourceForDestination (makeEffectDestDescriptor (0, 2, QFEffectType::empty, "feedback"))
                      .has_value());

    // Nothing to detach: no notification.
    notifications = 0;
    routing().removeModulationsOfDestination (Dest::masterVolume());
    EXPECT_EQ (notifications, 0);
    EXPECT_FALSE (routing().getSourceForDestination (Dest::masterVolume()).has_value());
    EXPECT_FALSE (routing().getModulationValues (Dest::masterVolume()).has_value());
}

// Six links cover a layer's parameters, a layer effect, a master effect, the master volume and a
// second layer. Each removal must take its own share and leave the others attached.
TEST_F (RoutingFixture, RemovalsReachTheirOwnLinksOnly)
{
    setEffect (layerStack (1), 2, QFEffectType::delay);
    setEffect (state.getMasterEffects(), 1, QFEffectType::delay);
    const auto layerEffect = makeEffectDestDescriptor (1, 2, QFEffectType::delay, "feedback");
    const auto masterEffect = makeMasterEffectDestDescriptor (1, QFEffectType::delay, "feedback");

    const auto attachAll = [&]
    {
        // Clearing first lets every section start from the same six links, and the counter is
        // zeroed last so that neither the clear nor the attaches count.
        routing().clear();
        routing().addModulation (Source::engine (0), attack (1));
        routing().addModulation (Source::mpe (SourceKind::mpePressure), Dest::layerParameter (DestKind::layerPan, 1));
        routing().addModulation (Source::engine (1), layerEffect);
        routing().addModulation (Source::engine (2), masterEffect);
        routing().addModulation (Source::cc (7, 1), Dest::masterVolume());
        routing().addModulation (Source::engine (3), attack (2));
        notifications = 0;
    };
    const auto remaining = [&]
    {
        // Plain links come first and MPE links after them, each group in its list order.
        // Comparisons against a full vector depend on this order.
        std::vector<Dest> destinations;
        for (const auto& link : routing().getLinks())
            destinations.push_back (link->getDestination());
        for (const auto& link : routing().getMPELinks())
            destinations.push_back (link->getDestination());
        return destinations;
    };

    attachAll();
    routing().removeModulationsOfLayer (1);
    // Layer 1 loses three links: its attack, its MPE-driven pan and its effect in slot 2. Dropping
    // them together still notifies once.
    EXPECT_EQ (remaining(), (std::vector<Dest> { masterEffect, Dest::masterVolume(), attack (2) }));
    EXPECT_EQ (notifications, 1);

    attachAll();
    routing().removeModulationsOfLayerEffect (1, 2);
    // Slot 3 of this layer has no links, so the second call changes nothing and the counter below
    // stays at 1.
    routing().removeModulationsOfLayerEffect (1, 3);
    EXPECT_EQ (remaining().size(), 5u);
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (commonParameter (layerStack (1), 2, "feedback")->getConnection(), nullptr);

    attachAll();
    // Master slot 1 and layer 1 share an index but not a destination, so one link of the six goes
    // and five remain.
    routing().removeModulationsOfMasterEffect (1);
    EXPECT_EQ (remaining().size(), 5u);
    EXPECT_FALSE (routing().getSourceForDestination (masterEffect).has_value());

    attachAll();
    routing().clear();
    EXPECT_TRUE (remaining().empty());
    EXPECT_EQ (notifications, 1);
    EXPECT_EQ (layer (1).attack.getConnection(), nullptr);
    // Dest::masterVolume() resolves to the volume in the master effects' volume and pan state, so
    // that is where the freed connection is checked.
    EXPECT_EQ (state.getMasterEffects().getVolumePanState().volume.getConnection(), nullptr);
}

// Reset is not a detach: the links survive, and so does a bypass, while range and invert return to
// 0..1 and not inverted.
TEST_F (RoutingFixture, ResetKeepsLinksAndBypassAndRestoresRangeAndInvert)
{
    routing().addModulation (Source::engine (0), attack());
    routing().addModulation (Source::mpe (SourceKind::mpeTimbre), attack (1));
    // One plain and one MPE link get the same settings, because the reset has to walk both lists.
    for (auto* settings : { &routing().getLinks()[0]->getState(), &routing().getMPELinks()[0]->getState() })
    {
        settings->setRange (0.3f, 0.4f);
        settings->setInverted (true);
        settings->setBypassed (true);
    }
    notifications = 0;

    routing().resetAllModulations();
    // Two links were reset, yet the whole call counts as one change.
    EXPECT_EQ (notifications, 1);
    for (auto* settings : { &routing().getLinks()[0]->getState(), &routing().getMPELinks()[0]->getState() })
    {
        EXPECT_FLOAT_EQ (settings->getRange().minimum, 0.0f);
        EXPECT_FLOAT_EQ (settings->getRange().maximum, 1.0f);
        EXPECT_FALSE (settings->isInverted());
        EXPECT_TRUE (settings->isBypassed());
    }
}

// Without MPE, input channel 0 accepts every channel tried here and another value accepts just its
// own channel. With MPE on, channel 1 counts and channels 2 and 3 do not, even when the input
// channel is 2. The channel stored in the link's source, 3 here, has no say: a message on channel
// 5 still moves it when the input channel is 0.
TEST_F (RoutingFixture, ControllerMessagesCountByTheChannelRule)
{
    routing().addModulation (Source::cc (74, 3), attack());
    auto& source = *routing().getCCSources().front();

    const struct
    {
        bool mpe;
        int inputChannel, messageChannel;
        bool counts;
    } cases[] = {
        { false, 0, 3, true },  { false, 0, 5, true },  { false, 0, 16, true }, { false, 2, 2, true },
        { false, 2, 3, false }, { false, 2, 5, false }, { true, 0, 1, true },   { true, 0, 3, false },
        { true, 2, 1, true },   { true, 2, 2, false },
    };

    for (const auto& c : cases)
    {
        mpeEnabled = c.mpe;
        midiManager().setInputChannel (c.inputChannel);
        // Starting from 0.25 separates the outcomes: a counted message with value 127 gives 1.0,
        // an ignored one leaves 0.25.
        source.setValue (0.25f);
        controller (c.messageChannel, 74, 127);
        EXPECT_FLOAT_EQ (source.getValue(), c.counts ? 1.0f : 0.25f)
            << "mpe " << c.mpe << " input " << c.inputChannel << " message " << c.messageChannel;
    }

    // Other controller numbers and other messages leave it alone.
    midiManager().setInputChannel (0);
    mpeEnabled = false;
    source.setValue (1.0f);
    controller (3, 75, 0);
    juce::MidiBuffer notes;
    // A note-on for note 74 with velocity 0 has the same two data bytes as controller 74 with
    // value 0. Just the status byte tells them apart, so matching on the number alone would drop
    // the source to 0.
    notes.addEvent (juce::MidiMessage::noteOn (3, 74, (juce::uint8) 0), 0);
    routing().processMidi (notes);
    EXPECT_FLOAT_EQ (source.getValue(), 1.0f);
    controller (3, 74, 0);
    EXPECT_FLOAT_EQ (layer().attack.getValue(), 0.0f);
}

// Learning arms one destination at a time and waits for a controller message. That message then
// does two jobs: it names the link's source and supplies its first value.
TEST_F (RoutingFixture, LearnTakesTheFirstControllerMessageWhichAlreadyDrivesTheLink)
{
    midiManager().setInputChannel (2);
    routing().learnCCModulation (Dest::layerParameter (DestKind::layerDecay, 0));
    routing().learnCCModulation (attack()); // replaces the pending one
    EXPECT_TRUE (routing().isLearningCC());
    notifications = 0;

    juce::MidiBuffer midi;
    // The note comes first and must not be learned. Controller 20 is taken, and controller 21
    // arrives in the same buffer after learning has ended, so it makes no second link.
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 20, 64), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 21, 127), 2);
    routing().processMidi (midi);

    EXPECT_FALSE (routing().isLearningCC());
    ASSERT_EQ (routing().getLinks().size(), 1u);
    EXPECT_EQ (routing().getLinks()[0]->getSource(), Source::cc (20, 2));
    EXPECT_EQ (routing().getLinks()[0]->getDestination(), attack());
    EXPECT_FALSE (routing().getLinks()[0]->getState().isHeld()) << "learned links never start held";
    // With the default range 0..1 the value 64 gives 64 / 127, about 0.504, straight from the
    // learned message.
    EXPECT_NEAR (layer().attack.getValue(), 64.0f / 127.0f, 1.0e-6f);
    EXPECT_EQ (notifications, 1);

    // A learned message on a channel that does not count makes the link without moving it.
    routing().learnCCModulation (Dest::layerParameter (DestKind::layerDecay, 0));
    // The input channel is still 2, so channel 9 can name the source but its value 127 is not
    // applied. The new source stays at 0 and so does the decay.
    controller (9, 30, 127);
    EXPECT_EQ (routing().getSourceForDestination (Dest::layerParameter (DestKind::layerDecay, 0)), Source::cc (30, 9));
    EXPECT_FLOAT_EQ (layer().decay.getValue(), 0.0f);

    routing().learnCCModulation (attack());
    routing().cancelCCLearn();
    // After the cancel, controller 40 is an ordinary message without a link, and the attack keeps
    // the source it learned earlier.
    controller (2, 40, 10);
    EXPECT_EQ (routing().getSourceForDestination (attack()), Source::cc (20, 2));
}

// A held link ignores its source until controller 1 arrives on a channel that counts. The release
// then reaches the engine link too, not just the link on controller 1.
TEST_F (RoutingFixture, CountingModWheelReleasesHeldLinks)
{
    routing().addModulation (Source::cc (1, 1), attack());
    routing().addModulation (Source::engine (0), attack (1));
    for (const auto& link : routing().getLinks())
        link->getState().holdAt (0.4f);

    midiManager().setInputChannel (2);
    controller (5, 1, 127); // does not count
    controller (2, 7, 127); // another controller
    EXPECT_FLOAT_EQ (layer().attack.getValue(), 0.4f);

    controller (2, 1, 127);
    EXPECT_FLOAT_EQ (layer().attack.getValue(), 1.0f);
    EXPECT_FALSE (routing().getLinks()[1]->getState().isHeld()) << "every plain link is released";
}

// Moving slots takes two steps: the stack reorders its slots, then the routing is told the same
// order so that link descriptors name the new positions. Parameters travel with their slots, so
// the connections need no rebuilding.
TEST_F (RoutingFixture, RemappingFollowsTheNewSlotOrder)
{
    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
    {
        setEffect (layerStack (1), slot, QFEffectType::delay);
        setEffect (state.getMasterEffects(), slot, QFEffectType::delay);
    }
    const auto onLayerSlot = [] (int slot)
    { return makeEffectDestDescriptor (1, slot, QFEffectType::delay, "feedback"); };
    const auto onMasterSlot = [] (int slot)
    { return makeMasterEffectDestDescriptor (slot, QFEffectType::delay, "feedback"); };

    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
    {
        routing().addModulation (Source::engine (slot), onLayerSlot (slot));
        routing().addModulation (Source::mpe (SourceKind::mpeStrike), onMasterSlot (slot));
    }
    // These pointers are taken before the move. Finding the same objects afterwards shows that the
    // slots moved and were not recreated.
    std::vector<QFParameter*> parametersBefore;
    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
        parametersBefore.push_back (commonParameter (layerStack (1), slot, "feedback"));

    // order[n] is the old slot that ends up in slot n, so { 2, 0, 1, 3 } puts old slot 2 in front.
    // Both the stack and the routing must get the same list.
    const std::vector<int> order { 2, 0, 1, 3 };
    {
        const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
        layerStack (1).reorderSlots (order);
    }
    notifications = 0;
    routing().remapLayerEffectModulations (1, order);
    routing().remapMasterEffectModulations (order);
    EXPECT_EQ (notifications, 2);

    // Engine e sat on slot e: slot 2 moved to 0, 0 to 1, 1 to 2, 3 stayed.
    const int expectedSlotOfEngine[] { 1, 2, 0, 3 };
    for (int engine = 0; engine < 4; ++engine)
    {
        // Links were attached in slot order and remapping keeps the list order, so the index still
        // equals the engine number while the destination has changed.
        const auto& link = *routing().getLinks()[(size_t) engine];
        EXPECT_EQ (link.getDestination(), onLayerSlot (expectedSlotOfEngine[engine])) << "engine " << engine;
        // The connection stays on the parameter that moved with its slot.
        state.getEngine (engine).getOutput().setValue (0.1f * (float) (engine + 1));
        EXPECT_FLOAT_EQ (parametersBefore[(size_t) engine]->getValue(), 0.1f * (float) (engine + 1));
        EXPECT_EQ (commonParameter (layerStack (1), expectedSlotOfEngine[engine], "feedback"),
                   parametersBefore[(size_t) engine]);
    }
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (routing().getMPELinks()[(size_t) slot]->getDestination(), onMasterSlot (expectedSlotOfEngine[slot]));

    // Another layer's links and an order that moves nothing leave everything as it is.
    notifications = 0;
    // The first order leaves every slot where it was, and layer 3 has no links. Neither call has
    // anything to rename, so neither notifies.
    routing().remapLayerEffectModulations (1, { 0, 1, 2, 3 });
    routing().remapLayerEffectModulations (3, order);
    EXPECT_EQ (notifications, 0);
}

// Loading a document does not apply the one-link rule of addModulation, so two links can share a
// destination. The value then follows the later link, while a source lookup answers with the
// first.
TEST_F (RoutingFixture, DocumentWithTwoLinksOnOneDestination)
{
    juce::XmlElement root ("State");
    auto* modulations = root.createNewChildElement ("Modulations");
    for (int engine : { 0, 1 })
    {
        auto* m = modulations->createNewChildElement ("M");
        m->setAttribute ("source", Source::engine (engine).toString());
        m->setAttribute ("dest", attack().toString());
    }
    routing().loadFromXml (root);
    ASSERT_EQ (routing().getLinks().size(), 2u);

    state.getEngine (0).getOutput().setValue (0.2f);
    state.getEngine (1).getOutput().setValue (0.7f);
    EXPECT_FLOAT_EQ (layer().attack.getValue(), 0.7f) << "the later link drives the parameter";
    EXPECT_EQ (routing().getSourceForDestination (attack()), Source::engine (0));

    // Removal by destination must take both links. If it stopped at the first match, the second
    // would go on driving the parameter.
    routing().removeModulationsOfDestination (attack());
    EXPECT_TRUE (routing().getLinks().empty());
    EXPECT_EQ (layer().attack.getConnection(), nullptr);
}

// The test thread holds the state lock as a render pass would, and a second thread tries to attach
// a link. Nothing may change until the lock is released.
TEST_F (RoutingFixture, RoutingChangesWaitForTheStateLock)
{
    std::unique_lock<qfl::CheckedMutex> renderHolds (state.getLock());
    std::atomic<int> editorThreadId { 0 };
    std::atomic<bool> added { false };
    std::thread editor (
        [&]
        {
            // The thread publishes its id before it calls into the routing, so that the test can
            // watch this very thread block on the mutex.
            editorThreadId = testsupport::currentKernelThreadId();
            routing().addModulation (Source::engine (0), attack());
            added = true;
        });
    ASSERT_TRUE (testsupport::waitFor ([&] { return editorThreadId.load() != 0; }));
    // Waiting for the actual block gives the checks below their meaning. Without it, added could
    // be false just because the thread had not got that far.
    const bool reachedTheLock = testsupport::waitUntilBlockedOn (editorThreadId.load(), state.getLock());
    EXPECT_TRUE (reachedTheLock) << "the editor's change never waited on the state lock";
    EXPECT_FALSE (added.load());
    EXPECT_TRUE (routing().getLinks().empty());

    // The lock has to go before the join. Otherwise the editor would wait for the lock and this
    // thread for the editor, without end.
    renderHolds.unlock();
    editor.join();
    EXPECT_TRUE (added.load());
    EXPECT_EQ (routing().getSourceForDestination (attack()), Source::engine (0));
}

// An armed learn remembers a slot and an effect type. Changing that slot's type must cancel it,
// while a change in another slot must leave it armed.
TEST_F (RoutingFixture, LearnArmedOnASlotWhoseTypeChangesIsCancelled)
{
    setEffect (layerStack (0), 1, QFEffectType::delay);
    setEffect (state.getMasterEffects(), 2, QFEffectType::delay);
    struct Case
    {
        const char* name;
        Dest armed;
        std::function<void()> change;
        bool stillLearning;
    };
    const Case cases[] = {
        { "layer slot to another type", makeEffectDestDescriptor (0, 1, QFEffectType::delay, "dry_wet"),
          [&] { setEffect (layerStack (0), 1, QFEffectType::reverb); }, false },
        { "master slot to another type", makeMasterEffectDestDescriptor (2, QFEffectType::delay, "dry_wet"),
          [&] { setEffect (state.getMasterEffects(), 2, QFEffectType::reverb); }, false },
        { "another slot changes", makeEffectDestDescriptor (0, 1, QFEffectType::delay, "dry_wet"),
          [&] { setEffect (layerStack (0), 3, QFEffectType::reverb); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        routing().clear();
        // The previous row may have left a reverb in one of these slots, so both go back to delay
        // before the learn is armed.
        setEffect (layerStack (0), 1, QFEffectType::delay);
        setEffect (state.getMasterEffects(), 2, QFEffectType::delay);
        routing().learnCCModulation (c.armed);
        c.change();
        EXPECT_EQ (routing().isLearningCC(), c.stillLearning);

        // Reverb has a "dry_wet" too: a stale learn must not link it under the delay's descriptor.
        controller (1, 20, 64);
        EXPECT_EQ (routing().getLinks().size(), c.stillLearning ? 1u : 0u);
        routing().cancelCCLearn();
    }
}

// Reverb and delay both have a "dry_wet" parameter, so a lookup by slot and name alone would
// succeed. The type in the descriptor is what turns the link down.
TEST_F (RoutingFixture, LinkToASlotThatHoldsAnotherTypeIsNotMade)
{
    setEffect (layerStack (0), 0, QFEffectType::reverb);
    routing().addModulation (Source::engine (0), makeEffectDestDescriptor (0, 0, QFEffectType::delay, "dry_wet"));
    EXPECT_TRUE (routing().getLinks().empty());
    EXPECT_EQ (commonParameter (layerStack (0), 0, "dry_wet")->getConnection(), nullptr);
}

// Dropping an effect onto a slot rebuilds it. Links survive when the incoming effect has the same
// type and go when it differs, and the test makes no routing call of its own to bring that about.
TEST_F (RoutingFixture, LinksFollowASlotRebuiltByADrop)
{
    QFEffectsStack other (processor.getPlayhead(), QFEffectsStack::layerMode);
    other.setEffectType (0, QFEffectType::delay);
    other.setEffectType (1, QFEffectType::chorus);

    struct Case
    {
        const char* name;
        int sourceSlot;
        bool linkStays;
    };
    const Case cases[] = {
        { "a tile of the same type", 0, true },
        { "a tile of another type", 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        routing().clear();
        // Passing through empty gives each row a delay set on an empty slot, whatever the previous
        // drop left there.
        setEffect (layerStack (2), 3, QFEffectType::empty);
        setEffect (layerStack (2), 3, QFEffectType::delay);
        const auto feedback = makeEffectDestDescriptor (2, 3, QFEffectType::delay, "feedback");
        routing().addModulation (Source::engine (1), feedback);
        // The MPE link needs a parameter of its own. On "feedback" it would replace the engine
        // link just attached.
        routing().addModulation (Source::mpe (SourceKind::mpePressure),
                                 makeEffectDestDescriptor (2, 3, QFEffectType::delay, "spread"));
        notifications = 0;

        {
            const std::lock_guard<qfl::CheckedMutex> guard (state.getLock());
            layerStack (2).dropSlotEffect (other.getSlot (c.sourceSlot), 3);
        }

        // How many notifications a drop causes is left open, as long as the change is announced at
        // least once.
        EXPECT_GE (notifications, 1);
        ASSERT_EQ (routing().getLinks().size(), c.linkStays ? 1u : 0u);
        EXPECT_EQ (routing().getMPELinks().size(), c.linkStays ? 1u : 0u);
        if (! c.linkStays)
            continue;

        // The rebuilt slot's parameter is the one the link drives now.
        auto* parameter = commonParameter (layerStack (2), 3, "feedback");
        ASSERT_NE (parameter, nullptr);
        ASSERT_NE (parameter->getConnection(), nullptr);
        EXPECT_TRUE (routing().getLinks().front()->isConnected());
        // The parameter was looked up after the drop, so moving the engine now proves that the
        // link reaches the new object and not the one from before.
        state.getEngine (1).getOutput().setValue (0.625f);
        EXPECT_FLOAT_EQ (parameter->getValue(), 0.625f);
    }
}
