#pragma once

#include "effects/QFEffectBase.h"
#include "effects/QFTabledEffectState.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"
#include "parameters/QFParameterSet.h"

#include <memory>

class QFNoiseEngine;

namespace QFEffects
{
/** Effect type NOISE: every note-on starts one of the fifteen built-in noise recordings, looped,
    through an ADSR envelope, with a tune in semitones and a volume; the note-off releases it. The
    noise is added to what the buffer holds (there is no dry/wet).

    In a layer stack each instance belongs to one MIDI channel and gets its notes and pedals from
    the stack (handleMidi); in the master stack it reads them from the block's MIDI. */
class QFNoise : public QFEffectBase
{
public:
    struct Parameters : QFParameterSet<Parameters>
    {
        /** "NOISE" and "TUNE" as whole numbers, the others as real values. Decay and release
            default to 0, which normalises to just below their ranges (the envelope then has no
            decay and no release); real values are read limited to 0 or the range's bottom,
            whichever is lower, and to the range's top. */
        static const auto& table()
        {
            using Form = QFParameterDeclaration::StoredForm;
            static const QFParameterTable fields {
                // 15 plays the last recording.
                QFParameterField { &Parameters::type, { "NOISE", Form::steps, 0.0f, 15.0f, 0.0f } },
                QFParameterField { &Parameters::tune, { "TUNE", Form::truncatedSteps, -24.0f, 24.0f, 0.0f } },
                QFParameterField { &Parameters::volume, { "VOLUME", Form::decimalFromZero, 0.0f, 1.0f, 0.5f } },
                QFParameterField { &Parameters::attack, { "ATTACK", Form::decimalFromZero, 0.0f, 4.0f, 0.0f } },
                QFParameterField { &Parameters::decay, { "DECAY", Form::decimalFromZero, 0.01f, 1.0f, 0.0f } },
                QFParameterField { &Parameters::sustain, { "SUSTAIN", Form::decimalFromZero, 0.0f, 1.0f, 1.0f } },
                QFParameterField { &Parameters::release, { "RELEASE", Form::decimalFromZero, 0.01f, 20.0f, 0.0f } },
            };
            return fields;
        }

        QFParameterRanged<int> type = declared (&Parameters::type);
        QFParameterRanged<int> tune = declared (&Parameters::tune); // semitones
        QFParameterRangedNorm<float> volume = declared (&Parameters::volume);
        QFParameterRanged<float> attack = declared (&Parameters::attack); // seconds
        QFParameterRanged<float> decay = declared (&Parameters::decay);
        QFParameterRangedNorm<float> sustain = declared (&Parameters::sustain);
        QFParameterRanged<float> release = declared (&Parameters::release);
    };

    class State : public QFTabledEffectState<Parameters>
    {
    public:
        State() : QFTabledEffectState (QFEffectVocabulary::noiseParameterIds) {}
        juce::String getName() const override { return "Noise"; }
        QFEffectType getType() const override { return QFEffectType::noise; }
    };

    explicit QFNoise (QFPlayhead* playhead);
    ~QFNoise() override;

    State& getNoiseState() { return static_cast<State&> (getState()); }

    /** Sets the playback rate, silences the voice and lifts all pedals. */
    void prepare (double sampleRate, int blockSize) override;
    /** Any thread: the next use of the instance on the audio thread silences it and lifts all
        pedals. */
    void release() override;
    void reset() override;
    /** Adds the noise, playing the notes of the MIDI buffer at their positions. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void handleMidi (const juce::MidiMessage& message) override;
    bool isSounding() const override;

private:
    // The processing record: declared in this class, so destroyed before the base's own State.
    std::unique_ptr<QFNoiseEngine> engine;
};
} // namespace QFEffects
