#include "browser/QFFileNameFilter.h"

#include <locale>
#include <stdexcept>

namespace
{
/** A locale that classifies every script, whatever the process locale is: the framework's
    character functions of this version call iswalnum, which in the "C" locale knows only ASCII. */
std::locale makeUnicodeLocale()
{
    for (const auto* name : { "C.UTF-8", "C.utf8", ".UTF-8", "en_US.UTF-8" })
    {
        try
        {
            return std::locale (name);
        }
        catch (const std::runtime_error&)
        {
            // Not installed here: the next name.
        }
    }
    return std::locale::classic();
}

bool isLetterOrDigit (juce::juce_wchar c)
{
    if (c < 0x80)
        return juce::CharacterFunctions::isLetterOrDigit ((char) c);
    static const auto unicode = makeUnicodeLocale();
    return std::isalnum ((wchar_t) c, unicode);
}
} // namespace

QFFileNameFilter::QFFileNameFilter (const juce::String& allowed) : allowedCharacters (allowed) {}

juce::String QFFileNameFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    return filter (newInput);
}

juce::String QFFileNameFilter::filter (const juce::String& newInput) const
{
    juce::String kept;
    kept.preallocateBytes (newInput.getNumBytesAsUTF8());
    for (auto character = newInput.getCharPointer(); ! character.isEmpty(); ++character)
    {
        const auto c = *character;
        if (isLetterOrDigit (c) || allowedCharacters.containsChar (c))
            kept += c;
    }
    return kept;
}
