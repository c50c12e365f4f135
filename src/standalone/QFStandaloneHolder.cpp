#include "standalone/QFStandaloneHolder.h"

#include "boundwidgets/QFSettingsPanel.h"

#include "core/QFApplicationDataFolder.h"
#include "core/QFDocumentTypes.h"
#include "core/QFStoredNames.h"
#include "core/qfl/GuardedXml.h"
#include "core/qfl/RegularFile.h"
#include "processor/QFProcessor.h"
#include "session/QFEditorState.h"
#include "session/QFMidiManager.h"
#include "window/QFEditor.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cstdio>
#include <unistd.h>

namespace
{
namespace Tags
{
constexpr const char* productVersion = QFStoredNames::productVersionAttribute;
constexpr const char* editorWidth = "e-width";
constexpr const char* editorHeight = "e-height";
constexpr const char* settings = "Settings";
constexpr const char* audioDevice = "audio-device";
constexpr const char* midi = "Midi";
constexpr const char* midiInputs = "MIDI-Inputs";
constexpr const char* midiInput = "I";
} // namespace Tags

// The file holds a few lines; anything far larger is not ours and is not parsed (nor is anything
// nested too deeply for the parser, see qfl::GuardedXml).
constexpr size_t maxStateFileBytes = 1 << 20;

bool isUsableEditorSize (int size)
{
    return size >= QFStandaloneHolder::minEditorSize && size <= QFStandaloneHolder::maxEditorSize;
}
} // namespace

QFStandaloneHolder::QFStandaloneHolder() : QFStandaloneHolder (getDefaultStateFile()) {}

QFStandaloneHolder::QFStandaloneHolder (const juce::File& file)
    : processor (createProcessor()),
      manager (processor->getManager()),
      playhead (processor->getPlayhead()),
      stateFile (file)
{
    prepareProcessorBuses();
    deviceManager.addAudioCallback (this);
    openAudioDevice ({});
    player.setProcessor (processor.get());
    loadState();
    createEditor();
}

QFStandaloneHolder::~QFStandaloneHolder()
{
    if (editor != nullptr && processor->getActiveEditor() == editor.get())
        processor->editorBeingDeleted (editor.get());

    deviceManager.removeAudioCallback (this);
    player.setProcessor (nullptr);
}

juce::File QFStandaloneHolder::getDefaultStateFile()
{
    return applicationDataFolder().getChildFile (stateFileName);
}

std::unique_ptr<QFProcessor> QFStandaloneHolder::createProcessor()
{
    auto created = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
    jassert (dynamic_cast<QFProcessor*> (created.get()) != nullptr); // the factory makes nothing else
    return std::unique_ptr<QFProcessor> (static_cast<QFProcessor*> (created.release()));
}

void QFStandaloneHolder::prepareProcessorBuses()
{
    // The program plays only through the main output.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);
}

void QFStandaloneHolder::openAudioDevice (const juce::String& preferredDeviceName)
{
    // With no device at all the program still runs, silently; the error text is not shown.
    const auto error =
        deviceManager.initialise (0, processor->getMainBusNumOutputChannels(), nullptr, true, preferredDeviceName);
    juce::ignoreUnused (error);
}

void QFStandaloneHolder::createEditor()
{
    // The editor opens at the editor state's size, within the limits of the display.
    editor.reset (dynamic_cast<QFEditor*> (processor->createEditorIfNeeded()));
    jassert (editor != nullptr);
    if (auto* settings = dynamic_cast<QFSettingsPanel*> (editor->getPage (QFEditor::Page::settings)))
        settings->setDeviceManager (&deviceManager, &player.getMidiMessageCollector());
}

//==============================================================================
void QFStandaloneHolder::loadState()
{
    const auto root = readStateXml();
    if (root == nullptr)
        return;

    restoreEditorSize (*root);

    if (const auto* settings = root->getChildByName (Tags::settings))
        restoreSettings (*settings);
}

std::unique_ptr<juce::XmlElement> QFStandaloneHolder::readStateXml() const
{
    // Only a regular file is read: a FIFO would block the start, a device such as /dev/zero never
    // ends (and reports a size of 0).
    const auto content = qfl::readRegularFile (stateFile, maxStateFileBytes);
    if (! content.has_value())
        return {};

    auto root =
        qfl::GuardedXml::parse (juce::String::createStringFromData (content->getData(), (int) content->getSize()));
    if (root == nullptr || ! root->hasTagName (QFDocumentTypes::stateTypeId))
        return {};

    return root;
}

