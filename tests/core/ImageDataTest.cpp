/*
 * Checks the embedded image resources against a hand-kept list of keys. resourceName turns a key
 * into the name the resource table uses, lookUp fetches its bytes and size, and the tests compare
 * the listing, decode the entries and probe the lookup with names that must miss or collide. The
 * split made by isPicture decides both the suffix and the decoder, so a PNG key outside its two
 * patterns would be looked up under the wrong name. Adding or removing an image means editing
 * imageKeys and the count of 210 together.
 */
#include "QFImageData.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Every image key the editor asks for; the pictures are PNG files, all others SVG documents.
const std::vector<std::string> imageKeys {
    "A_Off",
    "A_On",
    "B_Off",
    "B_On",
    "C_Off",
    "C_On",
    "PLINKMOOR_ICON",
    "PLINKMOOR_LOGO",
    "PLINKMOOR_LOGO_text",
    "Plinkmoor_INIT",
    "Sounds_Menu_BASS",
    "Sounds_Menu_BRASS",
    "Sounds_Menu_DRUMS_PERC",
    "Sounds_Menu_FX",
    "Sounds_Menu_GUITAR",
    "Sounds_Menu_LOOPS",
    "Sounds_Menu_MALLETS",
    "Sounds_Menu_OTHER",
    "Sounds_Menu_PADS",
    "Sounds_Menu_PIANO_KEYS",
    "Sounds_Menu_STRINGS",
    "Sounds_Menu_SYNTHS",
    "Sounds_Menu_VOCALS",
    "Sounds_Menu_WINDS",
    "Z_Off",
    "Z_On",
    "active_off",
    "active_on",
    "all_presets_off",
    "all_presets_on",
    "arp_all_off",
    "arp_all_on",
    "arp_down_off",
    "arp_down_on",
    "arp_down_up_off",
    "arp_down_up_on",
    "arp_off",
    "arp_on",
    "arp_random_off",
    "arp_random_on",
    "arp_up_down_off",
    "arp_up_down_on",
    "arp_up_off",
    "arp_up_on",
    "arrow_down",
    "arrow_down_off",
    "arrow_up",
    "backspace",
    "backspace_down",
    "bluetooth_off",
    "bluetooth_on",
    "chords_off",
    "chords_on",
    "close",
    "close_down",
    "close_panel",
    "color_off",
    "color_on",
    "create_expansion_off",
    "create_expansion_on",
    "create_new_pack_off",
    "create_new_pack_on",
    "dice",
    "dice3_off",
    "dice3_on",
    "dice_disable",
    "dice_down",
    "dice_off",
    "dice_on",
    "edit_active",
    "edit_inactive",
    "editorTool_off",
    "editorTool_on",
    "effects_off",
    "effects_on",
    "erase_active",
    "erase_inactive",
    "expansions_off",
    "expansions_on",
    "fav_off",
    "fav_on",
    "fav_white",
    "fx_off",
    "import_expansion_off",
    "import_expansion_on",
    "infinity_disable",
    "infinity_off",
    "infinity_on",
    "infinity_on_white",
    "info_quillfen_logo",
    "info_email",
    "info_email_hover",
    "info_forum",
    "info_forum_hover",
    "info_manual",
    "info_manual_hover",
    "info_off",
    "info_on",
    "info_support",
    "info_support_hover",
    "info_website",
    "info_website_hover",
    "info_youtube",
    "info_youtube_hover",
    "info_rizavora_logo",
    "info_rizavora_logo_gray",
    "keyboard",
    "layer_icon",
    "layer_icon_off",
    "lfo_engine_off",
    "lfo_engine_on",
    "magnify",
    "main_off",
    "main_on",
    "master_off",
    "master_on",
    "menu_off",
    "menu_on",
    "midi_off",
    "midi_on",
    "modulation_off",
    "modulation_on",
    "play_active",
    "play_inactive",
    "plus",
    "plus_down",
    "pointer_down_off",
    "pointer_down_on",
    "pointer_left_disable",
    "pointer_left_off",
    "pointer_left_on",
    "pointer_leftright",
    "pointer_right_disable",
    "pointer_right_off",
    "pointer_right_on",
    "pointer_up_off",
    "pointer_up_on",
    "pointer_updown",
    "preset_menu_off",
    "preset_menu_on",
    "preview_play",
    "preview_sound",
    "preview_sound_play",
    "preview_stop",
    "redo_off",
    "redo_on",
    "reset_mod_disable",
    "reset_mod_off",
    "reset_mod_on",
    "reset_off",
    "reset_on",
    "right_active",
    "right_inactive",
    "save_off",
    "save_on",
    "saw_inv_off",
    "saw_inv_on",
    "saw_off",
    "saw_on",
    "seq_off",
    "seq_on",
    "settings_off",
    "settings_on",
    "settings_panel_off",
    "settings_panel_on",
    "sine_off",
    "sine_on",
    "plinkmoor_icon_grey",
    "sounds_off",
    "sounds_on",
    "squareCircle",
    "square_off",
    "square_on",
    "store_badge",
    "store_link",
    "strum_down_off",
    "strum_down_on",
    "strum_random_off",
    "strum_random_on",
    "strum_up_off",
    "strum_up_on",
    "trash_off",
    "trash_on",
    "triangle_off",
    "triangle_on",
    "undo_off",
    "undo_on",
    "user_off",
    "user_on",
    "vector",
    "vector_off",
    "vector_on",
    "warning",
    "xy_circle_off",
    "xy_circle_on",
    "xy_eigth_off",
    "xy_eigth_on",
    "xy_infinite_off",
    "xy_infinite_on",
    "xy_random_move_off",
    "xy_random_move_on",
    "xy_random_off",
    "xy_random_on",
    "xy_square_off",
    "xy_square_on",
    "xy_tri_invert_off",
    "xy_tri_invert_on",
    "xy_tri_off",
    "xy_tri_on",
    "zy_tri_off",
};

