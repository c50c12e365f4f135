#include "core/QFGlobalSettings.h"

#include "core/QFApplicationDataFolder.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// The file holds one short element; anything far larger is not ours and is not read.
constexpr size_t maxSettingsFileBytes = 1 << 20;

/** The leading decimal integer of a text as the C library's atoi reads it (leading blanks, an
    optional sign, digits up to the first other character; 0 when there is none), limited to the
    int range instead of overflowing. */
int leadingInteger (const juce::String& text)
{
    const auto parsed = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit<long long> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), parsed);
}

/** True when the first character after leading blanks is 1, t, T, y or Y. */
bool leadingBoolean (const juce::String& text)
{
    const auto trimmed = text.trimStart();
    return trimmed.isNotEmpty() && juce::String ("1tTyY").containsChar (trimmed[0]);
}

int integerAttribute (const juce::XmlElement& element, const char* name, int defaultValue)
{
    return element.hasAttribute (name) ? leadingInteger (element.getStringAttribute (name)) : defaultValue;
}
} // namespace

QFGlobalSettings& QFGlobalSettings::getInstance()
{
    static const auto settings = []
    {
        auto record = std::make_unique<QFGlobalSettings> (applicationDataFolder().getChildFile (fileName));
        record->load();
        return record;
    }();
    return *settings;
}

QFGlobalSettings::QFGlobalSettings (juce::File settingsFile) : file (std::move (settingsFile)) {}

std::unique_ptr<juce::XmlElement> QFGlobalSettings::readDocument() const
{
    // Only a regular file is read, so a FIFO or a device in its place cannot block or flood the
    // start-up; the guarded parser refuses a DOCTYPE (nothing outside the file is ever read) and
    // nesting deep enough to overflow the stack.
    const auto content = qfl::readRegularFile (file, maxSettingsFileBytes);
    if (! content.has_value())
        return nullptr;

    return qfl::GuardedXml::parse (juce::String::createStringFromData (content->getData(), (int) content->getSize()));
}

void QFGlobalSettings::load()
{
    const auto root = readDocument();
    if (root == nullptr)
        return;

    // Whatever the root's tag: the attributes are what count.
    mpeEnabled = root->hasAttribute ("mpeEnabled") && leadingBoolean (root->getStringAttribute ("mpeEnabled"));
    extraFontHeight =
        juce::jlimit (0, maxExtraFontHeight, integerAttribute (*root, "extraFontHeight", defaultExtraFontHeight));
    preloadCacheBuffers = integerAttribute (*root, "preloadCacheBuffers", defaultPreloadCacheBuffers);
    readCacheSize = integerAttribute (*root, "readCacheSize", defaultReadCacheSize);
    readCacheThreads = integerAttribute (*root, "readCacheThreads", defaultReadCacheThreads);
}

std::unique_ptr<juce::XmlElement> QFGlobalSettings::createElement() const
{
    auto element = std::make_unique<juce::XmlElement> (rootTag);
    element->setAttribute ("mpeEnabled", mpeEnabled ? 1 : 0);
    element->setAttribute ("extraFontHeight", extraFontHeight.load());
    element->setAttribute ("preloadCacheBuffers", preloadCacheBuffers.load());
    element->setAttribute ("readCacheSize", readCacheSize.load());
    element->setAttribute ("readCacheThreads", readCacheThreads.load());
    return element;
}

bool QFGlobalSettings::writeDocument (const juce::File& destination) const
{
    if (destination.existsAsFile() && ! destination.deleteFile())
        return false;

    juce::FileOutputStream out (destination);
    if (! out.openedOk())
        return false;

    createElement()->writeTo (out); // the default text format: declaration, "\r\n", wrapped at 60
    out.flush();
    return out.getStatus().wasOk();
}

juce::File QFGlobalSettings::temporaryFileFor (const juce::File& settingsFile)
{
    // The process id keeps two processes that save at once from writing the same temporary file.
    return settingsFile.getSiblingFile (settingsFile.getFileName() + "." + juce::String ((int) ::getpid()) + ".saving");
}

bool QFGlobalSettings::save() const
{
    if (file.getFullPathName().isEmpty() || ! file.getParentDirectory().createDirectory())
        return false;

    const auto temporary = temporaryFileFor (file);
    if (! writeDocument (temporary))
    {
        temporary.deleteFile();
        return false;
    }

    // An empty folder of the settings file's name is replaced; anything else stays as it was.
    if (file.isDirectory())
        file.deleteFile();

    if (std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

int QFGlobalSettings::getUsablePreloadCacheBuffers() const noexcept
{
    return juce::jlimit (0, maxPreloadCacheBuffers, preloadCacheBuffers.load());
}

int QFGlobalSettings::getUsableReadCacheSize() const noexcept
{
    return juce::jlimit (minReadCacheSize, maxReadCacheSize, readCacheSize.load());
}

int QFGlobalSettings::getUsableReadCacheThreads() const noexcept
{
    return juce::jlimit (minReadCacheThreads, maxReadCacheThreads, readCacheThreads.load());
}
