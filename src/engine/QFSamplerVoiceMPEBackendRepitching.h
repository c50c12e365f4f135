#pragma once

#include "engine/QFSamplerVoiceMPEBackend.h"
#include "platform/QFShifterKit.h"

#include <memory>

/** The playback source of sounds in repitch mode: the reader, a resampler to the work rate, the
    pitch and time shifter, and a resampler to the output rate. Pitch, time ratio and formant are
    set on the shifter, so tempo sync and the sound's speed act independently of pitch.

    The shifter's instance comes from the kit's reserve (built ahead, off the audio thread) when a
    note starts, and goes back when the note ends. When the reserve has none free, the note still
    plays, pitched by the first resampler as in legacy mode (time ratio and formant then have no
    effect). At the region end the source keeps playing until the shifter has given out what it
    still held; a note whose shifter stalls (it could not keep up) ends.

    Pitch limits: the shifter holds pitch and time ratios within ztxMinRatio..ztxMaxRatio, so a
    note asking for more plays at the nearest of them. Every resampling ratio follows the legacy
    source's rule: the first resampler reads at most QFSamplerVoiceMPEBackendResampling::maxRatio
    file samples per work sample (a file far above the work rate plays slower and lower), and
    without a shifter a note holds the pitch at which it reaches that ratio. */
class QFSamplerVoiceMPEBackendRepitching : public QFSamplerVoiceMPEBackend
{
public:
    /** The shifter never works above this rate. */
    static constexpr double maxWorkRate = 96000.0;
    /** The largest block the shifter pulls at once (its property 104). */
    static constexpr int shifterBlockSize = 512;
    /** The shifter's pulls reach the first resampler in pieces of at most this many samples, so
        that its buffer holds the highest ratio for every piece. */
    static constexpr int pullPieceSize = 64;
    /** After the region end, the shifter's output is followed for at most this long. */
    static constexpr double maxTailSeconds = 1.0;
    /** Output below this level counts as the shifter's tail having ended. */
    static constexpr float silenceLevel = 1.0e-5f;

    explicit QFSamplerVoiceMPEBackendRepitching (bool formant);
    ~QFSamplerVoiceMPEBackendRepitching() override;

    void prepareResources (double outputRate) override;
    void prepare (QFSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) override;
    /** Sends the pitch (and in formant mode B the formant ratio 1 / pitch) to the shifter. */
    void setPitch (double ratio) override;
    /** Sends the stretch (time ratio x speed) when the time ratio changed. */
    void setTimeRatio (double ratio) override;
    /** Sends the stretch (speed x time ratio) when the speed changed. */
    void setSpeed (double value) override;
    void renderNextBlock (const juce::AudioSourceChannelInfo& info) override;
    void endNote() override;
    bool isPlaying() const noexcept override;

    /** Formant mode B: the voice sets it for every note (the source is made once per voice). */
    void setFormant (bool shouldCompensateFormant) noexcept { formant = shouldCompensateFormant; }
    bool getFormant() const noexcept { return formant; }
    /** The rate the shifter works at for the current note. */
    double getWorkRate() const noexcept { return workRate; }
    /** False when the note plays without a shifter instance. */
    bool isShifting() const noexcept;
    /** The ratios of the two resamplers, as set for the current piece. */
    double getInputRatio() const noexcept { return toWorkRate.getResamplingRatio(); }
    double getOutputRatio() const noexcept { return toOutputRate->getResamplingRatio(); }

    /** The shifter stage: one instance of the pitch and time kit that pulls its input (the first
        resampler) through the kit's callback. */
    class Shifter : public juce::AudioSource
    {
    public:
        explicit Shifter (juce::AudioSource& input);
        ~Shifter() override;

        /** Message thread: reserves an instance in the kit for the rate and prepares the input for
            pieces of at most pullPieceSize. */
        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        /** Gives the instance back and releases the input. */
        void releaseResources() override;
        /** The kit's output, or the input unshifted when there is no instance. */
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        /** Audio thread: a new stream at the work rate; false when the kit had no instance. */
        bool start (double workRate);
        void stop();
        void setProperty (int property, double value);
        bool isRunning() const noexcept { return handle != nullptr; }
        /** The kit stopped the stream for good: it could not keep up or its output broke down. */
        bool hasStalled() const noexcept { return stalled; }

    private:
        static int pull (float* const* channels, int numSamples, void* user);
        /** Fills info from the input in pieces of at most pullPieceSize. */
        void readInput (const juce::AudioSourceChannelInfo& info);

        juce::AudioSource& input;
        QFShifterKitInstance* handle = nullptr;
        bool stalled = false;

        JUCE_DECLARE_NON_COPYABLE (Shifter)
    };

private:
    void sendStretch();
    void applyUnshiftedPitch();
    static double limitRatio (double ratio) noexcept;
    void followTail (const juce::AudioSourceChannelInfo& info);

    juce::ResamplingAudioSource toWorkRate { this, false, numChannels };
    std::unique_ptr<Shifter> shifter;
    std::unique_ptr<juce::ResamplingAudioSource> toOutputRate;
    bool formant;
    double timeRatio = 1.0;
    double speed = 1.0;
    double pitch = 1.0;
    double fileRate = 0.0;
    double workRate = 0.0;
    double outputRate = 0.0;
    /** Output samples the shifter may still give after the region end; -1 before the end. */
    int tailLeft = -1;
};
