/*
 * Keeps display settings in a component's own property set, so the code that sets them and the
 * code that draws them need only agree on identifiers. The modulation setters repaint when a
 * stored value changes; the unit and effect setters just store.
 */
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
    // Order and duplicates are kept and no range is enforced here; QFSliderComponent clamps when
    // it places the dots.
    if (const auto* values = properties.getVarPointer (modulationValues))
        if (const auto* array = values->getArray())
            for (const auto& value : *array)
                positions.add ((double) value);
    return positions;
}

void setCanDrawModulation (juce::Component& component, float flag)
{
    // The flag is reduced to 1 or 0 first, so going from 0.3 to 0.7 is no change and causes no
    // repaint.
    if (component.getProperties().set (canDrawModulation, flag != 0.0f ? 1.0 : 0.0))
        component.repaint();
}

void setModulationValues (juce::Component& component, const std::vector<float>& values)
{
    juce::Array<juce::var> array;
    for (auto value : values)
        array.add ((double) value);
    if (component.getProperties().set (modulationValues, array))
        component.repaint();
}

void setUnitType (juce::Component& component, int unit)
{
    component.getProperties().set (unitType, unit);
}

void setEffectType (juce::Component& component, int effect)
{
    component.getProperties().set (effectType, effect);
}
} // namespace QFSliderProperties
