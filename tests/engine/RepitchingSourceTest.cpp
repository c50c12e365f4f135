#include "../bench/support/DevicePriority.h"
#include "core/qfl/RealtimeWorkers.h"
#include "engine/PreloadedBlocks.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "engine/QFShifterStartBudget.h"
#include "engine/QFShifterStartWorkers.h"
#include "engine/QFSoundFile.h"
#include "engine/QFSoundFileHandle.h"
#include "engine/QFSoundFilePool.h"
#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitPool.h"
#include "session/QFPlayhead.h"
#include "support/AllocationCounter.h"
#include "support/FixedShiftedStreamCosts.h"
#include "support/PlayingFixture.h"
#include "support/RenderHelperPolicies.h"
#include "support/SanitizerSlowdown.h"
#include "support/StreamingRig.h"
#include "support/ThreadCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

    /** As the processor's blocks set it for a live host: the audio thread waits for nothing, and
        outside a rendered block it makes no start itself. */
    void renderInRealTime (bool live = true)
    {
        fixture.rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (! live);
    }

    /** Hands the note's start to a worker, as a live block beyond its budget does, and waits until
        the worker has finished (as the blocks of a real-time render give it the time). The rest
        renders offline, so that no block the read cache brings late plays as silence. */
    bool startOnWorker (double pitch)
    {
        renderInRealTime();
        const bool handedOver = source.awaitsStart (piece, pitch);
        ++piecesWaited;
        const bool ready = testsupport::waitFor ([this] { return source.isStartReady(); }, 10 * 1000);
        renderInRealTime (false);
        return handedOver && ready;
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

    /** Renders pieces as a voice does: nothing while the source awaits its start. Counts the
        pieces it waited. */
    std::vector<float> renderAsVoice (double pitch, int limit)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, piece);
        while (source.isPlaying() && (int) out.size() < limit)
        {
            if (source.awaitsStart (piece, pitch))
            {
                ++piecesWaited;
                continue;
            }
            source.setPitch (pitch);
            buffer.clear();
            source.renderNextBlock (juce::AudioSourceChannelInfo (&buffer, 0, piece));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + piece);
        }
        return out;
    }

    static constexpr double sineFrequency = 441.0;
    int piecesWaited = 0;
    PlayingFixture fixture;
    QFSamplerSound* sound = nullptr;
    QFSamplerVoiceMPEBackendRepitching source;
};

/** While it lives, notes find every shifter in use. */
struct NoFreeShifter
{
    NoFreeShifter() { QFShifterKitPool::getInstance().setLendingSuspended (true); }
    ~NoFreeShifter() { QFShifterKitPool::getInstance().setLendingSuspended (false); }
};

/** Renders the fixture until its layer 0 has no voice left (or limit samples); the main output's
    left channel. */
std::vector<float> renderUntilSilent (PlayingFixture& fixture, const juce::MidiBuffer& events, int limit)
{
    std::vector<float> out;
    const auto collect = [&]
    {
        const auto* left = fixture.main.getReadPointer (0);
        out.insert (out.end(), left, left + fixture.main.getNumSamples());
    };
    fixture.render (PlayingFixture::blockSize, events);
    collect();
    while (fixture.activeVoices() > 0 && (int) out.size() < limit)
    {
        fixture.render (PlayingFixture::blockSize);
        collect();
    }
    return out;
}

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

TEST (RepitchingSource, EveryResamplingRatioStaysWithinTheReadersLimit)
{
    struct Case
    {
        double fileRate, outputRate, inputRatio, outputRatio;
    };
    const double limit = QFSamplerVoiceMPEBackendResampling::maxRatio;
    // A file far above the output rate would have the first resampler read 96 samples per sample.
    for (const auto& c : { Case { 768000.0, 8000.0, limit, 1.0 }, Case { 192000.0, 48000.0, 4.0, 1.0 },
                           Case { 22050.0, 44100.0, 1.0, 0.5 } })
    {
        RepitchRig rig (false, c.fileRate, 16384);
        rig.start (c.outputRate);
        EXPECT_EQ (rig.source.getInputRatio(), c.inputRatio) << c.fileRate << " Hz at " << c.outputRate << " Hz";
        EXPECT_EQ (rig.source.getOutputRatio(), c.outputRatio) << c.fileRate << " Hz at " << c.outputRate << " Hz";

        const auto out = rig.renderToEnd (1.0, 1 << 20);
        EXPECT_FALSE (rig.source.isPlaying()) << c.fileRate << " Hz at " << c.outputRate << " Hz";
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float sample) { return std::isfinite (sample); }));
    }
}

