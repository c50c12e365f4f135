#pragma once

#include <map>
#include <string>

// The editor's SVG images, by key (the resource name without "_svg"), as SVG documents.
std::map<std::string, std::string> makeIcons();
