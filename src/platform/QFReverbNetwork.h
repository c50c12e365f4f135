#pragma once

#include <array>
#include <vector>

/** The reverberation inside the reverb kit: a pre-delay, four diffusing all-pass filters and an
    eight-line feedback delay network with an orthogonal (Hadamard) mix, frequency-dependent decay
    and slowly modulated line lengths. The diffused input, decorrelated per side, is heard as the
    early sound while the network builds up.

    Every buffer is allocated by the constructor for the largest room at its rate; changing the
    settings and processing allocate nothing. */
class QFReverbNetwork
{
public:
    /** Every value is 0..1 (values outside are limited). */
    struct Settings
    {
        float mix = 0.0f;      // 0 dry only .. 1 reverberation only
        float size = 0.5f;     // room size: line lengths and decay time
        float damping = 0.5f;  // how much faster high frequencies decay than low ones
        float width = 1.0f;    // stereo width of the reverberation, 0 mono
        float preDelay = 0.0f; // time before the reverberation starts

        bool operator== (const Settings& other) const noexcept;
    };

    static constexpr double minimumSampleRate = 22050.0;
    static constexpr int numLines = 8;

    /** Decay time (60 dB, low frequencies) = shortestDecaySeconds x decayRange ^ size. */
    static constexpr double shortestDecaySeconds = 0.3;
    static constexpr double decayRange = 20.0;
    /** High-frequency decay time relative to the low one = strongestDampingRatio ^ damping. */
    static constexpr double strongestDampingRatio = 0.1;
    static constexpr double longestPreDelaySeconds = 0.08;

    /** The network runs at sampleRate, raised to minimumSampleRate. */
    explicit QFReverbNetwork (double sampleRate);

    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }
    double getSampleRate() const noexcept { return rate; }

    /** Reads both inputs of a sample before writing its outputs, so it may run in place. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;
    /** Clears every buffer and filter: the reverberation stops at once. */
    void reset() noexcept;

private:
    /** A delay buffer whose length is a power of two, read relative to a shared write position. */
    struct Ring
    {
        std::vector<float> samples;
        unsigned mask = 0;

        void allocate (int minimumLength);
        float at (unsigned position) const noexcept { return samples[position & mask]; }
        void put (unsigned position, float value) noexcept { samples[position & mask] = value; }
        /** Linear interpolation delay samples back from position (delay >= 1). */
        float readFractional (unsigned position, float delay) const noexcept;
        void clear() noexcept;
    };

    struct Diffuser
    {
        Ring ring;
        int delay = 1;
        float coefficient = 0.0f;

        float process (unsigned position, float input) noexcept;
    };

    struct Line
    {
        Ring ring;
        float length = 0.0f; // current base length in samples, gliding to targetLength
        float targetLength = 0.0f;
        float gain = 0.0f;    // per-pass loss for the low-frequency decay time
        float damping = 0.0f; // one-pole coefficient that makes high frequencies decay faster
        float filterState = 0.0f;
        float lfoCos = 1.0f, lfoSin = 0.0f, lfoStepCos = 1.0f, lfoStepSin = 0.0f;

        float readAndDamp (unsigned position, float modulationDepth) noexcept;
        void advanceLfo() noexcept;
    };

    void applySettings() noexcept;
    void renormaliseLfos() noexcept;
    float diffuseInput (float monoInput) noexcept;
    void runNetwork (float input, float& wetLeft, float& wetRight) noexcept;
    static void prepareDiffuser (Diffuser& diffuser, double delaySeconds, float coefficient, double rate);

    const double rate;
    Settings settings;
    float wetGainStart = 0.0f, dryGainStart = 1.0f, widthStart = 1.0f;
    float wetGain = 0.0f, dryGain = 1.0f, width = 1.0f;
    // Until the first block, new settings apply at once instead of gliding from the old ones.
    bool hasProcessed = false;

    Ring preDelayRing;
    int preDelaySamples = 0;
    std::array<Diffuser, 4> diffusers;
    std::array<Diffuser, 2> earlyDiffusers; // left, right
    std::array<Line, numLines> lines;
    float modulationDepth = 0.0f;
    float lengthGlidePerSample = 0.0f;
    unsigned writePosition = 0;
};
