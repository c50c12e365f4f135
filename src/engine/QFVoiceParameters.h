#pragma once

#include "core/QFLargePageObject.h"
#include "parameters/QFModulationConnection.h"
#include "parameters/QFModulationSourceCC.h"
#include "parameters/QFModulationSourcePitchWheel.h"
#include "parameters/QFSoundParameters.h"

#include <vector>

/** A sampler voice's own copies of the layer's eight sound parameters, the five per-note sources an
    MPE voice offers to MPE links, and the connections that feed the copies while a note sounds.

    The modulation routing fills the connections when a voice starts (on the audio thread, so the
    list has room reserved for the usual case; more per-note links than that make it grow, which
    moves the connections safely); the voice drops them when its note ends. A dropped connection
    whose destination was deleted meanwhile (a rebuilt effect slot) leaves it alone. The copies
    are the base on purpose: connections clear their destination's pointer when destroyed, so the
    list must go before the copies do. */
class QFVoiceParameters : public QFSoundParameters, public QFLargePageObject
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

    QFModulationSourceCC strike;
    QFModulationSourceCC lift;
    QFModulationSourcePitchWheel bend;
    QFModulationSourceCC pressure;
    QFModulationSourceCC timbre;

private:
    std::vector<QFModulationConnection> connections;
};
