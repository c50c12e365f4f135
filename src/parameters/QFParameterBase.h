#pragma once

/** Anything that yields a normalised value: the parameters of layers and effects, and the
    modulation sources, so that a parameter and a source are read through the same call. */
class QFParameterBase
{
public:
    virtual ~QFParameterBase() = default;

    /** The value the audio code uses (for a parameter: with any attached modulation applied). */
    virtual float getValue() const = 0;
};