TEST (RepitchingVoice, ALegatoLeapFromAHeldKeyToAFarHigherOneStaysFinite)
{
    PlayingFixture fixture;
    auto& layer = fixture.layer();
    layer.voiceMode.setStoredTyped (QFVoiceMode::legato);
    layer.octave.setStoredTyped (4); // two octaves up
    layer.fineTune.setStoredTyped (100.0f);
    auto description =
        PlayingFixture::describe (fixture.sine (220.0, PlayingFixture::sampleRate, 1 << 17), { 0, 127 }, 60);
    description.repitchMode = QFRepitchMode::repitch;
    fixture.addSound (description);

    // 96 retargets the voice of 55 before it sounds (pitch 33.9), 60 takes it to 4.24 10 ms later.
    juce::MidiBuffer events;
    events.addEvent (PlayingFixture::noteOn (55), 0);
    events.addEvent (PlayingFixture::noteOn (96), 0);
    events.addEvent (PlayingFixture::noteOn (60), 441);
    fixture.render (44100, events);

    EXPECT_TRUE (PlayingFixture::allFinite (fixture.main));
    const double expected = 220.0 * std::pow (2.0, 25.0 / 12.0);
    const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 22050), 8820);
    EXPECT_NEAR (measured / expected, 1.0, 0.01) << measured << " Hz: the voice plays key 60";
}

TEST (RepitchingVoice, StoredExtremesPlayAtTheNearestRatioTheShifterSupports)
{
    struct Case
    {
        const char* name;
        int key, root, tune, transpose, octave;
        float fineTune;
        double speedFactor;
        double hostTempo; // 0: no tempo sync
        int entryTempo;
        double inputFrequency;
        double pitch; // the pitch held, 0 where the duration is checked instead
        double timeRatio;
    };
    const Case cases[] = {
        { "highest pitch (stored tune 127 read as +24: +187 semitones)", 126, 0, 127, 12, 4, 100.0f, 1.0, 0.0, 120,
          300.0, ztxMaxRatio, 1.0 },
        { "lowest pitch (stored tune -127 read as -24: -188 semitones)", 0, 127, -127, -12, 0, -100.0f, 1.0, 0.0, 120,
          1600.0, ztxMinRatio, 1.0 },
        { "speed factor 4", 60, 60, 0, 0, 2, 0.0f, 4.0, 0.0, 120, 441.0, 0.0, 0.25 },
        { "speed factor 0.25", 60, 60, 0, 0, 2, 0.0f, 0.25, 0.0, 120, 441.0, 0.0, 4.0 },
        { "stored speed factor 1e300 (taken as 4)", 60, 60, 0, 0, 2, 0.0f, 1.0e300, 0.0, 120, 441.0, 0.0, 0.25 },
        { "tempo sync at 0.5 bpm", 60, 60, 0, 0, 2, 0.0f, 1.0, 0.5, 120, 441.0, 0.0, ztxMaxRatio },
        { "tempo sync at 100000 bpm", 60, 60, 0, 0, 2, 0.0f, 1.0, 100000.0, 120, 441.0, 0.0, ztxMinRatio },
        { "tempo sync, recording at the largest stored tempo", 60, 60, 0, 0, 2, 0.0f, 1.0, 120.0,
          std::numeric_limits<int>::max(), 441.0, 0.0, ztxMaxRatio },
    };

    for (const auto& c : cases)
    {
        PlayingFixture fixture;
        auto& layer = fixture.layer();
        layer.release.setStoredTyped (0.0f);
        layer.transpose.setStoredTyped (c.transpose);
        layer.octave.setStoredTyped (c.octave);
        layer.fineTune.setStoredTyped (c.fineTune);
        const int fileLength = (int) PlayingFixture::sampleRate;
        auto description =
            PlayingFixture::describe (fixture.sine (c.inputFrequency, PlayingFixture::sampleRate, fileLength),
                                      { c.key, c.key + 1 }, c.root);
        description.files.front().bpm = c.entryTempo;
        description.repitchMode = QFRepitchMode::repitch;
        description.tune = c.tune;
        description.speedFactor = c.speedFactor;
        description.tempoSync = c.hostTempo > 0.0;
        fixture.addSound (description);
        if (c.hostTempo > 0.0)
            fixture.rendering.manager().getPlayhead().setTempo (c.hostTempo);

        juce::MidiBuffer events;
        events.addEvent (PlayingFixture::noteOn (c.key), 0);
        const auto out = renderUntilSilent (fixture, events, 12 * fileLength);

        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float sample) { return std::isfinite (sample); }))
            << c.name;
        EXPECT_EQ (fixture.activeVoices(), 0) << c.name << ": the note ends";
        if (c.pitch > 0.0)
        {
            const double measured = PlayingFixture::frequencyOf (out.data() + 4096, 16384);
            EXPECT_NEAR (measured / (c.inputFrequency * c.pitch), 1.0, 0.01) << c.name << ": " << measured << " Hz";
        }
        else
        {
            const double expected = fileLength * c.timeRatio;
            EXPECT_NEAR (soundingLength (out), expected, 0.05 * expected + 2048) << c.name;
        }
    }
}

