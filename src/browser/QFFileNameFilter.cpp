#include "browser/QFFileNameFilter.h"

#include <locale>
#include <stdexcept>

namespace
{
/** Letters and digits of every script, not only of the C locale's ASCII. */
bool isLetterOrDigit (juce::juce_wchar c)
{
    static const auto unicode = []
    {
        try
        {
            return std::locale ("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();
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
