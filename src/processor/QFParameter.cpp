/*
 * Works out a parameter's current value: its stored one, or one drawn from a modulation connection
 * and shaped by that connection's state.
 */
#include "processor/QFParameter.h"

#include "performance/QFModulationConnection.h"
#include "performance/QFModulationState.h"

#include <algorithm>

QFParameter::QFParameter (float defaultNormalisedValue) noexcept
    : defaultValue (defaultNormalisedValue), value (defaultNormalisedValue)
{
}

float QFParameter::getValue() const
{
    const auto* feed = getConnection();
    if (feed == nullptr)
        return getStoredValue();

    const auto* state = feed->getState();
    // A connection without a state passes the source's value on raw, with no range, inversion or
    // clamping.
    if (state == nullptr)
        return feed->getSource().getValue();

    if (state->isBypassed())
        return getStoredValue();

    if (state->isHeld())
        return state->getHeldValue();

    const auto range = state->getRange();
    auto sourceValue = feed->getSource().getValue();
    if (state->isInverted())
        sourceValue = 1.0f - sourceValue;

    // With a range of 0.2 to 0.6, a source of 0.75 gives 0.5; inverted, it gives 0.3.
    const auto mapped = range.minimum + (range.maximum - range.minimum) * sourceValue;

    // A range that reaches outside 0..1 is clamped; one inside it lets an overshooting source through.
    if (range.minimum < 0.0f || range.maximum > 1.0f)
        return std::clamp (mapped, 0.0f, 1.0f);

    return mapped;
}
