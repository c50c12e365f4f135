/*
 * Checks how a library manager keeps its preset packs: the XML form of a pack, the choice of the
 * current pack, its icon and cover files, and the notices sent to listeners. The tests build packs
 * either from index text or directly in the pack list, call the manager, then compare memory, the
 * saved index and the image cache folder. Choosing an image starts a job, so a test has to call
 * finishJobs before it looks at the outcome. Edits go to a cached copy of a pack, which is opened,
 * changed and then released with or without storing it. Two listeners registered for the length of
 * a test record which notices came and whether the library's lock was free at that moment.
 */
#include "library/LibraryFixture.h"
#include "session/QFEditorState.h"
#include "support/HostileImages.h"
#include "support/MessagePump.h"
#include "support/ScratchFolder.h"

#include <thread>

using namespace librarytest;

namespace
{
// Goes in front of the hand-written index texts, so that they open with the XML declaration and an
// empty line, using CRLF line ends.
const juce::String indexHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

juce::Image makePicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    return image;
}

// Writes an orange picture and returns the same file, so a call can stand directly as an argument.
// The data is PNG whatever the extension says: "dusk cover.jpg" and "logo.jpg" hold PNG bytes too.
juce::File writePicture (const juce::File& file, int width, int height)
{
    file.getParentDirectory().createDirectory();
    // A juce::FileOutputStream opens an existing file at its end, so without this a second picture
    // would be appended behind the first and readers would still find the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (makePicture (width, height), out);
    return file;
}

/** The document's text with its line breaks and indentation folded into single spaces. */
juce::String flattened (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    for (auto& line : lines)
        line = line.trim();
    // An empty line stays in the list as an empty entry and leaves two spaces in a row, so a
    // searched text must not span one.
    return lines.joinIntoString (" ");
}

// The format is recognised from the content and not from the extension. A file that cannot be
// decoded gives an invalid image, whose bounds are empty.
juce::Image loadPicture (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

/** The image files of the cache folder, by name. */
juce::StringArray imagesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        names.add (entry.getFile().getFileName());
    // Directory iteration has no promised order, so the names are sorted, with case respected,
    // before tests compare them with fixed lists.
    names.sort (false);
    return names;
}

/** Records the pack notifications the recorder of the fixture leaves out. */
struct PackRecorder : QFLibraryManager::Listener
{
    // Registers itself for its own lifetime, so it must be destroyed before the library it refers
    // to.
    explicit PackRecorder (QFLibraryManager& l) : library (l) { library.listeners.add (this); }
    ~PackRecorder() override { library.listeners.remove (this); }

    void packIconChanged (juce::int16 index) override { events.push_back ("icon " + std::to_string (index)); }
    void packsUpdated() override { events.push_back ("packs"); }
    void currentPackChanged() override { events.push_back ("current"); }
    void selectedPackChanged() override { events.push_back ("selected"); }

    // Hands over the events and leaves the list empty, so that each check sees just what came
    // since the previous call.
    std::vector<std::string> take() { return std::exchange (events, {}); }

    QFLibraryManager& library;
    std::vector<std::string> events;
};

/** At each pack notice, whether another thread could take the library's lock. */
struct LockProbe : QFLibraryManager::Listener
{
    explicit LockProbe (QFLibraryManager& l) : library (l) { library.listeners.add (this); }
    ~LockProbe() override { library.listeners.remove (this); }

    void packsUpdated() override { probe(); }
    void currentPackChanged() override { probe(); }
    void selectedPackChanged() override { probe(); }

    // Tries the lock from a second thread because juce::CriticalSection is re-entrant: on the
    // notifying thread tryEnter would succeed even while that thread holds the lock. The attempt
    // does not block, so the join below returns in either case.
    void probe()
    {
        bool free = false;
        std::thread other (
            [this, &free]
            {
                free = library.getLock().tryEnter();
                if (free)
                    library.getLock().exit();
            });
        // The result is written by the other thread through a reference to a local, so it may be
        // read only after the join.
        other.join();
        (free ? freeNotices : heldNotices)++;
    }

    QFLibraryManager& library;
    int freeNotices = 0;
    int heldNotices = 0;
};

class PackFixture : public LibraryFixture
{
protected:
    juce::File imageCache() { return library().getImageCacheFolder(); }

