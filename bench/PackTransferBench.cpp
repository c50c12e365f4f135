/*
 * Times the export of a large sample pack and its import again, each once stored as WAV and once
 * as FLAC. The samples and presets are generated on first use and shared by all runs through a
 * static object. The export benchmark lists them as a pack, writes the pack file and leaves its
 * path in a static map; the import benchmark takes the file from there, so it depends on an export
 * with the same flag earlier in the same process. Both turn their summed time into the same
 * counters through report.
 */
#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryManager.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace
{
constexpr int numSamples = 20;
constexpr double sampleRate = 44100.0;
constexpr int numChannels = 2;
constexpr int bytesPerFrame = numChannels * 2;
/** 10 MB of 16-bit stereo frames per sample, 200 MB in all. */
constexpr juce::int64 framesPerSample = 10 * 1024 * 1024 / bytesPerFrame;
// The 2621440 frames of a sample are exactly 40 of these blocks.
constexpr int writeBlock = 65536;
const juce::String packName ("Bench Pack");
const juce::String sampleFolderName ("Bench Samples");

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Twenty WAV samples of 10 MB each (a tone under seeded noise, so that FLAC has real work and
    no easy silence) in the sample library, and one preset per sample, written once per run. The
    presets are user presets of the pack, so the pack's own preset folder stays free for imports. */
class GeneratedPackSamples
{
public:
    static const GeneratedPackSamples& get()
    {
        // Built by the first call, which the export benchmark makes before its timed loop, so that
        // writing the samples is not measured.
        static const GeneratedPackSamples samples;
        return samples;
    }

    juce::int64 totalBytes = 0;
    double totalSeconds = 0.0;
    QFKeySet presetKeys;

private:
    GeneratedPackSamples()
    {
        const auto folder = QFDefaultFolders::get().defaultLibraryFolder.getChildFile (sampleFolderName);
        folder.createDirectory();
        const auto presets = QFDefaultFolders::get().presetsFolder.getChildFile ("User");
        juce::Random random (20261217);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto name = "Sample " + juce::String (i + 1) + ".wav";
            writeSample (folder.getChildFile (name), random, 110.0 * (i + 1));
            // The size is read after writeSample has returned: the writer's destructor has then
            // completed the header and closed the file.
            totalBytes += folder.getChildFile (name).getSize();
            totalSeconds += (double) framesPerSample / sampleRate;

            // The smallest preset that refers to a sample: one layer with one sound, whose file is
            // given relative to the library folder, as in "Bench Samples\Sample 1.wav".
            juce::XmlElement preset (QFDocumentTypes::presetTypeId);
            preset.setAttribute ("v", QFDocumentTypes::formatVersion);
            auto* layers = preset.createNewChildElement ("Layers");
            layers->createNewChildElement ("L")
                ->createNewChildElement ("Sounds")
                ->createNewChildElement ("S")
                ->setAttribute ("f0", sampleFolderName + "\\" + name);
            // The key is a U followed by the file name without its extension: "UBench 3" stands
            // for "Bench 3.pmset" in the User folder. Key and file name must stay in step for the
            // pack to find its presets.
            const auto key = "UBench " + juce::String (i + 1);
            QFLibraryDocument::write (preset, presets.getChildFile (key.substring (1) + ".pmset"));
            presetKeys.insert (key);
        }
    }

    static void writeSample (const juce::File& file, juce::Random& random, double frequency)
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), sampleRate, numChannels, 16, {},
                                                    0));
        juce::AudioBuffer<float> block (numChannels, writeBlock);
        for (juce::int64 done = 0; done < framesPerSample; done += writeBlock)
        {
            const auto n = (int) std::min<juce::int64> (writeBlock, framesPerSample - done);
            // Both channels carry the same tone, with noise drawn separately for each. The phase
            // is taken from done + s, so the tone runs on across block borders, and the peak of
            // 0.4 + 0.025 stays below full scale.
            for (int channel = 0; channel < numChannels; ++channel)
                for (int s = 0; s < n; ++s)
                    block.setSample (channel, s,
                                     0.4f
                                             * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                 * (double) (done + s) / sampleRate)
                                         + 0.05f * (random.nextFloat() - 0.5f));
            writer->writeFromAudioSampleBuffer (block, 0, n);
        }
    }
};

