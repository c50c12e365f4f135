/*
 * Checks the guard in front of the framework's XML parser, for text and for the binary form with
 * its header. It must accept what the framework writes and give the same tree, and refuse markup
 * that would make the parser recurse too deeply, loop or slow down with the square of the input.
 * Tables cover known cases, random token soups look for markup whose depth the guard misjudges,
 * and watchdogs cover the inputs that could take very long.
 */
#include "core/qfl/GuardedXml.h"
#include "support/LivenessWatchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>

namespace
{
// Counts levels with the root as 1, the way the nesting limit does, and leaves text out:
// "<a>t</a>" is 1 and "<a><b/></a>" is 2.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}

/** The binary form around raw bytes (which need not be UTF-8). */
juce::MemoryBlock binaryOf (const std::string& bytes, juce::uint32 declaredLength, bool trailingZero = true)
{
    // The stream writes integers in little-endian order: four bytes of magic, four of length, then
    // the text. The length is passed separately from the bytes so that cases can make the two
    // disagree.
    juce::MemoryOutputStream out;
    out.writeInt ((int) qfl::GuardedXml::binaryMagic);
    out.writeInt ((int) declaredLength);
    out.write (bytes.data(), bytes.size());
    if (trailingZero)
        out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST (GuardedXml, AcceptsWhatTheFrameworkWritesAndWellFormedMarkup)
{
    juce::XmlElement written ("Quillfen.Plinkmoor_State");
    // Quotes, brackets, line ends and a control character are written as references, so the guard
    // has to let those through.
    written.setAttribute ("quoted", "a \"b\" <c> & 'd'\r\n\t\x01");
    // One character each of two, three and four UTF-8 bytes.
    written.setAttribute ("unicode", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9")));
    auto* child = written.createNewChildElement ("S");
    child->addTextElement ("11.A..<>&..8C");
    written.createNewChildElement ("Empty");
    const auto writtenText = written.toString();

    // The hand-written entry puts a comment before the declaration, tags inside CDATA and a
    // comment, and stray closing tags after the root. The last entry nests exactly to the limit.
    const juce::String accepted[] = {
        writtenText,
        written.toString (juce::XmlElement::TextFormat().singleLine()),
        "<a/>",
        "  <!-- before --> <?xml version='1.0'?>\n<a b='1' c = \"2\"><b>text &amp; &#60; &#x1F3B9;</b>"
        "<![CDATA[<x><y>]]><!-- <z> --></a> trailing </a></a>",
        nested (qfl::GuardedXml::defaultMaxNesting),
    };
    for (const auto& text : accepted)
    {
        const auto parsed = qfl::GuardedXml::parse (text);
        ASSERT_NE (parsed, nullptr) << text;
        // The framework's own result is the reference; false makes the order of attributes count.
        EXPECT_TRUE (parsed->isEquivalentTo (juce::parseXML (text).get(), false)) << text;
    }
}

TEST (GuardedXml, RefusesWhatTheParserCannotReadSafely)
{
    const auto deep = nested (200000);
    // Closing tags where the parser does not see them must not buy nesting depth.
    const auto closersInComment = "<r><!--" + juce::String::repeatedString ("</a>", 100) + "-->" + nested (80) + "</r>";
    // The root and the 80 elements make 81 levels, over the default limit. A scan that took the
    // 100 hidden closing tags for real ones would arrive at 1 - 100 + 80 = -19 and let it pass.
    const auto closersInValue = "<r v='" + juce::String::repeatedString ("</a>", 100) + "'>" + nested (80) + "</r>";
    const auto closersInCData =
        "<r><![CDATA[" + juce::String::repeatedString ("</a>", 100) + "]]>" + nested (80) + "</r>";

    // In the reference cases the parser reads on to the next semicolon, so tags in between vanish
    // for it while a simple scan would count them. 0x110000 is one past the last code point, and
    // 55296 is 0xD800, the first surrogate.
    const std::pair<const char*, juce::String> refused[] = {
        { "empty", "" },
        { "not xml", "garbage" },
        { "deeply nested", deep },
        { "one level too deep", nested (qfl::GuardedXml::defaultMaxNesting + 1) },
        { "closers inside a comment", closersInComment },
        { "closers inside an attribute value", closersInValue },
        { "closers inside CDATA", closersInCData },
        { "DOCTYPE with entities", "<!DOCTYPE a [<!ENTITY e \"<b>&e;</b>\">]><a>&e;</a>" },
        { "unknown entity that would expand to markup", "<a>&<b><b>;</a>" },
        { "unknown entity swallowing closing tags", "<a>&x </a></a></a>;" + nested (80) + "</a>" },
        { "processing instruction inside an element (the parser loops forever)", "<a><?x?>t</a>" },
        { "bad numeric reference swallowing a tag", "<a>&#x</a></a>" + nested (80) + "</a>" },
        { "numeric reference past the code points", "<a>&#x110000;</a>" },
        { "numeric reference to a surrogate", "<a b='&#55296;'/>" },
        { "numeric reference to zero", "<a>&#0;</a>" },
        { "unterminated element", "<a><b>" },
        { "unterminated comment", "<a><!-- </a>" },
        { "unterminated attribute", "<a b='1/>" },
        { "attribute without value", "<a b>" },
        { "gap after the bracket", "< a/>" },
        { "closing tag first", "</a><a/>" },
        { "non-ASCII name", juce::String (juce::CharPointer_UTF8 ("<\xc3\xa9/>")) },
    };
    for (const auto& [name, text] : refused)
        EXPECT_EQ (qfl::GuardedXml::parse (text), nullptr) << name;
}

TEST (GuardedXml, ReferenceFloodsInAttributeValuesAreRefusedWhereTheParserWouldNotBeLinear)
{
    // About two million references in 12 MB: the parser copies an attribute's value once per
    // reference, but builds text content in one stream.
    constexpr int numReferences = 2000000;
    const auto flood = [] (const char* reference) { return juce::String::repeatedString (reference, numReferences); };
    const auto numericValue = "<a v=\"" + flood ("&#65;") + "\"/>";
    const auto namedValue = "<a v='" + flood ("&amp;") + "'/>";
    const auto textContent = "<a>" + flood ("&#65;") + "</a>";

    // What the instance writes for a long name in another script: one reference per character.
    juce::XmlElement written ("a");
    // 2000 references in one value must still be accepted, so the limit has to lie above that and
    // below the two million of the floods.
    written.setAttribute ("name", juce::String::repeatedString (juce::String::charToString (0x3042), 2000));

    // Started once the long strings are built, so it covers the parsing and not their making.
    const testsupport::LivenessWatchdog watchdog ("parsing reference floods");
    EXPECT_EQ (qfl::GuardedXml::parse (numericValue), nullptr);
    EXPECT_EQ (qfl::GuardedXml::parse (namedValue), nullptr);

    const auto text = qfl::GuardedXml::parse (textContent);
    ASSERT_NE (text, nullptr);
    // Each reference stands for one character, so a lost or doubled one changes the length.
    EXPECT_EQ (text->getAllSubText().length(), numReferences);

    const auto name = qfl::GuardedXml::parse (written.toString());
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getStringAttribute ("name"), written.getStringAttribute ("name"));
}

TEST (GuardedXml, FloodsOfNamesAndAttributesAreRefusedBeyondTheirLimits)
{
    // The framework interns every name in a sorted array (each new one costs the array's size) and
    // lists an element's attributes only by index, so these would take time growing with the
    // square of their number. Names go in descending order, the parser's worst case.
    const auto repeated = [] (int count, const char* before, const char* itemBefore, bool numbered,
                              const char* itemAfter, const char* after)
    {
        juce::MemoryOutputStream out;
        out << before;
        // Counts down, and the padding to seven digits makes text order follow number order: with
        // a count of 3 the names end in 0000002, 0000001 and 0000000.
        for (int i = count; --i >= 0;)
            out << itemBefore << (numbered ? juce::String (i).paddedLeft ('0', 7) : juce::String()) << itemAfter;
        out << after;
        return out.toString();
    };
    const auto distinctTags = [&] (int count) { return repeated (count, "<r>", "<t", true, "/>", "</r>"); };
    // All attributes go into a single element; without distinct they share the name "a", which
    // puts the attribute limit to the test and not the name limit.
    const auto attributesOfOne = [&] (int count, bool distinct)
    { return repeated (count, "<r", " a", distinct, "='1'", "/>"); };

    // 16384 names. The root's "r" is one of them, so nameLimit - 1 distinct tags reach the limit
    // exactly and nameLimit tags exceed it. Both limits are repeated here by value, so they have
    // to follow a change in the guard.
    constexpr int nameLimit = 1 << 14;
    constexpr int attributeLimit = 256;
    // The last case uses four names in a million elements and must pass: the limit is on distinct
    // names, not on elements.
    const std::tuple<const char*, juce::String, bool> cases[] = {
        { "distinct names at the limit (with the root's)", distinctTags (nameLimit - 1), true },
        { "one distinct name more", distinctTags (nameLimit), false },
        { "a flood of distinct tag names", distinctTags (200000), false },
        { "a flood of distinct attribute names", repeated (200000, "<r>", "<t a", true, "='1'/>", "</r>"), false },
        { "attributes of one element at the limit", attributesOfOne (attributeLimit, true), true },
        { "one attribute more", attributesOfOne (attributeLimit + 1, true), false },
        { "a million attributes of one name", attributesOfOne (1000000, false), false },
        { "a million elements of a few names", repeated (1000000, "<r>", "<S f0='x' bpm0='1'/>", false, "", "</r>"),
          true },
    };

    const testsupport::LivenessWatchdog watchdog ("parsing floods of names and attributes");
    for (const auto& [name, text, accepted] : cases)
        EXPECT_EQ (qfl::GuardedXml::parse (text) != nullptr, accepted) << name;
}

TEST (GuardedXml, AcceptedMarkupNeverNestsDeeperThanTheLimit)
{
    // Random soups of the tokens that move the scan and the parser apart; whatever is accepted
    // must parse no deeper than the limit (a scan that under-counts would fail here).
    const char* tokens[] = { "<a>",       "<b x='1'>", "</a>",  "</", ">",  "/>",    "<!--", "-->",
                             "<![CDATA[", "]]>",       "<?p?>", "'",  "\"", "&amp;", "&",    ";",
                             "&#60;",     "&#x",       "=",     " ",  "t",  "<" };
    // Kept low so that 24 random tokens often reach and pass it.
    constexpr int maxNesting = 3;
    // A fixed seed repeats the same number sequence on each run, so a failing text can be produced
    // again.
    std::mt19937 random (7);
    // Both ends are included, hence the - 1.
    std::uniform_int_distribution<size_t> pick (0, std::size (tokens) - 1);

    int accepted = 0;
    for (int i = 0; i < 20000; ++i)
    {
        juce::String text ("<r>");
        for (int t = 0; t < 24; ++t)
            text << tokens[pick (random)];
        text << "</r>";

        if (const auto parsed = qfl::GuardedXml::parse (text, maxNesting))
        {
            ++accepted;
            // Measured on the parsed tree, so it does not depend on how the guard counts.
            ASSERT_LE (depthOf (*parsed), maxNesting) << text;
        }
    }
    // If nearly all soups were refused, the depth check would hardly run and the test would prove
    // little.
    EXPECT_GT (accepted, 100);
}

TEST (GuardedXml, BinaryFormTable)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root v=\"1\"/>";
    const auto length = (juce::uint32) text.size();

    auto wrongMagic = binaryOf (text, length);
    // Changes the last byte of the magic and leaves the rest of the block valid.
    static_cast<char*> (wrongMagic.getData())[3] = '?';
    auto headerOnly = binaryOf (text, length);
    // Keeps the magic and the length, with no text behind them.
    headerOnly.setSize (8);
    // Seven characters, a zero byte and six more make 14; without the explicit count the string
    // would end at the zero.
    const std::string earlyZero ("<root/>\0<other", 14);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool parses;
    };
    // A declared length is an upper bound: 1 << 31 is cut to the bytes present, while length - 3
    // drops the closing quote and bracket and leaves an unterminated attribute. Text that is not
    // valid UTF-8 is refused before it can reach the parser, and the nesting limit holds for this
    // form too.
    const Case cases[] = {
        { "with the trailing zero", binaryOf (text, length), true },
        { "without the trailing zero", binaryOf (text, length, false), true },
        { "length past the end: the bytes present", binaryOf (text, 1u << 31), true },
        { "text ends at the first zero byte", binaryOf (earlyZero, (juce::uint32) earlyZero.size()), true },
        { "length shorter than the text", binaryOf (text, length - 3), false },
        { "wrong magic", wrongMagic, false },
        { "header only", headerOnly, false },
        { "length zero", binaryOf (text, 0), false },
        { "not UTF-8", binaryOf ("<root v=\"\xff\"/>", 14), false },
        { "truncated UTF-8 sequence", binaryOf ("<root v=\"\xe2\x82", 12, false), false },
        { "too deep", binaryOf (nested (5000).toStdString(), 1u << 20), false },
    };
    for (const auto& c : cases)
    {
        const auto parsed = qfl::GuardedXml::parseBinary (c.block.getData(), c.block.getSize());
        EXPECT_EQ (parsed != nullptr, c.parses) << c.name;
    }
    // A null pointer is refused even when the size claims 100 bytes.
    EXPECT_EQ (qfl::GuardedXml::parseBinary (nullptr, 100), nullptr);

    // What the framework's own writer makes reads back.
    juce::XmlElement written ("root");
    written.setAttribute ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    juce::MemoryBlock framework;
    // The blocks above are built by hand; this one ties the expected layout to the framework's
    // writer.
    juce::AudioProcessor::copyXmlToBinary (written, framework);
    const auto parsed = qfl::GuardedXml::parseBinary (framework.getData(), framework.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&written, false));
}
