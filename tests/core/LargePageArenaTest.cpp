/*
 * Tests the allocator that hands out aligned memory blocks, and the object and audio buffer types
 * used with it. Callers give back a block with the same size they asked for, since freed memory is
 * reused by size. The tests fill blocks to detect overlap, compare the bytes in use with a count
 * taken at the start, and allocate from several threads at once. That count belongs to the whole
 * arena, so a test that leaks shows up as a difference.
 */
#include "core/QFFixedAudioBuffer.h"
#include "core/QFLargePageArena.h"
#include "core/QFLargePageObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
bool isAligned (const void* memory)
{
    return reinterpret_cast<std::uintptr_t> (memory) % QFLargePageArena::alignment == 0;
}

// The virtual destructor is what lets a delete through SmallBase free the block with the size of
// the real object, here LargeDerived.
struct SmallBase : QFLargePageObject
{
    virtual ~SmallBase() = default;
    char small[24] {};
};

// Over 5000 bytes against a base of a few dozen, so that freeing with the base's size would show
// in the count.
struct LargeDerived : SmallBase
{
    char large[5000] {};
};
} // namespace

TEST (LargePageArenaTest, BlocksAreAlignedDisjointAndReusedOnlyForTheirOwnSize)
{
    // Memory may already be in use when the test starts, so later counts are compared with this
    // one and not with zero.
    const auto before = QFLargePageArena::getBytesInUse();
    const size_t sizes[] = { 1, 64, 100, 4096, 70000 };
    std::vector<std::pair<char*, size_t>> blocks;
    for (int round = 0; round < 3; ++round)
        for (const auto size : sizes)
        {
            auto* memory = static_cast<char*> (QFLargePageArena::allocate (size));
            ASSERT_TRUE (isAligned (memory));
            // Each round writes its own number into the whole block. Block 7 is the third of round
            // 1, and 7 / 5 + 1 = 2 is the value expected in the check below.
            std::memset (memory, round + 1, size);
            blocks.emplace_back (memory, size);
        }

    // Each block kept what was written into it: none overlaps another.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t b = 0; b < blocks[i].second; ++b)
            ASSERT_EQ (blocks[i].first[b], (char) (i / std::size (sizes) + 1));
    EXPECT_GT (QFLargePageArena::getBytesInUse(), before);

    auto* freedSmall = blocks[1].first; // 64 bytes
    QFLargePageArena::deallocate (freedSmall, 64);
    // The 64-byte block is free at this moment, and handing it out for 4096 bytes would run over
    // its neighbours.
    auto* larger = QFLargePageArena::allocate (4096);
    EXPECT_NE (larger, freedSmall);
    auto* sameSize = QFLargePageArena::allocate (64);
    EXPECT_EQ (sameSize, freedSmall);

    QFLargePageArena::deallocate (larger, 4096);
    QFLargePageArena::deallocate (sameSize, 64);
    // The entry at index 1 was freed by hand above; left in the list, it would be freed a second
    // time by the loop.
    blocks.erase (blocks.begin() + 1);
    for (auto& [memory, size] : blocks)
        QFLargePageArena::deallocate (memory, size);
    EXPECT_EQ (QFLargePageArena::getBytesInUse(), before);
}

TEST (LargePageArenaTest, BlocksLargerThanARegionStandAlone)
{
    // One byte more than a region holds is the smallest size that cannot fit into one.
    const auto size = QFLargePageArena::regionBytes + 1;
    auto* memory = static_cast<char*> (QFLargePageArena::allocate (size));
    ASSERT_TRUE (isAligned (memory));
    memory[0] = 1;
    // Writing the first and the last byte shows that the whole length can be used, not just its
    // beginning.
    memory[size - 1] = 2;
    auto* next = static_cast<char*> (QFLargePageArena::allocate (64));
    // The small block has to lie wholly before or wholly after the large one.
    EXPECT_TRUE (next + 64 <= memory || next >= memory + size);
    QFLargePageArena::deallocate (next, 64);
    QFLargePageArena::deallocate (memory, size);
}

TEST (LargePageArenaTest, ObjectsDeletedThroughTheirBaseGiveBackTheirWholeSize)
{
    // A wrong size would file the block under the base's size, and a later base object would
    // overlap whatever came after it.
    const auto before = QFLargePageArena::getBytesInUse();
    {
        std::unique_ptr<SmallBase> object = std::make_unique<LargeDerived>();
        EXPECT_TRUE (isAligned (object.get()));
        // The subtraction is unsigned, which is fine as long as the count does not fall below its
        // starting value.
        EXPECT_GE (QFLargePageArena::getBytesInUse() - before, sizeof (LargeDerived));
    }
    EXPECT_EQ (QFLargePageArena::getBytesInUse(), before);

    auto small = std::make_unique<SmallBase>();
    auto other = std::make_unique<LargeDerived>();
    // Marks the very last byte of the large object. Filling the small one afterwards must leave it
    // alone, which would fail if the two shared memory.
    other->large[sizeof (other->large) - 1] = 7;
    std::memset (small->small, 1, sizeof (small->small));
    EXPECT_EQ (other->large[sizeof (other->large) - 1], 7);
}

TEST (LargePageArenaTest, ThreadsAllocatingAtOnceGetDistinctBlocks)
{
    constexpr int numThreads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<void*>> taken (numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&taken, t]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    taken[(size_t) t].push_back (QFLargePageArena::allocate (128));
                    // Frees every third block at once, so that blocks return to the arena while
                    // other threads allocate. Of 500 rounds 167 are freed (0, 3, up to 498), which
                    // leaves 333 blocks per thread and 1332 in all.
                    if (i % 3 == 0)
                    {
                        QFLargePageArena::deallocate (taken[(size_t) t].back(), 128);
                        // A freed block may rightly go to another thread, so it must leave the
                        // list or it would look like a duplicate.
                        taken[(size_t) t].pop_back();
                    }
                }
            });
    for (auto& thread : threads)
        thread.join();

    std::set<void*> distinct;
    size_t count = 0;
    for (auto& list : taken)
    {
        distinct.insert (list.begin(), list.end());
        count += list.size();
    }
    // The set merges equal addresses while count does not, so a difference means that one block
    // was handed out to two holders.
    EXPECT_EQ (distinct.size(), count);
    for (auto& list : taken)
        for (auto* memory : list)
            QFLargePageArena::deallocate (memory, 128);
}

TEST (FixedAudioBufferTest, StartsSilentAndKeepsItsSamplesInsideTheObject)
{
    auto holder = std::make_unique<QFFixedAudioBuffer<2, 256>>();
    auto& buffer = holder->get();
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 256);

    // The byte range of the object itself. Each channel's 256 floats, its end included, must fall
    // inside it, which shows that the samples are not in a separate allocation.
    const auto* begin = reinterpret_cast<const char*> (holder.get());
    const auto* end = begin + sizeof (*holder);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* samples = reinterpret_cast<const char*> (buffer.getReadPointer (channel));
        EXPECT_TRUE (samples >= begin && samples + 256 * sizeof (float) <= end);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ (buffer.getSample (channel, i), 0.0f);
    }
}