    /** Waits for the pack jobs and delivers what they posted (notifications, popups). */
    void finishJobs()
    {
        // The order matters: jobs post their notices and popups while they run, so delivering
        // first would leave those messages in the queue.
        library().waitForJobs();
        testsupport::deliverPendingMessages();
    }

    // Refers to the list entry itself and not to the copy being edited, and does not check the
    // index. Look it up again after the list has changed.
    QFLibraryManager::Pack& pack (size_t index) { return library().packs[index]; }
};
} // namespace

//==================================================================================================
// The record and its stored form

TEST_F (PackFixture, EveryPackAttributeSurvivesAnIndexSaveAndLoad)
{
    writePreset ("IDusk/Pad");
    // Both images must exist before the load, since a slot whose file is missing reads back with
    // an empty name.
    writePicture (imageCache().getChildFile ("dusk icon.png"), 200, 100);
    writePicture (imageCache().getChildFile ("dusk cover.jpg"), 64, 64);
    writeIndex (indexHeader
                + "<Quillfen.Plinkmoor_PresetLibrary><Packs>"
                  "<Pack name=\"Dusk\" author=\"Ann Lee\" desc=\"Soft &amp; slow\" sfolder=\"Dusk Samples\""
                  " icon=\"dusk icon.png\" cover=\"dusk cover.jpg\" c0=\"ff112233\" c1=\"a0b0c0d\" c2=\"0\""
                  " c3=\"ffffffff\" c_gradtop=\"80402010\" c_gradbtm=\"ff000001\" c_btnback=\"7fabcdef\""
                  " panel_alpha=\"0.25\"><P>IDusk/Pad</P></Pack></Packs></Quillfen.Plinkmoor_PresetLibrary>");
    library().loadContent();

    ASSERT_EQ (library().packs.size(), 1u);
    const auto& dusk = pack (0);
    EXPECT_EQ (dusk.author, "Ann Lee");
    EXPECT_EQ (dusk.description, "Soft & slow");
    EXPECT_EQ (dusk.sampleFolder, "Dusk Samples");
    // The stored text "a0b0c0d" has seven digits; the missing leading zero makes it 0x0a0b0c0d.
    EXPECT_EQ (dusk.colours[1].getARGB(), 0x0a0b0c0du);
    EXPECT_EQ (dusk.colours[2].getARGB(), 0u);
    EXPECT_EQ (dusk.gradientTop.getARGB(), 0x80402010u);
    EXPECT_EQ (dusk.buttonBack.getARGB(), 0x7fabcdefu);
    EXPECT_FLOAT_EQ (dusk.panelAlpha, 0.25f);
    EXPECT_EQ (dusk.icon.fileName, "dusk icon.png");
    ASSERT_TRUE (dusk.icon.getImage != nullptr);
    // The loader scales to the size asked for: the 200 by 100 file comes back 40 wide.
    EXPECT_EQ (dusk.icon.getImage (40, 20).getWidth(), 40);
    EXPECT_EQ (dusk.cover.fileName, "dusk cover.jpg");
    // The blurred cover has no attribute of its own in the element above; it takes the file name
    // of the cover.
    EXPECT_EQ (dusk.blurredCover.fileName, "dusk cover.jpg");
    ASSERT_TRUE (dusk.blurredCover.getImage != nullptr);

    // Written in the stored order, colours as lower-case hex without leading zeros, and read back
    // into the same bytes.
    library().saveContent();
    const auto written = readIndex();
    EXPECT_TRUE (flattened (written).contains (
        "<Pack name=\"Dusk\" author=\"Ann Lee\" desc=\"Soft &amp; slow\" sfolder=\"Dusk Samples\" "
        "icon=\"dusk icon.png\" cover=\"dusk cover.jpg\" c0=\"ff112233\" c1=\"a0b0c0d\" c2=\"0\" c3=\"ffffffff\" "
        "c_gradtop=\"80402010\" c_gradbtm=\"ff000001\" c_btnback=\"7fabcdef\" panel_alpha=\"0.25\"> "
        "<P>IDusk/Pad</P>"))
        << written;
    // This round trip compares the whole text, line breaks and indentation included, while the
    // check above folds them away.
    library().loadContent();
    library().saveContent();
    EXPECT_EQ (readIndex(), written);
}

