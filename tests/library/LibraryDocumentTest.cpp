/*
 * Checks how QFLibraryDocument reads and writes XML files. Reading comes in two strengths: read()
 * needs a whole valid document, while readRootElement() takes the start tag of the root and
 * ignores what follows. Both return null on refusal and can demand a certain root tag. Writing
 * must create missing folders, replace the old file as a whole and leave nothing behind when it
 * fails. Each test works in a scratch folder of its own.
 */
#include "library/QFLibraryDocument.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

TEST (LibraryDocument, RootElementTable)
{
    const testsupport::ScratchFolder folder;
    struct Case
    {
        const char* name;
        juce::String text;
        const char* attributeA; // nullptr: refused
    };
    // Pushes attribute a more than 10,000 bytes into the file, so a reader that looks at one small
    // block would miss it.
    const auto longValue = juce::String::repeatedString ("x", 10000);
    // The end of the start tag cannot be found by looking for the first closing bracket: one case
    // has such a character inside a comment, another inside an attribute value ahead of a.
    const Case cases[] = {
        { "declaration and content", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root a=\"1\"><Child/></Root>",
          "1" },
        { "content never read", "<Root a=\"2\"><Child><unclosed></Root", "2" },
        { "empty element", "<Root a=\"3\"/>", "3" },
        { "comments and byte-order mark",
          juce::String (juce::CharPointer_UTF8 ("\xEF\xBB\xBF<!-- c > d --><?pi x?>\n<Root a='4'>")), "4" },
        { "'>' inside an attribute", "<Root b=\"x>y\" a=\"5\">", "5" },
        { "escaped characters", "<Root a=\"&lt;6&gt;\">", "<6>" },
        { "start tag past the first reads", "<Root z=\"" + longValue + "\" a=\"7\">", "7" },
        { "a DOCTYPE", "<!DOCTYPE Root [<!ENTITY e \"x\">]><Root a=\"&e;\">", nullptr },
        { "an unknown entity", "<Root a=\"&e;\">", nullptr },
        { "text before the root", "junk<Root a=\"1\">", nullptr },
        { "start tag cut short", "<Root a=\"1\"", nullptr },
        { "empty file", "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("doc.xml");
        // Writes the exact bytes, because replaceWithText() would convert the line ends.
        file.replaceWithData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        const auto root = QFLibraryDocument::readRootElement (file);
        if (c.attributeA == nullptr)
        {
            EXPECT_EQ (root, nullptr) << c.name;
            continue;
        }
        ASSERT_NE (root, nullptr) << c.name;
        EXPECT_EQ (root->getTagName(), "Root") << c.name;
        EXPECT_EQ (root->getStringAttribute ("a"), c.attributeA) << c.name;
        // The first case does contain a child, so this shows that the root comes back with its
        // attributes alone.
        EXPECT_EQ (root->getNumChildElements(), 0) << c.name;
    }

    EXPECT_EQ (QFLibraryDocument::readRootElement (folder.getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (QFLibraryDocument::readRootElement (folder.getFolder()), nullptr);
    EXPECT_EQ (QFLibraryDocument::readRootElement (juce::File()), nullptr);
}

TEST (LibraryDocument, TypeMustMatchExactly)
{
    const testsupport::ScratchFolder folder;
    const auto file = folder.getChildFile ("typed.xml");
    // The document is valid as a whole, so a null below can come from the type check alone.
    file.replaceWithText ("<Quillfen.Plinkmoor_Preset t0=\"1\"/>");
    EXPECT_NE (QFLibraryDocument::read (file, "Quillfen.Plinkmoor_Preset"), nullptr);
    EXPECT_NE (QFLibraryDocument::readRootElement (file, "Quillfen.Plinkmoor_Preset"), nullptr);
    // Differs from the file's tag in the case of one letter.
    EXPECT_EQ (QFLibraryDocument::read (file, "Quillfen.Plinkmoor_preset"), nullptr);
    EXPECT_EQ (QFLibraryDocument::readRootElement (file, "Quillfen.Plinkmoor_State"), nullptr);
}

TEST (LibraryDocument, WriteReplacesTheFileInTheDefaultTextForm)
{
    const testsupport::ScratchFolder folder;
    // The parent folder does not exist yet; write() has to create it.
    const auto file = folder.getChildFile ("New Folder").getChildFile ("doc.pmset");

    juce::XmlElement document ("Doc");
    // Long enough to make the XML writer wrap: the second attribute moves to a new line, indented
    // by five spaces, the width of the opening bracket, "Doc" and one space.
    document.setAttribute ("first", juce::String::repeatedString ("a", 70));
    document.setAttribute ("second", "b");
    document.createNewChildElement ("Child");
    ASSERT_TRUE (QFLibraryDocument::write (document, file));
    const auto written = file.loadFileAsString();
    EXPECT_EQ (written, document.toString());
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (written.contains ("\"\r\n     second=\"b\">\r\n  <Child/>\r\n</Doc>"));

    document.setAttribute ("second", "c");
    ASSERT_TRUE (QFLibraryDocument::write (document, file));
    EXPECT_EQ (QFLibraryDocument::read (file)->getStringAttribute ("second"), "c");
    // Exactly the folder and the document: a temporary file left by either write would show up
    // here.
    EXPECT_EQ (folder.listEverything(), (juce::StringArray { "New Folder", "New Folder/doc.pmset" }));

    // A folder in the file's place cannot be replaced: it stays, and no temporary file is left.
    const auto blocked = folder.getChildFile ("blocked.pmset");
    blocked.getChildFile ("inside").create();
    EXPECT_FALSE (QFLibraryDocument::write (document, blocked));
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    // Two entries from before plus the blocked folder and the file inside it make four.
    EXPECT_EQ (folder.listEverything().size(), 4);
    EXPECT_FALSE (QFLibraryDocument::write (document, juce::File()));
}
