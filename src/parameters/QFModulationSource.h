#pragma once

#include "parameters/QFParameterBase.h"

#include <atomic>

/** A modulation source: one current value, written by its owner (an engine, a controller, a
    per-note MPE value) and read by the links that it drives. */
class QFModulationSource : public QFParameterBase
{
public:
    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<float> value { 0.0f };
};
