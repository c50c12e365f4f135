#pragma once

#include "core/QFEffectType.h"
#include "parameters/QFModulationDestDescriptor.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The modulation destination of a layer effect's parameter: layer and slot 0..3, the type the
    slot holds, and the hash of the parameter's id (lower-cased first, so "Dry_Wet" and "dry_wet"
    name the same parameter). The effect parameter panels make one per knob. */
QFModulationDestDescriptor makeEffectDestDescriptor (int layer, int slot, QFEffectType type,
                                                     const juce::String& parameterId);

/** The same for a parameter of an effect in the master stack. */
QFModulationDestDescriptor makeMasterEffectDestDescriptor (int slot, QFEffectType type,
                                                           const juce::String& parameterId);

/** Reads the text form by which older documents name a destination: a layer target with the layer
    number ("VOLUME LAYER (1)"), or an effect parameter's display name with the layer and slot
    numbers ("DELAY FEEDBACK (2 3)") or "master" and the slot number ("DELAY FEEDBACK (master 3)").
    Empty for any other text. */
std::optional<QFModulationDestDescriptor> parseDestDescriptor (const juce::String& name);