TEST_F (PackFixture, PackElementsReadWithTheirAbsentValueRules)
{
    // A new pack and one read from a bare element differ: the new one has the logon name, cut to
    // 255 characters, visible colours and full opacity, while absent attributes read as an empty
    // author, zero colours and zero opacity.
    const QFLibraryManager::Pack fresh;
    EXPECT_EQ (fresh.author, juce::SystemStats::getLogonName().substring (0, 255));
    EXPECT_EQ (fresh.colours[0].getARGB(), 0xffff6370u);
    EXPECT_EQ (fresh.colours[3].getARGB(), 0xff6561fcu);
    EXPECT_EQ (fresh.gradientBottom.getARGB(), 0xff32313eu);
    EXPECT_FLOAT_EQ (fresh.panelAlpha, 1.0f);

    const testsupport::ScratchFolder outside;
    const auto victim = writePicture (outside.getChildFile ("victim.png"), 8, 8);
    writePicture (imageCache().getChildFile ("there.png"), 8, 8);

    struct Case
    {
        const char* name;
        const char* element;
        std::function<void (const QFLibraryManager::Pack&)> check;
    };
    const Case cases[] = {
        { "nothing but a name", "<Pack name=\"Bare\"/>",
          [] (const QFLibraryManager::Pack& p)
          {
              // A missing sample folder takes the pack's name, whereas the next case shows that
              // one stored as empty stays empty.
              EXPECT_EQ (p.sampleFolder, "Bare");
              EXPECT_EQ (p.author, "");
              EXPECT_EQ (p.colours[0].getARGB(), 0u);
              EXPECT_EQ (p.buttonBack.getARGB(), 0u);
              EXPECT_FLOAT_EQ (p.panelAlpha, 0.0f);
          } },
        { "a sample folder stored empty", "<Pack name=\"Made\" sfolder=\"\"/>",
          [] (const QFLibraryManager::Pack& p) { EXPECT_EQ (p.sampleFolder, ""); } },
        { "colours with other characters", "<Pack c0=\"#FF-00-ff-00\" c1=\"zz\"/>",
          [] (const QFLibraryManager::Pack& p)
          {
              // Characters that are not hex digits are skipped: "#FF-00-ff-00" leaves ff00ff00,
              // and "zz" leaves no digit at all, which gives 0.
              EXPECT_EQ (p.colours[0].getARGB(), 0xff00ff00u);
              EXPECT_EQ (p.colours[1].getARGB(), 0u);
          } },
        { "an opacity out of range", "<Pack panel_alpha=\"7\"/>",
          [] (const QFLibraryManager::Pack& p) { EXPECT_FLOAT_EQ (p.panelAlpha, 1.0f); } },
        { "an opacity that is no number", "<Pack panel_alpha=\"nan\"/>",
          [] (const QFLibraryManager::Pack& p) { EXPECT_TRUE (p.panelAlpha >= 0.0f && p.panelAlpha <= 1.0f); } },
        { "images that are not there", "<Pack icon=\"gone.png\" cover=\"gone.png\"/>",
          [] (const QFLibraryManager::Pack& p)
          {
              EXPECT_EQ (p.icon.fileName, "");
              EXPECT_TRUE (p.cover.getImage == nullptr);
              EXPECT_TRUE (p.blurredCover.getImage == nullptr);
          } },
        { "image names that leave the cache folder", "<Pack icon=\"../../victim.png\" cover=\"/tmp/victim.png\"/>",
          [] (const QFLibraryManager::Pack& p)
          {
              EXPECT_EQ (p.icon.fileName, "");
              EXPECT_EQ (p.cover.fileName, "");
          } },
        { "an image that is there", "<Pack cover=\"there.png\"/>",
          [] (const QFLibraryManager::Pack& p) { EXPECT_EQ (p.cover.fileName, "there.png"); } },
    };

    for (const auto& c : cases)
    {
        QFLibraryManager::Pack read;
        // The slot starts filled, so a case that expects an empty icon name proves that reading
        // cleared it and did not merely leave it alone.
        read.icon = { "kept.png", {} };
        const auto element = juce::parseXML (c.element);
        read.loadFromXml (element.get(), imageCache());
        SCOPED_TRACE (c.name);
        c.check (read);
    }

    // Without an image folder the slots stay as they were.
    QFLibraryManager::Pack unread;
    unread.icon = { "kept.png", {} };
    unread.loadFromXml (juce::parseXML ("<Pack icon=\"other.png\"/>").get(), {});
    EXPECT_EQ (unread.icon.fileName, "kept.png");

    // A hostile image name read from the index is never deleted.
    writeIndex (indexHeader + "<Quillfen.Plinkmoor_PresetLibrary><Packs><Pack name=\"H\" icon=\"../../"
                + victim.getFileName() + "\" cover=\"" + victim.getFullPathName()
                + "\"/></Packs></Quillfen.Plinkmoor_PresetLibrary>");
    library().loadContent();
    // Removing an icon deletes its file, and storing an edited pack can delete its former cover,
    // so both paths are run with the names that came from the index.
    library().setPackIconImage (0, {}, {});
    library().createCachedPack (0);
    library().releaseCachedPack (false, 0);
    finishJobs();
    EXPECT_TRUE (victim.existsAsFile());
}

