#include "editor/QFSliderProperties.h"

#include "editor/QFValueText.h"

namespace QFSliderProperties
{
int getUnitType (const juce::NamedValueSet& properties)
{
    if (const auto* value = properties.getVarPointer (unitType))
        return (int) *value;
    return (int) QFUnitType::percent;
}

juce::Array<double> getModulationPositions (const juce::NamedValueSet& properties)
{
    juce::Array<double> positions;
    if (const auto* allowed = properties.getVarPointer (canDrawModulation); allowed != nullptr && ! (bool) *allowed)
        return positions;
    if (const auto* values = properties.getVarPointer (modulationValues))
        if (const auto* array = values->getArray())
            for (const auto& value : *array)
                positions.add ((double) value);
    return positions;
}
} // namespace QFSliderProperties