TEST (PitchCeiling, ANoteAboveWhatItsPlaybackReachesHoldsTheHighestPitch)
{
    struct Case
    {
        const char* name;
        QFRepitchMode mode;
        double fileRate;
        bool shifterFree;
        double pitch;
    };
    const double readLimit = QFSamplerVoiceMPEBackendResampling::maxRatio;
    // Key 126 over root 0 asks for a pitch of 2^10.5.
    const Case cases[] = {
        { "legacy: the resampler reads 16 samples per sample", QFRepitchMode::legacy, 44100.0, true, readLimit },
        { "legacy, file at twice the rate", QFRepitchMode::legacy, 88200.0, true, readLimit / 2.0 },
        { "repitch: the shifter's highest pitch", QFRepitchMode::repitch, 44100.0, true, ztxMaxRatio },
        { "repitch without a free shifter: as legacy", QFRepitchMode::repitch, 44100.0, false, readLimit },
        { "repitch without a free shifter, file at twice the rate", QFRepitchMode::repitch, 88200.0, false,
          readLimit / 2.0 },
    };

    for (const auto& c : cases)
    {
        PlayingFixture fixture;
        fixture.layer().release.setStoredTyped (0.0f);
        const double input = 100.0;
        auto description = PlayingFixture::describe (fixture.sine (input, c.fileRate, 1 << 20), { 126, 127 }, 0);
        description.repitchMode = c.mode;
        fixture.addSound (description);

        {
            std::unique_ptr<NoFreeShifter> noFreeShifter;
            if (! c.shifterFree)
                noFreeShifter = std::make_unique<NoFreeShifter>();
            fixture.play (PlayingFixture::noteOn (126), PlayingFixture::blockSize);
        }
        fixture.render (16384);
        const double measured = PlayingFixture::frequencyOf (fixture.main.getReadPointer (0, 4096), 12288);
        EXPECT_NEAR (measured / (input * c.pitch), 1.0, 0.01) << c.name << ": " << measured << " Hz";
    }
}

namespace
{
/** The samples that are not exactly 0: the silence a start leaves while the shifter fills, which
    lies elsewhere in a start made in the render calls, left out. */
std::vector<float> withoutSilence (const std::vector<float>& samples)
{
    std::vector<float> sounding;
    std::copy_if (samples.begin(), samples.end(), std::back_inserter (sounding), [] (float s) { return s != 0.0f; });
    return sounding;
}

/** Waits until the pool has as many instances in use as expected; the bound only keeps a broken
    hand-back from hanging the run. */
bool inUseBecomes (int expected)
{
    return testsupport::waitFor ([expected] { return QFShifterKitPool::getInstance().getNumInUse() == expected; },
                                 30 * 1000);
}

/** Pauses the start workers while it lives, when asked to. */
class StartWorkersPause
{
public:
    explicit StartWorkersPause (bool shouldPause) : pausing (shouldPause)
    {
        if (pausing)
            QFShifterStartWorkers::getInstance().setPaused (true);
    }
    ~StartWorkersPause()
    {
        if (pausing)
            QFShifterStartWorkers::getInstance().setPaused (false);
    }

private:
    const bool pausing;
};
} // namespace

