/*
 * Declares the editor component that fills itself with one popup view and reaches the instance's
 * manager through the processor.
 */
#pragma once

#include "editor/QFPopupStackView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QFProcessor;
class QFManager;

/** The instrument's editor window content. */
class QFEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;

    explicit QFEditor (QFProcessor& processor);
    ~QFEditor() override;

    /** The instance this editor shows. */
    QFManager& getManager() noexcept;
    QFPopupStackView& getPopupView() noexcept { return popupView; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /* Held by reference, so the processor must outlive the editor. */
    QFProcessor& processor;
    QFPopupStackView popupView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFEditor)
};
