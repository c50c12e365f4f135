#pragma once

/** Where a selector's highlight is and where it moves to: a fixed number of equal steps, the last
    of which lands exactly on the target, whatever the steps' rounding left over. Position is int
    (steps rounded toward zero) or float. */
template <typename Position>
struct QFHighlightSlide
{
    explicit QFHighlightSlide (int numSteps) : steps (numSteps) {}

    /** Puts the highlight at the position at once, ending any slide. */
    void jumpTo (Position position)
    {
        current = target = position;
        stepsLeft = 0;
    }

    /** Starts a slide from where the highlight is now when the target moved; false when it did not. */
    bool retarget (Position position)
    {
        if (position == target)
            return false;
        target = position;
        if (steps <= 0)
        {
            jumpTo (position);
            return true;
        }
        stepsLeft = steps;
        stepSize = (position - current) / (Position) steps;
        return true;
    }

    /** One step; the last one lands on the target. */
    void advance()
    {
        if (stepsLeft > 0)
            --stepsLeft;
        current = stepsLeft == 0 ? target : current + stepSize;
    }

    bool isSliding() const noexcept { return stepsLeft > 0; }

    const int steps;
    Position current {};
    Position target {};
    int stepsLeft = 0;
    Position stepSize {};
};