TEST (ShifterStart, ANoteStartedOnAWorkerOrInItsBlockPlaysTheSamplesOfOneStartedInItsRenderCalls)
{
    for (const double pitch : { 0.25, 1.0, 2.0 })
    {
        for (const bool onWorker : { true, false })
        {
            const auto* how = onWorker ? "on a worker" : "in its block";
            RepitchRig rig;
            rig.source.prepareResources (PlayingFixture::sampleRate);
            const auto playNote = [&] (bool asVoice)
            {
                rig.source.prepare (rig.sound, 0, 512, PlayingFixture::sampleRate);
                // Offline the voice's start runs in its block.
                if (asVoice && onWorker)
                {
                    EXPECT_TRUE (rig.startOnWorker (pitch)) << pitch;
                }
                auto out = asVoice ? rig.renderAsVoice (pitch, 16384) : rig.renderToEnd (pitch, 16384);
                rig.source.endNote();
                return out;
            };
            // Each on the same shifter after a note like them, so that nothing older tells them apart.
            playNote (false);
            const auto started = playNote (true);
            const auto reference = playNote (false);

            EXPECT_EQ (rig.piecesWaited * RepitchRig::piece,
                       onWorker ? QFSamplerVoiceMPEBackendRepitching::startLatenessSamples : 0)
                << pitch << ", " << how << ": late by the lateness only on a worker, whatever it took";
            const auto expected = withoutSilence (reference), got = withoutSilence (started);
            ASSERT_GT (expected.size(), 8192u) << pitch;
            const auto compared = std::min (expected.size(), got.size());
            float largestDifference = 0.0f;
            for (size_t i = 0; i < compared; ++i)
                largestDifference = std::max (largestDifference, std::abs (expected[i] - got[i]));
            // To the bit but at pitch 1, where the shifter's own rounding differs by about 1e-17.
            EXPECT_LE (largestDifference, 1.0e-12f) << pitch << ", " << how;
        }
    }
}

// The start workers run just below the audio thread, and so above every thread that is not a
// real-time one. A render helper that would take the audio thread's priority only with its first
// task found no core while the starts of a chord's first block held the others, and the audio
// thread rendered that block alone: the helpers take it before the first start runs.
TEST (ShifterStart, AStartHandedOverByARealtimeThreadLiftsTheRenderHelpersFirst)
{
    const int helpers = qfl::RealtimeWorkers::getInstance().getNumWorkers();
    if (helpers == 0)
        GTEST_SKIP() << "a single core: no render helpers";
    if (const auto before = testsupport::renderHelperPolicies();
        std::count (before.begin(), before.end(), SCHED_FIFO) > 0)
        GTEST_SKIP() << "a real-time thread's batch ran in this process before";

    RepitchRig rig;
    rig.start();
    {
        const DevicePriority audioThread;
        if (! audioThread.isGranted())
            GTEST_SKIP() << "the system grants no real-time priority";
        ASSERT_TRUE (rig.startOnWorker (1.5));
    }
    const auto policies = testsupport::renderHelperPolicies();
    EXPECT_EQ ((int) policies.size(), helpers);
    EXPECT_EQ (std::count (policies.begin(), policies.end(), SCHED_FIFO), helpers);
}

