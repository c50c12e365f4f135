#pragma once

#include "core/QFVoiceMode.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterSet.h"

/** A layer's own four parameters. Its eight sound parameters are a QFSoundParameters set, and its
    volume and pan live in its effects stack's volume/pan State. The layer stores all of them
    positionally in its "state" and "settings" records; the names title them. */
struct QFLayerParameters : QFParameterSet<QFLayerParameters>
{
    static const auto& table()
    {
        using Form = QFParameterDeclaration::StoredForm;
        using Set = QFLayerParameters;
        static const QFParameterTable fields {
            QFParameterField { &Set::enabled, { "ENABLED", Form::none, 0.0f, 1.0f, 1.0f } },
            QFParameterField { &Set::solo, { "SOLO", Form::none, 0.0f, 1.0f, 0.0f } },
            QFParameterField { &Set::linked, { "LINKED", Form::none, 0.0f, 1.0f, 0.0f } },
            QFParameterField { &Set::voiceMode,
                               { "VOICE_MODE", Form::none, 0.0f, 2.0f, 2.0f },
                               { QFVoiceMode::mono, QFVoiceMode::legato, QFVoiceMode::poly } },
        };
        return fields;
    }

    QFParameterBool enabled = declared (&QFLayerParameters::enabled);
    QFParameterBool solo = declared (&QFLayerParameters::solo);
    QFParameterBool linked = declared (&QFLayerParameters::linked);
    QFParameterEnum<QFVoiceMode> voiceMode = declared (&QFLayerParameters::voiceMode);
};
