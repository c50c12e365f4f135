#pragma once

#include "standalone/QFStandaloneHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The stand-alone program's main window: shows the holder's editor and follows its size. */
class QFStandaloneWindow : public juce::DocumentWindow
{
public:
    static constexpr juce::uint32 backgroundColour = 0xff1c1c23;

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
