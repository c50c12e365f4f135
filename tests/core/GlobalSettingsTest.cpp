/*
 * Checks how the settings document is read, limited and saved, and where the data folders lie.
 * Most tests use a fixture with a folder of its own: they put something in the settings file's
 * place, run load or save on a fresh settings object and compare its five values, or the disk,
 * with what is expected. Loading falls back to defaults for anything unreadable and writes
 * nothing, while saving goes through a temporary file so that a failure keeps the old document.
 * The last test works on the shared instance and the real folder functions instead.
 */
#include "core/QFApplicationDataFolder.h"
#include "core/QFDefaultFolders.h"
#include "core/QFGlobalSettings.h"
#include "support/HostileFile.h"
#include "support/LivenessWatchdog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A plain copy of the five settings, so a result can outlive the object it was loaded by. It is
// filled by position here and in the tables, so the order of the fields must stay as it is.
struct Values
{
    bool mpeEnabled;
    int extraFontHeight, preloadCacheBuffers, readCacheSize, readCacheThreads;
};

// Written out instead of read from a new QFGlobalSettings, so that a changed default fails the
// tests.
const Values defaults { false, 0, 8, 128, 1 };

// GoogleTest makes a new fixture object for each test, which gives each one a new folder.
struct SettingsFolder : ::testing::Test
{
    // Used for its unique name only: the folder is created under that name in SetUp. It must be
    // declared before the two members below, whose initialisers depend on it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File settingsFile = folder.getChildFile (QFGlobalSettings::fileName);

    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    static Values valuesOf (const QFGlobalSettings& s)
    {
        return { s.mpeEnabled, s.extraFontHeight, s.preloadCacheBuffers, s.readCacheSize, s.readCacheThreads };
    }

    // Each call replaces the file and loads into a new object, so an attribute missing from the
    // text shows its default and not the value of an earlier case.
    Values loadText (const juce::String& text)
    {
        settingsFile.replaceWithText (text);
        QFGlobalSettings settings (settingsFile);
        settings.load();
        return valuesOf (settings);
    }
};

// Compares field by field, so that a failure names both the setting and the case.
void expectValues (const Values& actual, const Values& expected, const juce::String& name)
{
    EXPECT_EQ (actual.mpeEnabled, expected.mpeEnabled) << name;
    EXPECT_EQ (actual.extraFontHeight, expected.extraFontHeight) << name;
    EXPECT_EQ (actual.preloadCacheBuffers, expected.preloadCacheBuffers) << name;
    EXPECT_EQ (actual.readCacheSize, expected.readCacheSize) << name;
    EXPECT_EQ (actual.readCacheThreads, expected.readCacheThreads) << name;
}
} // namespace

TEST_F (SettingsFolder, ParseTable)
{
    struct Case
    {
        const char* name;
        const char* text;
        Values expected;
    };
    // Loading limits the font height alone, to 0 to 20: 35 becomes 20 and -3 becomes 0. The cache
    // values are kept as written, so 9 threads and a size of -7 come through here and are limited
    // by the getters tested further down. Number text is read up to the first character that does
    // not fit, hence "12abc" gives 12 and "abc" gives 0, which is not the default of 8.
    const Case cases[] = {
        { "all five",
          R"(<PlinkmoorSettings mpeEnabled="1" extraFontHeight="10" preloadCacheBuffers="64" readCacheSize="512" readCacheThreads="2"/>)",
          { true, 10, 64, 512, 2 } },
        { "another root tag is read the same",
          R"(<Other mpeEnabled="1" readCacheThreads="3"/>)",
          { true, 0, 8, 128, 3 } },
        { "font height below 0", R"(<S extraFontHeight="-3"/>)", { false, 0, 8, 128, 1 } },
        { "font height above 20", R"(<S extraFontHeight="35"/>)", { false, 20, 8, 128, 1 } },
        { "trailing letters", R"(<S extraFontHeight="12abc"/>)", { false, 12, 8, 128, 1 } },
        { "threads read without limit", R"(<S readCacheThreads="9"/>)", { false, 0, 8, 128, 9 } },
        { "mpe yes", R"(<S mpeEnabled="yes"/>)", { true, 0, 8, 128, 1 } },
        { "mpe true after blanks", R"(<S mpeEnabled="  true"/>)", { true, 0, 8, 128, 1 } },
        { "mpe on is false", R"(<S mpeEnabled="on"/>)", defaults },
        { "mpe empty is false", R"(<S mpeEnabled=""/>)", defaults },
        { "no digits read as 0", R"(<S preloadCacheBuffers="abc" readCacheSize=" -7"/>)", { false, 0, 0, -7, 1 } },
        { "huge numbers stop at the int range",
          R"(<S readCacheSize="99999999999999999999" readCacheThreads="-99999999999"/>)",
          { false, 0, 8, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() } },
        { "text that is not xml keeps the defaults", "mpeEnabled=1 readCacheThreads=3", defaults },
        { "broken markup keeps the defaults", R"(<S mpeEnabled="1" <S/>)", defaults },
        { "empty file keeps the defaults", "", defaults },
    };
    for (const auto& c : cases)
        expectValues (loadText (c.text), c.expected, c.name);
}

