#include "model/QFModel.h"
#include "model/QFState.h"
#include "performance/QFXYPadEngine.h"
#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int subBlockLength = 128;

/** A running movement moves the point and recomputes the gains on every sample: the pad's whole
    cost on the audio thread, per block of four sub-blocks. */
void moveThePoint (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QFProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    auto& pad = processor.getManager().getModel().getLiveState().getXYPad();
    pad.setLayerEnabled (3, (int) state.range (1) == 4);
    pad.setActive (true);
    pad.setMovementActive (true);
    pad.setMovementShapeSelected ((QFMovementShapes) state.range (0));

    for (auto _ : state)
    {
        for (int done = 0; done < blockSize; done += subBlockLength)
            pad.process (subBlockLength);
        benchmark::DoNotOptimize (pad.getLayerGain (0));
    }
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
// Shape, number of layers taking part.
BENCHMARK (moveThePoint)
    ->Args ({ (int) QFMovementShapes::circle, 4 })
    ->Args ({ (int) QFMovementShapes::square, 3 })
    ->Args ({ (int) QFMovementShapes::randomMove, 4 })
    ->Unit (benchmark::kMicrosecond);
} // namespace
