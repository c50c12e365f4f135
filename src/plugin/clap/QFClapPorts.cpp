/*
 * Describes a fixed port layout from constants, without needing a plugin instance. The host asks
 * for a count and then for each index below it; an index outside the layout returns false and
 * leaves the record untouched.
 */
#include "plugin/clap/QFClapPorts.h"

#include <cstring>
#include <iterator>

namespace
{
constexpr const char* outputNames[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
// Adding an output without a name would let getAudioPort read past the table, so a mismatch stops
// the build.
static_assert (std::size (outputNames) == QFClapPorts::numAudioOutputs);

constexpr qfclap::Id mainOutputId = 0;
constexpr qfclap::Id noteInputId = 0;
constexpr qfclap::Id noteOutputId = 1;

void copyName (char (&target)[qfclap::nameSize], const char* name)
{
    // strncpy adds no terminator when the name fills its limit; zeroing first and copying one byte
    // less guarantees one.
    std::memset (target, 0, sizeof (target));
    std::strncpy (target, name, sizeof (target) - 1);
}
} // namespace

uint32_t QFClapPorts::countAudioPorts (bool isInput)
{
    return isInput ? 0 : numAudioOutputs;
}

bool QFClapPorts::getAudioPort (uint32_t index, bool isInput, qfclap::AudioPortInfo& info)
{
    if (isInput || index >= numAudioOutputs)
        return false;

    // The id equals the index, so port 3 has id 3. Reordering outputNames would give existing ids
    // a different meaning.
    info.id = mainOutputId + index;
    copyName (info.name, outputNames[index]);
    info.flags = index == 0 ? qfclap::audioPortIsMain : 0u;
    info.channelCount = channelsPerPort;
    info.portType = qfclap::portTypeStereo;
    // There is no input that an output could share its buffer with.
    info.inPlacePair = qfclap::invalidId;
    return true;
}

uint32_t QFClapPorts::countNotePorts (bool)
{
    return 1;
}

bool QFClapPorts::getNotePort (uint32_t index, bool isInput, qfclap::NotePortInfo& info)
{
    if (index != 0)
        return false;

    if (isInput)
    {
        // The processor reads MIDI, MPE included (from MIDI channels), just as the VST3 gets it.
        info.id = noteInputId;
        info.supportedDialects = qfclap::noteDialectClap | qfclap::noteDialectMidi | qfclap::noteDialectMidiMpe;
        info.preferredDialect = qfclap::noteDialectMidi;
        copyName (info.name, "MIDI Input");
    }
    else
    {
        info.id = noteOutputId;
        info.supportedDialects = qfclap::noteDialectMidi;
        info.preferredDialect = qfclap::noteDialectMidi;
        copyName (info.name, "MIDI Output");
    }
    return true;
}
