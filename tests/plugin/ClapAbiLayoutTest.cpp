/*
 * Compares the compiler's size and field offsets for a list of plugin interface structures with
 * figures written out by hand. Two macros build one table row per structure or field, pairing a
 * name with a value from sizeof or offsetof and the expected number. The table is filled before
 * the test runs, and a single test walks it, so covering another structure means adding rows and
 * no new test code. Nothing here calls the module itself; only the declarations in the header are
 * under test.
 */
#include "plugin/clap/QFClapAbi.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// The module and its hosts meet only through these structures, so their sizes and field offsets
// must be the interface's documented ones. The expected figures are the documented layout on
// 64-bit Linux (pointers and doubles of 8 bytes, natural alignment).
static_assert (sizeof (void*) == 8, "the expected layouts below are those of 64-bit targets");
// The interface's bool is C's, one byte wide.
static_assert (sizeof (bool) == 1);

namespace
{
// One row of the table: a label, the value the compiler gives and the value the interface calls
// for. Sizes and offsets share this type because both are plain byte counts.
struct LayoutCase
{
    // Printed when the row fails, and the only clue to which structure or field is wrong, since
    // every row goes through the same expectation.
    std::string what;
    size_t actual;
    size_t documented;
};

// Builds a size row. The # operator turns the type's name into text and joins it to the literal
// before it, so QF_SIZE (Version, 12) gives the label "sizeof Version", the value sizeof
// (qfclap::Version) and the figure 12. The type is passed without its namespace because the macro
// adds qfclap:: itself.
#define QF_SIZE(Type, documented)                                                                                      \
    LayoutCase                                                                                                         \
    {                                                                                                                  \
        "sizeof " #Type, sizeof (qfclap::Type), documented                                                             \
    }
// Builds an offset row, labelled for example "Version.minor". Size rows alone are not enough:
// swapping two function pointers in Plugin would keep its size at 96 while the host called the
// wrong function, and only the offsets would show it.
#define QF_FIELD(Type, field, documented)                                                                              \
    LayoutCase                                                                                                         \
    {                                                                                                                  \
#Type "." #field, offsetof(qfclap::Type, field), documented                                                    \
    }

// Rows follow the declaration order of each structure, with its size first. Jumps in the offsets
// are alignment padding: in PluginEntry the 12-byte version ends at 12, but init is a pointer and
// starts at 16, and three pointers from there end at 40. AudioPortInfo.channelCount likewise ends
// at 268 and portType waits until 272. NotePortInfo holds no pointer, so its size stays 268 with
// no rounding to a multiple of 8. A new field needs its own row, because one that fits into
// padding leaves the size unchanged.
const LayoutCase layoutCases[] = {
    QF_SIZE (Version, 12),
    QF_FIELD (Version, major, 0),
    QF_FIELD (Version, minor, 4),
    QF_FIELD (Version, revision, 8),

    QF_SIZE (PluginEntry, 40),
    QF_FIELD (PluginEntry, clapVersion, 0),
    QF_FIELD (PluginEntry, init, 16),
    QF_FIELD (PluginEntry, deinit, 24),
    QF_FIELD (PluginEntry, getFactory, 32),

    QF_SIZE (PluginFactory, 24),
    QF_FIELD (PluginFactory, getPluginCount, 0),
    QF_FIELD (PluginFactory, getPluginDescriptor, 8),
    QF_FIELD (PluginFactory, createPlugin, 16),

    QF_SIZE (PluginDescriptor, 88),
    QF_FIELD (PluginDescriptor, clapVersion, 0),
    QF_FIELD (PluginDescriptor, id, 16),
    QF_FIELD (PluginDescriptor, name, 24),
    QF_FIELD (PluginDescriptor, vendor, 32),
    QF_FIELD (PluginDescriptor, url, 40),
    QF_FIELD (PluginDescriptor, manualUrl, 48),
    QF_FIELD (PluginDescriptor, supportUrl, 56),
    QF_FIELD (PluginDescriptor, version, 64),
    QF_FIELD (PluginDescriptor, description, 72),
    QF_FIELD (PluginDescriptor, features, 80),

    QF_SIZE (EventHeader, 16),
    QF_FIELD (EventHeader, size, 0),
    QF_FIELD (EventHeader, time, 4),
    QF_FIELD (EventHeader, spaceId, 8),
    QF_FIELD (EventHeader, type, 10),
    QF_FIELD (EventHeader, flags, 12),

    QF_SIZE (NoteEvent, 40),
    QF_FIELD (NoteEvent, header, 0),
    QF_FIELD (NoteEvent, noteId, 16),
    QF_FIELD (NoteEvent, portIndex, 20),
    QF_FIELD (NoteEvent, channel, 22),
    QF_FIELD (NoteEvent, key, 24),
    QF_FIELD (NoteEvent, velocity, 32),

    QF_SIZE (NoteExpressionEvent, 40),
    QF_FIELD (NoteExpressionEvent, header, 0),
    QF_FIELD (NoteExpressionEvent, expressionId, 16),
    QF_FIELD (NoteExpressionEvent, noteId, 20),
    QF_FIELD (NoteExpressionEvent, portIndex, 24),
    QF_FIELD (NoteExpressionEvent, channel, 26),
    QF_FIELD (NoteExpressionEvent, key, 28),
    QF_FIELD (NoteExpressionEvent, value, 32),

    QF_SIZE (TransportEvent, 104),
    QF_FIELD (TransportEvent, header, 0),
    QF_FIELD (TransportEvent, flags, 16),
    QF_FIELD (TransportEvent, songPositionBeats, 24),
    QF_FIELD (TransportEvent, songPositionSeconds, 32),
    QF_FIELD (TransportEvent, tempo, 40),
    QF_FIELD (TransportEvent, tempoIncrement, 48),
    QF_FIELD (TransportEvent, loopStartBeats, 56),
    QF_FIELD (TransportEvent, loopEndBeats, 64),
    QF_FIELD (TransportEvent, loopStartSeconds, 72),
    QF_FIELD (TransportEvent, loopEndSeconds, 80),
    QF_FIELD (TransportEvent, barStart, 88),
    QF_FIELD (TransportEvent, barNumber, 96),
    QF_FIELD (TransportEvent, timeSignatureNumerator, 100),
    QF_FIELD (TransportEvent, timeSignatureDenominator, 102),

    QF_SIZE (MidiEvent, 24),
    QF_FIELD (MidiEvent, header, 0),
    QF_FIELD (MidiEvent, portIndex, 16),
    QF_FIELD (MidiEvent, data, 18),

    QF_SIZE (InputEvents, 24),
    QF_FIELD (InputEvents, context, 0),
    QF_FIELD (InputEvents, size, 8),
    QF_FIELD (InputEvents, get, 16),

    QF_SIZE (OutputEvents, 16),
    QF_FIELD (OutputEvents, context, 0),
    QF_FIELD (OutputEvents, tryPush, 8),

    QF_SIZE (AudioBuffer, 32),
    QF_FIELD (AudioBuffer, data32, 0),
    QF_FIELD (AudioBuffer, data64, 8),
    QF_FIELD (AudioBuffer, channelCount, 16),
    QF_FIELD (AudioBuffer, latency, 20),
    QF_FIELD (AudioBuffer, constantMask, 24),

    QF_SIZE (Process, 64),
    QF_FIELD (Process, steadyTime, 0),
    QF_FIELD (Process, framesCount, 8),
    QF_FIELD (Process, transport, 16),
    QF_FIELD (Process, audioInputs, 24),
    QF_FIELD (Process, audioOutputs, 32),
    QF_FIELD (Process, audioInputsCount, 40),
    QF_FIELD (Process, audioOutputsCount, 44),
    QF_FIELD (Process, inEvents, 48),
    QF_FIELD (Process, outEvents, 56),

    QF_SIZE (Plugin, 96),
    QF_FIELD (Plugin, descriptor, 0),
    QF_FIELD (Plugin, pluginData, 8),
    QF_FIELD (Plugin, init, 16),
    QF_FIELD (Plugin, destroy, 24),
    QF_FIELD (Plugin, activate, 32),
    QF_FIELD (Plugin, deactivate, 40),
    QF_FIELD (Plugin, startProcessing, 48),
    QF_FIELD (Plugin, stopProcessing, 56),
    QF_FIELD (Plugin, reset, 64),
    QF_FIELD (Plugin, process, 72),
    QF_FIELD (Plugin, getExtension, 80),
    QF_FIELD (Plugin, onMainThread, 88),

    QF_SIZE (Host, 88),
    QF_FIELD (Host, clapVersion, 0),
    QF_FIELD (Host, hostData, 16),
    QF_FIELD (Host, name, 24),
    QF_FIELD (Host, vendor, 32),
    QF_FIELD (Host, url, 40),
    QF_FIELD (Host, version, 48),
    QF_FIELD (Host, getExtension, 56),
    QF_FIELD (Host, requestRestart, 64),
    QF_FIELD (Host, requestProcess, 72),
    QF_FIELD (Host, requestCallback, 80),

    QF_SIZE (AudioPortInfo, 288),
    QF_FIELD (AudioPortInfo, id, 0),
    QF_FIELD (AudioPortInfo, name, 4),
    QF_FIELD (AudioPortInfo, flags, 260),
    QF_FIELD (AudioPortInfo, channelCount, 264),
    QF_FIELD (AudioPortInfo, portType, 272),
    QF_FIELD (AudioPortInfo, inPlacePair, 280),

    QF_SIZE (PluginAudioPorts, 16),
    QF_FIELD (PluginAudioPorts, count, 0),
    QF_FIELD (PluginAudioPorts, get, 8),

    QF_SIZE (NotePortInfo, 268),
    QF_FIELD (NotePortInfo, id, 0),
    QF_FIELD (NotePortInfo, supportedDialects, 4),
    QF_FIELD (NotePortInfo, preferredDialect, 8),
    QF_FIELD (NotePortInfo, name, 12),

    QF_SIZE (PluginNotePorts, 16),
    QF_FIELD (PluginNotePorts, count, 0),
    QF_FIELD (PluginNotePorts, get, 8),

    QF_SIZE (InputStream, 16),
    QF_FIELD (InputStream, context, 0),
    QF_FIELD (InputStream, read, 8),

    QF_SIZE (OutputStream, 16),
    QF_FIELD (OutputStream, context, 0),
    QF_FIELD (OutputStream, write, 8),

    QF_SIZE (PluginState, 16),
    QF_FIELD (PluginState, save, 0),
    QF_FIELD (PluginState, load, 8),

    QF_SIZE (PluginLatency, 8),
    QF_FIELD (PluginLatency, get, 0),

    QF_SIZE (PluginTail, 8),
    QF_FIELD (PluginTail, get, 0),

    QF_SIZE (PluginRender, 16),
    QF_FIELD (PluginRender, hasHardRealtimeRequirement, 0),
    QF_FIELD (PluginRender, set, 8),
};

#undef QF_SIZE
#undef QF_FIELD
} // namespace

// A failure here means a declaration in the header has moved, by a reordered field, a changed type
// or a packing setting. The declaration has to be put right then, not the figure, because
// separately built hosts rely on the same numbers.
TEST (ClapAbiLayout, EveryDeclaredStructureHasTheDocumentedSizeAndFieldOffsets)
{
    // EXPECT rather than ASSERT lets the loop go on after a mismatch. One field of the wrong width
    // shifts those behind it, and the full list of failed rows shows where the shift begins.
    for (const auto& layout : layoutCases)
        EXPECT_EQ (layout.actual, layout.documented) << layout.what;
}