TEST (ShifterStart, AShiftedNoteStartOnTheAudioThreadAllocatesNothingAndTakesNoLock)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer counts the calls itself";

    juce::AudioBuffer<float> buffer (2, RepitchRig::piece);
    const auto render = [&] (RepitchRig& rig, double pitch)
    {
        rig.source.setPitch (pitch);
        rig.source.renderNextBlock (juce::AudioSourceChannelInfo (&buffer, 0, RepitchRig::piece));
    };
    const int pieces = 2048 / RepitchRig::piece;

    for (const double pitch : { 0.25, 1.0, 2.0 })
    {
        RepitchRig viaWorker, inBlock, inRenderCalls;
        for (auto* rig : { &viaWorker, &inBlock, &inRenderCalls })
            rig->source.prepareResources (PlayingFixture::sampleRate);
        for (auto* rig : { &viaWorker, &inBlock })
            rig->renderInRealTime();

        testsupport::ThreadCallCounter::Counts note, waiting;
        {
            const testsupport::ThreadCallCounter::Scope counter;
            viaWorker.source.prepare (viaWorker.sound, 0, 512, PlayingFixture::sampleRate);
            ASSERT_TRUE (viaWorker.source.awaitsStart (RepitchRig::piece, pitch));
            // As blocks come in real time: the worker has finished before the lateness has passed.
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (! viaWorker.source.isStartReady() && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            while (viaWorker.source.awaitsStart (RepitchRig::piece, pitch))
            {
            }
            waiting = counter.get();
            ASSERT_TRUE (viaWorker.source.isShifting()) << pitch << ": the note plays shifted";
            for (int i = 0; i < pieces; ++i)
                render (viaWorker, pitch);
            note = counter.get();
        }
        testsupport::ThreadCallCounter::Counts startedInBlock;
        {
            // Live within a block that has the time: a worker makes the start while this thread
            // waits, and the note starts at once. The block is long, so that a busy machine's
            // worker still finishes within it.
            const QFShifterStartBudget::Block block (10 * (int) PlayingFixture::sampleRate, PlayingFixture::sampleRate);
            const testsupport::ThreadCallCounter::Scope counter;
            inBlock.source.prepare (inBlock.sound, 0, 512, PlayingFixture::sampleRate);
            EXPECT_FALSE (inBlock.source.awaitsStart (RepitchRig::piece, pitch)) << pitch << ": started in its block";
            startedInBlock = counter.get();
            ASSERT_TRUE (inBlock.source.isShifting()) << pitch << ": the note plays shifted";
        }
        testsupport::ThreadCallCounter::Counts direct, control;
        {
            // The start made in the render calls, on this thread: the shifter's tables for every
            // ratio were made with its instance.
            const testsupport::ThreadCallCounter::Scope counter;
            inRenderCalls.source.prepare (inRenderCalls.sound, 0, 512, PlayingFixture::sampleRate);
            for (int i = 0; i < pieces; ++i)
                render (inRenderCalls, pitch);
            direct = counter.get();
            // Positive control: the counter sees what this thread allocates.
            testsupport::AllocationCounter::keep (std::make_unique<float[]> (64).get());
            control = counter.get();
        }
        for (const auto& [counts, how] : { std::pair { waiting, "after the lateness" },
                                           { startedInBlock, "in its block" },
                                           { direct, "in its render calls" } })
        {
            EXPECT_EQ (counts.allocations, 0) << pitch << ", " << how;
            // A block missing from memory would be read under the file's lock: the start takes none.
            EXPECT_EQ (counts.locks, 0) << pitch << ", " << how;
        }
        EXPECT_EQ (note.allocations, 0) << pitch << ": nor does playing the note on";
        EXPECT_EQ (control.allocations, direct.allocations + 1) << "positive control";
    }
}

