/*
 * Holds the word lists behind preset tags and turns a tag back into its word by splitting the
 * number range at firstCategoryTag. The lists are global objects filled by constructors at load.
 * Static initialisers in other source files must not read them, since they may run first.
 */
#include "core/QFLibraryVocabulary.h"

namespace QFLibraryVocabulary
{
// Position 0 belongs to tag 128 and position 13, "Loops", to tag 141; a new name can only go at
// the end.
const juce::StringArray soundCategoryNames { "Bass",    "Brass",  "Drums & Perc", "Guitar & Plucked",
                                             "Mallets", "Pads",   "Piano & Keys", "Fx",
                                             "Strings", "Synths", "Vocals",       "Winds",
                                             "Other",   "Loops" };

// Position 7 is "Fx" in soundCategoryNames and "Sounds_Menu_FX" here, so both lists must grow
// together.
const juce::StringArray soundCategoryImageKeys {
    "Sounds_Menu_BASS",    "Sounds_Menu_BRASS",  "Sounds_Menu_DRUMS_PERC", "Sounds_Menu_GUITAR",
    "Sounds_Menu_MALLETS", "Sounds_Menu_PADS",   "Sounds_Menu_PIANO_KEYS", "Sounds_Menu_FX",
    "Sounds_Menu_STRINGS", "Sounds_Menu_SYNTHS", "Sounds_Menu_VOCALS",     "Sounds_Menu_WINDS",
    "Sounds_Menu_OTHER",   "Sounds_Menu_LOOPS",
};

// Alphabetical but for "Dubstep" before "Disco": stored tags hold these positions.
const juce::StringArray genreNames {
    "-",        "Afro",       "Ambient",     "Americana",    "Balkan Music", "Bass Music", "Bit Music",   "Bluegrass",
    "Blues",    "Bossa Nova", "Breakbeat",   "Breaks",       "Broken Beat",  "Caribbean",  "Chill Out",   "Classical",
    "Country",  "Dance",      "Dubstep",     "Disco",        "Downtempo",    "Drone",      "Drum & Bass", "Dub",
    "EDM",      "Electro",    "Electronica", "Experimental", "Flamenco",     "Folk",       "Funk",        "Future",
    "Garage",   "Glitch",     "Gospel",      "Grime",        "Hardcore",     "Hip Hop",    "House",       "IDM",
    "Indie",    "Industrial", "Jazz",        "Jungle",       "Latin",        "Lo-Fi",      "Metal",       "Minimal",
    "Neuro",    "New Age",    "Pop",         "Progressive",  "Psytrance",    "Punk",       "R&B",         "Reggae",
    "Rock",     "Ska",        "Soul",        "Soundtrack",   "Techno",       "Trance",     "Trap",        "Tribal",
    "Trip Hop", "Tropical",   "Urban",       "World",
};

// Tag 18 gives "Dubstep", and tag 130 gives category 130 - 128 = 2, "Drums & Perc". Tags 68 to 127
// and those from 142 up fall past the end of their list.
juce::String getTagText (int tag)
{
    // StringArray's operator[] gives the empty text outside the list, negative indices included.
    return tag < firstCategoryTag ? genreNames[tag] : soundCategoryNames[tag - firstCategoryTag];
}
} // namespace QFLibraryVocabulary