TEST_F (SettingsFolder, NoFileOrAFolderInItsPlaceGivesDefaultsAndWritesNothing)
{
    QFGlobalSettings settings (settingsFile);
    settings.load();
    expectValues (valuesOf (settings), defaults, "no file");
    // Loading must not create the file as a side effect.
    EXPECT_FALSE (settingsFile.exists());

    ASSERT_TRUE (settingsFile.createDirectory());
    settings.load();
    expectValues (valuesOf (settings), defaults, "a folder named settings.qfx");
}

TEST_F (SettingsFolder, HostileFilesGiveTheDefaultsAndAreLeftAsTheyWere)
{
    // Were any of these read, the values would differ from the defaults.
    const juce::String validDocument (
        "<PlinkmoorSettings mpeEnabled=\"1\" extraFontHeight=\"10\" readCacheThreads=\"3\"/>");
    ASSERT_FALSE (loadText (validDocument).readCacheThreads == defaults.readCacheThreads);

    for (const auto kind : testsupport::allHostileFileKinds())
    {
        SCOPED_TRACE (testsupport::nameOf (kind));
        ASSERT_TRUE (testsupport::makeHostileFile (settingsFile, kind, validDocument));
        // Taken before the load and compared after it, to show that a refused file is neither
        // replaced nor repaired.
        const auto before = testsupport::describePath (settingsFile);

        QFGlobalSettings settings (settingsFile);
        {
            // Lives for the load alone, so a load that hangs is reported under this kind's name.
            const testsupport::LivenessWatchdog watchdog (juce::String ("loading settings: ")
                                                          + testsupport::nameOf (kind));
            settings.load();
        }
        expectValues (valuesOf (settings), defaults, testsupport::nameOf (kind));
        EXPECT_EQ (testsupport::describePath (settingsFile), before);
    }
}

TEST_F (SettingsFolder, HostileValuesAreLimitedWhereTheyAreUsed)
{
    struct Case
    {
        const char* name;
        const char* text;
        int preload, size, threads;
    };
    // The fields keep what the file says; the getters bring it into range: 0 to 256 buffers, a
    // size of 32 to 4096 and 1 to 4 threads. Zero buffers are allowed, but zero threads become 1.
    const Case cases[] = {
        { "as written when in range", R"(<S preloadCacheBuffers="16" readCacheSize="256" readCacheThreads="3"/>)", 16,
          256, 3 },
        { "too many threads", R"(<S readCacheThreads="9"/>)", 8, 128, 4 },
        { "no threads", R"(<S readCacheThreads="0"/>)", 8, 128, 1 },
        { "negative everything", R"(<S preloadCacheBuffers="-5" readCacheSize="-1" readCacheThreads="-2"/>)", 0, 32,
          1 },
        { "huge everything", R"(<S preloadCacheBuffers="100000" readCacheSize="100000" readCacheThreads="100000"/>)",
          256, 4096, 4 },
    };
    for (const auto& c : cases)
    {
        settingsFile.replaceWithText (c.text);
        QFGlobalSettings settings (settingsFile);
        settings.load();
        EXPECT_EQ (settings.getUsablePreloadCacheBuffers(), c.preload) << c.name;
        EXPECT_EQ (settings.getUsableReadCacheSize(), c.size) << c.name;
        EXPECT_EQ (settings.getUsableReadCacheThreads(), c.threads) << c.name;
    }
}

