/*
 * Checks the waveform view at three levels: the layout as a pure calculation, a hosted view fed
 * with mouse events, and a real window opened after a session load. The mouse tests compute the
 * same layout as the view to find where its zones lie, press there, and read the new positions
 * from the sound. The view works on the selected sound of its layer, so the fixture selects one
 * before painting. The last test counts paints, to see that the view draws itself again once the
 * recording has been read.
 */
#include "soundeditor/QFThumbnailComponent.h"

#include "boundwidgets/QFUndoHistoryLookup.h"
#include "engine/QFSamplerSound.h"
#include "model/QFLayerSoundListOperations.h"
#include "panels/QFLayersPanel.h"
#include "processor/QFUndoHistory.h"
#include "soundeditor/QFSoundsEditorPanel.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorComponentFixture.h"
#include "support/EditorRig.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using Layout = QFThumbnailComponent::Layout;

// In these cases 0.1 of zoom on one side moves that edge outwards by a full component width. A
// left zoom of 0.1 shifts the start from 35 to 35 - 1000 = -965, and with 0.9 on the right the
// width grows by 1000 on both sides to 2930.
TEST (ThumbnailLayout, ZoomWidensTheWaveformByComponentWidths)
{
    struct Case
    {
        float zoomLeft, zoomRight;
        int x0, width;
    };
    // W = 1000: margin 35, inner width 930.
    const Case cases[] = { { 0.0f, 1.0f, 35, 930 }, { 0.1f, 0.9f, 35 - 1000, 930 + 2000 }, { 0.1f, 1.0f, -965, 1930 } };
    for (const auto& c : cases)
    {
        const auto l = Layout::compute (1000, 400, c.zoomLeft, c.zoomRight, 0.0f, 1.0f);
        EXPECT_EQ (l.innerWidth, 930);
        EXPECT_EQ (l.waveformArea.getX(), c.x0) << c.zoomLeft << " " << c.zoomRight;
        EXPECT_EQ (l.waveformArea.getWidth(), c.width) << c.zoomLeft << " " << c.zoomRight;
        // Zoom acts horizontally alone: the top of the waveform and the marker band from 60 to 360
        // are the same in the three cases.
        EXPECT_EQ (l.waveformArea.getY(), 72);
        EXPECT_EQ (l.markerArea, juce::Rectangle<int> (c.x0, 60, c.width, 300));
    }
}

class ThumbnailViewTest : public ::testing::Test, public testsupport::EditorComponentFixture
{
protected:
    ThumbnailViewTest()
    {
        // The view is given its layer before it is hosted and painted. The destructor takes the
        // pointer away again while the layer still exists.
        view.layer = &layer();
        host (view, { 0, 0, 1000, 400 });
        // The view shows what is selected, so without this line there would be no markers to drag.
        layer().getSoundListOperations().selectOnly (&sound);
        testsupport::snapshot (view);
    }
    ~ThumbnailViewTest() override { view.layer = nullptr; }

    int undoSteps() { return findUndoHistory (view)->getNumUndoSteps(); }

    /** Press at from, drag through each x, release; positions in the view. */
    void dragThrough (juce::Point<float> from, std::initializer_list<float> xs)
    {
        view.mouseDown (testsupport::makeMouseEvent (view, from));
        // The vertical position stays that of the press, so the drags move purely sideways.
        for (auto x : xs)
            view.mouseDrag (testsupport::makeDragEvent (view, from, { x, from.y }));
        // Releases at the last position with no button held. The list must not be empty, since its
        // last element is read here.
        view.mouseUp (testsupport::makeMouseEvent (view, { *(xs.end() - 1), from.y }, {}));
    }

    // Added to the layer before the view is constructed, and owned by the layer: this is a mere
    // reference.
    QFSamplerSound& sound = addSound (layer(), 36, 60);
    QFThumbnailComponent view { manager() };
};

