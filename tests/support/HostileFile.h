#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

namespace testsupport
{
/** What a user, another program or an attacker can put where the program expects one of its own
    small documents (settings, state). */
enum class HostileFileKind
{
    internalDoctype,     // entities from a DOCTYPE inside the document
    deeplyNested,        // deep enough to overflow the stack of a recursive parser
    externalDtdToDevice, // a DOCTYPE whose external DTD is /dev/zero
    externalDtdFromFifo, // a DOCTYPE whose external DTD is a FIFO beside the document
    oversized,           // a valid document padded far beyond any real one
    fifo,                // a FIFO that nobody writes to
    symlinkToDevice,     // a symbolic link to /dev/zero
    symlinkToFolder,     // a symbolic link to a folder
    folder,              // a folder with a file in it
};

/** Every kind, in the order above. */
std::vector<HostileFileKind> allHostileFileKinds();

/** A short name of the kind, usable in a test name. */
const char* nameOf (HostileFileKind kind);

/** Prints the kind's name in test output. */
inline void PrintTo (HostileFileKind kind, std::ostream* out)
{
    *out << nameOf (kind);
}

/** Puts that kind of thing at the path, replacing whatever was there (helpers it needs, such as a
    link's target folder, go beside it). The markup kinds wrap validDocument, one root element that
    closes itself (such as a settings file), so that what the program would load from them is plain
    to see: its values must never show up. */
bool makeHostileFile (const juce::File& path, HostileFileKind kind, const juce::String& validDocument);

/** Rewrites the channel count and sample rate in the "fmt " chunk of a WAV file, so its header
    claims what no writer would write. */
bool patchWavFormat (const juce::File& wav, int numChannels, juce::uint32 sampleRate);

/** What lies at a path, read without following its last symbolic link and without opening a FIFO
    or a device: its type, and a link's target, a regular file's bytes or a folder's listing. Two
    equal descriptions mean that the path was left as it was. */
juce::String describePath (const juce::File& path);
} // namespace testsupport
