#include "engine/QFResampler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr int numChannels = QFResampler::numChannels;
constexpr int callLength = 128; // a voice renders one sub-block per call
constexpr int callsPerRound = 4096;
constexpr int noiseLength = 1 << 15;

using Clock = std::chrono::steady_clock;

/** The same endless stereo noise for both resamplers: every pull continues where the last ended,
    whatever its length, so that neither pays for making its input. */
class NoiseStream
{
public:
    NoiseStream()
    {
        juce::Random random (1);
        for (auto& channel : noise)
        {
            channel.resize (noiseLength);
            for (auto& sample : channel)
                sample = random.nextFloat() - 0.5f;
        }
    }

    void fill (float* const* channels, int numSamples)
    {
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (numSamples - done, noiseLength - position);
            for (int c = 0; c < numChannels; ++c)
                std::memcpy (channels[c] + done, noise[(size_t) c].data() + position, sizeof (float) * (size_t) n);
            done += n;
            position = (position + n) % noiseLength;
        }
    }

private:
    std::vector<float> noise[numChannels];
    int position = 0;
};

class NoiseInput : public QFResampler::Input
{
public:
    int pull (juce::AudioBuffer<float>& run) override
    {
        stream.fill (run.getArrayOfWritePointers(), run.getNumSamples());
        return run.getNumSamples();
    }

private:
    NoiseStream stream;
};

class NoiseSource : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        float* channels[numChannels] {};
        for (int c = 0; c < numChannels; ++c)
            channels[c] = info.buffer->getWritePointer (c, info.startSample);
        stream.fill (channels, info.numSamples);
    }

private:
    NoiseStream stream;
};

template <typename Render>
double timeRound (Render&& render, juce::AudioBuffer<float>& output)
{
    const auto started = Clock::now();
    for (int call = 0; call < callsPerRound; ++call)
        render (juce::AudioSourceChannelInfo (&output, 0, callLength));
    benchmark::DoNotOptimize (output.getReadPointer (0));
    return std::chrono::duration<double> (Clock::now() - started).count();
}

/** Our resampler and the framework's juce::ResamplingAudioSource, which give the same samples,
    on the same stereo noise in 128-sample calls, one round of each in turn per iteration. Arg: the
    ratio of input to output samples, in thousandths (919 is 44.1 kHz played at 48 kHz; above 1000
    the rate goes down, and the filter runs on the input). "ours" and "framework" are nanoseconds
    per stereo output sample, "speedup" how many times faster ours was. */
void resampleStereoNoise (benchmark::State& state)
{
    const auto ratio = (double) state.range (0) / 1000.0;
    NoiseInput input;
    QFResampler ours (input);
    ours.setRatio (ratio);
    ours.prepare();

    NoiseSource source;
    juce::ResamplingAudioSource theirs (&source, false, numChannels);
    theirs.setResamplingRatio (ratio);
    theirs.prepareToPlay (callLength, 48000.0);

    juce::AudioBuffer<float> output (numChannels, callLength);
    double oursSeconds = 0.0, theirSeconds = 0.0;
    for (auto _ : state)
    {
        const auto oursThisTime = timeRound ([&] (const auto& info) { ours.render (info); }, output);
        const auto theirsThisTime = timeRound ([&] (const auto& info) { theirs.getNextAudioBlock (info); }, output);
        oursSeconds += oursThisTime;
        theirSeconds += theirsThisTime;
        state.SetIterationTime (oursThisTime + theirsThisTime);
    }

    const auto samples = (double) state.iterations() * callsPerRound * callLength;
    state.counters["ours"] = oursSeconds / samples * 1.0e9;
    state.counters["framework"] = theirSeconds / samples * 1.0e9;
    state.counters["speedup"] = theirSeconds / oursSeconds;
}
BENCHMARK (resampleStereoNoise)
    ->ArgName ("ratioPerMille")
    ->Arg (919)
    ->Arg (975)
    ->Arg (1000)
    ->Arg (1060)
    ->Arg (1150)
    ->UseManualTime()
    ->MinTime (1.0)
    ->Unit (benchmark::kMillisecond);
} // namespace
