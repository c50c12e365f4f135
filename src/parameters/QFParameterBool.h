#pragma once

#include "parameters/QFParameter.h"

/** An on/off parameter: on from a normalised value of 0.5 upwards, stored as 1.0 or 0.0. */
class QFParameterBool : public QFParameter
{
public:
    static constexpr float onThreshold = 0.5f;

    explicit QFParameterBool (bool defaultOn) noexcept : QFParameter (normalisedValue (defaultOn)) {}

    static bool typedValue (float normalised) noexcept { return normalised >= onThreshold; }
    static float normalisedValue (bool on) noexcept { return on ? 1.0f : 0.0f; }

    /** Modulated reading, as the audio code uses it. */
    bool getTyped() const { return typedValue (getValue()); }
    /** The stored setting, as saving and the layer switches read it. */
    bool getStoredTyped() const noexcept { return typedValue (getStoredValue()); }
    void setStoredTyped (bool on) noexcept { setStoredValue (normalisedValue (on)); }
};
