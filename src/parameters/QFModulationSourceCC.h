#pragma once

#include "parameters/QFModulationSource.h"

/** A controller value as a modulation source: the routing keeps one per controller number in
    use, and each MPE voice keeps four (strike, lift, pressure, timbre) that answer to no
    controller (channel and number both -1). */
class QFModulationSourceCC : public QFModulationSource
{
public:
    static constexpr int noController = -1;

    QFModulationSourceCC (int channel = noController, int ccNumber = noController) noexcept
        : channel (channel), ccNumber (ccNumber)
    {
    }

    int getChannel() const noexcept { return channel; }
    int getCCNumber() const noexcept { return ccNumber; }

    /** The one process-wide source whose value is always 0: it stands for every source that has no
        object of its own in a state (macro knobs, and MPE values asked of the state rather than of
        a voice). Nobody writes it. */
    static QFModulationSourceCC& getZeroSource() noexcept;

private:
    const int channel;
    const int ccNumber;
};
