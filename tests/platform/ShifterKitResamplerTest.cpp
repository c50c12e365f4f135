#include "platform/QFShifterKit.h"
#include "platform/QFShifterKitResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int channels = 2;
constexpr int maxPush = ztxMaxBlockSize;

/** The output of resampling input at ratio, pushed in pieces of the sizes given in turn (and
    drained after each push). */
std::vector<float> resampleInPieces (const std::vector<float>& input, double ratio, const std::vector<int>& pieceSizes)
{
    QFShifterKitResampler resampler (channels, maxPush);
    resampler.setRatio (ratio);
    std::vector<float> output, left ((size_t) maxPush * 16), right (left.size());
    float* outputs[] = { left.data(), right.data() };
    size_t next = 0;
    for (size_t piece = 0; next < input.size(); ++piece)
    {
        const int size = std::min ((int) (input.size() - next), pieceSizes[piece % pieceSizes.size()]);
        const float* inputs[] = { input.data() + next, input.data() + next };
        resampler.push (inputs, size);
        next += (size_t) size;
        for (int written; (written = resampler.pull (outputs, (int) left.size())) > 0;)
            output.insert (output.end(), left.begin(), left.begin() + written);
    }
    return output;
}
} // namespace

// However the input arrives (a sample at a time, in blocks, in pieces of changing sizes), the
// output is the same and finite: an output sample reads only input already pushed, also when the
// input held fills the resampler's history to its end.
TEST (ShifterKitResampler, TheOutputIsTheSameHoweverTheInputArrives)
{
    std::vector<float> input (6000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin (0.05 * (double) i);

    for (const double ratio : { 0.5, 1.0, 1.5, 3.0 })
    {
        SCOPED_TRACE (testing::Message() << "ratio " << ratio);
        const auto inBlocks = resampleInPieces (input, ratio, { maxPush });
        ASSERT_GT (inBlocks.size(), input.size() / ratio * 0.9);
        for (const auto& pieces : { std::vector<int> { 1 }, std::vector<int> { 7, 300, 1, 512, 64 } })
        {
            const auto other = resampleInPieces (input, ratio, pieces);
            ASSERT_EQ (other.size(), inBlocks.size());
            for (size_t i = 0; i < other.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (other[i])) << "at " << i;
                ASSERT_NEAR (other[i], inBlocks[i], 1.0e-5f) << "at " << i;
            }
        }
    }
}
