/*
 * Runs typed names through QFFileNameFilter, first by direct calls and then as the input filter of
 * a text editor.
 */
#include "browser/QFFileNameFilter.h"

#include <gtest/gtest.h>

namespace
{
TEST (FileNameFilter, KeepsLettersDigitsAndTheAllowedCharacters)
{
    const QFFileNameFilter filter (QFFileNameFilter::nameCharacters);
    struct Case
    {
        const char* typed;
        const char* kept;
    };
    const Case cases[] {
        { "Warm Pad (2) - v_1", "Warm Pad (2) - v_1" },
        { "../../etc/passwd", "etcpasswd" },
        { "C:\\Users\\x", "CUsersx" },
        { "a\tb\nc\r", "abc" },
        { "<>:\"|?*.", "" },
        { "Café Ünïcode 名前", "Café Ünïcode 名前" },
        { "Жар-птица_(é)/1:2.3", "Жар-птица_(é)123" },
        { "αβγ δ", "αβγ δ" },
        { "a–b—c…d€e©", "abcde" },
        { "", "" },
    };
    // A juce::String made from a plain char pointer expects ASCII, so both sides are wrapped as
    // UTF-8 to keep the accented, Cyrillic and Greek letters.
    for (const auto& c : cases)
        EXPECT_EQ (filter.filter (juce::CharPointer_UTF8 (c.typed)), juce::String (juce::CharPointer_UTF8 (c.kept)))
            << c.typed;

    juce::TextEditor editor;
    // Passing true hands the filter to the editor, which deletes it.
    editor.setInputFilter (new QFFileNameFilter (QFFileNameFilter::nameCharacters), true);
    editor.insertTextAtCaret ("My/Preset.");
    EXPECT_EQ (editor.getText(), "MyPreset");
}
} // namespace
