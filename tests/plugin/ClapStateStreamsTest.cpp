/*
 * Checks that chunk transfers through host streams end as failures when the stream answers with an
 * error, with no progress on a write, or with a count larger than asked. The stream is a stub
 * whose answer is fixed in advance and which counts its calls.
 */
#include "plugin/clap/QFClapStateStreams.h"

#include <gtest/gtest.h>

namespace
{
/** A host stream that answers every call with the same count (clamped to what was asked when
    honest). */
struct FixedAnswer
{
    int64_t answer;
    bool honest;
    int calls = 0;

    static int64_t answerFor (void* context, uint64_t size)
    {
        auto& self = *static_cast<FixedAnswer*> (context);
        ++self.calls;
        // Clamping leaves 0 and -1 as they are; without it, 101 comes back even when 100 bytes
        // were asked for.
        return self.honest ? std::min<int64_t> (self.answer, (int64_t) size) : self.answer;
    }
};
} // namespace

TEST (ClapStateStreams, AWriteThatTakesNothingOrFailsEndsTheSaveAsAFailure)
{
    const juce::MemoryBlock chunk (100, true);
    for (const auto answer : { FixedAnswer { 0, true }, FixedAnswer { -1, true }, FixedAnswer { 101, false } })
    {
        // A copy, as the loop's answer is const and the callback counts calls through the context
        // pointer.
        auto host = answer;
        const qfclap::OutputStream stream { &host, [] (const qfclap::OutputStream* self, const void*, uint64_t size)
                                            { return FixedAnswer::answerFor (self->context, size); } };
        EXPECT_FALSE (QFClapStateStreams::writeAll (stream, chunk)) << answer.answer;
        EXPECT_EQ (host.calls, 1) << "no retrying a stream that is stuck";
    }
}

TEST (ClapStateStreams, AReadThatFailsOrClaimsMoreThanAskedEndsTheLoadAsAFailure)
{
    for (const auto answer : { FixedAnswer { -1, true }, FixedAnswer { 1 << 30, false } })
    {
        auto host = answer;
        const qfclap::InputStream stream { &host, [] (const qfclap::InputStream* self, void*, uint64_t size)
                                           { return FixedAnswer::answerFor (self->context, size); } };
        juce::MemoryBlock chunk;
        EXPECT_FALSE (QFClapStateStreams::readAll (stream, chunk)) << answer.answer;
    }
}
