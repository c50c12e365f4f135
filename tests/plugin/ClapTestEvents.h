#pragma once

#include "plugin/clap/QFClapAbi.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

/** Events and event lists as a CLAP host makes them. */
namespace claptest
{
template <typename Event>
Event withHeader (uint16_t type)
{
    Event event {};
    event.header.size = sizeof (Event);
    event.header.spaceId = qfclap::coreEventSpaceId;
    event.header.type = type;
    return event;
}

inline qfclap::NoteEvent noteEvent (uint16_t type, int16_t key, double velocity, int16_t channel = 0, int16_t port = 0)
{
    auto event = withHeader<qfclap::NoteEvent> (type);
    event.noteId = -1;
    event.portIndex = port;
    event.channel = channel;
    event.key = key;
    event.velocity = velocity;
    return event;
}

inline qfclap::MidiEvent midiEvent (uint8_t status, uint8_t data1, uint8_t data2, uint16_t port = 0)
{
    auto event = withHeader<qfclap::MidiEvent> (qfclap::eventMidi);
    event.portIndex = port;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return event;
}

/** The host's input list: copies of the events, in the order added, each at its given time. */
class InputEventList
{
public:
    InputEventList()
    {
        list.context = this;
        list.size = [] (const qfclap::InputEvents* self) { return (uint32_t) from (self).events.size(); };
        list.get = [] (const qfclap::InputEvents* self, uint32_t index) -> const qfclap::EventHeader*
        {
            auto& events = from (self).events;
            return index < events.size() ? reinterpret_cast<const qfclap::EventHeader*> (events[index].get()) : nullptr;
        };
    }

    InputEventList (const InputEventList&) = delete;
    InputEventList& operator= (const InputEventList&) = delete;

    template <typename Event>
    void add (Event event, uint32_t time)
    {
        event.header.time = time;
        addBytes (&event, sizeof (event));
    }

    /** Adds the first size bytes of an event as they are (for events the host got wrong). */
    void addBytes (const void* event, size_t size)
    {
        // operator new[] aligns for any fundamental type, as the events need.
        auto copy =
            std::make_unique<std::max_align_t[]> ((size + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t));
        std::memcpy (copy.get(), event, size);
        events.push_back (std::move (copy));
    }

    const qfclap::InputEvents& get() const noexcept { return list; }

private:
    static InputEventList& from (const qfclap::InputEvents* self)
    {
        return *static_cast<InputEventList*> (self->context);
    }

    qfclap::InputEvents list {};
    std::vector<std::unique_ptr<std::max_align_t[]>> events;
};

/** The host's output list: keeps the MIDI events pushed, up to a capacity. */
class OutputEventList
{
public:
    explicit OutputEventList (size_t capacityToUse = std::numeric_limits<size_t>::max()) : capacity (capacityToUse)
    {
        list.context = this;
        list.tryPush = [] (const qfclap::OutputEvents* self, const qfclap::EventHeader* event)
        {
            auto& owner = *static_cast<OutputEventList*> (self->context);
            if (owner.pushed >= owner.capacity)
                return false;
            ++owner.pushed;
            if (event->type == qfclap::eventMidi && event->size >= sizeof (qfclap::MidiEvent))
                owner.midi.push_back (*reinterpret_cast<const qfclap::MidiEvent*> (event));
            return true;
        };
    }

    OutputEventList (const OutputEventList&) = delete;
    OutputEventList& operator= (const OutputEventList&) = delete;

    const qfclap::OutputEvents& get() const noexcept { return list; }

    std::vector<qfclap::MidiEvent> midi;

private:
    qfclap::OutputEvents list {};
    size_t capacity;
    size_t pushed = 0;
};
} // namespace claptest
