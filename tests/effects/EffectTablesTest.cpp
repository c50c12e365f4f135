#include "effects/QFChorus.h"
#include "effects/QFCompressor.h"
#include "effects/QFDelay.h"
#include "effects/QFDistortion.h"
#include "effects/QFEffectFactory.h"
#include "effects/QFEffectsStack.h"
#include "effects/QFEqualiser.h"
#include "effects/QFFilter.h"
#include "effects/QFLimiter.h"
#include "effects/QFLoFi.h"
#include "effects/QFNoise.h"
#include "effects/QFPhaser.h"
#include "effects/QFReverb.h"
#include "effects/QFVolumePan.h"
#include "session/QFPlayhead.h"
#include "support/ParameterTableChecks.h"

#include <gtest/gtest.h>

using namespace QFEffects;

namespace
{
/** The table of a State's type follows its parameters, registers them in table order, and is the
    one the factory hands out for the type. */
template <typename Effect>
void expectStateFollowsItsTable()
{
    typename Effect::State state;
    SCOPED_TRACE (state.getName());
    parametertables::expectSetFollowsItsTable<typename Effect::Parameters> (state);

    const auto& table = Effect::Parameters::table();
    ASSERT_EQ (state.getParameterCount(), (int) table.size);
    size_t index = 0;
    table.forEach ([&] (const auto& field)
                   { EXPECT_EQ (state.getEntries()[index++].parameter, &(state.*field.member)); });

    const auto declarations = QFEffectFactory::getDeclarations (state.getType());
    EXPECT_EQ (declarations.data(), table.getDeclarations().data());
}

/** The stored values of a common State after the stack built it from element. */
std::vector<float> storedByStack (const juce::XmlElement& element, QFEffectType type)
{
    juce::CriticalSection callbackLock;
    QFPlayhead playhead { callbackLock };
    QFEffectsStack stack { playhead, QFEffectsStack::masterMode };
    juce::XmlElement effects ("Effects");
    auto* slot = new juce::XmlElement (element);
    slot->setAttribute ("SlotNum", 0);
    slot->setAttribute ("type", (int) type);
    effects.addChildElement (slot);
    stack.loadFromXml (effects);

    std::vector<float> values;
    for (const auto& entry : stack.getSlot (0).getState().getEntries())
        values.push_back (entry.parameter->getStoredValue());
    return values;
}

template <typename Effect>
std::vector<float> storedByOwnReader (const juce::XmlElement& element)
{
    typename Effect::State state;
    state.loadFromXml (element);
    std::vector<float> values;
    for (const auto& entry : state.getEntries())
        values.push_back (entry.parameter->getStoredValue());
    return values;
}
} // namespace

TEST (EffectTables, EveryStateFollowsItsTable)
{
    expectStateFollowsItsTable<QFReverb>();
    expectStateFollowsItsTable<QFDelay>();
    expectStateFollowsItsTable<QFEqualiser>();
    expectStateFollowsItsTable<QFFilter>();
    expectStateFollowsItsTable<QFDistortion>();
    expectStateFollowsItsTable<QFChorus>();
    expectStateFollowsItsTable<QFPhaser>();
    expectStateFollowsItsTable<QFLoFi>();
    expectStateFollowsItsTable<QFCompressor>();
    expectStateFollowsItsTable<QFLimiter>();
    expectStateFollowsItsTable<QFNoise>();
    parametertables::expectSetFollowsItsTable (QFVolumePan::Parameters());
    EXPECT_TRUE (QFEffectFactory::getDeclarations (QFEffectType::empty).empty());
}

/** The stack reads four types itself, into parameters it finds by hash; it must read what the
    type's own reader reads, a number beyond the float range included (it once reached the audio
    path as infinity). */
