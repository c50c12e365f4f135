/*
 * Checks the four modulation engines of a state: how they advance while the processor renders a
 * block in sub-blocks, and how their settings travel through XML. The first test goes through
 * processBlock and compares phase and output with values worked out by hand. The second works on
 * states directly and renders nothing.
 */
#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFModulationEngine.h"
#include "processor/QFProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Factor from phase to the output of the ramp-up shape, about 1.0132. A phase of 200 x 10 / 44100
// = 0.04535 thus gives an output of about 0.04595.
const float rampScale = 1.0f / 3.1415927f / 0.31415927f;
}

TEST (StateEngines, AdvancePerSubBlockAndTakeTheOutputAtEachSubBlocksStart)
{
    QFProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto& state = processor.getManager().getModel().getLiveState();

    auto& engine = state.getEngine (1);
    engine.setSyncActive (false);
    engine.setSelectedShapeType (QFModulationShapeTypes::rampUp);
    engine.setFrequency (10.0f);
    // The increment is in cycles per sample, so one period of 10 Hz takes 4410 samples and the
    // phase does not wrap within this test.
    const float increment = engine.getPhaseIncrement();
    EXPECT_FLOAT_EQ (increment, 10.0f / 44100.0f) << "the state prepared it for the processor's rate";

    // A controller at sample 200 cuts the block into [0, 128), [128, 200), [200, 300).
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 300);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 200);
    processor.processBlock (buffer, midi);

    // The phase has moved over all 300 samples, but the output was taken at sample 200, before the
    // advance over the last sub-block. The two expectations therefore use different sample counts.
    EXPECT_NEAR (engine.getPhase(), 300.0f * increment, 1.0e-6f);
    EXPECT_NEAR (engine.getOutput().getValue(), 200.0f * increment * rampScale, 1.0e-6f)
        << "the output is the shape at the last sub-block's first sample";

    // All four engines run, each from its own settings.
    for (int other : { 0, 2, 3 })
        EXPECT_NE (state.getEngine (other).getOutput().getValue(), 0.0f) << other;
}

TEST (StateEngines, EnginesElementRoundTripAndChildrenByPosition)
{
    QFProcessor processor;
    auto& manager = processor.getManager();

    QFState source (manager, QFState::liveMode);
    // The two engines differ from their defaults in different settings, so a mix-up of positions
    // would show.
    source.getEngine (2).setSelectedShapeType (QFModulationShapeTypes::square);
    source.getEngine (3).setFrequency (12.5f);

    juce::XmlElement saved ("Quillfen.Plinkmoor_State");
    source.saveToXml (saved, QFSerializationMode::state);
    const auto* engines = saved.getChildByName ("Engines");
    ASSERT_NE (engines, nullptr);
    ASSERT_EQ (engines->getNumChildElements(), 4);
    for (auto* e : engines->getChildIterator())
    {
        EXPECT_EQ (e->getTagName(), "E");
        EXPECT_TRUE (e->hasAttribute ("state"));
        EXPECT_TRUE (e->hasAttribute ("sequence"));
    }

    // Children are taken by position whatever their tag; an engine without one keeps its settings.
    auto document = std::make_unique<juce::XmlElement> (saved);
    auto* children = document->getChildByName ("Engines");
    children->getChildElement (2)->setTagName ("Whatever");
    // The last child is the one removed, so the others keep their positions; true deletes the
    // element as well.
    children->removeChildElement (children->getChildElement (3), true);

    QFState target (manager, QFState::liveMode);
    // Set before loading, and unlike the saved 12.5, so a 3 afterwards shows that the engine was
    // neither loaded nor reset.
    target.getEngine (3).setFrequency (3.0f);
    target.loadFromXml (*document);
    EXPECT_EQ (target.getEngine (2).getSelectedShapeType(), QFModulationShapeTypes::square);
    EXPECT_EQ (target.getEngine (3).getFrequency(), 3.0f);
    EXPECT_EQ (target.getEngine (0).getSelectedShapeType(), QFModulationShapeTypes::sine);
}
