#pragma once

#include "parameters/QFParameterBase.h"

#include <atomic>

class QFModulationConnection;

/** A stored, automatable setting: one normalised value (usually 0..1) beside its default.

    The stored value is written on the message thread and read on the audio thread without a lock,
    so it is a relaxed atomic. While a modulation link or an effect binding feeds the parameter, it
    points at that connection; the connection's owner sets and clears the pointer, the parameter
    only reads through it. Parameters carry no name and no listeners: their owner names, stores and
    announces them. */
class QFParameter : public QFParameterBase
{
public:
    explicit QFParameter (float defaultNormalisedValue) noexcept;
    /** Lets go of the connection that feeds it, which then never touches it again. */
    ~QFParameter() override;

    /** The stored value, or what the attached connection makes of its source. */
    float getValue() const override;

    float getStoredValue() const noexcept { return value.load (std::memory_order_relaxed); }
    void setStoredValue (float newNormalisedValue) noexcept
    {
        value.store (newNormalisedValue, std::memory_order_relaxed);
    }
    float getDefaultValue() const noexcept { return defaultValue; }

    QFModulationConnection* getConnection() const noexcept { return connection.load (std::memory_order_acquire); }
    void setConnection (QFModulationConnection* newConnection) noexcept
    {
        connection.store (newConnection, std::memory_order_release);
    }

private:
    const float defaultValue;
    std::atomic<float> value;
    std::atomic<QFModulationConnection*> connection { nullptr };

    QFParameter (const QFParameter&) = delete;
    QFParameter& operator= (const QFParameter&) = delete;
};
