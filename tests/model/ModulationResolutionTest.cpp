/*
 * Checks how descriptors, which merely name a modulation source or destination, are turned into
 * the objects that carry the values. The shared route looks in the state: its controller sources,
 * engines, layers and effect slots. The voice route looks in a voice's own parameters and in the
 * effect instances of its MIDI channel. When nothing matches, the two sides differ: a source falls
 * back to one shared zero source, while a destination becomes a null pointer. Effects are put into
 * slots first, since a destination is looked up in what the slot holds at that moment.
 */
#include "core/QFEffectVocabulary.h"
#include "effects/QFEffectDestinations.h"
#include "effects/QFEffectsStack.h"
#include "engine/QFVoiceParameters.h"
#include "model/QFLayer.h"
#include "model/QFModulationManager.h"
#include "model/QFState.h"
#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationState.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFProcessor.h"
#include "support/StandInEffects.h"

#include <gtest/gtest.h>

namespace
{
using SourceKind = QFModulationSourceDescriptor::Kind;
using DestKind = QFModulationDestDescriptor::Kind;
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;

struct ResolutionFixture : ::testing::Test
{
    QFProcessor processor;
    QFState state { processor.getManager(), QFState::liveMode };

    QFModulationSource* source (const Source& descriptor)
    {
        return QFModulationManager::resolveSource (state, descriptor);
    }
    QFParameter* destination (const Dest& descriptor)
    {
        return QFModulationManager::resolveDestination (state, descriptor);
    }
    QFEffectsStack& layerStack (int layer) { return state.getLayer (layer).getEffects(); }
    QFEffectStateBase& commonState (QFEffectsStack& stack, int slot) { return stack.getSlot (slot).getState(); }
    // MIDI channels count from 1 and instances from 0, so channel 3 is instance 2.
    QFEffectStateBase& channelState (QFEffectsStack& stack, int slot, int channel)
    {
        return stack.getSlot (slot).getInstance (channel - 1).getState();
    }

    static juce::int64 hashOf (const char* id) { return QFEffectVocabulary::hashOfIdentifier (id); }
};
} // namespace

TEST_F (ResolutionFixture, ControllerSourcesAreSharedByNumberWhateverTheChannel)
{
    // The arguments are controller number, then channel: controller 1 learned on channels 5 and 3
    // must give one source.
    auto* learnedOnFive = source (Source::cc (1, 5));
    auto* learnedOnThree = source (Source::cc (1, 3));
    auto* otherController = source (Source::cc (74, 5));

    EXPECT_EQ (learnedOnFive, learnedOnThree);
    EXPECT_NE (learnedOnFive, otherController);
    EXPECT_EQ (learnedOnFive->getValue(), 0.0f);

    // Made in the order asked for, keeping the first descriptor's channel.
    const auto& made = state.getModulationManager().getCCSources();
    // Three requests, two sources: the second request found the first one's source and left its
    // channel at 5.
    ASSERT_EQ (made.size(), 2u);
    EXPECT_EQ (made[0].get(), learnedOnFive);
    EXPECT_EQ (made[0]->getCCNumber(), 1);
    EXPECT_EQ (made[0]->getChannel(), 5);
    EXPECT_EQ (made[1]->getCCNumber(), 74);

    // Later sources do not move the earlier ones (links keep pointers to them).
    for (int controller = 2; controller < 60; ++controller)
        source (Source::cc (controller, 1));
    EXPECT_EQ (source (Source::cc (1, 9)), learnedOnFive);
}

TEST_F (ResolutionFixture, EnginesAndZeroSource)
{
    for (int engine = 0; engine < QFState::numEngines; ++engine)
        EXPECT_EQ (source (Source::engine (engine)), &state.getEngine (engine).getOutput());

    // Compared by address: these kinds must yield the one shared source, not merely some source
    // whose value is 0. MPE values belong to a voice, so the state alone has none to offer.
    auto* zero = &QFModulationSourceCC::getZeroSource();
    EXPECT_EQ (source (Source::macroKnob (0)), zero);
    for (auto kind : { SourceKind::mpeStrike, SourceKind::mpeLift, SourceKind::mpeBend, SourceKind::mpePressure,
                       SourceKind::mpeTimbre })
        EXPECT_EQ (source (Source::mpe (kind)), zero);
    EXPECT_EQ (source (Source::engine (4)), zero) << "an engine the state does not have";
    EXPECT_EQ (zero->getValue(), 0.0f);
}

