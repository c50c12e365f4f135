#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace qfl
{
/** Adds the elements after the parent's children, in order, in time linear in the number of
    children. juce::XmlElement::addChildElement walks the whole child list to find its end, so
    writing an element with thousands of children one by one takes time growing with the square
    of their number. */
void appendChildElements (juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children);
} // namespace qfl