//==================================================================================================
// The current pack

TEST_F (PackFixture, TheCurrentPackFollowsEditorSelectionAndLoadedPreset)
{
    writePreset ("IPack0/A");
    writePreset ("IPack2/C");
    for (int i = 0; i < 3; ++i)
    {
        addPack ("Pack" + juce::String (i), {});
        // The colour carries the pack's position: pack 2 gets 0xff000012, which the lambda below
        // turns back into 2.
        pack ((size_t) i).colours[0] = juce::Colour ((juce::uint32) (0xff000010 + i));
    }
    pack (0).presets.insert ("IPack0/A");
    pack (2).presets.insert ("IPack2/C");

    auto& editorState = manager().getEditorState();
    // Finds the current pack through its first colour. The default colour 0xffff6370 stands for no
    // pack and gives -1; otherwise subtracting 0xff000010 leaves the index.
    const auto currentIndex = [this]
    {
        const auto colour = library().getCurrentPackColour (0).getARGB();
        return colour == 0xffff6370 ? -1 : (int) (colour - 0xff000010);
    };

    struct Case
    {
        const char* loaded;
        juce::int16 selected;
        bool browserVisible;
        int expected;
    };
    // The loaded preset's pack counts when the browser is hidden or nothing is selected; otherwise
    // the selection does. In the last row selection 7 does not fall through to pack 0 of the
    // loaded preset but gives the defaults.
    const Case cases[] = {
        { "", -1, true, -1 },        // nothing selected, nothing loaded: the defaults
        { "", 1, false, 1 },         // no preset loaded: the selection
        { "IPack2/C", 0, false, 2 }, // a loaded preset while the browser is hidden
        { "IPack2/C", 0, true, 0 },  // the selection while it is shown
        { "IPack2/C", -1, true, 2 }, // no selection: the loaded preset's pack
        { "IPack0/A", 7, true, -1 }, // a selection outside the pack list
    };
    for (const auto& c : cases)
    {
        library().setLoadedPreset (c.loaded);
        library().setSelectedPackIndex (c.selected);
        editorState.setBrowserVisible (c.browserVisible);
        EXPECT_EQ (currentIndex(), c.expected) << c.loaded << " " << c.selected << " " << c.browserVisible;
    }

    // The pack being edited wins over all of them.
    library().setSelectedPackIndex (0);
    auto* edited = library().createCachedPack (1);
    edited->colours[0] = juce::Colour (0xff000099);
    edited->gradientTop = juce::Colour (0xff123456);
    EXPECT_EQ (library().getCurrentPackColour (0).getARGB(), 0xff000099u);
    // Index 0 reads the first colour, 4 the top of the gradient, and 7 lies past the known entries
    // and gives white.
    EXPECT_EQ (library().getCurrentPackColour (4).getARGB(), 0xff123456u);
    EXPECT_EQ (library().getCurrentPackColour (7).getARGB(), 0xffffffffu);
    // The second argument says where the copy goes: -1 drops it, an index stores it. The first is
    // true for a copy opened with -1 as a new pack. Here the edit is dropped, so pack 1 keeps
    // 0xff000011.
    library().releaseCachedPack (false, -1);
    EXPECT_EQ (pack (1).colours[0].getARGB(), 0xff000011u);

    // With neither a selection nor a loaded preset the built-in colours answer, and an index
    // outside them still gives white.
    library().setSelectedPackIndex (-1);
    library().setLoadedPreset ({});
    EXPECT_EQ (library().getCurrentPackColour (6).getARGB(), 0xff25252fu);
    EXPECT_EQ (library().getCurrentPackColour (200).getARGB(), 0xffffffffu);
}