TEST_F (ResolutionFixture, MacroKnobLinkSitsAtTheLowerEndOfItsRange)
{
    // Starts at 0.9, outside the link's range, so a reading of 0.2 can only come from the link.
    QFParameter destinationParameter (0.9f);
    auto settings = std::make_shared<QFModulationState>();
    settings->setRange (0.2f, 0.6f);
    QFModulationConnection connection (*source (Source::macroKnob (1)), destinationParameter, settings);
    connection.install();

    EXPECT_FLOAT_EQ (destinationParameter.getValue(), 0.2f);
    // The connection shares these settings and follows the change without being installed again.
    // The source stays at 0, which inverted maps to the upper end, 0.6.
    settings->setInverted (true);
    EXPECT_FLOAT_EQ (destinationParameter.getValue(), 0.6f);
}

TEST_F (ResolutionFixture, LayerAndMasterParameters)
{
    for (int layer = 0; layer < QFState::numLayers; ++layer)
    {
        auto& l = state.getLayer (layer);
        auto& volumePan = l.getEffects().getVolumePanState();
        // Pairs each kind with the member it must lead to. Addresses are compared, since two
        // parameters could hold equal values and still be the wrong ones.
        const struct
        {
            DestKind kind;
            QFParameter* expected;
        } cases[] = {
            { DestKind::layerVolume, &volumePan.volume }, { DestKind::layerPan, &volumePan.pan },
            { DestKind::layerTranspose, &l.transpose },   { DestKind::layerOctave, &l.octave },
            { DestKind::layerFineTune, &l.fineTune },     { DestKind::layerAttack, &l.attack },
            { DestKind::layerDecay, &l.decay },           { DestKind::layerSustain, &l.sustain },
            { DestKind::layerRelease, &l.release },
        };
        for (const auto& c : cases)
            EXPECT_EQ (destination (Dest::layerParameter (c.kind, layer)), c.expected)
                << "layer " << layer << " kind " << (int) c.kind;
    }

    EXPECT_EQ (destination (Dest::masterVolume()), &state.getMasterEffects().getVolumePanState().volume);
    // Layers count from 0 to 3, so 4 is the first index past the end.
    EXPECT_EQ (destination (Dest::layerParameter (DestKind::layerSustain, 4)), nullptr);
}

TEST_F (ResolutionFixture, EffectParametersAreFoundByHashInTheSlotsCommonState)
{
    testsupport::putFakeEffect (state.getLock(), layerStack (1), 2, QFEffectType::delay);
    testsupport::putFakeEffect (state.getLock(), state.getMasterEffects(), 3, QFEffectType::delay);

    auto& layerCommon = commonState (layerStack (1), 2);
    EXPECT_EQ (destination (makeEffectDestDescriptor (1, 2, QFEffectType::delay, "feedback")),
               layerCommon.findParameter (hashOf ("feedback")));
    // Without this the comparison above would also hold if both lookups had found nothing.
    EXPECT_NE (layerCommon.findParameter (hashOf ("feedback")), nullptr);

    auto& masterCommon = commonState (state.getMasterEffects(), 3);
    // The descriptor is made from the upper-case spelling and the lookup from the lower-case one;
    // both must lead to the same parameter.
    EXPECT_EQ (destination (makeMasterEffectDestDescriptor (3, QFEffectType::delay, "DRY_WET")),
               masterCommon.findParameter (hashOf ("dry_wet")));

    // A hash the slot's effect does not carry, an empty slot, a slot outside the stack: nothing.
    EXPECT_EQ (destination (makeEffectDestDescriptor (1, 2, QFEffectType::delay, "resonance")), nullptr);
    EXPECT_EQ (destination (makeEffectDestDescriptor (1, 1, QFEffectType::delay, "feedback")), nullptr);
    EXPECT_EQ (destination (makeEffectDestDescriptor (1, 4, QFEffectType::delay, "feedback")), nullptr);
}

TEST_F (ResolutionFixture, EffectDestinationsAreValidOnlyWhileTheirSlotHoldsTheirType)
{
    // The descriptors are made once, while both slots are still empty, and asked again after each
    // change. Validity therefore depends on what the slot holds at the time of the call, not on
    // when the descriptor was made.
    const auto feedback = makeEffectDestDescriptor (0, 1, QFEffectType::delay, "feedback");
    const auto masterFeedback = makeMasterEffectDestDescriptor (1, QFEffectType::delay, "feedback");

    EXPECT_FALSE (feedback.isValid (state)) << "the slot is empty";
    testsupport::putFakeEffect (state.getLock(), layerStack (0), 1, QFEffectType::delay);
    EXPECT_TRUE (feedback.isValid (state));
    testsupport::putFakeEffect (state.getLock(), layerStack (0), 1, QFEffectType::filter);
    EXPECT_FALSE (feedback.isValid (state));
    // Putting the type back makes the same descriptor valid again, so a passing change of effect
    // does not spoil it for good.
    testsupport::putFakeEffect (state.getLock(), layerStack (0), 1, QFEffectType::delay);
    EXPECT_TRUE (feedback.isValid (state));

    EXPECT_FALSE (masterFeedback.isValid (state)) << "the layer's delay is not the master's";
    testsupport::putFakeEffect (state.getLock(), state.getMasterEffects(), 1, QFEffectType::delay);
    EXPECT_TRUE (masterFeedback.isValid (state));

    // Layer and master parameters need no effect in a slot; for them only the layer index has to
    // be in range.
    EXPECT_TRUE (Dest::layerParameter (DestKind::layerPan, 3).isValid (state));
    EXPECT_TRUE (Dest::masterVolume().isValid (state));
    EXPECT_FALSE (Dest::layerParameter (DestKind::layerPan, 4).isValid (state));
    EXPECT_FALSE (makeEffectDestDescriptor (0, 7, QFEffectType::delay, "feedback").isValid (state));
}

