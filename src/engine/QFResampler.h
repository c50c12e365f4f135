#pragma once

#include "core/QFFixedAudioBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Changes the rate of an input by linear interpolation with a second-order low-pass filter (before
    interpolating when going down in rate, after it when going up), giving exactly the output of the
    framework's juce::ResamplingAudioSource for the same input and ratios, sample for sample.

    What it leaves out is that class's cost per call: there is no lock (the voice sets the ratio and
    renders on the same thread), no ring arithmetic per sample, and the input is pulled in runs of
    pullLength samples into a straight buffer instead of a few dozen at every call. The framework
    filters newly pulled input with the ratio of the moment it pulls it, so this class marks input
    as pulled at the same moments (and filters it then) even though it read it earlier: for an input
    whose samples do not depend on how it is pulled, the results are identical. */
class QFResampler
{
public:
    static constexpr int numChannels = 2;
    /** Input is read ahead in runs of this length: two cache blocks' worth. What each run costs
        besides its samples (finding the sound's entry and region, the blocks, asking for the
        read-ahead) is mostly memory that the last block's other voices pushed out of the caches,
        so it is paid once per two blocks of the file. Longer runs would need the read-ahead's
        blocks sooner after a note starts, which a busy streaming worker does not always manage. */
    static constexpr int pullLength = 1024;

    /** Where the samples come from. */
    class Input
    {
    public:
        virtual ~Input() = default;
        /** Fills the run (numChannels channels) with the next input samples. Returns how many of them
            are the input's own: fewer once it has ended, the rest being silence. */
        virtual int pull (juce::AudioBuffer<float>& run) = 0;
        /** True once the input has given its last sample. A run that ends exactly at the input's
            end is all the input's own, so only this tells that nothing follows it. */
        virtual bool hasEnded() const noexcept { return false; }
    };

    /** How the input is read: in runs of pullLength ahead of what is needed (for an input whose
        samples do not depend on how it is pulled), or as the framework reads it, exactly what
        each render call needs beyond what it holds (for an input that is rendered as it is pulled,
        such as a pitch shifter whose pitch changes between calls). */
    enum class Pulling
    {
        inRuns,
        asNeeded
    };

    explicit QFResampler (Input& input, Pulling pulling = Pulling::inRuns);

    /** Input samples per output sample; takes effect at the next render. */
    void setRatio (double samplesInPerOutputSample) noexcept;
    double getRatio() const noexcept { return ratio; }

    /** Readies the filter for the present ratio and forgets the past input (the framework's
        prepareToPlay, without its input). */
    void prepare() noexcept;
    /** Forgets the past input and the filter's state (the framework's flushBuffers). */
    void flush() noexcept;

    /** Fills info's range of its buffer (on up to numChannels channels). */
    void render (const juce::AudioSourceChannelInfo& info);

    /** True once a pull found the input ended. */
    bool hasInputEnded() const noexcept { return inputEnd >= 0; }
    /** True while the input ended but what it gave before its end has not all been played. */
    bool isPlayingLastInput() const noexcept { return inputEnd >= 0 && position < inputEnd; }

private:
    struct FilterState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    /** Room for a run and the input of a 512-sample render call at ratios up to 3.98, so that such
        a call renders in one piece (splitting it would change when input counts as pulled). */
    static constexpr int capacity = pullLength + 2048;

    void renderPiece (float* const* destination, int numDestChannels, int numSamples);
    /** Makes sure that needed samples lie ahead of the read position in the framework's sense. */
    void takeInput (int needed, int numDestChannels);
    /** Reads count samples of input at the end of what was read. */
    void pullRun (int count);
    void compact() noexcept;
    void interpolate (float* const* destination, int numDestChannels, int numSamples) noexcept;
    /** The interpolation at ratio 1 from a whole sample: the input, sample for sample. */
    void interpolateAtSameRate (float* const* destination, int numDestChannels, int numSamples) noexcept;
    /** Interpolation and then the filter, one stereo sample at a time. */
    void interpolateAndFilter (float* const* destination, int numSamples) noexcept;
    void createLowPass (double frequencyRatio) noexcept;
    /** One step of the framework's filter, in its order of operations. Always inlined, so that the
        state stays in registers: each output waits for the one before it. */
    forcedinline float filterSample (float sample, FilterState& state) const noexcept;
    void applyFilter (float* const* channels, int numDestChannels, int numSamples) noexcept;
    void keepFilterPrimed (float* const* channels, int numDestChannels, int numSamples) noexcept;

    Input& input;
    const Pulling pulling;
    /** Every sample is pulled into it before it is read. */
    QFFixedAudioBuffer<numChannels, capacity> storage { decltype (storage)::unwritten };
    juce::AudioBuffer<float>& buffer = storage.get();
    double ratio = 1.0, lastRatio = 1.0;
    double coefficients[6] {};
    FilterState filterStates[numChannels];
    /** The interpolation's read position, the end of what the framework would have pulled, and the
        end of what was read from the input. */
    int position = 0, pulledEnd = 0, readEnd = 0;
    /** Where the input's own samples ended (-1: not yet). */
    int inputEnd = -1;
    double subSampleOffset = 0.0;

    JUCE_DECLARE_NON_COPYABLE (QFResampler)
};