TEST (ShifterStart, ANoteStoppedWhileItsStartIsPendingGivesItsShifterBack)
{
    struct Case
    {
        const char* name;
        bool stoppedWhileQueued; // the workers are paused until the stop
        int spinsBeforeStop;     // how long the worker may work before the stop
        bool nextNoteOnTheSameSource;
    };
    const Case cases[] = {
        { "stopped right after the hand-over to the queue", true, 0, false },
        { "stopped while a worker may be priming", false, 20000, false },
        { "stopped, then a new note on the same source", false, 20000, true },
    };

    for (const auto& c : cases)
    {
        RepitchRig rig;
        rig.source.prepareResources (PlayingFixture::sampleRate);
        // Live outside a block, so that the start goes to the workers.
        rig.renderInRealTime();
        const int inUseBefore = QFShifterKitPool::getInstance().getNumInUse();
        {
            const StartWorkersPause pause (c.stoppedWhileQueued);
            rig.source.prepare (rig.sound, 0, 512, PlayingFixture::sampleRate);
            ASSERT_TRUE (rig.source.isShifting()) << c.name;
            ASSERT_TRUE (rig.source.awaitsStart (RepitchRig::piece, ztxMinRatio)) << c.name;
            EXPECT_EQ (QFShifterKitPool::getInstance().getNumInUse(), inUseBefore + 1)
                << c.name << ": positive control";
            for (int spin = 0; spin < c.spinsBeforeStop; ++spin)
                std::this_thread::yield();

            rig.source.endNote();
        }
        EXPECT_TRUE (inUseBecomes (inUseBefore)) << c.name;
        if (c.nextNoteOnTheSameSource)
        {
            ASSERT_TRUE (inUseBecomes (inUseBefore) && rig.source.isFree()) << c.name;
            rig.renderInRealTime (false);
            rig.source.prepare (rig.sound, 0, 512, PlayingFixture::sampleRate);
            const auto out = rig.renderAsVoice (1.0, 8192);
            EXPECT_NEAR (PlayingFixture::frequencyOf (out.data() + 2048, 4096) / RepitchRig::sineFrequency, 1.0, 0.01)
                << c.name;
            rig.source.endNote();
            EXPECT_TRUE (inUseBecomes (inUseBefore)) << c.name;
        }
    }
}

