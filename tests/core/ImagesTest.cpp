/*
 * Tests the shared table that hands out decoded images by key. The table lives as long as somebody
 * holds a reference to it, so most tests first take one from getOrCreateSharedInstance and keep it
 * to the end, while the last test lets every reference go to see the table vanish. Another test
 * scans the program's source text for literal keys and checks each against the table. A reference
 * left over from one test would upset the last one, which expects to start with no table.
 */
#include "core/QFImages.h"
#include "processor/QFProcessor.h"

#include "QFImageData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** Adds the key of each getDrawable ("key") call in a source text: spaces and line breaks may lie
    around the parenthesis. Read by hand: the standard library's regular expressions draw
    warnings from its own headers in the sanitized builds. */
void addLiteralLookups (const juce::String& text, std::set<std::string>& keys)
{
    const juce::String call ("getDrawable");
    // The search resumes after the name just found, so it moves forward on every pass, also when
    // the loop continues early.
    for (int at = text.indexOf (call); at >= 0; at = text.indexOf (at + call.length(), call))
    {
        const auto afterCall = text.substring (at + call.length()).trimStart();
        if (! afterCall.startsWithChar ('('))
            continue;
        const auto argument = afterCall.substring (1).trimStart();
        // Starts at index 1 to step over the opening quote. For ("dice") the argument begins at
        // the quote, end is 5 and substring (1, 5) is dice. Without a closing quote end is -1, and
        // an argument that begins with anything but a quote is passed over.
        const auto end = argument.indexOfChar (1, '"');
        if (argument.startsWithChar ('"') && end > 0)
            keys.insert (argument.substring (1, end).toStdString());
    }
}

/** Every key that the program's sources ask the image table for as a literal. */
std::set<std::string> keysUsedInTheSources()
{
    std::set<std::string> keys;
    // The build supplies the folder as a string literal, and the sources are read when the test
    // runs, so they must still be there.
    const juce::File sources (juce::String (PLINKMOOR_SOURCE_DIR) + "/src");
    for (const auto& entry : juce::RangedDirectoryIterator (sources, true, "*.cpp;*.h", juce::File::findFiles))
        addLiteralLookups (entry.getFile().loadFileAsString(), keys);
    return keys;
}
} // namespace

TEST (Images, TableHoldsEveryEmbeddedImageUnderItsKey)
{
    const auto images = QFImages::getOrCreateSharedInstance();
    EXPECT_EQ (images->size(), (size_t) QFImageData::namedResourceListSize);
    EXPECT_EQ (images->size(), 210u);

    for (int i = 0; i < QFImageData::namedResourceListSize; ++i)
    {
        const juce::String name (QFImageData::namedResourceList[i]);
        SCOPED_TRACE (name);
        // Table names end in "_svg" or "_png", and dropping four characters gives the key:
        // "dice_svg" becomes "dice".
        auto* drawable = images->get (name.dropLastCharacters (4));
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
        if (name.endsWith ("_png"))
        {
            // Bounds alone would not show that pixels were decoded, so the pictures are also
            // checked for a valid image inside the drawable.
            auto* picture = dynamic_cast<juce::DrawableImage*> (drawable);
            ASSERT_NE (picture, nullptr);
            EXPECT_TRUE (picture->getImage().isValid());
        }
    }
}

TEST (Images, LookupsFromSeveralThreadsAtOnceShareOneDecodedImage)
{
    const auto images = QFImages::getOrCreateSharedInstance();
    const std::vector<juce::String> keys { "Plinkmoor_INIT", "Sounds_Menu_FX", "warning", "dice" };
    constexpr int numThreads = 4;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed.
    std::vector<std::vector<juce::Drawable*>> found (numThreads);
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                // Holds the threads until all have been created; otherwise the first could finish
                // its lookups before the last one starts.
                while (! go.load())
                    std::this_thread::yield();
                for (const auto& key : keys)
                    found[(size_t) t].push_back (images->get (key));
            });
    go = true;
    for (auto& thread : threads)
        thread.join();

    for (size_t k = 0; k < keys.size(); ++k)
    {
        // Rules out null first, since the comparisons below would also pass if every thread had
        // got null. Index k means the same key in each inner vector because all threads walk keys
        // in order.
        ASSERT_NE (found[0][k], nullptr) << keys[k];
        for (int t = 1; t < numThreads; ++t)
            EXPECT_EQ (found[(size_t) t][k], found[0][k]) << keys[k];
        EXPECT_EQ (images->get (keys[k]), found[0][k]);
    }
}

TEST (Images, KeysAreNamesWithoutTheirKindAndUnknownKeysThrow)
{
    // Looks unused but must stay: without a table getDrawable returns null even for a known key,
    // and the checks for a throw below would fail.
    const auto images = QFImages::getOrCreateSharedInstance();
    EXPECT_NE (QFImages::getDrawable ("pointer_down_off"), nullptr);
    EXPECT_NE (QFImages::getDrawable ("Plinkmoor_INIT"), nullptr);
    EXPECT_NE (QFImages::getDrawable ("xy_tri_off"), QFImages::getDrawable ("zy_tri_off"));
    // Lookups are exact: the resource suffix, another case and the empty string are all unknown
    // keys.
    for (const char* key : { "pointer_down_off_svg", "Plinkmoor_INIT_png", "", "POINTER_DOWN_OFF", "nothing" })
        EXPECT_THROW (QFImages::getDrawable (key), std::out_of_range) << key;
}

TEST (Images, EveryKeyTheSourcesAskForIsInTheTable)
{
    // One missing asset would throw while the editor is built.
    const auto images = QFImages::getOrCreateSharedInstance();
    const auto used = keysUsedInTheSources();
    // An empty set would let the loop below pass without checking anything, for instance if the
    // source folder had moved.
    EXPECT_FALSE (used.empty());
    for (const auto& key : used)
        EXPECT_TRUE (images->contains (key)) << key;
}

TEST (Images, ProcessorsShareOneTableThatGoesWithTheLast)
{
    // With no table, a lookup gives null and does not throw. An unknown key throws only once a
    // table exists.
    EXPECT_EQ (QFImages::getSharedInstance(), nullptr);
    EXPECT_EQ (QFImages::getDrawable ("warning"), nullptr);

    auto first = std::make_unique<QFProcessor>();
    auto table = QFImages::getSharedInstance();
    ASSERT_NE (table, nullptr);
    // A weak pointer lets the test see the table's end without keeping it alive.
    std::weak_ptr<QFImages> watched = table;
    {
        // The second processor dies at the end of this block, and the table must outlast it
        // because the first still holds it.
        QFProcessor second;
        EXPECT_EQ (QFImages::getSharedInstance(), table);
        EXPECT_EQ (QFImages::getOrCreateSharedInstance(), table);
    }
    EXPECT_EQ (QFImages::getSharedInstance(), table);

    // Gone with the last processor (and this test's own reference); the next one builds anew.
    table.reset();
    first.reset();
    // The table goes only when both the test's pointer and the processor are released, so both
    // resets have to come before this check.
    EXPECT_TRUE (watched.expired());
    EXPECT_EQ (QFImages::getSharedInstance(), nullptr);

    QFProcessor later;
    EXPECT_NE (QFImages::getSharedInstance(), nullptr);
    EXPECT_NE (QFImages::getDrawable ("warning"), nullptr);
}
