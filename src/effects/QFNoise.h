#pragma once

#include "effects/QFEffectBase.h"
#include "parameters/QFParameterRanged.h"
#include "parameters/QFParameterRangedNorm.h"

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
    struct Parameters
    {
        // Integer values store the centre of their step; decay and release default to 0, which
        // normalises to just below their ranges (the envelope then has no decay and no release).
        QFParameterRanged<int> type { 0.5f / 16.0f, 0, 15 }; // 15 plays the last recording
        QFParameterRanged<int> tune { 0.5f, -24, 24 };       // semitones
        QFParameterRangedNorm<float> volume { 0.5f };
        QFParameterRanged<float> attack { 0.0f, 0.0f, 4.0f }; // seconds
        QFParameterRanged<float> decay { -0.01f / 0.99f, 0.01f, 1.0f };
        QFParameterRangedNorm<float> sustain { 1.0f };
        QFParameterRanged<float> release { -0.01f / 19.99f, 0.01f, 20.0f };
    };

    class State : public Parameters, public QFEffectStateBase
    {
    public:
        State();
        juce::String getName() const override { return "Noise"; }
        QFEffectType getType() const override { return QFEffectType::noise; }
        /** "NOISE" and "TUNE" as integers, the others as real values, all unmodulated. */
        void saveToXml (juce::XmlElement& slotElement) const override;
        void loadFromXml (const juce::XmlElement& slotElement) override;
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