TEST_F (ThumbnailViewTest, MarkerDragsPastTheEdgesSendExactlyZeroAndOneWithOneSnapshotPerPress)
{
    sound.setStartSoundPosition (0.3f);
    sound.setEndSoundPosition (0.6f);
    // Paints again after the markers moved, so that the view and the layout computed next agree on
    // where the zones are.
    testsupport::snapshot (view);
    const auto l = Layout::compute (1000, 400, 0.0f, 1.0f, 0.3f, 0.6f);

    const auto before = undoSteps();
    // Two moves within one press must cost one undo step. The second move goes far beyond the left
    // edge.
    dragThrough ({ l.startZone.getCentreX(), l.startZone.getCentreY() }, { 300.0f, -3000.0f });
    EXPECT_EQ (undoSteps() - before, 1);
    // Compared exactly, not within a tolerance: a marker pushed past the edge must store the limit
    // itself.
    EXPECT_EQ (sound.start.load(), 0.0f);

    dragThrough ({ l.endZone.getCentreX(), l.endZone.getCentreY() }, { 700.0f, 5000.0f });
    EXPECT_EQ (undoSteps() - before, 2);
    EXPECT_EQ (sound.end.load(), 1.0f);
}

// The press at height 390 falls below the marker area, which ends at 60 + 300 = 360, so the drag
// that follows has nothing to move.
TEST_F (ThumbnailViewTest, APressOutsideEveryZoneRecordsNothing)
{
    const auto before = undoSteps();
    dragThrough ({ 500.0f, 390.0f }, { 600.0f });
    EXPECT_EQ (undoSteps(), before);
    EXPECT_EQ (sound.start.load(), 0.0f);
}

TEST_F (ThumbnailViewTest, DoubleClickOnTheLoopRegionResetsTheLoopToTheRegion)
{
    sound.setStartSoundPosition (0.2f);
    sound.setEndSoundPosition (0.8f);
    sound.setStartLoopPosition (0.3f);
    sound.setEndLoopPosition (0.6f);
    // The loop zones are laid out only once the waveform has been drawn.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this] { return sound.getThumbnail()->isFullyLoaded(); }));
    testsupport::snapshot (view);
    const auto l = Layout::compute (1000, 400, 0.0f, 1.0f, 0.2f, 0.8f);
    // Position 0.45 lies midway in the loop from 0.3 to 0.6. Without zoom that is 35 + 0.45 * 930
    // = 453.5.
    const auto x = (float) l.waveformArea.getX() + 0.45f * (float) l.waveformArea.getWidth();
    view.mouseDoubleClick (testsupport::makeMouseEvent (view, { x, 200.0f }, {}, 2));
    // The loop takes over the start and end of the sound, 0.2 and 0.8, in place of its own 0.3 and
    // 0.6.
    EXPECT_NEAR (sound.getStartLoopPositionRel(), 0.2f, 1.0e-4f);
    EXPECT_NEAR (sound.getEndLoopPositionRel(), 0.8f, 1.0e-4f);
}

TEST_F (ThumbnailViewTest, MultipleSelectionShowsOnlyItsMessage)
{
    auto& other = addSound (layer(), 60, 70);
    // The first sound is already selected by the fixture, so this makes two.
    layer().getSoundListOperations().addToSelection (&other);
    const auto picture = testsupport::snapshot (view);
    testsupport::writeGalleryImage (picture, "soundeditor", "thumbnail-multiple-selection");
    // Looks for pixels close to the text colour in the middle of the view. The strip checked next
    // covers the upper part of the marker area, which starts at 60, so a drawn marker would show
    // there as a pixel unlike the background.
    EXPECT_GT (testsupport::countPixelsLike (picture, { 300, 180, 400, 40 }, juce::Colour (0xffcdd1e3), 40), 0);
    EXPECT_EQ (testsupport::countPixelsUnlike (picture, { 0, 0, 1000, 150 }, QFColours::darkBackground), 0)
        << "no markers";
}

