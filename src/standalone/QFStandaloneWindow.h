#pragma once

#include "standalone/QFStandaloneHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QFColours.h"
#include <memory>

/** The stand-alone program's main window: shows the holder's editor and follows its size. */
class QFStandaloneWindow : public juce::DocumentWindow
{
public:
    static inline const juce::Colour backgroundColour = QFColours::darkBackground;

    /** Builds the holder (processor, audio device, state file, editor), then centres and shows
        the window at the editor's size. */
    QFStandaloneWindow();
    /** Deletes the holder first, then the window. */
    ~QFStandaloneWindow() override;

    /** Asks the application to quit. */
    void closeButtonPressed() override;

    QFStandaloneHolder& getHolder() noexcept { return *holder; }

private:
    std::unique_ptr<QFStandaloneHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFStandaloneWindow)
};
