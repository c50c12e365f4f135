#pragma once

#include "core/qfl/PackedRecord.h"
#include "parameters/QFParameterBool.h"
#include "parameters/QFParameterEnum.h"
#include "parameters/QFParameterRanged.h"

#include <tuple>

/** How parameters are kept positionally as the fields of a packed record: one field per parameter,
    in the order given, typed after the parameter's class. A switch is one byte, a real value a
    float32, a whole number an int32, and a choice the int32 (or, for one-byte values, the byte) of
    its listed value, read back as its entry's position. Values are the stored (unmodulated) typed
    settings. */
class QFParameterRecord
{
public:
    template <typename... Parameters>
    static juce::String toText (const std::tuple<Parameters&...>& fields)
    {
        qfl::PackedRecord record;
        std::apply ([&record] (const auto&... parameter) { (write (record, parameter), ...); }, fields);
        return record.toText();
    }

    /** Reads the fields that the record holds; a text that does not decode, or a field that the
        record does not hold, leaves the parameter as it was. */
    template <typename... Parameters>
    static void load (const juce::String& text, size_t maxBytes, const std::tuple<Parameters&...>& fields)
    {
        auto record = qfl::PackedRecord::fromText (text, maxBytes);
        if (record.has_value())
            std::apply ([&record] (auto&... parameter) { (read (*record, parameter), ...); }, fields);
    }

    static void write (qfl::PackedRecord& record, const QFParameterBool& parameter);
    static void write (qfl::PackedRecord& record, const QFParameterRanged<float>& parameter);
    static void write (qfl::PackedRecord& record, const QFParameterRanged<int>& parameter);
    template <typename T>
    static void write (qfl::PackedRecord& record, const QFParameterEnum<T>& parameter)
    {
        if constexpr (sizeof (T) == 1)
            record.writeUInt8 ((juce::uint8) parameter.getStoredTyped());
        else
            record.writeInt32 ((juce::int32) parameter.getStoredTyped());
    }

    static void read (qfl::PackedRecord& record, QFParameterBool& parameter);
    /** Limited to the parameter's range; a value that is not finite leaves the parameter as it was. */
    static void read (qfl::PackedRecord& record, QFParameterRanged<float>& parameter);
    /** Limited to the parameter's range. */
    static void read (qfl::PackedRecord& record, QFParameterRanged<int>& parameter);
    template <typename T>
    static void read (qfl::PackedRecord& record, QFParameterEnum<T>& parameter)
    {
        juce::int32 position = 0;
        bool held = false;
        if constexpr (sizeof (T) == 1)
        {
            juce::uint8 byte = 0;
            held = record.readUInt8 (byte);
            position = byte;
        }
        else
        {
            held = record.readInt32 (position);
        }
        if (held)
            parameter.setStoredValue (parameter.normalisedFromIndex (position));
    }
};
