#include "processor/QFProcessor.h"
#include "standalone/QFStandaloneApp.h"
#include "window/QFEditor.h"

// The framework's wrappers call this through createPluginFilterOfType, which records their
// wrapper type for the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    QFProcessor::setEditorFactory ([] (QFProcessor& processor) -> juce::AudioProcessorEditor*
                                   { return new QFEditor (processor); });
    return new QFProcessor();
}

// The stand-alone wrapper's main() creates the application through juce_CreateApplication. It
// sits beside the factory so that linking either one brings in the other.
JUCE_CREATE_APPLICATION_DEFINE (QFStandaloneApp)
