// Writes the fifteen noise recordings that the noise effect plays (resources/noise/), as
// two-channel, 48 kHz, 24-bit FLAC files.
//
// Every recording is a seamless loop: the effect plays it round and round. Sources are made on a
// circle of N samples (white noise has no memory, events wrap round the end) and every filter runs
// over the circle twice, keeping only the second pass, so that its state at the start of the loop
// is the state it had at the end. Slow movements (wind gusts, surf swells) complete whole cycles
// within the loop. The random generator is seeded, so the files come out the same on every run.
//
// Usage: plinkmoor_make_noise_recordings <output folder>

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int numChannels = 2;
constexpr int bitsPerSample = 24;
constexpr double fullScale24 = 8388607.0;
constexpr double targetRms = 0.125; // about -18 dBFS, so the recordings sound about equally loud
constexpr double peakLimit = 0.89;  // about -1 dBFS
constexpr double twoPi = 2.0 * std::numbers::pi;

using Loop = std::vector<double>;

struct Stereo
{
    Loop left, right;
};

class Noise
{
public:
    explicit Noise (std::uint32_t seed) : engine (seed) {}

    double uniform() { return std::uniform_real_distribution<double> (-1.0, 1.0) (engine); }
    double unit() { return std::uniform_real_distribution<double> (0.0, 1.0) (engine); }
    double gaussian() { return std::normal_distribution<double> (0.0, 1.0) (engine); }
    int below (int n) { return std::uniform_int_distribution<int> (0, n - 1) (engine); }

    Loop white (int n)
    {
        Loop loop ((size_t) n);
        for (auto& x : loop)
            x = gaussian();
        return loop;
    }

private:
    std::mt19937 engine;
};

int samplesOf (double seconds)
{
    return (int) std::lround (seconds * sampleRate);
}

/** Runs a per-sample process over the loop twice and keeps the second pass (see the top). */
Loop circular (const Loop& input, const std::function<double (double, size_t)>& process)
{
    Loop output (input.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < input.size(); ++i)
            output[i] = process (input[i], i);
    return output;
}

/** One-pole low-pass (or high-pass) with a fixed corner. */
Loop lowPass (const Loop& input, double cornerHz)
{
    const double a = std::exp (-twoPi * cornerHz / sampleRate);
    double state = 0.0;
    return circular (input, [&] (double x, size_t) { return state = (1.0 - a) * x + a * state; });
}

Loop highPass (const Loop& input, double cornerHz)
{
    const auto low = lowPass (input, cornerHz);
    Loop output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        output[i] = input[i] - low[i];
    return output;
}

/** Band-pass of a state-variable filter whose centre may move with the sample index. */
Loop bandPass (const Loop& input, const std::function<double (size_t)>& centreHz, double q)
{
    double low = 0.0, band = 0.0;
    return circular (input,
                     [&] (double x, size_t i)
                     {
                         const double f = 2.0 * std::sin (std::numbers::pi * centreHz (i) / sampleRate);
                         low += f * band;
                         const double high = x - low - band / q;
                         band += f * high;
                         return band;
                     });
}

/** Pink (-3 dB per octave) from white, by a sum of one-pole sections. */
Loop pink (const Loop& white)
{
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    return circular (white,
                     [&] (double w, size_t)
                     {
                         b0 = 0.99886 * b0 + w * 0.0555179;
                         b1 = 0.99332 * b1 + w * 0.0750759;
                         b2 = 0.96900 * b2 + w * 0.1538520;
                         b3 = 0.86650 * b3 + w * 0.3104856;
                         b4 = 0.55000 * b4 + w * 0.5329522;
                         b5 = -0.7616 * b5 - w * 0.0168980;
                         const double out = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
                         b6 = w * 0.115926;
                         return out;
                     });
}

/** Brown (-6 dB per octave) from white: a leaky integrator, then the DC taken out. */
Loop brown (const Loop& white)
{
    double state = 0.0;
    return highPass (circular (white, [&] (double w, size_t) { return state = 0.998 * state + 0.05 * w; }), 15.0);
}

/** The difference of successive samples: +6 dB per octave, wrapping round the loop. */
Loop differentiate (const Loop& input)
{
    Loop output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        output[i] = input[i] - input[(i + input.size() - 1) % input.size()];
    return output;
}

