/*
 * Pins down which key strings count as safe and how a key becomes the name shown to the user.
 */
#include "library/QFPresetKey.h"

#include <gtest/gtest.h>

TEST (PresetKeys, SafeKeysTable)
{
    struct Case
    {
        const char* key;
        bool safe;
    };
    // Dots may start a name or sit inside it, but "U." and the path parts ".." and "." fail, as
    // does a slash after U.
    const Case cases[] = {
        { "UBass", true },      { "UPreset 10", true },  { "U.hidden", true },
        { "UPad: warm", true }, { "IPack/Name", true },  { "IPack/Sub/Name", true },
        { "INoSlash", true },   { "Ua..b", true },       { "U..", false },
        { "U.", false },        { "U", false },          { "", false },
        { "GGroup", false },    { "uBass", false },      { "U../x", false },
        { "Ux/y", false },      { "IPack/../x", false }, { "IPack//x", false },
        { "I/abs", false },     { "IPack/", false },     { "UC:x", false },
        { "Ic:/x", false },     { "U..\\x", false },     { "Ua\\b", false },
        { "Ua\nb", false },     { "IPack/.", false },    { "U\x7f", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QFPresetKey::isSafe (c.key), c.safe) << c.key;
}

TEST (PresetKeys, DisplayNames)
{
    EXPECT_EQ (QFPresetKey::getDisplayName ("UMy Preset"), "My Preset");
    EXPECT_EQ (QFPresetKey::getDisplayName ("IPack/Name/More"), "Name/More");
    EXPECT_EQ (QFPresetKey::getDisplayName ("INoSlash"), "INoSlash");
    EXPECT_EQ (QFPresetKey::makePackKey ("Pack", "Name"), "IPack/Name");
}
