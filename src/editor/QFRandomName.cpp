#include "editor/QFRandomName.h"

#include "QFWordListData.h"

namespace
{
/** The word list as a stream kept for the process, with its number of lines counted once. */
struct WordList
{
    juce::MemoryInputStream stream { QFWordListData::words_txt, (size_t) QFWordListData::words_txtSize, false };
    int lineCount = 0;

    WordList()
    {
        while (stream.readNextLine().isNotEmpty())
            ++lineCount;
        stream.setPosition (0);
    }

    /** Line n, counted from 1, without its line break. */
    juce::String readLine (int n)
    {
        stream.setPosition (0);
        juce::String line;
        for (int i = 0; i < n; ++i)
            line = stream.readNextLine();
        return line;
    }
};
} // namespace

juce::String getRandomName()
{
    static WordList words;
    if (words.lineCount == 0)
        return {};
    return words.readLine (juce::Random().nextInt (words.lineCount) + 1);
}