/** The pack files written by the export benchmark, by FLAC flag, for the import benchmark. */
std::map<bool, juce::File>& exportedPacks()
{
    static std::map<bool, juce::File> files;
    return files;
}

// Takes the summed time of all iterations. MB_per_s counts the WAV files, not the pack file, so
// the stored and FLAC figures refer to the same amount of data. With 4 s over 2 iterations, a pack
// takes 2 s, which is about 100 MB/s and, for some 1189 s of audio, about 594 times real time.
void report (benchmark::State& state, double seconds)
{
    const auto& generated = GeneratedPackSamples::get();
    const auto perPack = seconds / (double) state.iterations();
    state.counters["seconds"] = perPack;
    state.counters["MB_per_s"] = (double) generated.totalBytes / (1024.0 * 1024.0) / perPack;
    state.counters["x_realtime"] = generated.totalSeconds / perPack;
}

// Exports the last pack in the list, so the caller must have added its own pack last. Each flag
// has its own file name, which keeps both packs on disk for the import.
juce::File exportOnce (QFLibraryManager& library, bool flac)
{
    const auto target = QFDefaultFolders::get().defaultLibraryFolder.getParentDirectory().getChildFile (
        flac ? "bench-flac.pmpack" : "bench-stored.pmpack");
    library.exportPack ((juce::int16) (library.packs.size() - 1), target, {}, flac);
    // The caller's clock runs until this returns, so the time includes the jobs and the file can
    // be used afterwards.
    library.waitForJobs();
    return target;
}

/** Exports the pack of 200 MB of WAV samples, stored as they are (0) or converted to FLAC (1). */
void exportPackOf200MB (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& generated = GeneratedPackSamples::get();
    const bool flac = state.range (0) != 0;
    QFProcessor processor;
    auto& library = processor.getManager().getLibraryManager();
    QFLibraryManager::Pack pack;
    pack.name = packName;
    pack.presets = generated.presetKeys;
    library.packs.push_back (pack);

    double seconds = 0.0;
    juce::File target;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        target = exportOnce (library, flac);
        seconds += secondsSince (start);
    }
    if (! target.existsAsFile())
        state.SkipWithError ("the pack was not written");
    exportedPacks()[flac] = target;
    state.counters["pack_MB"] = (double) target.getSize() / (1024.0 * 1024.0);
    report (state, seconds);
}
BENCHMARK (exportPackOf200MB)->Arg (0)->Arg (1)->Iterations (2)->Unit (benchmark::kSecond);

/** Imports that pack into a library of its own; the pack is removed again between runs. */
void importPackOf200MB (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const bool flac = state.range (0) != 0;
    // Without an earlier export this yields an empty File, which does not exist, and the benchmark
    // stops with an error.
    const auto packFile = exportedPacks()[flac];
    if (! packFile.existsAsFile())
    {
        state.SkipWithError ("run the export benchmark first");
        return;
    }

    QFProcessor processor;
    auto& library = processor.getManager().getLibraryManager();
    library.libraryPath = QFDefaultFolders::get().defaultLibraryFolder.getSiblingFile ("Import Library");

    // The library may list the packs of other benchmarks; the imported one comes last.
    const auto packsBefore = library.packs.size();
    double seconds = 0.0;
    bool imported = true;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        library.importPack (juce::URL (packFile));
        library.waitForJobs();
        seconds += secondsSince (start);

        // The removal below counts neither in the benchmark's own time nor in seconds, which has
        // already been summed.
        state.PauseTiming();
        // One failed import marks the whole run as failed, as later successes cannot set the flag
        // back.
        imported = imported && library.packs.size() == packsBefore + 1;
        // Removing only when the list has grown protects the packs that were there before. With 1
        // pack before, the import makes 2, index 1 is removed, and the next iteration starts from
        // 1 again.
        if (library.packs.size() > packsBefore)
            library.removePack ((juce::int16) (library.packs.size() - 1), true);
        state.ResumeTiming();
    }
    if (! imported)
        state.SkipWithError ("the pack was not imported");
    report (state, seconds);
}
// Has to stay registered after the export benchmark, since benchmarks run in the order of their
// registration.
BENCHMARK (importPackOf200MB)->Arg (0)->Arg (1)->Iterations (2)->Unit (benchmark::kSecond);
} // namespace