Loop mix (const Loop& a, double gainA, const Loop& b, double gainB)
{
    Loop output (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        output[i] = a[i] * gainA + b[i] * gainB;
    return output;
}

double rms (const Loop& loop)
{
    double sum = 0.0;
    for (auto x : loop)
        sum += x * x;
    return std::sqrt (sum / (double) loop.size());
}

Loop scaledTo (Loop loop, double wantedRms)
{
    const double current = rms (loop);
    if (current > 0.0)
        for (auto& x : loop)
            x *= wantedRms / current;
    return loop;
}

/** A short event added at a position of the circle: its tail wraps round to the start. */
void addEvent (Loop& loop, int start, int length, const std::function<double (int)>& shape)
{
    for (int k = 0; k < length; ++k)
        loop[(size_t) ((start + k) % (int) loop.size())] += shape (k);
}

/** Clicks of a worn record: mostly tiny ticks, a few louder pops. */
void addClicks (Loop& loop, Noise& noise, double perSecond, double loudness)
{
    const int count = std::max (1, (int) std::lround (perSecond * (double) loop.size() / sampleRate));
    for (int c = 0; c < count; ++c)
    {
        const double amplitude = loudness * std::pow (noise.unit(), 3.0) * (noise.unit() < 0.5 ? -1.0 : 1.0);
        const double decay = 1.0 / (samplesOf (0.0002) + noise.below (samplesOf (0.0006)) + 1);
        addEvent (loop, noise.below ((int) loop.size()), samplesOf (0.004),
                  [&] (int k) { return amplitude * std::exp (-k * decay) * (k % 2 == 0 ? 1.0 : 0.6); });
    }
}

/** Rain drops: short decaying pings at random pitches. */
void addDrops (Loop& loop, Noise& noise, double perSecond)
{
    const int count = (int) std::lround (perSecond * (double) loop.size() / sampleRate);
    for (int d = 0; d < count; ++d)
    {
        const double frequency = 1500.0 + 6000.0 * noise.unit();
        const double amplitude = 0.6 * std::pow (noise.unit(), 2.0);
        const double decaySamples = samplesOf (0.001) + noise.unit() * samplesOf (0.004);
        addEvent (loop, noise.below ((int) loop.size()), (int) (decaySamples * 6.0),
                  [&] (int k)
                  { return amplitude * std::exp (-k / decaySamples) * std::sin (twoPi * frequency * k / sampleRate); });
    }
}

/** Crackles of burning wood: bursts of bright noise with a heavy-tailed loudness. */
void addCrackles (Loop& loop, Noise& noise, double perSecond)
{
    const int count = (int) std::lround (perSecond * (double) loop.size() / sampleRate);
    for (int c = 0; c < count; ++c)
    {
        const double amplitude = 0.5 * std::pow (noise.unit(), 4.0);
        const int length = samplesOf (0.0005) + noise.below (samplesOf (0.003));
        addEvent (loop, noise.below ((int) loop.size()), length,
                  [&] (int k) { return amplitude * noise.uniform() * (1.0 - (double) k / length); });
    }
}

/** Multiplies by a movement that repeats a whole number of times within the loop. */
Loop modulated (Loop loop, const std::function<double (double phase)>& gainAtPhase)
{
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] *= gainAtPhase ((double) i / (double) loop.size());
    return loop;
}

// --- the recordings, each a function of its length, its noise source and its channel ---------

Loop whiteNoise (int n, Noise& noise, int)
{
    return noise.white (n);
}
Loop pinkNoise (int n, Noise& noise, int)
{
    return pink (noise.white (n));
}
Loop brownNoise (int n, Noise& noise, int)
{
    return brown (noise.white (n));
}
Loop blueNoise (int n, Noise& noise, int)
{
    return differentiate (pink (noise.white (n)));
}
Loop violetNoise (int n, Noise& noise, int)
{
    return differentiate (noise.white (n));
}

Loop vinylCrackle (int n, Noise& noise, int)
{
    auto bed = scaledTo (highPass (lowPass (pink (noise.white (n)), 6000.0), 150.0), 0.02);
    addClicks (bed, noise, 14.0, 0.3);
    return bed;
}

Loop tapeHiss (int n, Noise& noise, int)
{
    return highPass (lowPass (noise.white (n), 12000.0), 1500.0);
}

Loop rain (int n, Noise& noise, int)
{
    auto bed = scaledTo (lowPass (pink (noise.white (n)), 3000.0), 0.03);
    addDrops (bed, noise, 260.0);
    return bed;
}

Loop wind (int n, Noise& noise, int channel)
{
    // Two gusts and a slower swing per loop; the channels gust a little apart.
    const double offset = channel * 0.11;
    auto gustAt = [offset] (double phase)
    { return 0.5 + 0.3 * std::sin (twoPi * (phase + offset)) + 0.2 * std::sin (twoPi * 2.0 * (phase + offset)); };
    const double length = n;
    auto howl = bandPass (
        mix (brown (noise.white (n)), 1.0, noise.white (n), 0.05),
        [&] (size_t i) { return 250.0 + 650.0 * gustAt ((double) i / length); }, 4.0);
    return modulated (howl, [&] (double phase) { return 0.3 + gustAt (phase); });
}

Loop surf (int n, Noise& noise, int channel)
{
    // One wave per loop: it rises, breaks into bright spray and draws back.
    const double offset = channel * 0.04;
    auto swellAt = [offset] (double phase) { return std::pow (0.5 - 0.5 * std::cos (twoPi * (phase + offset)), 1.5); };
    const auto wash = lowPass (pink (noise.white (n)), 1200.0);
    const auto spray = highPass (noise.white (n), 2500.0);
    const auto body = modulated (wash, [&] (double phase) { return 0.2 + 0.8 * swellAt (phase); });
    const auto top = modulated (spray, [&] (double phase) { return 0.02 + 0.25 * std::pow (swellAt (phase), 3.0); });
    return mix (body, 1.0, top, 1.0);
}