namespace
{
/** Lies over a view and counts the paints of the view's area, however they are asked for, and
    those that came while a condition held: the view has just painted under the same condition. */
class PaintCounter : public juce::Component
{
public:
    PaintCounter (juce::Component& view, std::function<bool()> conditionToCount)
        : condition (std::move (conditionToCount))
    {
        // Lets clicks through to the view beneath, which the counter covers completely.
        setInterceptsMouseClicks (false, false);
        view.addAndMakeVisible (this);
        // Being added to a parent does not resize the counter, so the first bounds are set by
        // hand. Later size changes arrive through the callback.
        parentSizeChanged();
    }
    ~PaintCounter() override
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }
    void parentSizeChanged() override { setBounds (getParentComponent()->getLocalBounds()); }
    void paint (juce::Graphics&) override
    {
        ++paints;
        // The condition is tested at the moment of painting. A repaint requested before the
        // recording was read but carried out afterwards therefore counts.
        if (condition())
            ++paintsUnderCondition;
    }

    std::function<bool()> condition;
    int paints = 0;
    int paintsUnderCondition = 0;
};

class WaveformAfterStateLoadTest : public ::testing::Test, public testsupport::ManagerFixture
{
protected:
    // The rig is a member and is constructed after the fixture base, so this must not be called
    // from the base's constructor.
    QFManager& manager() override { return saved.getManager(); }

    /** The state of an instance with one mapped sound of a fresh recording of two seconds. */
    juce::MemoryBlock stateWithASound (const juce::String& sampleName)
    {
        // The rig is kept for both passes of the test, so the second call adds to a layer that
        // already holds the first sound.
        addSound (layer(), samples.writeSine (sampleName, 220.0, 0.5f, 88200, sampleFileRate), 36, 60);
        juce::MemoryBlock chunk;
        saved.getProcessor().getStateInformation (chunk);
        return chunk;
    }

    testsupport::EditorRig saved;
};

TEST_F (WaveformAfterStateLoadTest, TheFirstOpeningAfterALoadShowsTheWaveformOnceItIsRead)
{
    if (! testsupport::DesktopWindow::isDisplayAvailable())
        GTEST_SKIP() << "needs a display";
    saved.closeEditor();
    // A host restores a session before it opens the editor, or while the editor is open.
    for (const bool openDuringLoad : { false, true })
    {
        const auto chunk = stateWithASound ("session" + juce::String ((int) openDuringLoad) + ".wav");
        testsupport::EditorRig fresh;
        // A new rig comes with its editor open, so it is closed here for the pass that loads the
        // session first.
        if (! openDuringLoad)
            fresh.closeEditor();
        fresh.getProcessor().setStateInformation (chunk.getData(), (int) chunk.getSize());
        auto& editor = fresh.openEditor();
        testsupport::DesktopWindow window (editor);
        auto* sound =
            fresh.getManager().getModel().getLiveState().getLayer (0).getSoundListOperations().getFirstSelectedSound();
        // The sound is taken from the loaded state, so this also requires that a sound is selected
        // after the load.
        ASSERT_NE (sound, nullptr);

        auto& page = *static_cast<QFSoundsEditorPanel*> (editor.getPage (QFEditor::Page::soundsEditor));
        // Attached before the page is opened, so its paints are counted from the first one. It is
        // declared after the rig and the window and so is destroyed before them.
        PaintCounter counter (page.soundEditor->waveform, [sound] { return sound->getThumbnail()->isFullyLoaded(); });
        auto& strips = *static_cast<QFLayersPanel*> (editor.getPage (QFEditor::Page::layers));
        window.clickOn (*strips.getStrip (0).soundEditorButton);
        ASSERT_TRUE (page.isShowing()) << openDuringLoad;
        // Waits first for any paint at all, which separates a view that never appeared from one
        // that appeared but was not refreshed.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return counter.paints > 0; })) << openDuringLoad;
        // Passes only if a paint comes after reading has finished. If the view was first painted
        // while loading, it has to ask for another paint itself.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&] { return counter.paintsUnderCondition > 0; }))
            << "the view still shows LOADING... (" << (openDuringLoad ? "open" : "closed") << " during the load; "
            << counter.paints << " paints, read: " << sound->getThumbnail()->isFullyLoaded() << ")";
    }
}
} // namespace