// rfind with position 0 can match only at the very start, so it works as a prefix test. Case
// counts: "Sounds_Menu_FX" is a picture, "sounds_off" is not.
bool isPicture (const std::string& key)
{
    return key == "Plinkmoor_INIT" || key.rfind ("Sounds_Menu_", 0) == 0;
}

std::string resourceName (const std::string& key)
{
    // Both suffixes are four characters long. The sort in the first test swaps the fourth
    // character from the end, so a suffix of another length would put the dot in the wrong place.
    return key + (isPicture (key) ? "_png" : "_svg");
}

// The size starts at -1 so that a miss reporting 0 shows the lookup wrote the size itself and did
// not leave it as it was.
struct Resource
{
    const char* data = nullptr;
    int size = -1;
};

// A name that is not found comes back as null data with size 0; callers check data before they
// read from it.
Resource lookUp (const char* name)
{
    Resource r;
    r.data = QFImageData::getNamedResource (name, r.size);
    return r;
}
} // namespace

TEST (ImageData, HoldsExactlyTheEditorsImagesInFileNameOrder)
{
    std::vector<std::string> expected;
    for (const auto& key : imageKeys)
        expected.push_back (resourceName (key));
    // File names sort with the dot where the names have the underscore: "A_Off.svg" < "A_On.svg".
    std::sort (expected.begin(), expected.end(),
               [] (std::string a, std::string b)
               {
                   // The parameters are copies, so the names in the vector keep their underscore.
                   // The dot matters when one key begins another: "dice.svg" sorts before
                   // "dice3_off.svg" and "dice_off.svg", because '.' is below both '3' and '_'.
                   // With the underscore left in, "dice_svg" would come after both.
                   a.replace (a.size() - 4, 1, ".");
                   b.replace (b.size() - 4, 1, ".");
                   return a < b;
               });

    // Copying into std::string makes the comparison go by text rather than by pointer. Comparing
    // vectors also checks the order and the length, so a missing, extra or misplaced entry fails.
    std::vector<std::string> listed (QFImageData::namedResourceList,
                                     QFImageData::namedResourceList + QFImageData::namedResourceListSize);
    EXPECT_EQ (listed, expected);
    // The set drops repeats, so a key entered twice in place of another would bring the count
    // below 210.
    EXPECT_EQ (std::set<std::string> (imageKeys.begin(), imageKeys.end()).size(), 210u);
}

