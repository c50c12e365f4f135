/*
 * Renders audio on one thread while the test's own thread opens, resizes and closes editors and
 * swaps the model's state, first as a plug-in and then as the stand-alone program. The threads
 * share the processor and two atomics: one ends the rendering, the other remembers a sample that
 * was not finite. Results are read only after the audio thread has been joined.
 */
#include "core/QFProcessIdentity.h"
#include "model/QFModel.h"
#include "processor/QFProcessor.h"
#include "session/QFMidiManager.h"
#include "window/QFEditor.h"

#include "support/ComponentSnapshot.h"
#include "support/EditorRig.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Run under AddressSanitizer: editors come and go while the audio thread renders, the state is
// swapped under them and the computer keyboard holds notes through the swaps.
TEST (EditorThreads, EditorsOpenAndCloseWhileTheAudioThreadRendersAndStatesSwap)
{
    for (const bool standalone : { false, true })
    {
        // Declared before the rig, so the identity is in force from the rig's creation until after
        // its destruction.
        const QFProcessIdentity::ScopedStandaloneOverride identity (standalone);
        testsupport::EditorRig rig;
        auto& processor = rig.getProcessor();
        processor.prepareToPlay (44100.0, 256);

        std::atomic<bool> stop { false };
        std::atomic<bool> finite { true };
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
                // The block limit ends the thread even if stop is never set.
                for (int block = 0; block < 20000 && ! stop.load(); ++block)
                {
                    juce::MidiBuffer midi;
                    // The host's notes pass through the same keyboard state; each ends in its block.
                    if (block % 8 == 0)
                    {
                        // Block numbers here are multiples of 8, so block % 12 is 0, 8 or 4 and
                        // the notes are 60, 68 and 64.
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, (juce::uint8) 90), 0);
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), 128);
                    }
                    processor.processBlock (buffer, midi);
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        if (! std::isfinite (buffer.getMagnitude (channel, 0, buffer.getNumSamples())))
                            finite = false;
                }
            });

        for (int round = 0; round < 12; ++round)
        {
            auto& editor = rig.openEditor();
            editor.setSize (1024 + round * 8, 768 + round * 6);
            // Only the program plays from the computer keyboard.
            auto& keyboard = editor.getComputerKeyboard();
            keyboard.environment.isKeyDown = [round] (int key) { return key == (round % 2 == 0 ? 'a' : 'k'); };
            keyboard.keyStateChanged (standalone);

            rig.getManager().loadInitState();
            rig.getManager().getEditorState().setCurrentPanel (QFEditorPanel::controls);
            rig.getManager().getEditorState().setExtraPanel (QFExtraPanel::info);
            testsupport::snapshot (editor);
            testsupport::deliverPendingMessages (200);
            keyboard.keyStateChanged (standalone);
            rig.closeEditor();
            // This swap runs with no editor open, while the audio thread still renders.
            rig.getManager().loadInitState();
            testsupport::deliverPendingMessages (200);
        }

        stop = true;
        audio.join();
        processor.releaseResources();
        testsupport::deliverPendingMessages (200);

        EXPECT_TRUE (finite.load());
        // 0xffff covers all 16 channels. A note still on would have outlived a swap or its editor.
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (rig.getManager().getMidiManager().keyboardState.isNoteOnForChannels (0xffff, note))
                << "note " << note << " standalone " << standalone;
    }
}
