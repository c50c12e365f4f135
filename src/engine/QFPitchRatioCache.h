#pragma once

class QFSamplerSound;
class QFVoiceParameters;

/** A voice's pitch ratio, worked out again only when what it depends on changes: the voices ask for
    it at every render call, while the note, the wheel or bend and the tuning move far more rarely.
    A hit returns the very ratio the same inputs gave before, so the sound does not change. */
class QFPitchRatioCache
{
public:
    /** What the ratio depends on: the note's own pitch (key, legato offset and wheel, or per-note
        bend) and the tuning that both voices share. */
    struct Inputs
    {
        double noteSemitones = 0.0;
        int transpose = 0;
        int octaveSemitones = 0;
        float fineTuneCents = 0.0f;
        int soundTune = 0;
        int rootNote = 0;

        bool operator== (const Inputs&) const noexcept = default;
    };

    /** Reads the layer's transpose, octave and fine tune from the voice's parameter copies and the
        sound's tune and root note. */
    static Inputs inputsOf (double noteSemitones, const QFVoiceParameters& parameters, const QFSamplerSound& sound);

    double ratioFor (const Inputs& inputs) noexcept;

private:
    Inputs cachedInputs;
    double cachedRatio = 0.0;
    bool holdsRatio = false;
};