TEST_F (ResolutionFixture, VoiceDestinationsAreTheChannelsInstancesAndTheVoicesCopies)
{
    testsupport::putFakeEffect (state.getLock(), layerStack (2), 0, QFEffectType::chorus);
    QFVoiceParameters voice;
    const int channel = 3;
    // Takes the channel as an argument so that the end of the test can try 16, 0 and 17; the
    // shorter form below stays on channel 3.
    auto voiceDestinationOn = [&] (int midiChannel, const Dest& d)
    { return QFModulationManager::resolveVoiceDestination (voice, state, midiChannel, d); };
    auto voiceDestination = [&] (const Dest& d) { return voiceDestinationOn (channel, d); };

    auto& volumePanOfChannel = layerStack (2).getVolumePanInstance (channel - 1).getVolumePanState();
    EXPECT_EQ (voiceDestination (Dest::layerParameter (DestKind::layerVolume, 2)), &volumePanOfChannel.volume);
    EXPECT_EQ (voiceDestination (Dest::layerParameter (DestKind::layerPan, 2)), &volumePanOfChannel.pan);
    // The channel's volume must be a different object from the layer's common one, or modulating
    // one channel would move the others too.
    EXPECT_NE (&volumePanOfChannel.volume, &layerStack (2).getVolumePanState().volume);

    const struct
    {
        // Pitch and envelope settings are looked up in the voice itself, so two voices on one
        // layer can be modulated apart.
        DestKind kind;
        QFParameter* expected;
    } copies[] = {
        { DestKind::layerTranspose, &voice.transpose }, { DestKind::layerOctave, &voice.octave },
        { DestKind::layerFineTune, &voice.fineTune },   { DestKind::layerAttack, &voice.attack },
        { DestKind::layerDecay, &voice.decay },         { DestKind::layerSustain, &voice.sustain },
        { DestKind::layerRelease, &voice.release },
    };
    for (const auto& c : copies)
        EXPECT_EQ (voiceDestination (Dest::layerParameter (c.kind, 2)), c.expected) << (int) c.kind;

    const auto depth = makeEffectDestDescriptor (2, 0, QFEffectType::chorus, "depth");
    auto* channelDepth = voiceDestination (depth);
    EXPECT_EQ (channelDepth, channelState (layerStack (2), 0, channel).findParameter (hashOf ("depth")));
    // Rules out a match of two null pointers in the line above.
    EXPECT_NE (channelDepth, nullptr);
    EXPECT_NE (channelDepth, destination (depth)) << "the channel's own State, not the common one";
    // Another channel leads to another instance, even for the same slot and parameter.
    EXPECT_NE (voiceDestinationOn (16, depth), channelDepth);

    // Master destinations have no per-voice form; a channel outside 1..16 names no instance.
    EXPECT_EQ (voiceDestination (Dest::masterVolume()), nullptr);
    EXPECT_EQ (voiceDestination (makeMasterEffectDestDescriptor (0, QFEffectType::chorus, "depth")), nullptr);
    EXPECT_EQ (voiceDestinationOn (0, depth), nullptr);
    EXPECT_EQ (voiceDestinationOn (17, depth), nullptr);
}

TEST_F (ResolutionFixture, VoiceSourcesAreTheVoicesOwn)
{
    QFVoiceParameters voice;
    // The same MPE kinds that give the zero source when asked of the state lead here to members of
    // the voice.
    const struct
    {
        SourceKind kind;
        QFModulationSource* expected;
    } cases[] = {
        { SourceKind::mpeStrike, &voice.strike }, { SourceKind::mpeLift, &voice.lift },
        { SourceKind::mpeBend, &voice.bend },     { SourceKind::mpePressure, &voice.pressure },
        { SourceKind::mpeTimbre, &voice.timbre },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFModulationManager::resolveVoiceSource (voice, Source::mpe (c.kind)), c.expected);

    // An engine belongs to the state, not to a voice, so the voice lookup answers with the zero
    // source and never with null.
    EXPECT_EQ (QFModulationManager::resolveVoiceSource (voice, Source::engine (0)),
               &QFModulationSourceCC::getZeroSource());
}
