/*
 * Resolves a parameter's value from its stored setting or the connection feeding it, whose source
 * is taken raw when there is no state.
 */
#include "parameters/QFParameter.h"

#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationState.h"

QFParameter::QFParameter (float defaultNormalisedValue) noexcept
    : defaultValue (defaultNormalisedValue), value (defaultNormalisedValue)
{
}

QFParameter::~QFParameter()
{
    if (auto* feed = getConnection())
        feed->destinationDestroyed();
}

float QFParameter::getValue() const
{
    const auto* feed = getConnection();
    if (feed == nullptr)
        return getStoredValue();

    const auto* state = feed->getState();
    if (state == nullptr)
        return feed->getSource().getValue();

    // Tested before valueFor, so bypass wins over a hold.
    if (state->isBypassed())
        return getStoredValue();

    return state->valueFor (feed->getSource().getValue());
}
