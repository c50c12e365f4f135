#include "core/qfl/XmlChildren.h"

namespace qfl
{
void appendChildElements (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    // Only the front of the list is reached in constant time: the children there are taken out,
    // and then all of them go back in from the last one.
    std::vector<std::unique_ptr<juce::XmlElement>> all;
    while (auto* first = parent.getFirstChildElement())
    {
        parent.removeChildElement (first, false);
        all.emplace_back (first);
    }
    for (auto& child : children)
        all.push_back (std::move (child));

    for (auto child = all.rbegin(); child != all.rend(); ++child)
        parent.prependChildElement (child->release());
}
} // namespace qfl
