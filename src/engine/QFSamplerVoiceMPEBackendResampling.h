#pragma once

#include "engine/QFResampler.h"
#include "engine/QFSamplerVoiceMPEBackend.h"

/** The legacy playback source: one resampler reads the sample reader at the ratio
    (file rate / output rate) x pitch, so pitch and speed change together. The resampler gives the
    framework resampler's output but reads the reader in runs, so that the reader and the pool are
    asked a few times per block rather than once per 32-sample chunk. */
class QFSamplerVoiceMPEBackendResampling : public QFSamplerVoiceMPEBackend, private QFResampler::Input
{
public:
    /** The block the resampler is made for. */
    static constexpr int resamplerBlockSize = 512;
    /** The resampler reads at most maxRatio and at least minRatio file samples per output sample; a
        note asking for more holds the pitch at which it reaches the limit: four octaves above the
        file's own pitch at equal rates, two for a file at four times the output rate. Reading more
        would cost the voice that many times its real-time share. */
    static constexpr double maxRatio = 16.0;
    static constexpr double minRatio = 1.0 / 1024.0;

    QFSamplerVoiceMPEBackendResampling();
    ~QFSamplerVoiceMPEBackendResampling() override;

    void prepareResources (double outputRate) override;
    void prepare (QFSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) override;
    /** Sets the resampler's ratio when the pitch changed. */
    void setPitch (double ratio) override;
    /** Time ratio and speed have no meaning where pitch and speed are one. */
    void setTimeRatio (double) override {}
    void setSpeed (double) override {}
    void renderNextBlock (const juce::AudioSourceChannelInfo& info) override;
    /** Until the resampler has played what the reader gave before the region end. */
    bool isPlaying() const noexcept override;
    /** While the region end lies beyond all the input that numSamples could pull. */
    bool playsOnThrough (int numSamples) const noexcept override;

    double getResamplingRatio() const noexcept { return resampler.getRatio(); }

private:
    int pull (juce::AudioBuffer<float>& run) override;
    bool hasEnded() const noexcept override { return ! QFSamplerVoiceMPEBackend::isPlaying(); }
    void applyRatio();

    QFResampler resampler { *this };
    double pitch = 1.0;
    double baseRatio = 1.0;
};
