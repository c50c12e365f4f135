// Pictures of the user-interface kit for a person to look at: every popup type over the editor,
// and contact sheets of every embedded image at two sizes. They land in build/gallery/.

#include "core/QFColours.h"
#include "core/QFGlobalSettings.h"
#include "core/QFImages.h"
#include "editor/QFFonts.h"
#include "editor/QFPopupComponent.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"
#include "support/ScopedExtraFontHeight.h"

#include "QFImageData.h"

#include <gtest/gtest.h>

namespace
{
using T = QFPopupType;

const char* const typeNames[] {
    "failedToCreatePresetSystem",
    "waitForDownloads",
    "failedToLoadImage",
    "failedToImportPack",
    "failedToExportPack",
    "packAlreadyExists",
    "blank6",
    "failedToLoadPreset",
    "failedToSavePreset",
    "presetAlreadyExists",
    "savedWithNewerVersion",
    "failedToLoadGroup",
    "failedToExportGroup",
    "failedToImportGroup",
    "groupAlreadyExists",
    "groupWithoutName",
    "failedToLoadPattern",
    "failedToSavePattern",
    "customError",
    "missingSamples",
    "blank20",
    "confirmDeletePack",
    "confirmDeletePreset",
    "confirmRemoveFolder",
    "confirmDeleteGroup",
    "confirmReplaceSound",
    "confirmDeleteSounds",
    "confirmOverwriteGroup",
    "confirmOverwritePreset",
    "confirmLibraryTransfer",
    "blank30",
    "libraryTransferProgress",
    "loadingProgress",
    "exportingProgress",
    "processingProgress",
};

/** What a raiser of the type would pass. */
juce::String sampleText (QFPopupType type)
{
    switch (type)
    {
        case T::failedToImportPack:
            return "Cinematic Strings.pmpack has no pack document";
        case T::missingSamples:
            return "Samples/Cinematic Strings/Violins/Sustain_C3_mf.wav\r\nSamples/Cinematic "
                   "Strings/Violins/Sustain_E3_mf.wav\r\nSamples/Felt Piano/Soft/Felt_A2_pp.flac";
        case T::confirmDeleteSounds:
            return "Sustain_C3_mf.wav\nSustain_E3_mf.wav\nSustain_G3_mf.wav\nSustain_C4_mf.wav\n";
        case T::confirmLibraryTransfer:
            return "Old sample library location:\r\n/home/user/Documents/Quillfen/Plinkmoor\r\n\r\nNew sample library "
                   "location:\r\n/media/samples/Plinkmoor Library";
        case T::confirmRemoveFolder:
            return "/home/user/Music/Samples";
        default:
            return "Cinematic Strings";
    }
}

juce::String fileNameOf (int type)
{
    return juce::String (type).paddedLeft ('0', 2) + "_" + typeNames[type];
}

QFPopupComponent* findPopup (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* popup = dynamic_cast<QFPopupComponent*> (child))
            return popup;
        if (auto* popup = findPopup (*child))
            return popup;
    }
    return nullptr;
}

/** Where the popup's part lies in a picture of the editor's area around, painted at the scale. */
juce::Rectangle<int> inPicture (juce::Component& editor, juce::Component& part, juce::Rectangle<int> around,
                                float scale)
{
    return (editor.getLocalArea (&part, part.getLocalBounds()) - around.getPosition()) * scale;
}

/** The picture shows the popup's box in its fill, its title and, where it has one, its message in
    the text colour inside the message's box. */
void expectPopupDrawn (const juce::Image& picture, juce::Component& editor, juce::Rectangle<int> around, float scale)
{
    auto* popup = findPopup (editor);
    ASSERT_NE (popup, nullptr);
    const auto box = inPicture (editor, *popup, around, scale);
    EXPECT_GT (testsupport::countPixelsLike (picture, box, QFColours::outline, 2), box.getWidth() * box.getHeight() / 3)
        << "the box is filled";
    const auto title = (popup->getTitleArea().getSmallestIntegerContainer() * scale) + box.getPosition();
    EXPECT_GT (testsupport::countPixelsLike (picture, title, QFColours::textDimmed, 40), 20) << "the title is written";
    auto& message = popup->getMessageLabel();
    if (message.getText().isNotEmpty())
    {
        EXPECT_GT (testsupport::countPixelsLike (picture, inPicture (editor, message, around, scale), QFColours::text,
                                                 40),
                   50)
            << "the message is written";
    }
}