TEST_F (SettingsFolder, SaveWritesTheDocumentAndReadsBack)
{
    QFGlobalSettings settings (settingsFile);
    settings.mpeEnabled = true;
    settings.extraFontHeight = 15;
    settings.preloadCacheBuffers = 32;
    settings.readCacheSize = 1024;
    settings.readCacheThreads = 2;
    ASSERT_TRUE (settings.save());

    // Compares the whole text, so the order of the attributes, the CR LF line ends and the
    // wrapping after the third attribute are all pinned.
    EXPECT_EQ (settingsFile.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<PlinkmoorSettings mpeEnabled=\"1\" extraFontHeight=\"15\" preloadCacheBuffers=\"32\"\r\n"
               "                   readCacheSize=\"1024\" readCacheThreads=\"2\"/>\r\n");
    // The temporary file must have moved into place, not been copied and left behind.
    EXPECT_FALSE (QFGlobalSettings::temporaryFileFor (settingsFile).exists());

    // A second object has nothing but the file to get these values from.
    QFGlobalSettings reread (settingsFile);
    reread.load();
    expectValues (valuesOf (reread), valuesOf (settings), "round trip");
}

TEST_F (SettingsFolder, SaveReplacesAnEmptyFolderAndCreatesMissingFolders)
{
    // An empty folder holds nothing to lose, so save may replace it; the test below shows that one
    // with content stays.
    ASSERT_TRUE (settingsFile.createDirectory());
    QFGlobalSettings settings (settingsFile);
    EXPECT_TRUE (settings.save());
    EXPECT_TRUE (settingsFile.existsAsFile());

    // Neither "a" nor "b" exists yet, so save has to create both levels.
    QFGlobalSettings nested (folder.getChildFile ("a/b").getChildFile (QFGlobalSettings::fileName));
    EXPECT_TRUE (nested.save());
    EXPECT_TRUE (nested.file.existsAsFile());
}

TEST_F (SettingsFolder, AFailedSaveKeepsTheOldSettings)
{
    QFGlobalSettings settings (settingsFile);
    settings.readCacheThreads = 3;
    ASSERT_TRUE (settings.save());
    const auto before = settingsFile.loadFileAsString();

    // Something that cannot be overwritten stands where the new document would be written.
    const auto blocker = QFGlobalSettings::temporaryFileFor (settingsFile);
    // Creating the child also creates its parent, so the temporary path is now a folder with
    // content.
    ASSERT_TRUE (blocker.getChildFile ("keep").create());
    // Differs from the saved 3, so a write that got through would change the text compared below.
    settings.readCacheThreads = 4;
    EXPECT_FALSE (settings.save());
    EXPECT_EQ (settingsFile.loadFileAsString(), before);
    EXPECT_TRUE (blocker.getChildFile ("keep").existsAsFile());

    // A non-empty folder in the settings file's place is left alone too.
    blocker.deleteRecursively();
    // The file has to go first, because the next line needs a folder of the same name.
    settingsFile.deleteFile();
    ASSERT_TRUE (settingsFile.getChildFile ("keep").create());
    EXPECT_FALSE (settings.save());
    EXPECT_TRUE (settingsFile.getChildFile ("keep").existsAsFile());
    // The temporary path was free this time, so the document could be written there; after the
    // failed replacement it must be cleaned up.
    EXPECT_FALSE (blocker.exists());
}

TEST (SettingsFolders, TheDataFolderFollowsTheOverride)
{
    // The test run points the data folder at a temporary folder (see the test main).
    const auto* overridden = std::getenv (dataFolderEnvironmentVariable);
    // Without the variable there is no expected folder to compare with, so the test stops here.
    ASSERT_NE (overridden, nullptr);
    EXPECT_EQ (applicationDataFolder(), juce::File (overridden));
    EXPECT_EQ (QFGlobalSettings::getInstance().file, applicationDataFolder().getChildFile ("settings.qfx"));
    EXPECT_EQ (QFDefaultFolders::get().presetsFolder, applicationDataFolder().getChildFile ("Presets"));
    EXPECT_EQ (QFDefaultFolders::get().groupsFolder, applicationDataFolder().getChildFile ("Groups"));
    EXPECT_EQ (QFDefaultFolders::get().patternsFolder, applicationDataFolder().getChildFile ("Patterns"));
    // Only the end of this path is pinned, as the folder above it is not derived from the
    // override.
    EXPECT_TRUE (QFDefaultFolders::get().defaultLibraryFolder.getFullPathName().endsWith ("Quillfen/Plinkmoor"));
}
