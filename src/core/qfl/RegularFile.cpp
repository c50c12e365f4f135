/*
 * Tells a regular file from other things and reads one whole into memory under a size limit. The
 * reader opens the path once and then asks the open descriptor for type and size, so the checks
 * and the read concern the same file even if the path is replaced meanwhile. A guard object closes
 * the descriptor on every way out.
 */
#include "core/qfl/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qfl
{
namespace
{
/** Closes a descriptor when it goes out of scope. */
class Descriptor
{
public:
    explicit Descriptor (int descriptor) noexcept : fd (descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    int get() const noexcept { return fd; }

private:
    const int fd;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

/** Reads until the block holds limit bytes or the file ends; false on a read error. */
bool readUpTo (int fd, juce::MemoryBlock& block, size_t limit)
{
    block.setSize (limit);
    size_t done = 0;
    while (done < limit)
    {
        const auto got = ::read (fd, static_cast<char*> (block.getData()) + done, limit - done);
        // A signal came before any byte was read; done is unchanged, so the same read is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += (size_t) got;
    }
    block.setSize (done);
    return true;
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
{
    if (file.getFullPathName().isEmpty())
        return std::nullopt;

    const Descriptor descriptor (
        ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (descriptor.get() < 0 || ::fstat (descriptor.get(), &info) != 0 || ! S_ISREG (info.st_mode)
        || (juce::uint64) info.st_size > (juce::uint64) maxBytes)
        return std::nullopt;

    juce::MemoryBlock content;
    // The extra byte reveals growth after the size check: with a limit of 10, a file now 12 bytes
    // long yields 11 and is refused.
    if (! readUpTo (descriptor.get(), content, maxBytes + 1) || content.getSize() > maxBytes)
        return std::nullopt;
    return content;
}
} // namespace qfl
