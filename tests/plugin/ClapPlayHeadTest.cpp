/*
 * Checks how a play head turns the transport record handed to it into a readable position. A
 * helper builds a transport in which each field the tests read is filled in, whatever flags are
 * set, so only the flags can decide what the position carries. One test takes the play head from
 * no transport to one and back to null; the other compares a transport without flags with one that
 * has them set.
 */
#include "plugin/ClapTestEvents.h"
#include "plugin/clap/QFClapPlayHead.h"

#include <gtest/gtest.h>

namespace
{
// Positions are fixed-point counts, so each value is a whole or half number that the scaling holds
// exactly; the tests can then compare doubles with EXPECT_EQ.
qfclap::TransportEvent transportWith (uint32_t flags)
{
    auto transport = claptest::withHeader<qfclap::TransportEvent> (qfclap::eventTransport);
    transport.flags = flags;
    transport.tempo = 90.0;
    transport.songPositionBeats = (qfclap::BeatTime) (6.5 * qfclap::beatTimeFactor);
    transport.songPositionSeconds = (qfclap::SecondsTime) (2.5 * qfclap::secondsTimeFactor);
    transport.barStart = (qfclap::BeatTime) (4.0 * qfclap::beatTimeFactor);
    transport.barNumber = 1;
    transport.loopStartBeats = (qfclap::BeatTime) (8.0 * qfclap::beatTimeFactor);
    transport.loopEndBeats = (qfclap::BeatTime) (16.0 * qfclap::beatTimeFactor);
    transport.timeSignatureNumerator = 3;
    transport.timeSignatureDenominator = 4;
    return transport;
}
} // namespace

TEST (ClapPlayHead, GivesNoPositionWhileTheHostHasNoTransport)
{
    QFClapPlayHead playHead;
    EXPECT_FALSE (playHead.getPosition().hasValue());

    const auto transport = transportWith (qfclap::transportHasTempo);
    playHead.setTransport (&transport);
    EXPECT_TRUE (playHead.getPosition().hasValue());
    playHead.setTransport (nullptr);
    EXPECT_FALSE (playHead.getPosition().hasValue());
}

TEST (ClapPlayHead, CarriesWhatTheTransportsFlagsSayItHas)
{
    QFClapPlayHead playHead;
    playHead.setSampleRate (48000.0);

    {
        // The fields hold 90 bpm, 6.5 beats and 2.5 seconds even here, so a play head that read
        // them without looking at the flags would fail.
        const auto transport = transportWith (0);
        playHead.setTransport (&transport);
        const auto position = *playHead.getPosition();
        EXPECT_FALSE (position.getBpm().hasValue());
        EXPECT_FALSE (position.getTimeInSamples().hasValue());
        EXPECT_FALSE (position.getPpqPosition().hasValue());
        EXPECT_FALSE (position.getTimeSignature().hasValue());
        EXPECT_FALSE (position.getIsPlaying());
        EXPECT_FALSE (position.getIsLooping());
    }
    {
        const auto transport =
            transportWith (qfclap::transportHasTempo | qfclap::transportHasBeatsTimeline
                           | qfclap::transportHasSecondsTimeline | qfclap::transportHasTimeSignature
                           | qfclap::transportIsPlaying | qfclap::transportIsRecording | qfclap::transportIsLoopActive);
        playHead.setTransport (&transport);
        const auto position = *playHead.getPosition();
        EXPECT_EQ (position.getBpm().orFallback (0.0), 90.0);
        EXPECT_EQ (position.getPpqPosition().orFallback (0.0), 6.5);
        EXPECT_EQ (position.getPpqPositionOfLastBarStart().orFallback (0.0), 4.0);
        EXPECT_EQ (position.getBarCount().orFallback (0), 1);
        EXPECT_EQ (position.getTimeInSeconds().orFallback (0.0), 2.5);
        // Samples follow from the seconds timeline and the sample rate set above: 2.5 s * 48000 =
        // 120000.
        EXPECT_EQ (position.getTimeInSamples().orFallback (0), 120000);
        // Stops the test when there are no loop points, as the next lines dereference them.
        ASSERT_TRUE (position.getLoopPoints().hasValue());
        EXPECT_EQ (position.getLoopPoints()->ppqStart, 8.0);
        EXPECT_EQ (position.getLoopPoints()->ppqEnd, 16.0);
        ASSERT_TRUE (position.getTimeSignature().hasValue());
        EXPECT_EQ (position.getTimeSignature()->numerator, 3);
        EXPECT_EQ (position.getTimeSignature()->denominator, 4);
        EXPECT_TRUE (position.getIsPlaying());
        EXPECT_TRUE (position.getIsRecording());
        EXPECT_TRUE (position.getIsLooping());
    }
}