TEST (ImageData, EveryEntryDecodesAsItsKind)
{
    for (const auto& key : imageKeys)
    {
        // Puts the key into each failure message, since one loop covers them all. A failed ASSERT
        // leaves the whole test, and the keys after it then go unchecked.
        SCOPED_TRACE (key);
        auto r = lookUp (resourceName (key).c_str());
        ASSERT_NE (r.data, nullptr);
        ASSERT_GT (r.size, 0);
        // Index size is one past the counted bytes. The juce::String made from r.data further down
        // is given no length and reads up to this zero.
        EXPECT_EQ (r.data[r.size], 0) << "the data is followed by a zero byte";
        if (isPicture (key))
        {
            auto image = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), image.getHeight());
        }
        else
        {
            EXPECT_TRUE (juce::String (r.data).startsWith ("<?xml"));
            auto drawable = juce::Drawable::createFromImageData (r.data, (size_t) r.size);
            ASSERT_NE (drawable, nullptr);
            // A document can parse and still hold nothing to draw, in which case its bounds would
            // be empty.
            EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
        }
    }
}

TEST (ImageData, LookupIsByTheWholeResourceName)
{
    auto pointer = lookUp ("pointer_left_off_svg");
    ASSERT_NE (pointer.data, nullptr);
    // strlen stops at the first zero, so equality shows that the size leaves the terminator out
    // and that no zero byte lies inside the document.
    EXPECT_EQ ((size_t) pointer.size, std::strlen (pointer.data));

    // The misses are a key without its kind, a file name with its dot, the empty string and null.
    // The cast is needed because the element type of the braced list is deduced, and a bare
    // nullptr would not agree with const char*.
    for (const char* name : { "pointer_left_off", "pointer_left_off.svg", "", static_cast<const char*> (nullptr) })
    {
        auto r = lookUp (name);
        EXPECT_EQ (r.data, nullptr) << (name == nullptr ? "null" : name);
        EXPECT_EQ (r.size, 0);
    }

    // These keys differ in their first letter only, so a lookup that ignored it would return one
    // entry for both.
    auto xy = lookUp ("xy_tri_off_svg"), zy = lookUp ("zy_tri_off_svg");
    ASSERT_NE (xy.data, nullptr);
    ASSERT_NE (zy.data, nullptr);
    EXPECT_NE (xy.data, zy.data);
}

TEST (ImageData, LookupGoesByTheHashOfTheName)
{
    // h = h * 31 + c over the name's bytes as signed chars, modulo 2^32.
    const auto hashOf = [] (const char* name)
    {
        // Unsigned arithmetic gives the wrap at 2^32. Going through signed char first extends the
        // sign, so a byte of 128 or more counts as a negative number; plain char would make the
        // result depend on the platform.
        juce::uint32 h = 0;
        for (; *name != 0; ++name)
            h = h * 31 + (juce::uint32) (juce::int32) (signed char) *name;
        return h;
    };
    // Ties the hash function above to one fixed value, so that the comparisons after it do not
    // rest on an untested helper.
    EXPECT_EQ (hashOf ("A_Off_svg"), 953465206u);

    // Only the hash is compared: "B@" adds up as "A_" does, so it finds the same entry.
    ASSERT_EQ (hashOf ("B@Off_svg"), hashOf ("A_Off_svg"));
    // The first two characters give 65 * 31 + 95 = 2110 for "A_" and 66 * 31 + 64 = 2110 for "B@".
    // From there on both names feed in the same "Off_svg", so the hashes stay equal to the end.
    const auto entry = lookUp ("A_Off_svg"), twin = lookUp ("B@Off_svg");
    ASSERT_NE (entry.data, nullptr);
    EXPECT_EQ (twin.data, entry.data);
    EXPECT_EQ (twin.size, entry.size);

    // The names' hashes are all distinct.
    std::set<juce::uint32> hashes;
    // With only hashes compared, two listed names with the same hash could not be told apart, and
    // one image would be served for the other. A newly added image has to keep this true.
    for (int i = 0; i < QFImageData::namedResourceListSize; ++i)
        hashes.insert (hashOf (QFImageData::namedResourceList[i]));
    EXPECT_EQ (hashes.size(), (size_t) QFImageData::namedResourceListSize);
}
