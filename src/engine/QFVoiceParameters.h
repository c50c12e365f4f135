#pragma once

#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationSourceCC.h"
#include "parameters/QFModulationSourcePitchWheel.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"

#include <vector>

/** A sampler voice's own copies of the layer's eight sound parameters, the five per-note sources an
    MPE voice offers to MPE links, and the connections that feed the copies while a note sounds.

    The modulation routing fills the connections when a voice starts (on the audio thread, so the
    list has room reserved for the usual case; more per-note links than that make it grow, which
    moves the connections safely); the voice drops them when its note ends. A dropped connection
    whose destination was deleted meanwhile (a rebuilt effect slot) leaves it alone. The
    list is declared after the parameters on purpose: connections clear their destination's
    pointer when destroyed, so they must go before the parameters do. */
class QFVoiceParameters
{
public:
    /** Room for the eight copies and the per-note links of an MPE voice. */
    static constexpr size_t reservedConnections = 16;
    /** The semitone offsets of the octave parameter's five entries. */
    static constexpr int octaveOffsets[] { -24, -12, 0, 12, 24 };

    QFVoiceParameters() { connections.reserve (reservedConnections); }

    /** Feeds copy from source until the connections are dropped. */
    void connect (QFParameterBase& source, QFParameter& copy);
    /** Feeds destination (a copy, or a parameter of the effect instances of the note's channel)
        from one of the note's own sources through a link's state, until the connections are
        dropped. */
    void connect (QFParameterBase& source, QFParameter& destination, std::shared_ptr<QFModulationState> state);
    /** Unlinks every connection (each destination reads its own value again) and empties the list. */
    void dropConnections() noexcept { connections.clear(); }
    size_t getNumConnections() const noexcept { return connections.size(); }

    /** The octave parameter's value as semitones. */
    int getOctaveSemitones() const;

    QFParameterRangedNorm<float> glide { 0.0f };
    QFParameterRanged<int> transpose { 0.5f, -12, 12 };
    QFParameterEnum<int> octave { { 0, 1, 2, 3, 4 }, 2 };
    QFParameterRanged<float> fineTune { 0.5f, -100.0f, 100.0f };
    QFParameterRangedNorm<float> attack { 0.0f };
    QFParameterRangedNorm<float> decay { 0.2f };
    QFParameterRangedNorm<float> sustain { 1.0f };
    QFParameterRangedNorm<float> release { 0.1f };

    QFModulationSourceCC strike;
    QFModulationSourceCC lift;
    QFModulationSourcePitchWheel bend;
    QFModulationSourceCC pressure;
    QFModulationSourceCC timbre;

private:
    std::vector<QFModulationConnection> connections;
};
