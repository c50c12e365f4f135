/*
 * Pins down how parameters convert between a normalised float and a typed value, and how
 * modulation changes what they read. A parameter stores one normalised value, which typedValue and
 * normalisedValue map to and from an int, float, bool or enum entry. getValue returns the stored
 * value until a QFModulationConnection is installed; from then on the result comes from the
 * source, shaped by an optional QFModulationState that several connections can share. Parameters
 * and states refer to an installed connection by its address, so moving or destroying one has to
 * update both.
 */
#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationSource.h"
#include "parameters/QFModulationState.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterRangedUnit.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ParameterFamily, TypedValueTable)
{
    QFParameterRanged<int> transpose (0.5f, -12, 12);
    QFParameterRanged<float> fineTune (0.5f, -100.0f, 100.0f);
    QFParameterEnum<int> octave ({ 0, 1, 2, 3, 4 }, 2);
    QFParameterEnum<int> threeWay ({ 10, 20, 30 }, 0);
    QFParameterBool enabled (true);

    struct IntCase
    {
        const char* name;
        float normalised;
        int expected;
    };
    // The range -12..12 is cut into 25 equal steps. 13.001 / 25 falls in step 13, counted from 0,
    // which is -12 + 13 = 1. An input of 1.0 would give step 25, one past the end, so it has to be
    // held at step 24, which is 12.
    const IntCase intCases[] = {
        { "centre of the 0 step", 0.5f, 0 },
        { "bottom edge", 0.0f, -12 },
        { "just below a step edge", 12.999f / 25.0f, 0 },
        { "just above a step edge", 13.001f / 25.0f, 1 },
        { "stored 12", 24.5f / 25.0f, 12 },
        { "exactly 1.0 from modulation stays at the maximum", 1.0f, 12 },
        { "an overshooting source stays at the maximum", 1.2f, 12 },
        { "below 0 stays at the minimum", -0.1f, -12 },
    };
    for (const auto& c : intCases)
        EXPECT_EQ (transpose.typedValue (c.normalised), c.expected) << c.name;

    // Integers store the centre of their step and read back exactly.
    EXPECT_FLOAT_EQ (transpose.normalisedValue (0), 0.5f);
    // Step 24 has its centre at 24.5 / 25 = 0.98. Storing the centre keeps a small rounding error
    // from tipping the value into a neighbouring step.
    EXPECT_FLOAT_EQ (transpose.normalisedValue (12), 0.98f);
    for (int semitones = -12; semitones <= 12; ++semitones)
    {
        transpose.setStoredTyped (semitones);
        EXPECT_EQ (transpose.getStoredTyped(), semitones);
    }

    // Enums: the entries sit at 1/6, 1/2, 5/6; every normalised value reads as an entry.
    EXPECT_FLOAT_EQ (threeWay.normalisedValue (10), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ (threeWay.normalisedValue (20), 0.5f);
    EXPECT_FLOAT_EQ (threeWay.normalisedValue (30), 5.0f / 6.0f);
    EXPECT_EQ (threeWay.typedValue (1.0f), 30);
    EXPECT_EQ (threeWay.typedValue (1.5f), 30);
    EXPECT_EQ (threeWay.typedValue (-0.5f), 10);
    // Entry 2 of five is centred at 2.5 / 5 = 0.5.
    EXPECT_FLOAT_EQ (octave.getDefaultValue(), 0.5f);
    EXPECT_EQ (octave.getStoredTyped(), 2);

    // A value that is not listed stores the default entry.
    threeWay.setStoredTyped (30);
    // 30 is stored first, so reading 10 afterwards shows that the unlisted 25 replaced the stored
    // entry and was not just ignored.
    threeWay.setStoredTyped (25);
    EXPECT_EQ (threeWay.getStoredTyped(), 10);

    // Floating-point ranges map linearly and are not clamped when stored.
    EXPECT_FLOAT_EQ (fineTune.normalisedValue (0.0f), 0.5f);
    // (150 + 100) / 200 = 1.25, so a stored value can lie outside 0..1.
    EXPECT_FLOAT_EQ (fineTune.normalisedValue (150.0f), 1.25f);
    EXPECT_FLOAT_EQ (fineTune.typedValue (0.25f), -50.0f);
    EXPECT_FLOAT_EQ (QFParameterRangedUnit<float> (0.5f).typedValue (0.0f), -1.0f);
    EXPECT_FLOAT_EQ (QFParameterRangedNorm<float> (0.2f).typedValue (0.3f), 0.3f);

    // The threshold of 0.5 itself counts as true.
    EXPECT_TRUE (QFParameterBool::typedValue (0.5f));
    EXPECT_FALSE (QFParameterBool::typedValue (0.49f));
    EXPECT_FLOAT_EQ (enabled.getStoredValue(), 1.0f);
}

TEST (ParameterFamily, ModulationGetterTable)
{
    struct Case
    {
        const char* name;
        bool withState;
        float rangeMin, rangeMax;
        bool invert, bypass, hold;
        float heldValue;
        float source;
        float expected;
    };
    constexpr float stored = 0.3f;
    // The source is flipped first if inverted, then mapped onto the range: 0.25 becomes 0.75, and
    // 0.2 + 0.75 x 0.4 = 0.5. With -0.5..1.5 a source of 0.1 maps to -0.3 and reads 0. A held
    // value skips the mapping: 0.7 stays 0.7 rather than becoming 0.48.
    const Case cases[] = {
        { "a binding without a state passes the source", false, 0, 1, false, false, false, 0, 0.8f, 0.8f },
        { "range 0.2..0.6 inverted", true, 0.2f, 0.6f, true, false, false, 0, 0.25f, 0.5f },
        { "range 0.2..0.6 inverted, source 0", true, 0.2f, 0.6f, true, false, false, 0, 0.0f, 0.6f },
        { "range -0.5..1.5 clamps below 0", true, -0.5f, 1.5f, false, false, false, 0, 0.1f, 0.0f },
        { "range -0.5..1.5 clamps above 1", true, -0.5f, 1.5f, false, false, false, 0, 0.9f, 1.0f },
        { "range -0.5..1 gives 0 below a third", true, -0.5f, 1.0f, false, false, false, 0, 0.3f, 0.0f },
        { "range 0..1 lets an overshoot through", true, 0.0f, 1.0f, false, false, false, 0, 1.0132f, 1.0132f },
        { "bypass reads the stored value", true, 0.2f, 0.6f, false, true, false, 0, 0.9f, stored },
        { "bypass wins over hold", true, 0.2f, 0.6f, false, true, true, 0.7f, 0.9f, stored },
        { "hold reads the held value", true, 0.2f, 0.6f, false, false, true, 0.7f, 0.9f, 0.7f },
    };

    for (const auto& c : cases)
    {
        QFParameterRangedNorm<float> parameter (0.0f);
        parameter.setStoredValue (stored);
        QFModulationSource source;
        source.setValue (c.source);

        auto state = c.withState ? std::make_shared<QFModulationState>() : nullptr;
        if (state != nullptr)
        {
            state->setRange (c.rangeMin, c.rangeMax);
            state->setInverted (c.invert);
            state->setBypassed (c.bypass);
            if (c.hold)
                state->holdAt (c.heldValue);
        }

        EXPECT_FLOAT_EQ (parameter.getValue(), stored) << c.name << " (before installing)";
        QFModulationConnection connection (source, parameter, state);
        connection.install();
        EXPECT_NEAR (parameter.getValue(), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (ParameterFamily, ConnectionsKeepParametersPointingAtLiveRecords)
{
    QFParameterRangedNorm<float> first (0.1f), second (0.2f);
    QFModulationSource source;
    source.setValue (0.9f);
    auto state = std::make_shared<QFModulationState>();

    std::vector<QFModulationConnection> connections;
    connections.emplace_back (source, first, state);
    connections.back().install();
    // Growing the vector moves the first record: its parameter and its state must follow.
    connections.emplace_back (source, second, state);
    connections.back().install();

    // The comparison is by address: after the growth the parameter has to name the element where
    // it lives now, not where it was installed.
    EXPECT_EQ (first.getConnection(), &connections[0]);
    EXPECT_EQ (second.getConnection(), &connections[1]);
    EXPECT_EQ (state->getConnections().size(), 2u);
    EXPECT_FLOAT_EQ (first.getValue(), 0.9f);

    // Destroying the connections detaches them from both parameters and the shared state, so first
    // reads its stored 0.1 again.
    connections.clear();
    EXPECT_EQ (first.getConnection(), nullptr);
    EXPECT_EQ (second.getConnection(), nullptr);
    EXPECT_TRUE (state->getConnections().empty());
    EXPECT_FLOAT_EQ (first.getValue(), 0.1f);

    // A connection whose destination has since been taken over leaves the newer pointer alone.
    QFModulationSource other;
    QFModulationConnection replaced (source, first);
    replaced.install();
    {
        QFModulationConnection newer (other, first);
        newer.install();
        // By now the parameter points at newer, so uninstalling must compare before it clears;
        // otherwise the active connection would be cut off.
        replaced.uninstall();
        EXPECT_EQ (first.getConnection(), &newer);
    }
    EXPECT_EQ (first.getConnection(), nullptr);
}

TEST (ParameterFamily, RangeKeepsMaximumAtLeastMinimum)
{
    QFModulationState state;
    // The minimum wins when the two are swapped: the maximum is raised to 0.6, which leaves a
    // range of no width.
    state.setRange (0.6f, 0.2f);
    EXPECT_FLOAT_EQ (state.getRange().minimum, 0.6f);
    EXPECT_FLOAT_EQ (state.getRange().maximum, 0.6f);
}
