#pragma once

#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

/** The eight parameters that shape a layer's notes. The layer holds them, and every sampler voice
    holds its own copies, fed from the layer's (or from a note's own sources) while its note sounds.
    The layer stores them positionally in its "settings" record; the names title them. */
struct QFSoundParameters : QFParameterSet<QFSoundParameters>
{
    static const auto& table()
    {
        using Form = QFParameterDeclaration::StoredForm;
        using Set = QFSoundParameters;
        static const QFParameterTable fields {
            QFParameterField { &Set::glide, { "GLIDE", Form::none, 0.0f, 1.0f, 0.0f } },            // seconds
            QFParameterField { &Set::transpose, { "TRANSPOSE", Form::none, -12.0f, 12.0f, 0.0f } }, // semitones
            QFParameterField { &Set::octave, { "OCTAVE", Form::none, 0.0f, 4.0f, 2.0f }, { 0, 1, 2, 3, 4 } },
            QFParameterField { &Set::fineTune, { "FINE_TUNE", Form::none, -100.0f, 100.0f, 0.0f } }, // cents
            QFParameterField { &Set::attack, { "ATTACK", Form::none, 0.0f, 1.0f, 0.0f } },
            QFParameterField { &Set::decay, { "DECAY", Form::none, 0.0f, 1.0f, 0.2f } },
            QFParameterField { &Set::sustain, { "SUSTAIN", Form::none, 0.0f, 1.0f, 1.0f } },
            QFParameterField { &Set::release, { "RELEASE", Form::none, 0.0f, 1.0f, 0.1f } },
        };
        return fields;
    }

    QFParameterRangedNorm<float> glide = declared (&QFSoundParameters::glide);
    QFParameterRanged<int> transpose = declared (&QFSoundParameters::transpose);
    /** Positions of the octave offsets -24, -12, 0, +12, +24 semitones. */
    QFParameterEnum<int> octave = declared (&QFSoundParameters::octave);
    QFParameterRanged<float> fineTune = declared (&QFSoundParameters::fineTune);
    QFParameterRangedNorm<float> attack = declared (&QFSoundParameters::attack);
    QFParameterRangedNorm<float> decay = declared (&QFSoundParameters::decay);
    QFParameterRangedNorm<float> sustain = declared (&QFSoundParameters::sustain);
    QFParameterRangedNorm<float> release = declared (&QFSoundParameters::release);
};