void QFStandaloneHolder::restoreEditorSize (const juce::XmlElement& root)
{
    const int width = root.getIntAttribute (Tags::editorWidth, defaultEditorWidth);
    const int height = root.getIntAttribute (Tags::editorHeight, defaultEditorHeight);

    auto& editorState = manager.getEditorState();
    if (isUsableEditorSize (width) && isUsableEditorSize (height))
        editorState.setEditorSize (width, height);
    else
        editorState.setEditorSize (defaultEditorWidth, defaultEditorHeight);

    if (editor != nullptr)
        editor->setSize (editorState.bounds.getWidth(), editorState.bounds.getHeight());
}

void QFStandaloneHolder::restoreSettings (const juce::XmlElement& settings)
{
    // A name no device has (such as "DeviceDefault") opens the default device.
    openAudioDevice (settings.getStringAttribute (Tags::audioDevice));

    manager.getMidiManager().loadFromXml (settings.getChildByName (Tags::midi));

    if (const auto* midiInputs = settings.getChildByName (Tags::midiInputs))
        enableMidiInputs (*midiInputs);
}

void QFStandaloneHolder::enableMidiInputs (const juce::XmlElement& midiInputs)
{
    auto& collector = player.getMidiMessageCollector();

    for (const auto* input : midiInputs.getChildIterator())
    {
        const auto identifier = input->getAllSubText();
        deviceManager.setMidiInputDeviceEnabled (identifier, true);
        deviceManager.addMidiInputDeviceCallback (identifier, &collector);
    }
}

//==============================================================================
void QFStandaloneHolder::saveState()
{
    // Something else in the file's place (a folder, a FIFO, a link to a device) is not ours to
    // replace. Failures are ignored: the next start simply uses the defaults.
    if (stateFile.exists() && ! qfl::isRegularFile (stateFile))
        return;
    if (! stateFile.getParentDirectory().createDirectory())
        return;

    // Written beside the file and renamed over it, so a failed write leaves the old file whole.
    const auto temporary = getTemporaryStateFile();
    if (! writeStateTo (temporary)
        || std::rename (temporary.getFullPathName().toRawUTF8(), stateFile.getFullPathName().toRawUTF8()) != 0)
        temporary.deleteFile();
}

juce::File QFStandaloneHolder::getTemporaryStateFile() const
{
    // The process id keeps two programs that quit at once from writing the same temporary file.
    return stateFile.getSiblingFile (stateFile.getFileName() + "." + juce::String ((int) ::getpid()) + ".saving");
}

bool QFStandaloneHolder::writeStateTo (const juce::File& destination)
{
    if (destination.exists() && ! destination.deleteFile())
        return false;

    const auto text = createStateXml()->toString(); // the default text format
    const auto numBytes = text.getNumBytesAsUTF8();
    {
        juce::FileOutputStream out (destination);
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The stream does not report a short write (a full disk, a file size limit): the size does.
    return destination.getSize() == (juce::int64) numBytes;
}

std::unique_ptr<juce::XmlElement> QFStandaloneHolder::createStateXml()
{
    auto root = std::make_unique<juce::XmlElement> (QFDocumentTypes::stateTypeId);
    const auto bounds = getEditorBounds();
    root->setAttribute (Tags::productVersion, QFManager::productVersion);
    root->setAttribute (Tags::editorWidth, bounds.getWidth());
    root->setAttribute (Tags::editorHeight, bounds.getHeight());

    auto* settings = root->createNewChildElement (Tags::settings);
    settings->setAttribute (Tags::audioDevice, getOpenDeviceName());
    manager.getMidiManager().saveToXml (settings->createNewChildElement (Tags::midi));
    addEnabledMidiInputs (*settings->createNewChildElement (Tags::midiInputs));
    return root;
}

void QFStandaloneHolder::addEnabledMidiInputs (juce::XmlElement& midiInputs) const
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
            midiInputs.createNewChildElement (Tags::midiInput)->addTextElement (device.identifier);
}

juce::String QFStandaloneHolder::getOpenDeviceName() const
{
    if (const auto* device = deviceManager.getCurrentAudioDevice())
        if (device->getName().isNotEmpty())
            return device->getName();

    return defaultDeviceName;
}

juce::Rectangle<int> QFStandaloneHolder::getEditorBounds() const
{
    // The editor follows its own size once it exists.
    if (editor != nullptr)
        return { 0, 0, editor->getWidth(), editor->getHeight() };

    return manager.getEditorState().bounds;
}

//==============================================================================
void QFStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                           float* const* outputChannelData, int numOutputChannels,
                                                           int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    audioThreadPriority.audioCallbackStarting();
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void QFStandaloneHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    audioThreadPriority.deviceAboutToStart (*device);

    // MIDI the processor produces goes to the default MIDI output chosen in the settings; the
    // player takes its own lock to switch.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void QFStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

void QFStandaloneHolder::audioDeviceError (const juce::String&) {}
