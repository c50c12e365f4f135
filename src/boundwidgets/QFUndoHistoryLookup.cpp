#include "boundwidgets/QFUndoHistoryLookup.h"

#include "processor/QFManager.h"
#include "processor/QFProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

QFUndoHistory* findUndoHistory (const juce::Component& component)
{
    // The window sits above this folder, so the editor is recognised by what it edits: the first
    // processor editor above the component whose processor is ours.
    for (auto* parent = component.getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (parent))
            if (auto* processor = dynamic_cast<QFProcessor*> (editor->getAudioProcessor()))
                return &processor->getManager().getUndoHistory();
    return nullptr;
}
