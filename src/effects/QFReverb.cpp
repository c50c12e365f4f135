/*
 * Runs an external reverberation kit in place on the first two channels of a buffer. prepare
 * creates the kit instance, process sends it the current parameters before each run, and release
 * destroys it; while there is no instance the audio passes unchanged. A buffer lacking a channel
 * takes a detour in pieces, with scratch memory in place of what is missing.
 */
#include "effects/QFReverb.h"

#include "platform/QFReverbKit.h"

namespace QFEffects
{
namespace
{
// A block longer than the one prepared for is processed in pieces of at least this many samples.
constexpr int minimumScratchSamples = 128;
} // namespace

// The stored preset number is the row index, so reordering rows would change the sound of saved
// documents.
const std::array<std::array<float, QFReverb::numPresetValues>, QFReverb::numPresets> QFReverb::presets { {
    { 0.303f, 0.2928999f, 1.0f, 0.1313f },
    { 0.697f, 0.5051f, 0.3636f, 0.02021999f },
    { 0.7979999f, 0.3636f, 0.8889f, 0.8081f },
    { 1.0f, 0.4444f, 0.3838f, 1.0f },
} };

void QFReverb::KitDestroyer::operator() (QFReverbKitInstance* instance) const noexcept
{
    qrevDestroy (instance);
}

QFReverb::QFReverb (QFPlayhead* playheadRecord) : QFEffectBase (playheadRecord, std::make_unique<State>()) {}

QFReverb::~QFReverb() = default;

// The wet/dry amount comes first, then the room: preset 1 at the default amount gives 0.1, 0.697,
// 0.5051, 0.3636, 0.02021999.
std::array<float, 1 + QFReverb::numPresetValues> QFReverb::currentKitParameters()
{
    auto& state = getReverbState();
    const auto& room = presets[(size_t) state.preset.getTyped()];
    return { state.dryWet.typedValue (state.dryWet.getValue()), room[0], room[1], room[2], room[3] };
}

void QFReverb::prepare (double sampleRate, int blockSize)
{
    // The old instance goes first, so two never exist side by side.
    kit.reset();
    kit.reset (qrevCreate ((float) sampleRate));
    // Creation can yield null, which every later use of the kit checks for.
    if (kit != nullptr)
        qrevSetParameters (kit.get(), currentKitParameters().data());

    // A block size of 64 gives 128 samples, one of 512 gives 512.
    const auto scratchSize = (size_t) juce::jmax (minimumScratchSamples, blockSize);
    scratchLeft.assign (scratchSize, 0.0f);
    scratchRight.assign (scratchSize, 0.0f);
}

void QFReverb::release()
{
    kit.reset();
}

void QFReverb::reset()
{
    if (kit != nullptr)
        qrevReset (kit.get());
}

void QFReverb::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (kit != nullptr)
        qrevSetParameters (kit.get(), currentKitParameters().data());

    // Channels the buffer lacks stay null, which selects the detour below.
    std::array<float*, 2> channels {};
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        channels[(size_t) channel] = buffer.getWritePointer (channel);

    // The tails decay towards zero for a long time; denormal arithmetic there would be slow.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    const int numSamples = buffer.getNumSamples();
    if (kit == nullptr || numSamples == 0)
        return;

    // Input and output are the same pointers, so the kit overwrites the buffer.
    if (channels[0] != nullptr && channels[1] != nullptr)
        qrevProcess (kit.get(), channels.data(), channels.data(), numSamples);
    else
        processWithSilentStandIns (channels, numSamples);
}

void QFReverb::processWithSilentStandIns (std::array<float*, 2> channels, int numSamples)
{
    const auto chunkSize = (int) scratchLeft.size();
    // A chunk size of 0 would keep the loop below from ever advancing.
    if (chunkSize == 0)
        return;

    // With 512 scratch samples, a buffer of 1000 goes through as 512 and 488.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto length = juce::jmin (chunkSize, numSamples - start);
        // The kit writes its output into the scratch too, so without clearing, one piece's reverb
        // would be the next one's input.
        std::fill (scratchLeft.begin(), scratchLeft.end(), 0.0f);
        std::fill (scratchRight.begin(), scratchRight.end(), 0.0f);

        std::array<float*, 2> pointers { channels[0] != nullptr ? channels[0] + start : scratchLeft.data(),
                                         channels[1] != nullptr ? channels[1] + start : scratchRight.data() };
        qrevProcess (kit.get(), pointers.data(), pointers.data(), length);
    }
}
} // namespace QFEffects
