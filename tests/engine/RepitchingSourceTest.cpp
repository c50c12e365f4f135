#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "platform/QFShifterKit.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using testsupport::PlayingFixture;

namespace
{
/** Records the shifter kit calls made while it lives. */
class KitCallLog
{
public:
    KitCallLog() { ztxSetCallObserver (&KitCallLog::record, this); }
    ~KitCallLog() { ztxSetCallObserver (nullptr, nullptr); }

    /** The calls as text, e.g. "create 201 300 2 44100", "set 100 2", "process", "destroy". */
    std::vector<std::string> calls;

private:
    static void record (const ztxCall* call, void* user)
    {
        auto& log = *static_cast<KitCallLog*> (user);
        switch (call->kind)
        {
            case ztxCallCreate:
                log.calls.push_back ("create " + std::to_string (call->mode) + " " + std::to_string (call->quality)
                                     + " " + std::to_string (call->channels) + " " + std::to_string ((int) call->rate));
                break;
            case ztxCallSetProperty:
            {
                std::ostringstream text;
                text << "set " << call->property << " " << call->value;
                log.calls.push_back (text.str());
                break;
            }
            case ztxCallProcess:
                // The resampler before it asks for a few samples more or less than a piece.
                log.calls.push_back ("process");
                break;
            case ztxCallDestroy:
                log.calls.push_back ("destroy");
                break;
        }
    }
};

/** A repitching source over a generated sine, rendered in the voices' 32-sample pieces. */
struct RepitchRig
{
    static constexpr int piece = 32;

    explicit RepitchRig (bool formant = false, double fileRate = PlayingFixture::sampleRate,
                         int numSamples = (int) PlayingFixture::sampleRate)
        : source (formant)
    {
        const auto file = fixture.sine (sineFrequency, fileRate, numSamples);
        auto description = PlayingFixture::describe (file, { 0, 127 }, 60);
        description.repitchMode = QFRepitchMode::repitch;
        sound = &fixture.addSound (description);
    }

    void start (double outputRate = PlayingFixture::sampleRate)
    {
        source.prepareResources (outputRate);
        source.prepare (sound, 0, 512, outputRate);
    }

    /** Renders pieces with the pitch set before each, until the source stops (or the limit). */
    std::vector<float> renderToEnd (double pitch, int limit)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, piece);
        while (source.isPlaying() && (int) out.size() < limit)
        {
            source.setPitch (pitch);
            buffer.clear();
            source.renderNextBlock (juce::AudioSourceChannelInfo (&buffer, 0, piece));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + piece);
        }
        return out;
    }

    static constexpr double sineFrequency = 441.0;
    PlayingFixture fixture;
    QFSamplerSound* sound = nullptr;
    QFSamplerVoiceMPEBackendRepitching source;
};

/** The index just past the last sample louder than a tenth of the peak. */
int soundingLength (const std::vector<float>& out)
{
    float peak = 0.0f;
    for (auto sample : out)
        peak = std::max (peak, std::abs (sample));
    for (int k = (int) out.size(); k > 0; --k)
        if (std::abs (out[(size_t) k - 1]) > 0.1f * peak)
            return k;
    return 0;
}
} // namespace

TEST (RepitchingSource, MakesTheKitCallsInOrderWithTheirValues)
{
    struct Case
    {
        const char* name;
        bool formant;
        double timeRatio, speed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "formant A, no sync, speed 1: neither 101 nor 102",
          false,
          1.0,
          1.0,
          { "create 201 300 2 44100", "set 104 512", "set 100 2", "process", "set 100 2", "process", "destroy" } },
        { "formant B sends 1 / pitch after every pitch",
          true,
          1.0,
          1.0,
          { "create 201 300 2 44100", "set 104 512", "set 100 2", "set 102 0.5", "process", "set 100 2", "set 102 0.5",
            "process", "destroy" } },
        { "time ratio and speed both send their product",
          false,
          2.0,
          0.5,
          { "create 201 300 2 44100", "set 104 512", "set 101 2", "set 101 1", "set 100 2", "process", "set 100 2",
            "process", "destroy" } },
    };

    for (const auto& c : cases)
    {
        RepitchRig rig (c.formant);
        rig.source.prepareResources (PlayingFixture::sampleRate);
        KitCallLog log;
        rig.source.prepare (rig.sound, 0, 512, PlayingFixture::sampleRate);
        rig.source.setTimeRatio (c.timeRatio);
        rig.source.setSpeed (c.speed);
        juce::AudioBuffer<float> buffer (2, RepitchRig::piece);
        for (int i = 0; i < 2; ++i)
        {
            rig.source.setPitch (2.0);
            rig.source.renderNextBlock (juce::AudioSourceChannelInfo (&buffer, 0, RepitchRig::piece));
        }
        rig.source.setTimeRatio (c.timeRatio); // unchanged values send nothing
        rig.source.endNote();
        EXPECT_EQ (log.calls, c.expected) << c.name;
    }
}

