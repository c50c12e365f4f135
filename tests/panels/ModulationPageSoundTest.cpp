#include "model/QFModulationManager.h"
#include "panels/QFModulationPanel.h"

#include "support/PlayingFixture.h"

#include <gtest/gtest.h>

namespace
{
using Source = QFModulationSourceDescriptor;
using Dest = QFModulationDestDescriptor;

struct ModulationPageSound : testsupport::PlayingFixture, ::testing::Test
{
    static constexpr int note = 69;
    static constexpr int settle = 4096;
    static constexpr int measured = 4096;

    ModulationPageSound() { page.setBounds (0, 0, 1024, 480); }
    ~ModulationPageSound() override { page.unbind(); }

    /** Plays the note with the controller at its top and returns the peak of the mix after the
        settling time. */
    float peakWithControllerUp()
    {
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);
        events.addEvent (noteOn (note), 1);
        events.addEvent (noteOff (note), settle + measured);
        render (settle + measured + 2 * blockSize, events);
        return peakOf (main, 0, settle, measured);
    }

    QFModulationPanel page;
};
} // namespace

// A controller routed to the master volume does nothing while the routing's range is closed on
// the page, and plays at full level once the page widens it.
TEST_F (ModulationPageSound, ARoutingWidenedOnThePageChangesTheSound)
{
    addSound (describe (sine (440.0), { note, note + 1 }, note));
    state().getModulationManager().addModulation (Source::cc (7, 1), Dest::masterVolume());
    page.bind (state());
    page.modulationList->resized();
    auto* row = page.modulationList->getRow (0);
    ASSERT_NE (row, nullptr);

    row->rangeSlider->setMinAndMaxValues (0.0, 0.0, juce::sendNotificationSync);
    const auto closed = peakWithControllerUp();
    row->rangeSlider->setMinAndMaxValues (0.0, 1.0, juce::sendNotificationSync);
    const auto widened = peakWithControllerUp();

    EXPECT_GT (widened, 0.3f);
    EXPECT_LT (closed, widened * 0.01f) << "closed " << closed << ", widened " << widened;
}