/** Raises one popup over a fresh editor of the given size and writes the part of the editor around
    it, shadow included, at twice its size so that the small print can be read. */
juce::File writePopupPicture (QFPopupType type, int width, int height, const juce::String& suffix)
{
    constexpr float scale = 2.0f;
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    editor.setSize (width, height);
    double progress = 0.4;
    rig.getPopups().addPopupMessage (type, sampleText (type), {}, &progress);
    const auto around = QFPopupStackView::getPopupArea (width, height).expanded (24);
    const auto picture = editor.createComponentSnapshot (around, true, scale);
    expectPopupDrawn (picture, editor, around, scale);
    return testsupport::writeGalleryImage (picture, "popups", fileNameOf ((int) type) + suffix);
}

struct SheetLayout
{
    int iconSize, cellWidth, cellHeight, columns;
};

/** Every embedded image fitted into a cell with its key under it, on the page background.
    Returns the keys of images that left their cell's icon square as it was. */
juce::StringArray writeContactSheet (const SheetLayout& layout, const juce::String& name)
{
    const auto images = QFImages::getOrCreateSharedInstance();
    const int count = QFImageData::namedResourceListSize;
    const int rows = (count + layout.columns - 1) / layout.columns;
    juce::Image sheet (juce::Image::RGB, layout.columns * layout.cellWidth, rows * layout.cellHeight, true);
    juce::Graphics g (sheet);
    g.fillAll (QFColours::panelBackground);

    juce::StringArray blank;
    for (int i = 0; i < count; ++i)
    {
        const auto key = juce::String (QFImageData::namedResourceList[i]).dropLastCharacters (4);
        const juce::Rectangle<int> cell ((i % layout.columns) * layout.cellWidth,
                                         (i / layout.columns) * layout.cellHeight, layout.cellWidth, layout.cellHeight);
        const auto square = cell.withTrimmedTop (6)
                                .withHeight (layout.iconSize)
                                .withSizeKeepingCentre (layout.iconSize, layout.iconSize);
        images->get (key)->drawWithin (g, square.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        if (testsupport::countPixelsUnlike (sheet, square, QFColours::panelBackground, 8) == 0)
            blank.add (key);

        g.setColour (QFColours::textDimmed);
        g.setFont (QFFonts::getRegularFont (10.0f, 0.0f));
        g.drawFittedText (key, cell.withTop (square.getBottom() + 3).reduced (3, 0), juce::Justification::centredTop, 2,
                          0.8f);
    }
    EXPECT_TRUE (testsupport::writeGalleryImage (sheet, "images", name).existsAsFile()) << name;
    return blank;
}
} // namespace

TEST (Gallery, EveryPopupTypeOverTheEditor)
{
    for (int type = 0; type < 35; ++type)
    {
        SCOPED_TRACE (typeNames[type]);
        EXPECT_TRUE (writePopupPicture ((QFPopupType) type, 1024, 768, {}).existsAsFile());
    }

    // The longest texts once more with the largest font setting, and one type at a larger size.
    const testsupport::ScopedExtraFontHeight largest (QFGlobalSettings::maxExtraFontHeight);
    for (auto type : { T::failedToCreatePresetSystem, T::missingSamples, T::confirmDeletePack, T::confirmDeleteGroup,
                       T::confirmDeleteSounds, T::confirmLibraryTransfer, T::libraryTransferProgress })
        EXPECT_TRUE (writePopupPicture (type, 1024, 768, "_font20").existsAsFile());
    EXPECT_TRUE (writePopupPicture (T::confirmDeletePack, 1600, 1200, "_1600").existsAsFile());

    // One whole editor, to see the popup in its place.
    testsupport::EditorRig rig;
    rig.getPopups().addPopupMessage (T::confirmDeleteGroup, sampleText (T::confirmDeleteGroup));
    auto& editor = *rig.getEditor();
    const auto picture = testsupport::snapshot (editor);
    expectPopupDrawn (picture, editor, editor.getLocalBounds(), 1.0f);
    EXPECT_TRUE (testsupport::writeGalleryImage (picture, "popups", "editor_1024x768").existsAsFile());
}

TEST (Gallery, ContactSheetsOfEveryImageAtTwoSizes)
{
    EXPECT_EQ (writeContactSheet ({ 24, 120, 52, 12 }, "contact_24").joinIntoString (", "), "");
    EXPECT_EQ (writeContactSheet ({ 64, 150, 100, 10 }, "contact_64").joinIntoString (", "), "");
}
