#include "ModulationFixture.h"

#include "engine/QFSamplerVoice.h"
#include "engine/QFVoiceParameters.h"
#include "model/QFLayerRenderer.h"
#include "model/QFSynthesiser.h"

namespace
{
struct VoiceConnectionFixture : ModulationFixture
{
    Dest filterFrequency (int layerIndex = 0) const
    {
        return makeEffectDestDescriptor (layerIndex, 0, QFEffectType::filter, "frequency");
    }

    QFParameter& channelFrequency (int channel) { return *channelParameter (layerStack (0), 0, channel, "frequency"); }
    QFParameter& commonFrequency() { return *commonParameter (layerStack (0), 0, "frequency"); }

    static const QFParameterBase* sourceFeeding (const QFParameter& parameter)
    {
        const auto* connection = parameter.getConnection();
        return connection != nullptr ? &connection->getSource() : nullptr;
    }
};
} // namespace

TEST_F (VoiceConnectionFixture, MPEVoiceTakesTheLinksOfItsLayerAndFollowsTheLayerElsewhere)
{
    setEffect (layerStack (0), 0, QFEffectType::filter);
    const auto transpose = Dest::layerParameter (DestKind::layerTranspose, 0);
    routing().addModulation (Source::mpe (SourceKind::mpeBend), transpose);
    routing().addModulation (Source::mpe (SourceKind::mpePressure), filterFrequency());
    routing().addModulation (Source::mpe (SourceKind::mpeTimbre), attack (1));           // another layer
    routing().addModulation (Source::mpe (SourceKind::mpeStrike), Dest::masterVolume()); // no per-voice form
    routing().addModulation (Source::engine (0), Dest::layerParameter (DestKind::layerDecay, 0));
    routing().getMPELinks()[0]->getState().setRange (0.5f, 1.0f);

    QFVoiceParameters voice;
    routing().connectMPEVoice (layer(), voice, 3);

    EXPECT_EQ (voice.getNumConnections(), 2u + 7u) << "two per-note links, seven copies from the layer";
    EXPECT_EQ (sourceFeeding (voice.transpose), &voice.bend);
    voice.bend.setValue (1.0f);
    EXPECT_FLOAT_EQ (voice.transpose.getValue(), 1.0f);
    EXPECT_EQ (voice.transpose.getTyped(), 12);
    const auto values = routing().getModulationValues (transpose);
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ (*values, std::vector<float> { 1.0f });

    // The per-note effect link acts on the instance of the note's channel only.
    voice.pressure.setValue (0.25f);
    EXPECT_EQ (sourceFeeding (channelFrequency (3)), &voice.pressure);
    EXPECT_FLOAT_EQ (channelFrequency (3).getValue(), 0.25f);
    EXPECT_EQ (sourceFeeding (channelFrequency (4)), &commonFrequency());

    // Copies no link took follow the layer, modulation included; other layers' links stay away.
    EXPECT_EQ (sourceFeeding (voice.attack), &layer().attack);
    EXPECT_EQ (sourceFeeding (voice.glide), &layer().glide);
    state.getEngine (0).getOutput().setValue (0.6f);
    EXPECT_FLOAT_EQ (voice.decay.getValue(), 0.6f);
    EXPECT_TRUE (routing().getModulationValues (attack (1))->empty());

    // A second note on the same channel takes the instance over; the first note's next start on
    // another channel leaves it with the second note.
    QFVoiceParameters second;
    routing().connectMPEVoice (layer(), second, 3);
    EXPECT_EQ (sourceFeeding (channelFrequency (3)), &second.pressure);
    routing().connectMPEVoice (layer(), voice, 5);
    EXPECT_EQ (sourceFeeding (channelFrequency (3)), &second.pressure);
    EXPECT_EQ (sourceFeeding (channelFrequency (5)), &voice.pressure);
    EXPECT_EQ (routing().getModulationValues (filterFrequency())->size(), 2u) << "one value per sounding note";

    // A plain note on that channel binds the instance to the common State again.
    auto& plainVoice = layer().getRenderer().getSynthesiser().getSamplerVoice (0);
    routing().connectVoice (layer(), plainVoice, 5);
    EXPECT_EQ (sourceFeeding (channelFrequency (5)), &commonFrequency());
    EXPECT_EQ (plainVoice.getParameters().getNumConnections(), 8u);
    EXPECT_EQ (sourceFeeding (plainVoice.getParameters().transpose), &layer().transpose);
}

