/*
 * Checks that qfl::appendChildElements puts new elements after the existing children in their
 * given order, by comparing the parent's XML text before and after.
 */
#include "core/qfl/XmlChildren.h"

#include <gtest/gtest.h>

TEST (XmlChildren, AppendedElementsFollowTheChildrenAlreadyThereInOrder)
{
    const auto elementsOf = [] (std::initializer_list<const char*> tags)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> elements;
        for (const auto* tag : tags)
            elements.push_back (std::make_unique<juce::XmlElement> (tag));
        return elements;
    };
    // One line without a header lets the whole output be compared as a short literal.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    juce::XmlElement empty ("p");
    qfl::appendChildElements (empty, elementsOf ({ "a", "b", "c" }));
    EXPECT_EQ (empty.toString (format), "<p><a/><b/><c/></p>");

    auto filled = juce::parseXML ("<p x='1'>text<a/><b y='2'/></p>");
    qfl::appendChildElements (*filled, elementsOf ({ "c", "d" }));
    EXPECT_EQ (filled->toString (format), "<p x=\"1\">text<a/><b y=\"2\"/><c/><d/></p>");

    qfl::appendChildElements (*filled, {});
    // Appending nothing changes nothing. The text node counts as a child, so text, a, b, c and d
    // make 5.
    EXPECT_EQ (filled->getNumChildElements(), 5);
}
