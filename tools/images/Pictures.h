#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

// The editor's PNG pictures, by key: the default pack cover and the sound category pictures.
std::map<std::string, juce::Image> makePictures();