TEST_F (VoiceConnectionFixture, ManyPerNoteLinksGrowTheListSafely)
{
    // More links than the list has room for: connections move while the list grows.
    const DestKind kinds[] { DestKind::layerTranspose, DestKind::layerOctave, DestKind::layerFineTune,
                             DestKind::layerAttack,    DestKind::layerDecay,  DestKind::layerSustain,
                             DestKind::layerRelease,   DestKind::layerVolume, DestKind::layerPan };
    for (auto kind : kinds)
        routing().addModulation (Source::mpe (SourceKind::mpeTimbre), Dest::layerParameter (kind, 0));
    for (int slot = 0; slot < QFEffectsStack::numSlots; ++slot)
    {
        setEffect (layerStack (0), slot, QFEffectType::delay);
        for (const char* id : { "feedback", "dry_wet" })
            routing().addModulation (Source::mpe (SourceKind::mpeTimbre),
                                     makeEffectDestDescriptor (0, slot, QFEffectType::delay, id));
    }

    QFVoiceParameters voice;
    voice.timbre.setValue (0.3f);
    routing().connectMPEVoice (layer(), voice, 2);
    EXPECT_EQ (voice.getNumConnections(), 9u + 8u + 1u) << "every link, plus glide from the layer";
    for (const auto& link : routing().getMPELinks())
    {
        ASSERT_EQ (link->getState().getConnections().size(), 1u);
        EXPECT_TRUE (link->getState().getConnections()[0]->isInstalled());
    }
    EXPECT_FLOAT_EQ (voice.release.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (channelParameter (layerStack (0), 3, 2, "dry_wet")->getValue(), 0.3f);

    voice.dropConnections();
    for (const auto& link : routing().getMPELinks())
        EXPECT_TRUE (link->getState().getConnections().empty());
}

// The per-note connections of earlier notes point into effect instances that an effect-type change
// deletes; the notes' next starts must drop them without touching those instances. Run under
// AddressSanitizer, a touch shows as a use after free.
TEST_F (VoiceConnectionFixture, NextNoteAfterAnEffectTypeChangeLeavesTheDeletedInstancesAlone)
{
    for (const bool removeLinksFirst : { true, false })
    {
        SCOPED_TRACE (removeLinksFirst ? "links removed before the change" : "type changed under the links");
        routing().clear();
        setEffect (layerStack (0), 0, QFEffectType::filter);
        routing().addModulation (Source::mpe (SourceKind::mpePressure), filterFrequency());
        routing().addModulation (Source::engine (0), filterFrequency (1)); // inert: layer 1's slot is empty
        setEffect (layerStack (1), 0, QFEffectType::filter);
        routing().addModulation (Source::engine (0), filterFrequency (1));

        QFVoiceParameters sounding, overtaken, otherChannel;
        routing().connectMPEVoice (layer(), overtaken, 3);
        routing().connectMPEVoice (layer(), sounding, 3); // installed: overtaken's no longer is
        routing().connectMPEVoice (layer(), otherChannel, 4);
        ASSERT_EQ (sourceFeeding (channelFrequency (3)), &sounding.pressure);

        if (removeLinksFirst)
        {
            routing().removeModulationsOfLayerEffect (0, 0);
            routing().removeModulationsOfLayerEffect (1, 0);
        }
        setEffect (layerStack (0), 0, QFEffectType::delay);
        setEffect (layerStack (1), 0, QFEffectType::delay);

        // The next notes: each drops its old connections first.
        routing().connectMPEVoice (layer(), sounding, 3);
        routing().connectMPEVoice (layer(), overtaken, 4);
        routing().connectMPEVoice (layer(), otherChannel, 3);
        EXPECT_EQ (sounding.getNumConnections(), 8u) << "the stale link reaches no delay parameter";

        auto& delayDryWet = *channelParameter (layerStack (0), 0, 3, "dry_wet");
        EXPECT_EQ (sourceFeeding (delayDryWet), commonParameter (layerStack (0), 0, "dry_wet"));
        routing().clear();
    }
}
