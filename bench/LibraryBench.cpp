#include "core/QFDefaultFolders.h"
#include "core/QFDocumentTypes.h"
#include "core/qfl/ThreadPool.h"
#include "library/QFLibraryDocument.h"
#include "library/QFLibraryManager.h"
#include "library/QFPresetKey.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int numPacks = 50;
constexpr int presetsPerPack = 100;
constexpr int listingRepeats = 5;

using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** A library of 5,000 presets in 50 packs, written once per run into the run's data folder: every
    preset is a whole state document as the instrument writes it, with tags that vary by preset,
    and the index lists every pack with its presets. */
class GeneratedLibrary
{
public:
    static const GeneratedLibrary& get()
    {
        static const GeneratedLibrary library;
        return library;
    }

    std::vector<juce::String> keys;

private:
    GeneratedLibrary()
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        QFProcessor processor;
        auto& library = processor.getManager().getLibraryManager();
        juce::XmlElement preset (QFDocumentTypes::presetTypeId);
        processor.getManager().getState (preset, QFSerializationMode::preset);

        for (int pack = 0; pack < numPacks; ++pack)
        {
            QFLibraryManager::Pack record;
            record.name = "Pack " + juce::String (pack + 1);
            for (int i = 0; i < presetsPerPack; ++i)
            {
                const auto key = QFPresetKey::makePackKey (record.name, "Preset " + juce::String (i + 1));
                preset.setAttribute ("t0", 128 + (i % 14));
                preset.setAttribute ("t1", 1 + (i + pack) % 67);
                preset.setAttribute ("t2", 0);
                QFLibraryDocument::write (preset, library.getPresetFile (key));
                record.presets.insert (key);
                keys.push_back (key);
            }
            library.packs.push_back (record);
        }
        library.saveContent();
        while (qfl::ThreadPool::getSharedInstance()->getNamesOfAllJobs (false).contains (
            qfl::ThreadPool::libraryIndexSaveJobName))
            juce::Thread::sleep (1);
    }
};

/** Lists every file below the preset folders, names only: the least any reading of the library
    can cost. */
int listPresetFolders()
{
    int count = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (QFDefaultFolders::get().presetsFolder, true, "*", juce::File::findFiles))
        count += entry.getFile().getFileName().isNotEmpty() ? 1 : 0;
    return count;
}

double directoryListingMilliseconds()
{
    const auto start = Clock::now();
    for (int repeat = 0; repeat < listingRepeats; ++repeat)
        benchmark::DoNotOptimize (listPresetFolders());
    return millisecondsSince (start) / listingRepeats;
}

void reportAgainstListing (benchmark::State& state, double totalMilliseconds)
{
    const auto perOperation = totalMilliseconds / (double) state.iterations();
    state.counters["ms_per_op"] = perOperation;
    state.counters["x_listing"] = perOperation / directoryListingMilliseconds();
}

/** Listing the folders, for reference. */
void listLibraryFolders (benchmark::State& state)
{
    GeneratedLibrary::get();
    for (auto _ : state)
        benchmark::DoNotOptimize (listPresetFolders());
}
BENCHMARK (listLibraryFolders)->Unit (benchmark::kMillisecond);

/** loadContent over the library: the user folder scanned, the index read and every pack entry's
    file checked. */
void loadLibraryContent (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    GeneratedLibrary::get();
    QFProcessor processor;
    auto& library = processor.getManager().getLibraryManager();

    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        library.loadContent();
        total += millisecondsSince (start);
    }
    if (library.packs.size() != (size_t) numPacks)
        state.SkipWithError ("the library was not read");
    reportAgainstListing (state, total);
}
BENCHMARK (loadLibraryContent)->Unit (benchmark::kMillisecond);

/** One pass of the browser's filter over every preset: range(0) 0 filters by search text (no file
    read), 1 by category and tag (each preset's root element read). */
void filterEveryPreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto& generated = GeneratedLibrary::get();
    QFProcessor processor;
    auto& library = processor.getManager().getLibraryManager();
    if (state.range (0) == 0)
    {
        library.setPresetFilterWildcard ("preset 1");
    }
    else
    {
        library.setPresetFilterCategory (130);
        library.setPresetFilterTags ({ 5, 9, 0 });
    }

    double total = 0.0;
    int matching = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        matching = 0;
        for (const auto& key : generated.keys)
            matching += library.presetMatchesFilter (key) ? 1 : 0;
        total += millisecondsSince (start);
    }
    state.counters["matching"] = matching;
    reportAgainstListing (state, total);
}
BENCHMARK (filterEveryPreset)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
