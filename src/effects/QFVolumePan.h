#pragma once

#include "effects/QFEffectBase.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterRangedUnit.h"
#include "parameters/QFParameterSet.h"

#include <juce_dsp/juce_dsp.h>

namespace QFEffects
{
/** The stage that closes every effect chain: the output gain and stereo position of a layer (in a
    layer stack) or of the whole instrument (in the master stack). Its common State is where the
    layer's and the master's volume and pan live. */
class QFVolumePan : public QFEffectBase
{
public:
    static constexpr float defaultVolume = 0.75f;
    static constexpr float defaultPanNormalised = 0.5f; // centre
    static constexpr double gainRampSeconds = 0.0005;

    /** Kept by the owners of the stacks: the layer in its "state" record, the state in its
        "Master" element. */
    struct Parameters : QFParameterSet<Parameters>
    {
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                QFParameterField { &Parameters::volume, { "VOLUME", Form::none, 0.0f, 1.0f, defaultVolume } },
                QFParameterField { &Parameters::pan, { "PAN", Form::none, -1.0f, 1.0f, 0.0f } },
            };
            return fields;
        }

        QFParameterRangedNorm<float> volume = declared (&Parameters::volume); // linear gain
        QFParameterRangedUnit<float> pan = declared (&Parameters::pan);       // -1 left .. 1 right
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        State() { addEntries (static_cast<Parameters&> (*this), table(), QFEffectVocabulary::volumePanParameterIds); }
        juce::String getName() const override { return "Volume/Pan"; }
        /** The stage is not a slot type: it reports the empty effect's number. */
        QFEffectType getType() const override { return QFEffectType::empty; }
    };

    explicit QFVolumePan (QFPlayhead* playhead);

    State& getVolumePanState() { return static_cast<State&> (getState()); }

    void prepare (double sampleRate, int blockSize) override;
    void release() override { reset(); }
    /** Ends a running pan ramp; the gain ramp goes on. */
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    float currentVolume();
    float currentPan();
    void applyGain (juce::AudioBuffer<float>& buffer);

    struct Processing
    {
        juce::SmoothedValue<float> gain;
        juce::dsp::Panner<float> panner;
    };
    Processing processing;
};
} // namespace QFEffects