TEST (EffectTables, TheStackReadsWhatTheStatesOwnReaderReads)
{
    const char* documents[] = {
        "<S/>",
        "<S PRESET_SELECTED='2' DRY_WET='0.3' DRIVE='0.9' RATE='5' DEPTH='0.5' NOISE='0.25' BIT='12'/>",
        "<S PRESET_SELECTED='9' DRY_WET='nan' DRIVE='-2' RATE='1e999' DEPTH='deep' NOISE='3' BIT='-4'/>",
        "<S PRESET_SELECTED='1' DRY_WET='1e300' DRIVE='1e300' RATE='-1e300' NOISE='1e300' BIT='1e300'/>",
    };
    for (const auto* text : documents)
    {
        const auto element = juce::parseXML (text);
        SCOPED_TRACE (text);
        EXPECT_EQ (storedByStack (*element, QFEffectType::reverb), storedByOwnReader<QFReverb> (*element));
        EXPECT_EQ (storedByStack (*element, QFEffectType::distortion), storedByOwnReader<QFDistortion> (*element));
        EXPECT_EQ (storedByStack (*element, QFEffectType::chorus), storedByOwnReader<QFChorus> (*element));
        EXPECT_EQ (storedByStack (*element, QFEffectType::lofi), storedByOwnReader<QFLoFi> (*element));
    }
}

/** Saving follows the table, so a round trip cannot show a wrong form or order: this pins the text
    of every type, each value in its form (the shortest text of the float, or its double's digits),
    in each type's attribute order. Entry i holds the normalised value 0.15 + 0.17 i. */
TEST (EffectTables, EditedStatesWriteTheirKnownText)
{
    const std::pair<QFEffectType, const char*> cases[] {
        { QFEffectType::reverb, R"(<S PRESET_SELECTED="0" DRY_WET="0.3199999928474426"/>)" },
        { QFEffectType::delay,
          R"(<S TIME_LEFT="150.0850219726562" RATE_LEFT="6" TIME_RIGHT="490.051025390625" RATE_RIGHT="13" )"
          R"(FEEDBACK="0.8300000429153442" SPREAD="1.0" SYNC="1" DRY_WET="1.340000033378601"/>)" },
        { QFEffectType::eq,
          R"(<S FREQUENCY_1="10480.0" FREQUENCY_2="4164.0" FREQUENCY_3="600.0" HIGH_GAIN="0.3529207110404968" )"
          R"(MID_GAIN="1.009857416152954" LOW_GAIN="1.666794061660767"/>)" },
        { QFEffectType::filter, R"(<S FREQUENCY="2292.650146484375" RESONANCE="5.480000019073486" TYPE="1"/>)" },
        { QFEffectType::distortion, R"(<S DRIVE="0.1500000059604645" DRY_WET="0.3199999928474426"/>)" },
        { QFEffectType::chorus, R"(<S RATE="14.935001" DEPTH="0.32" DRY_WET="0.49"/>)" },
        { QFEffectType::phaser,
          R"(<S RATE="14.935001" DEPTH="0.32" FREQUENCY="49.02" FEEDBACK="0.31999993" DRY_WET="0.83000004"/>)" },
        { QFEffectType::lofi, R"(<S NOISE="0.15" BIT="11" DRY_WET="0.65999997"/>)" },
        { QFEffectType::compressor,
          R"(<S THRESHOLD="0.23500001" RATIO="7.08" ATTACK="490.05103" RELEASE="660.03394" DRY_WET="0.83000004"/>)" },
        { QFEffectType::limiter,
          R"(<S THRESHOLD="0.15" RELEASE="320.068" COMPENSATE_GAIN="0" DRY_WET="0.65999997"/>)" },
        { QFEffectType::noise, R"(<S NOISE="2" TUNE="-9" VOLUME="0.4900000095367432" ATTACK="2.639999866485596" )"
                               R"(DECAY="0.8317000269889832" SUSTAIN="1.0" RELEASE="23.3982982635498"/>)" },
    };
    for (const auto& [type, expected] : cases)
    {
        auto state = QFEffectFactory::getBuilder (type).createState();
        for (int i = 0; i < state->getParameterCount(); ++i)
            state->getEntries()[(size_t) i].parameter->setStoredValue (0.15f + 0.17f * (float) i);
        juce::XmlElement element ("S");
        state->saveToXml (element);
        EXPECT_EQ (element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), expected)
            << state->getName();
    }
}