TEST (ShifterStart, StartsNoWorkerHasTakenByTheirLatenessPlayFastInABlockWithTimeAndAreWaitedForOffline)
{
    if (! testsupport::ThreadCallCounter::isAvailable())
        GTEST_SKIP() << "a sanitizer counts the calls itself";

    // The workers take nothing, as when a chord's starts keep them all busy past the lateness;
    // every note gets the fine shifter. Live, the notes render in a long block whose time for
    // starts the burst has taken: until their lateness, or for good.
    auto& workers = QFShifterStartWorkers::getInstance();
    const auto costs = testsupport::FixedShiftedStreamCosts::negligible();
    const int numNotes = QFShifterKitPool::maxStreams;
    constexpr int lateness = QFSamplerVoiceMPEBackendRepitching::startLatenessSamples;
    constexpr int longestWait = QFSamplerVoiceMPEBackendRepitching::maxStartWaitSamples;
    struct Case
    {
        const char* name;
        bool live;
        /** How long the blocks have no time for starts; -1: always. */
        int blocksFullFor;
        int expectedWait, expectedFine, expectedFast;
    };
    const Case cases[] = {
        { "live, time for starts after the lateness", true, lateness, lateness, 0, numNotes },
        { "live, never time for starts", true, -1, longestWait, 0, 0 },
        { "offline", false, -1, 0, numNotes, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RepitchRig rig;
        if (c.live)
            rig.renderInRealTime();
        std::vector<std::unique_ptr<QFSamplerVoiceMPEBackendRepitching>> sources;
        for (int note = 0; note < numNotes; ++note)
        {
            sources.push_back (std::make_unique<QFSamplerVoiceMPEBackendRepitching> (false));
            sources.back()->prepareResources (PlayingFixture::sampleRate);
        }

        workers.setPaused (true);
        int fine = 0, fast = 0, piecesWaited = 0;
        testsupport::ThreadCallCounter::Counts startWork;
        {
            const QFShifterStartBudget::Block block (10 * (int) PlayingFixture::sampleRate, PlayingFixture::sampleRate);
            const testsupport::ThreadCallCounter::Scope counter;
            QFShifterStartBudget::setBlocksFullForTests (true);
            for (auto& source : sources)
                source->prepare (rig.sound, 0, 512, PlayingFixture::sampleRate);
            const auto prepared = counter.get();
            for (auto& source : sources)
            {
                int waited = 0;
                QFShifterStartBudget::setBlocksFullForTests (true);
                while (source->awaitsStart (RepitchRig::piece, 2.0))
                {
                    waited += RepitchRig::piece;
                    if (waited == c.blocksFullFor)
                        QFShifterStartBudget::setBlocksFullForTests (false);
                }
                EXPECT_EQ (waited, c.expectedWait);
                piecesWaited += waited / RepitchRig::piece;
            }
            QFShifterStartBudget::setBlocksFullForTests (false);
            startWork = counter.get();
            startWork.allocations -= prepared.allocations;
            for (auto& source : sources)
            {
                fine += source->getShiftQuality() == ztxQualityFine ? 1 : 0;
                fast += source->getShiftQuality() == ztxQualityFast ? 1 : 0;
            }
        }
        workers.setPaused (false);
        EXPECT_EQ (fine, c.expectedFine);
        EXPECT_EQ (fast, c.expectedFast) << "an untaken start plays fast, which keeps the note's length, when a block "
                                            "has time for its start, and unshifted once it has waited too long";
        EXPECT_EQ (startWork.allocations, 0) << "the audio thread made no start itself, or one that allocates nothing";
        for (auto& source : sources)
            source->endNote();
    }
}

namespace
{
/** Notes on a sine through the fixture's model: offline in the fixture's blocks as fast as they
    render, or paced to real time as a device calls them (the pool then plays a miss as silence),
    in blocks long enough for a start worker to make a start within the block's time for starts
    on a busy machine. */
class OnsetRig
{
public:
    static constexpr int noteOnSample = 1000;
    static constexpr int renderedSamples = noteOnSample + 2048;
    /** The file's 32-sample fade-in and the shifter's own onset lie within this. */
    static constexpr int onsetAllowance = 128;
    static constexpr int pacedBlockSize = 4096;

    OnsetRig (QFRepitchMode mode, int numNotes, bool paced)
        : paced (paced), blockSize (paced ? pacedBlockSize : PlayingFixture::blockSize)
    {
        fixture.rendering.processor.prepareToPlay (PlayingFixture::sampleRate, blockSize);
        fixture.rendering.manager().getSoundFilePool().setWaitsForMissingBlocks (! paced);
        const auto file = fixture.sine (RepitchRig::sineFrequency);
        // One sound per key, each at its root, so that every note plays the same samples.
        for (int note = 0; note < numNotes; ++note)
        {
            auto description =
                PlayingFixture::describe (file, { firstKey + note, firstKey + note + 1 }, firstKey + note);
            description.repitchMode = mode;
            sounds.push_back (&fixture.addSound (description));
            notes.addEvent (PlayingFixture::noteOn (firstKey + note), noteOnSample);
        }
    }

    /** The preloaded blocks are in memory, so that a paced render misses none at the note's start,
        and the kit has built the shifters the notes ask for. */
    bool waitForPreloads()
    {
        return testsupport::waitFor (
            [this]
            {
                return QFShifterKitPool::getInstance().isSettled()
                       && std::all_of (sounds.begin(), sounds.end(),
                                       [] (const QFSamplerSound* sound)
                                       { return sound->entries.front().handle->getFile()->preloaded->size() > 0; });
            },
            30 * 1000);
    }

    /** Channel 0 of the main output; counts the voices that played shifted. */
    std::vector<float> render()
    {
        std::vector<float> out;
        const auto blockDuration = std::chrono::duration<double> (blockSize / PlayingFixture::sampleRate);
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0, block = 0; done < renderedSamples; ++block)
        {
            const int n = std::min (blockSize, renderedSamples - done);
            if (paced)
                std::this_thread::sleep_until (
                    start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration * block));
            juce::MidiBuffer midi;
            midi.addEvents (notes, done, n, -done);
            fixture.rendering.render (n, midi);
            const auto* left = fixture.rendering.main.getReadPointer (0);
            out.insert (out.end(), left, left + n);
            done += n;
            if (done > noteOnSample && done - n <= noteOnSample)
                shifted = countShiftedVoices();
        }
        return out;
    }

    int shifted = 0;

private:
    static constexpr int firstKey = 48;

    int countShiftedVoices()
    {
        int count = 0;
        for (int i = 0; i < QFSynthesiser::numVoices; ++i)
            if (const auto* source = dynamic_cast<const QFSamplerVoiceMPEBackendRepitching*> (
                    fixture.synthesiser().getSamplerVoice (i).getSource()))
                count += fixture.synthesiser().getSamplerVoice (i).isVoiceActive() && source->isShifting() ? 1 : 0;
        return count;
    }

    const bool paced;
    const int blockSize;
    PlayingFixture fixture;
    std::vector<QFSamplerSound*> sounds;
    juce::MidiBuffer notes;
};

