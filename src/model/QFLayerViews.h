#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** Per-layer output views into the host buffer, one per layer bus; null where the layer's bus is
    missing or disabled. The views refer to the host's channels and own no memory. */
using QFLayerViews = std::array<juce::AudioBuffer<float>*, 4>;
