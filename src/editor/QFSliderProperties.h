#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The component properties that panels set on their sliders and that the slider looks and
    QFSliderComponent read: the contract between the panels and the drawing code. */
namespace QFSliderProperties
{
/** int: how the value text reads (QFUnitType); a slider without it reads in percent. */
inline const juce::Identifier unitType { "unitType" };
/** int: the effect type of the control's effect; the lo-fi effect reads "OFF" at the top. */
inline const juce::Identifier effectType { "effectType" };
/** Number 1 or 0 (a bool reads the same): 0 suppresses the modulation dots; missing, they are drawn. */
inline const juce::Identifier canDrawModulation { "canDrawModulation" };
/** Array of numbers: the modulated positions, each 0..1 of the range, one dot each. */
inline const juce::Identifier modulationValues { "modulationValues" };
/** Number -1..1: the depth of a modulation routed to a bipolar control. */
inline const juce::Identifier modulationAmount { "modulationAmount" };
/** bool: the value slider shows controlValue instead of its own value. */
inline const juce::Identifier canDrawControl { "canDrawControl" };
/** double: the value the value slider shows while canDrawControl is true. */
inline const juce::Identifier controlValue { "controlValue" };

/** The unit type, percent when the property is missing. */
int getUnitType (const juce::NamedValueSet& properties);

/** The modulation positions to draw: none when canDrawModulation is present and false, or when
    modulationValues is missing or not an array. */
juce::Array<double> getModulationPositions (const juce::NamedValueSet& properties);

/** Sets canDrawModulation to the flag as a number (1 or 0); repaints only when that changed it. */
void setCanDrawModulation (juce::Component& component, float flag);
/** Sets modulationValues to the values, in order; repaints only when that changed them. */
void setModulationValues (juce::Component& component, const std::vector<float>& values);
/** Sets unitType; the value text shows it at the next paint. */
void setUnitType (juce::Component& component, int unit);
/** Sets effectType; the value text shows it at the next paint. */
void setEffectType (juce::Component& component, int effect);
} // namespace QFSliderProperties