/** The first sample louder than level; the size when there is none. */
size_t firstAbove (const std::vector<float>& out, float level)
{
    return (size_t) (std::find_if (out.begin(), out.end(), [level] (float s) { return std::abs (s) > level; })
                     - out.begin());
}

double rmsOf (const std::vector<float>& out, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += (double) out[i] * out[i];
    return std::sqrt (sum / (double) length);
}
} // namespace

// A note sounds on its note-on sample in both modes. Offline every note of a chord does; in real
// time a start that fits the block's time does, so a single note is always on time (a chord's
// notes beyond the block's budget may wait for the start workers).
TEST (ShifterStart, NotesSoundOnTheirNoteOnSampleInBothModesOfflineAndPaced)
{
    struct Case
    {
        const char* name;
        QFRepitchMode mode;
        bool paced;
        int numNotes;
    };
    const int chord = QFShifterKitPool::maxStreams;
    const Case cases[] = {
        { "legacy, offline, one note", QFRepitchMode::legacy, false, 1 },
        { "legacy, offline, chord", QFRepitchMode::legacy, false, chord },
        { "legacy, paced, one note", QFRepitchMode::legacy, true, 1 },
        { "legacy, paced, chord", QFRepitchMode::legacy, true, chord },
        { "repitch, offline, one note", QFRepitchMode::repitch, false, 1 },
        { "repitch, offline, chord", QFRepitchMode::repitch, false, chord },
        { "repitch, paced, one note", QFRepitchMode::repitch, true, 1 },
        { "repitch, paced, chord", QFRepitchMode::repitch, true, chord },
    };

    const auto noteOn = (size_t) OnsetRig::noteOnSample;
    const size_t window = 256, windowStart = noteOn + OnsetRig::onsetAllowance;
    // Of each mode and pace, as the one-note case measures them: the chord's onset is its first
    // note's, and its level as many times one note's as it has notes.
    std::map<std::pair<QFRepitchMode, bool>, float> oneNotePeak;
    std::map<std::pair<QFRepitchMode, bool>, double> oneNoteLevel;
    for (const auto& c : cases)
    {
        if (c.paced && testsupport::sanitizerSlowdown > 1)
            continue; // a sanitizer's slowdown leaves no start within a block's time
        OnsetRig rig (c.mode, c.numNotes, c.paced);
        ASSERT_TRUE (rig.waitForPreloads()) << c.name;
        const auto out = rig.render();
        const std::pair key { c.mode, c.paced };
        if (c.numNotes == 1)
        {
            oneNotePeak[key] = *std::max_element (out.begin(), out.end());
            oneNoteLevel[key] = rmsOf (out, windowStart, window);
        }

        if (c.mode == QFRepitchMode::repitch)
        {
            EXPECT_GE (rig.shifted, 1) << c.name << ": positive control, the notes go through the shifter";
            if (! c.paced)
            {
                EXPECT_EQ (rig.shifted, c.numNotes) << c.name << ": offline every note is shifted";
            }
        }
        EXPECT_TRUE (std::all_of (out.begin(), out.begin() + (long) noteOn, [] (float s) { return s == 0.0f; }))
            << c.name << ": silent before the note";
        const auto onset = firstAbove (out, 0.1f * oneNotePeak[key]);
        EXPECT_GE (onset, noteOn) << c.name;
        EXPECT_LT (onset, noteOn + OnsetRig::onsetAllowance) << c.name << ": sounds at " << onset;

        // Offline every note of the chord sounds from its note-on, in step with the others.
        if (c.numNotes > 1 && ! c.paced)
        {
            EXPECT_NEAR (rmsOf (out, windowStart, window) / oneNoteLevel[key], c.numNotes, 0.02 * c.numNotes) << c.name;
        }
    }
}