TEST (RepitchingSource, TheWorkRateNeverExceedsEitherRateOr96k)
{
    struct Case
    {
        double fileRate, outputRate, workRate;
    };
    for (const auto& c : { Case { 192000.0, 48000.0, 48000.0 }, Case { 44100.0, 96000.0, 44100.0 },
                           Case { 192000.0, 192000.0, 96000.0 } })
    {
        RepitchRig rig (false, c.fileRate, 8192);
        rig.source.prepareResources (c.outputRate);
        KitCallLog log;
        rig.source.prepare (rig.sound, 0, 512, c.outputRate);
        EXPECT_EQ (rig.source.getWorkRate(), c.workRate) << c.fileRate << " Hz at " << c.outputRate << " Hz";
        ASSERT_FALSE (log.calls.empty());
        EXPECT_EQ (log.calls.front(), "create 201 300 2 " + std::to_string ((int) c.workRate));
    }
}

TEST (RepitchingSource, PitchAndDurationChangeIndependently)
{
    struct Case
    {
        const char* name;
        double pitch, timeRatio;
        double frequency;
        int length;
    };
    const int fileLength = (int) PlayingFixture::sampleRate;
    const Case cases[] = {
        { "pitch 2 doubles the frequency at the same duration", 2.0, 1.0, 2.0 * RepitchRig::sineFrequency, fileLength },
        { "time ratio 2 doubles the duration at the same pitch", 1.0, 2.0, RepitchRig::sineFrequency, 2 * fileLength },
        { "both at once", 0.5, 0.5, 0.5 * RepitchRig::sineFrequency, fileLength / 2 },
    };

    for (const auto& c : cases)
    {
        RepitchRig rig;
        rig.start();
        ASSERT_TRUE (rig.source.isShifting()) << c.name;
        rig.source.setTimeRatio (c.timeRatio);
        const auto out = rig.renderToEnd (c.pitch, 4 * fileLength);

        const int length = soundingLength (out);
        // The shifter blurs the sound's two ends by some 20 ms; the durations themselves are exact.
        EXPECT_NEAR ((double) length / c.length, 1.0, 0.05) << c.name << ": " << length << " samples";
        const int middle = length / 4;
        const double frequency = PlayingFixture::frequencyOf (out.data() + middle, length / 2);
        EXPECT_NEAR (frequency / c.frequency, 1.0, 0.005) << c.name << ": " << frequency << " Hz";
        EXPECT_LT (length, (int) out.size() + 1) << c.name;
        EXPECT_FALSE (rig.source.isPlaying()) << c.name << ": the source ends after the shifter's tail";
    }
}

TEST (RepitchingSource, ANoteStartsWithoutTheShiftersLatency)
{
    RepitchRig rig;
    rig.start();
    const auto out = rig.renderToEnd (1.0, 2048);
    // The sine starts at the file's first sample under the 32-sample fade-in.
    int firstLoud = 0;
    while (firstLoud < (int) out.size() && std::abs (out[(size_t) firstLoud]) < 0.25f)
        ++firstLoud;
    EXPECT_LT (firstLoud, 128);
}

TEST (RepitchingSource, AVoiceInRepitchModePlaysTheNotesPitchAndSendsNoStretch)
{
    PlayingFixture fixture;
    auto description = PlayingFixture::describe (fixture.sine (440.0), { 0, 127 }, 69);
    description.repitchMode = QFRepitchMode::repitch;
    fixture.addSound (description);
    fixture.layer().release.setStoredTyped (0.0f);

    KitCallLog log;
    fixture.play (PlayingFixture::noteOn (81), 8192);
    const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 2048), 8192 - 2048);
    EXPECT_NEAR (measured / 880.0, 1.0, 0.005) << measured << " Hz";

    ASSERT_GE (log.calls.size(), 4u);
    EXPECT_EQ (log.calls[0], "create 201 300 2 44100");
    EXPECT_EQ (log.calls[1], "set 104 512");
    EXPECT_EQ (log.calls[2].rfind ("set 100 2.0000", 0), 0u) << log.calls[2];
    EXPECT_EQ (log.calls[3], "process");
    for (const auto& call : log.calls)
    {
        EXPECT_NE (call.rfind ("set 101", 0), 0u) << "tempo sync off and speed 1 send no stretch";
        EXPECT_NE (call.rfind ("set 102", 0), 0u) << "formant A sends no formant ratio";
    }

    fixture.play (PlayingFixture::noteOff (81), 44100);
    EXPECT_EQ (fixture.activeVoices(), 0);
    EXPECT_EQ (log.calls.back(), "destroy") << "the voice gives the shifter back when it ends";
}