TEST_F (PackFixture, TheCoverFallsBackToTheDefaultImage)
{
    // With no pack in the list this returns the default image, whose bounds serve as the reference
    // below.
    const auto fallback = library().getCurrentPackCoverImage (300, 300);
    ASSERT_TRUE (fallback.isValid());

    addPack ("Covered", {});
    writePicture (imageCache().getChildFile ("c.png"), 50, 50);
    pack (0).loadFromXml (juce::parseXML ("<Pack name=\"Covered\" cover=\"c.png\"/>").get(), imageCache());
    library().setSelectedPackIndex (0);
    // A pack's own cover is fitted to the requested size, here from 50 by 50 to 120 by 90 without
    // keeping its proportions, while the default image ignores the request.
    EXPECT_EQ (library().getCurrentPackCoverImage (120, 90).getBounds(), juce::Rectangle<int> (0, 0, 120, 90));

    // A pack without a cover shows the default at its own size.
    addPack ("Plain", {});
    library().setSelectedPackIndex (1);
    EXPECT_EQ (library().getCurrentPackCoverImage (120, 90).getBounds(), fallback.getBounds());
}

TEST_F (PackFixture, AStoredCoverThatDoesNotDecodeShowsTheDefaultImage)
{
    const auto fallback = library().getCurrentPackCoverImage (300, 300);
    ASSERT_TRUE (fallback.isValid());

    ASSERT_TRUE (imageCache().createDirectory().wasOk());
    // Numbers the file and the pack alike. The packs pile up in the list, so entry n is the one
    // added in this round.
    int n = 0;
    for (const auto& hostile : testsupport::hostileImages())
    {
        SCOPED_TRACE (hostile.name);
        const auto name = "bad" + juce::String (n) + ".png";
        testsupport::ScratchFolder::writeBytes (imageCache().getChildFile (name), hostile.bytes);
        addPack ("Bad" + juce::String (n), {});
        pack ((size_t) n)
            .loadFromXml (juce::parseXML ("<Pack name=\"Bad" + juce::String (n) + "\" icon=\"" + name + "\" cover=\""
                                          + name + "\"/>")
                              .get(),
                          imageCache());
        library().setSelectedPackIndex ((juce::int16) n);

        EXPECT_EQ (library().getCurrentPackCoverImage (120, 90).getBounds(), fallback.getBounds());
        // A file that exists gets a loader even if it cannot be decoded; the failure shows only in
        // the invalid image it returns. For a missing file the loader itself is empty.
        ASSERT_TRUE (pack ((size_t) n).icon.getImage);
        EXPECT_FALSE (pack ((size_t) n).icon.getImage (40, 40).isValid());
        ++n;
    }
}

//==================================================================================================
// Editing, icons and covers

