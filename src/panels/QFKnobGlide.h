#pragma once

/** The glide of a switch's knob to its resting place: each tick moves it one of animationSteps
    equal steps, and the last step lands exactly on the target. A target that changes mid-glide
    starts a fresh set of steps from where the knob is; with no steps the knob jumps. The switches
    take it as a base, so the knob's place and step count read as their own fields. */
class QFKnobGlide
{
public:
    explicit QFKnobGlide (int steps) noexcept : animationSteps (steps) {}

    /** Puts the knob at rest on restX at once. */
    void settleAt (float restX) noexcept;
    /** One tick toward restX; false once the knob is there, so the owner can stop its timer. */
    bool glideToward (float restX) noexcept;

    float knobX = 0.0f;
    float knobTargetX = 0.0f;
    int stepsLeft = 0;
    float stepSize = 0.0f;
    int animationSteps;
};
