#pragma once

#include "browser/QFPackBox.h"

/** The pack editor's text fields: a rounded dark field, everything else as the editor draws it. */
class QFPackBox::TextEditorLAF : public QFDefaultLAF
{
public:
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
};