TEST_F (PackFixture, IconsAreScaledToTwoHundredOnTheLongerSideAndReplaceTheirPredecessor)
{
    addPack ("Iconic", {});
    const testsupport::ScratchFolder chosen;
    PackRecorder recorder (library());

    struct Case
    {
        int width, height, storedWidth, storedHeight;
    };
    // The longer side becomes 200 and the other follows: 1000 by 400 shrinks by a fifth to 200 by
    // 80, 30 by 300 becomes 20 by 200, and 100 by 50 is enlarged to 200 by 100.
    const Case cases[] = { { 100, 50, 200, 100 }, { 1000, 400, 200, 80 }, { 30, 300, 20, 200 } };
    juce::String previous;
    for (const auto& c : cases)
    {
        // Each round uses the same source name, so the new icon would collide with the stored one
        // if the name were not made different. The stored file ends in ".png" although the source
        // is called ".jpg".
        const auto source = writePicture (chosen.getChildFile ("logo.jpg"), c.width, c.height);
        library().setPackIconImage (0, source, {});
        finishJobs();

        const auto& icon = pack (0).icon;
        ASSERT_TRUE (icon.fileName.startsWith ("logo")) << icon.fileName;
        EXPECT_TRUE (icon.fileName.endsWith (".png"));
        EXPECT_NE (icon.fileName, previous);
        EXPECT_EQ (loadPicture (imageCache().getChildFile (icon.fileName)).getBounds(),
                   juce::Rectangle<int> (0, 0, c.storedWidth, c.storedHeight));
        EXPECT_EQ (recorder.take(), (std::vector<std::string> { "icon 0" }));
        // The previous icon's file went once the new one was in place.
        EXPECT_EQ (imagesIn (imageCache()), juce::StringArray (icon.fileName));
        previous = icon.fileName;
    }
    // The test does not save anything itself, so the new name in the index shows that changing an
    // icon stores the library.
    EXPECT_TRUE (readIndex().contains ("icon=\"" + previous + "\""));

    // An image without a file is stored as "img.png".
    library().setPackIconImage (0, {}, makePicture (10, 10));
    finishJobs();
    EXPECT_EQ (pack (0).icon.fileName, "img.png");

    // A file that is no image: popup 2, and the icon stays.
    const auto junk = chosen.getChildFile ("junk.png");
    junk.replaceWithText ("not an image");
    // Empties the popup list first, so that the count below covers the junk file alone.
    takePopups();
    library().setPackIconImage (0, junk, {});
    finishJobs();
    const auto popups = takePopups();
    ASSERT_EQ (popups.size(), 1u);
    EXPECT_EQ (popups[0].type, QFPopupType::failedToLoadImage);
    EXPECT_EQ (pack (0).icon.fileName, "img.png");
    recorder.take();

    // Neither a file nor an image removes the icon and its file.
    library().setPackIconImage (0, {}, {});
    // Removal needs no job: name and file are gone as soon as the call returns, and only the
    // notice waits for message delivery.
    EXPECT_EQ (pack (0).icon.fileName, "");
    EXPECT_TRUE (imagesIn (imageCache()).isEmpty());
    testsupport::deliverPendingMessages();
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "icon 0" }));
}

TEST_F (PackFixture, ChosenImagesThatDoNotDecodeAreRefusedWithAPopup)
{
    addPack ("Kept", {});
    const testsupport::ScratchFolder chosen;
    library().setPackIconImage (0, writePicture (chosen.getChildFile ("icon.png"), 20, 20), {});
    // The cover is set on the cached copy, so the copy must be open before the next call. It stays
    // open through the loop, which lets every round compare against the same cover.
    library().createCachedPack (0);
    library().setCachedPackCoverImage (writePicture (chosen.getChildFile ("cover.png"), 20, 20), {});
    finishJobs();
    const auto icon = pack (0).icon.fileName;
    const auto cover = library().cachedPack->cover.fileName;
    ASSERT_EQ (imagesIn (imageCache()), juce::StringArray ({ "cover.png", "icon.png" }));
    takePopups();

    for (const auto& hostile : testsupport::hostileImages())
    {
        SCOPED_TRACE (hostile.name);
        const auto file = chosen.writeFile ("chosen.png", hostile.bytes);
        // The icon goes to the pack in the list and the cover to the cached copy, so each refused
        // file is expected to give two popups, one from each job.
        library().setPackIconImage (0, file, {});
        finishJobs();
        library().setCachedPackCoverImage (file, {});
        finishJobs();

        const auto popups = takePopups();
        ASSERT_EQ (popups.size(), 2u);
        EXPECT_EQ (popups[0].type, QFPopupType::failedToLoadImage);
        EXPECT_EQ (popups[1].type, QFPopupType::failedToLoadImage);
        EXPECT_EQ (pack (0).icon.fileName, icon);
        EXPECT_EQ (library().cachedPack->cover.fileName, cover);
        // The same two files as before the loop: a refused image neither replaces a stored one nor
        // leaves a partial file behind.
        EXPECT_EQ (imagesIn (imageCache()), juce::StringArray ({ "cover.png", "icon.png" }));
    }
    library().releaseCachedPack (false, -1);
}

