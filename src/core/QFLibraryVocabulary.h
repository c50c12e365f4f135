#pragma once

#include <juce_core/juce_core.h>

/** The words by which the library tags presets: sound categories (with the names of their
    pictures among the embedded images) and genres. A preset tag is one byte: below
    firstCategoryTag it names a genre, from there on a category. The positions are stored in tags
    and must never move. Built once at load and read-only afterwards. */
namespace QFLibraryVocabulary
{
constexpr int numSoundCategories = 14;
constexpr int numGenres = 68;
/** The tag of category 0; tags below it are genre numbers. */
constexpr int firstCategoryTag = 128;

/** "Bass" .. "Loops", position = category number. */
extern const juce::StringArray soundCategoryNames;
/** "Sounds_Menu_BASS" .. "Sounds_Menu_LOOPS", in the order of soundCategoryNames. */
extern const juce::StringArray soundCategoryImageKeys;
/** "-" (no genre), then "Afro" .. "World"; position = genre number. */
extern const juce::StringArray genreNames;

/** The text a tag shows: its genre or its category, or the empty text for a tag beyond both. */
juce::String getTagText (int tag);
} // namespace QFLibraryVocabulary