Loop fire (int n, Noise& noise, int)
{
    auto roar = scaledTo (lowPass (brown (noise.white (n)), 400.0), 0.05);
    addCrackles (roar, noise, 45.0);
    return roar;
}

Loop radioStatic (int n, Noise& noise, int)
{
    // Speech-band noise that flutters with the fading of a distant station.
    const auto band = bandPass (
        noise.white (n), [] (size_t) { return 1400.0; }, 0.8);
    const auto flutter = scaledTo (lowPass (noise.white (n), 18.0), 0.45);
    Loop output (band.size());
    for (size_t i = 0; i < band.size(); ++i)
        output[i] = band[i] * std::clamp (0.6 + flutter[i], 0.05, 1.4);
    addCrackles (output, noise, 12.0);
    return output;
}

Loop mainsHum (int n, Noise& noise, int channel)
{
    // 50 Hz with the buzz of its odd harmonics, over a little hiss; the loop holds whole cycles.
    constexpr double mains = 50.0;
    const double harmonics[] = { 1.0, 0.35, 0.5, 0.15, 0.3, 0.08, 0.18 };
    auto hum = scaledTo (highPass (noise.white (n), 3000.0), 0.02);
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < (int) std::size (harmonics); ++h)
            hum[(size_t) i] +=
                0.12 * harmonics[h] * std::sin (twoPi * mains * (h + 1) * i / sampleRate + channel * 0.2 * h);
    return hum;
}

Loop rumble (int n, Noise& noise, int)
{
    return highPass (lowPass (brown (noise.white (n)), 120.0), 20.0);
}

Loop digitalNoise (int n, Noise& noise, int)
{
    // Held random steps on a coarse grid, as from an old sound chip's noise channel.
    constexpr int holdSamples = 6;
    constexpr double steps = 8.0;
    Loop output ((size_t) n);
    double held = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (i % holdSamples == 0)
            held = std::round (noise.uniform() * steps) / steps;
        output[(size_t) i] = held;
    }
    return output;
}

struct Recording
{
    const char* fileName;
    double seconds;
    Loop (*make) (int, Noise&, int);
};

// In noise-type order 0..14.
const Recording recordings[] = {
    { "noise01_white.flac", 1.0, whiteNoise },
    { "noise02_pink.flac", 1.0, pinkNoise },
    { "noise03_brown.flac", 1.5, brownNoise },
    { "noise04_blue.flac", 0.75, blueNoise },
    { "noise05_violet.flac", 0.5, violetNoise },
    { "noise06_vinyl.flac", 2.0, vinylCrackle },
    { "noise07_tape.flac", 1.0, tapeHiss },
    { "noise08_rain.flac", 1.5, rain },
    { "noise09_wind.flac", 3.0, wind },
    { "noise10_surf.flac", 3.0, surf },
    { "noise11_fire.flac", 2.0, fire },
    { "noise12_radio.flac", 1.0, radioStatic },
    { "noise13_hum.flac", 0.5, mainsHum },
    { "noise14_rumble.flac", 2.0, rumble },
    { "noise15_digital.flac", 0.34, digitalNoise },
};

/** Both channels at the common loudness, their peaks below -1 dBFS. */
Stereo normalised (Stereo stereo)
{
    const double current =
        std::sqrt (0.5 * (rms (stereo.left) * rms (stereo.left) + rms (stereo.right) * rms (stereo.right)));
    double peak = 0.0;
    for (const auto* loop : { &stereo.left, &stereo.right })
        for (auto x : *loop)
            peak = std::max (peak, std::abs (x));

    const double gain = std::min (targetRms / current, peakLimit / peak);
    for (auto* loop : { &stereo.left, &stereo.right })
        for (auto& x : *loop)
            x *= gain;
    return stereo;
}

bool writeFlac (const std::string& path, const Stereo& stereo)
{
    auto* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return false;

    FLAC__stream_encoder_set_channels (encoder, numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder, sampleRate);
    FLAC__stream_encoder_set_compression_level (encoder, 8);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, stereo.left.size());

    bool ok =
        FLAC__stream_encoder_init_file (encoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;

    std::vector<FLAC__int32> interleaved;
    for (size_t i = 0; i < stereo.left.size(); ++i)
        for (auto x : { stereo.left[i], stereo.right[i] })
            interleaved.push_back ((FLAC__int32) std::lround (std::clamp (x, -1.0, 1.0) * fullScale24));

    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (uint32_t) stereo.left.size());
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    std::uint32_t seed = 20240611;
    for (const auto& recording : recordings)
    {
        const int n = samplesOf (recording.seconds);
        Noise left (seed++), right (seed++);
        const auto stereo = normalised ({ recording.make (n, left, 0), recording.make (n, right, 1) });

        const auto path = std::string (argv[1]) + "/" + recording.fileName;
        if (! writeFlac (path, stereo))
        {
            std::fprintf (stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        std::printf ("%s: %.2f s\n", path.c_str(), recording.seconds);
    }
    return 0;
}
