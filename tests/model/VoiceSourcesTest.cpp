#include "core/QFLargePageArena.h"
#include "engine/QFSamplerVoiceMPEBackendRepitching.h"
#include "engine/QFSamplerVoiceMPEBackendResampling.h"
#include "model/QFMPESynthesiser.h"
#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::PlayingFixture;

namespace
{
/** The arena memory of one layer's playback sources: each voice of both synthesisers and the
    preview voice has one source of each kind. */
constexpr size_t oneLayersSources =
    (size_t) (QFSynthesiser::numVoices + 1 + QFMPESynthesiser::numVoices)
    * (sizeof (QFSamplerVoiceMPEBackendResampling) + sizeof (QFSamplerVoiceMPEBackendRepitching));

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}
} // namespace

// The playback sources are most of a voice's memory: an instance makes them only for the layers
// that hold a sound, when the layer gains its first one, however it comes (added, or a sound list
// loaded), and a note on that layer then sounds.
TEST (VoiceSources, ALayerMakesThemWhenItGainsItsFirstSound)
{
    // A stored sound list, from an instance of its own that stays while the list is used.
    PlayingFixture storing;
    storing.addSound (PlayingFixture::describe (storing.constant (0.5f), { 60, 61 }, 60));
    juce::XmlElement storedList ("Sounds");
    storing.layer().saveSounds (storedList);

    struct Case
    {
        const char* name;
        std::function<void (PlayingFixture&, QFLayer&)> give;
    };
    const Case cases[] = {
        { "a sound added",
          [] (PlayingFixture& fixture, QFLayer& target) {
              target.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 60, 61 }, 60), 0, 0, false);
          } },
        { "a sound list loaded", [&] (PlayingFixture&, QFLayer& target) { target.loadSounds (storedList); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto beforeInstance = QFLargePageArena::getBytesInUse();
        PlayingFixture fixture;
        EXPECT_LT (QFLargePageArena::getBytesInUse() - beforeInstance, oneLayersSources)
            << "a prepared instance without sounds has made none";

        constexpr int target = 2;
        const auto beforeSound = QFLargePageArena::getBytesInUse();
        c.give (fixture, fixture.layer (target));
        const auto grown = QFLargePageArena::getBytesInUse() - beforeSound;
        EXPECT_GE (grown, oneLayersSources) << "the layer made its sources";
        EXPECT_LT (grown, 2 * oneLayersSources) << "and only that layer";

        const auto beforeSecond = QFLargePageArena::getBytesInUse();
        fixture.addSound (PlayingFixture::describe (fixture.constant (0.5f), { 60, 61 }, 60), target);
        EXPECT_LT (QFLargePageArena::getBytesInUse() - beforeSecond, oneLayersSources) << "once";

        fixture.play (PlayingFixture::noteOn (60), 4 * PlayingFixture::blockSize);
        EXPECT_GT (peakOf (fixture.main), 0.1f) << "a note on the layer sounds";
    }
}
