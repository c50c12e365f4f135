/*
 * Drives one editor through three states and checks the page that each should show. Every pass
 * sets all three state values, so no setting carries over from the pass before, then asks the
 * editor for the expected page. The editor is then drawn to one image, which is both saved for the
 * gallery and searched for the page's texts.
 */
#include "window/QFEditor.h"

#include "core/QFColours.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

// The window with the pages it hosts, painted for a person to look at; each place the editor state
// opens must hold a visible page of the window's layout.
TEST (WindowPagesGallery, TheHostedPagesShowInTheirPlaces)
{
    testsupport::EditorRig rig;
    auto& editor = *rig.getEditor();
    auto& editorState = rig.getManager().getEditorState();
    editor.setSize (1024, 768);
    const auto layout = QFEditor::layoutFor (1024, 768);

    struct Case
    {
        const char* name;
        bool browser;
        QFEditorPanel panel;
        QFExtraPanel extra;
        QFEditor::Page shown;
    };
    const Case cases[] = {
        { "browser", true, QFEditorPanel::none, QFExtraPanel::none, QFEditor::Page::library },
        { "sounds-editor", false, QFEditorPanel::soundEditor, QFExtraPanel::none, QFEditor::Page::soundsEditor },
        { "settings", false, QFEditorPanel::none, QFExtraPanel::settings, QFEditor::Page::settings },
    };
    for (const auto& c : cases)
    {
        editorState.setBrowserVisible (c.browser);
        editorState.setCurrentPanel (c.panel);
        editorState.setExtraPanel (c.extra);
        auto* page = editor.getPage (c.shown);
        // The checks below dereference the page, so a null one has to end the whole test here,
        // including the remaining cases.
        ASSERT_NE (page, nullptr) << c.name;
        EXPECT_TRUE (page->isVisible()) << c.name;
        // The union is the smallest rectangle around both areas, so a page passes whether it sits
        // in the page area or among the overlays.
        EXPECT_FALSE (page->getBounds().getIntersection (layout.pageArea.getUnion (layout.overlays)).isEmpty())
            << c.name;
        const auto image = testsupport::snapshot (editor);
        EXPECT_TRUE (testsupport::writeGalleryImage (image, "window", juce::String ("pages-") + c.name).existsAsFile());
        EXPECT_FALSE (testsupport::picturedTexts (editor, *page).isEmpty()) << c.name << ": the page shows texts";
        EXPECT_EQ (testsupport::textsNotDrawn (image, editor, *page).joinIntoString (", "), "") << c.name;
        EXPECT_GT (testsupport::countPixelsLike (image, page->getBounds(), QFColours::text, 40), 200)
            << c.name << ": the page writes its texts";
    }
}
