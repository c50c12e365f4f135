#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QFProcessor;

/** The instrument's editor window content. */
class QFEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;

    explicit QFEditor (QFProcessor& processor);
    ~QFEditor() override;

    void paint (juce::Graphics& g) override;

private:
    QFProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEditor)
};