TEST_F (PackFixture, CoverFilesGoWithDiscardedNewPacksAndReplacedCovers)
{
    const testsupport::ScratchFolder chosen;
    const auto first = writePicture (chosen.getChildFile ("dawn.jpg"), 40, 30);
    const auto second = writePicture (chosen.getChildFile ("dusk.png"), 30, 40);
    PackRecorder recorder (library());

    // A new pack's copied cover is deleted when the pack is discarded.
    library().createCachedPack (-1);
    library().setCachedPackCoverImage (first, {});
    finishJobs();
    ASSERT_EQ (library().cachedPack->cover.fileName, "dawn.jpg");
    EXPECT_EQ (library().cachedPack->blurredCover.fileName, "dawn.jpg");
    // A cover is copied unchanged under its own name and extension, unlike an icon, which is
    // scaled and stored as PNG.
    EXPECT_EQ (imageCache().getChildFile ("dawn.jpg").loadFileAsString(), first.loadFileAsString());
    library().releaseCachedPack (true, -1);
    EXPECT_EQ (library().cachedPack, nullptr);
    EXPECT_TRUE (imagesIn (imageCache()).isEmpty());

    // Saved as a new pack: appended, selected, the loaded preset's pack, and stored.
    recorder.take();
    library().createCachedPack (-1)->name = "Morning";
    library().setCachedPackCoverImage (first, {});
    finishJobs();
    library().releaseCachedPack (true, 0);
    testsupport::deliverPendingMessages();
    // The list spans everything from opening the copy to storing it, and both order and number
    // count: one more or one fewer "current" fails the test.
    EXPECT_EQ (recorder.take(),
               (std::vector<std::string> { "current", "current", "current", "selected", "packs", "current" }));
    ASSERT_EQ (library().packs.size(), 1u);
    EXPECT_EQ (library().getSelectedPackIndex(), 0);
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 0);
    EXPECT_EQ (pack (0).cover.fileName, "dawn.jpg");

    // Editing it without saving leaves the stored pack unchanged, and the cover chosen meanwhile,
    // which no pack names, goes.
    library().createCachedPack (0);
    library().setCachedPackCoverImage (second, {});
    finishJobs();
    // The chosen cover is copied into the cache while the editor is still open, so both files
    // exist until the edit is stored or dropped.
    EXPECT_EQ (imagesIn (imageCache()), juce::StringArray ({ "dawn.jpg", "dusk.png" }));
    library().releaseCachedPack (false, -1);
    EXPECT_EQ (pack (0).cover.fileName, "dawn.jpg");
    EXPECT_EQ (imagesIn (imageCache()), juce::StringArray ({ "dawn.jpg" }));

    // Replaced with an unchanged cover: nothing is deleted.
    library().createCachedPack (0)->author = "Kim";
    library().releaseCachedPack (false, 0);
    EXPECT_EQ (pack (0).author, "Kim");
    EXPECT_EQ (imagesIn (imageCache()), juce::StringArray ({ "dawn.jpg" }));

    // Replaced with another cover: the older file goes; choosing the same file again copies it anew.
    library().createCachedPack (0);
    library().setCachedPackCoverImage (first, {});
    finishJobs();
    const auto copied = library().cachedPack->cover.fileName;
    // The pack in the list still uses "dawn.jpg" while the copy is made, so the new file needs
    // another name. Only storing the edit makes the older file removable.
    EXPECT_EQ (copied, "dawn(2).jpg");
    library().releaseCachedPack (false, 0);
    EXPECT_EQ (pack (0).cover.fileName, copied);
    EXPECT_EQ (imagesIn (imageCache()), juce::StringArray ({ "dawn(2).jpg" }));
    EXPECT_TRUE (readIndex().contains ("cover=\"" + copied + "\""));

    // A cover job that ends after its editor closed leaves no file behind. The lock keeps the job
    // from installing its cover before the editor closes.
    {
        const juce::ScopedLock sl (library().getLock());
        library().createCachedPack (0);
        library().setCachedPackCoverImage ({}, makePicture (20, 20));
        library().releaseCachedPack (false, -1);
    }
    // This has to stay outside the block: the job needs the lock to finish, so waiting for it
    // while holding the lock would not end.
    finishJobs();
    // "img.png" is the name given to an image that comes without a file, so this is where a
    // leftover cover would appear.
    EXPECT_FALSE (imageCache().getChildFile ("img.png").exists());
}

