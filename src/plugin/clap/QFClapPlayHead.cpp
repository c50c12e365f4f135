/*
 * Converts the host's transport into a position record when it arrives and hands out that stored
 * copy on request. The sample rate must be set before the transport, since the sample time is
 * worked out during the conversion and not when the position is read.
 */
#include "plugin/clap/QFClapPlayHead.h"

#include <cmath>

void QFClapPlayHead::setTransport (const qfclap::TransportEvent* transport) noexcept
{
    // Without a transport the old position stays stored but getPosition hides it behind an empty
    // result.
    hasTransport = transport != nullptr;
    if (hasTransport)
        position = toPosition (*transport, sampleRate);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> QFClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};
    return position;
}

juce::AudioPlayHead::PositionInfo QFClapPlayHead::toPosition (const qfclap::TransportEvent& transport,
                                                              double sampleRate)
{
    const auto has = [&transport] (uint32_t flag) { return (transport.flags & flag) != 0; };
    // Beat and second times are fixed-point integers; dividing by their factor gives the real
    // value.
    const auto beats = [] (qfclap::BeatTime time) { return (double) time / qfclap::beatTimeFactor; };
    const auto seconds = [] (qfclap::SecondsTime time) { return (double) time / qfclap::secondsTimeFactor; };

    PositionInfo info;
    info.setIsPlaying (has (qfclap::transportIsPlaying));
    info.setIsRecording (has (qfclap::transportIsRecording));
    info.setIsLooping (has (qfclap::transportIsLoopActive));

    // Fields whose flag is missing stay unset in the record, so a reader can tell "unknown" from
    // zero.
    if (has (qfclap::transportHasTempo))
        info.setBpm (transport.tempo);

    if (has (qfclap::transportHasTimeSignature))
        info.setTimeSignature (TimeSignature { transport.timeSignatureNumerator, transport.timeSignatureDenominator });

    if (has (qfclap::transportHasBeatsTimeline))
    {
        info.setPpqPosition (beats (transport.songPositionBeats));
        info.setPpqPositionOfLastBarStart (beats (transport.barStart));
        info.setBarCount (transport.barNumber);
        info.setLoopPoints (LoopPoints { beats (transport.loopStartBeats), beats (transport.loopEndBeats) });
    }

    if (has (qfclap::transportHasSecondsTimeline))
    {
        const double songSeconds = seconds (transport.songPositionSeconds);
        info.setTimeInSeconds (songSeconds);
        // For example, 1.5 seconds at 48000 Hz becomes sample 72000.
        info.setTimeInSamples ((int64_t) std::llround (songSeconds * sampleRate));
    }

    return info;
}