TEST_F (PackFixture, PresetsDroppedOnAPackMoveThereUnlessTheyBelongToAPack)
{
    writePreset ("UMine");
    addPack ("Zero", { "UMine", "IZero/Own" });
    addPack ("One", {});
    library().setSelectedPackIndex (0);
    library().setLoadedPreset ("UMine");
    PackRecorder recorder (library());

    // Only the first call changes anything: "UMine" moves from pack 0 to pack 1, "IZero/Own" stays
    // where it is, and pack 5 is outside a list of two, so "UMine" remains in pack 1.
    library().addPresetToPack ("UMine", 1);
    library().addPresetToPack ("IZero/Own", 1);
    library().addPresetToPack ("UMine", 5);
    testsupport::deliverPendingMessages();

    EXPECT_EQ (pack (0).presets, (QFKeySet { "IZero/Own" }));
    EXPECT_EQ (pack (1).presets, (QFKeySet { "UMine" }));
    EXPECT_EQ (library().getLoadedPresetPackIndex(), 1);
    // One pair of notices is expected for the three calls together.
    EXPECT_EQ (recorder.take(), (std::vector<std::string> { "selected", "current" }));
}

TEST_F (PackFixture, PackChangesTellTheirListenersWithTheLibraryUnlocked)
{
    // Listeners read the library under its lock: one told while it is held orders the locks the
    // other way round from a reader on another thread.
    const std::function<void (QFLibraryManager&)> changes[] = {
        [] (QFLibraryManager& l) { l.addPresetToPack ("UMine", 1); },
        [] (QFLibraryManager& l) { l.removePack (0, false); },
    };
    // Every change starts from the same rebuilt state, with pack 0 selected and holding the loaded
    // preset, so that each of them affects the current pack.
    for (const auto& change : changes)
    {
        writePreset ("UMine");
        library().packs.clear();
        addPack ("Zero", { "UMine" });
        addPack ("One", {});
        library().setSelectedPackIndex (0);
        library().setLoadedPreset ("UMine");
        // Registered after the setup, so that the calls above do not count.
        LockProbe probe (library());

        change (library());
        // No messages are delivered here, so the count covers notices sent during the call itself.
        // Requiring at least one keeps the next check from passing merely because nobody was told.
        EXPECT_GT (probe.freeNotices, 0);
        EXPECT_EQ (probe.heldNotices, 0);

        // Positive control: a notice under the lock is seen as held.
        {
            const juce::ScopedLock sl (library().getLock());
            library().listeners.call (&QFLibraryManager::Listener::packsUpdated);
        }
        EXPECT_EQ (probe.heldNotices, 1);
    }
}

TEST_F (PackFixture, APackUsesArchivedSamplesWhenItsFolderHoldsOnlyTheArchive)
{
    const auto importedSamples = library().libraryPath.getChildFile ("Imported Samples");
    struct Case
    {
        const char* name;
        juce::String sampleFolder;
        std::vector<const char*> files;
        bool archived;
    };
    // Subfolders beside the archive do not matter, but a loose file does. The archive's name is
    // matched with its case, and the folder must be named and lie inside the imported samples.
    const Case cases[] = {
        { "only the archive", "Dusk", { "samples.pmsample" }, true },
        { "the archive and a subfolder", "Dusk", { "samples.pmsample", "Kit/Snare.wav" }, true },
        { "the archive beside a loose file", "Dusk", { "samples.pmsample", "Pad.wav" }, false },
        { "loose files", "Dusk", { "Pad.wav" }, false },
        { "another name", "Dusk", { "Samples.pmsample" }, false },
        { "no folder of its own", "", { "samples.pmsample" }, false },
        { "a folder outside", "..", { "samples.pmsample" }, false },
    };
    for (const auto& c : cases)
    {
        // Files left from an earlier case would change the answer, for example "Pad.wav" beside
        // the archive.
        importedSamples.deleteRecursively();
        // The ".." case puts its archive directly in the library folder, which the deletion above
        // does not reach.
        library().libraryPath.getChildFile ("samples.pmsample").deleteFile();
        library().packs.clear();
        addPack ("Dusk", {});
        pack (0).sampleFolder = c.sampleFolder;
        // An empty name stands for the shared folder itself, so the archive is placed there and
        // must not count as the pack's own.
        const auto folder = c.sampleFolder.isEmpty() ? importedSamples : importedSamples.getChildFile (c.sampleFolder);
        for (const auto* file : c.files)
        {
            folder.getChildFile (file).getParentDirectory().createDirectory();
            // The files are created empty, so the answers rest on names and places and not on
            // content.
            folder.getChildFile (file).create();
        }
        EXPECT_EQ (library().isPackUsingArchivedSamples (0), c.archived) << c.name;
    }
    // The list holds one pack at this point, so index 3 is out of range and the answer is false.
    EXPECT_FALSE (library().isPackUsingArchivedSamples (3));
}
