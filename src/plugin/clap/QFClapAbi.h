#pragma once

#include <cstddef>
#include <cstdint>

/** Our declarations of the CLAP 1.x C interface: the structures, constants and identifiers that a
    CLAP host and this module exchange. Only the parts the module uses are declared. Every structure
    keeps the interface's field order and types, so its size and field offsets are the interface's
    own on every C ABI (checked on this platform by the layout tests). */
namespace qfclap
{
struct Version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

/** The interface version this module is written against. */
constexpr Version interfaceVersion { 1, 2, 0 };

/** Every 1.x version can talk to every other; 0.x versions were drafts. */
constexpr bool isCompatible (const Version& version) noexcept
{
    return version.major >= 1;
}

using Id = uint32_t;
constexpr Id invalidId = UINT32_MAX;
constexpr size_t nameSize = 256;

//==============================================================================
// Entry and factory

struct Host;
struct Plugin;
struct PluginDescriptor;

struct PluginEntry
{
    Version clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct PluginFactory
{
    uint32_t (*getPluginCount) (const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory* factory, uint32_t index);
    const Plugin* (*createPlugin) (const PluginFactory* factory, const Host* host, const char* pluginId);
};

struct PluginDescriptor
{
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

//==============================================================================
// Events

struct EventHeader
{
    uint32_t size; // of the whole event, header included
    uint32_t time; // sample offset within the block
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t coreEventSpaceId = 0;

enum EventFlags : uint32_t
{
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1,
};

enum EventType : uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

/** Note on, off, choke and end. A key, channel, port or note id of -1 matches every one. */
struct NoteEvent
{
    EventHeader header;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel; // 0..15
    int16_t key;     // 0..127
    double velocity; // 0..1
};

enum NoteExpressionId : int32_t
{
    expressionVolume = 0,
    expressionPan = 1,
    expressionTuning = 2,
    expressionVibrato = 3,
    expressionExpression = 4,
    expressionBrightness = 5,
    expressionPressure = 6,
};

struct NoteExpressionEvent
{
    EventHeader header;
    int32_t expressionId;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

/** Musical time in beats and real time in seconds, both fixed point with 31 fraction bits. */
using BeatTime = int64_t;
using SecondsTime = int64_t;
constexpr double beatTimeFactor = (double) (1LL << 31);
constexpr double secondsTimeFactor = (double) (1LL << 31);

enum TransportFlags : uint32_t
{
    transportHasTempo = 1u << 0,
    transportHasBeatsTimeline = 1u << 1,
    transportHasSecondsTimeline = 1u << 2,
    transportHasTimeSignature = 1u << 3,
    transportIsPlaying = 1u << 4,
    transportIsRecording = 1u << 5,
    transportIsLoopActive = 1u << 6,
    transportIsWithinPreRoll = 1u << 7,
};

struct TransportEvent
{
    EventHeader header;
    uint32_t flags;
    BeatTime songPositionBeats;
    SecondsTime songPositionSeconds;
    double tempo;          // beats per minute
    double tempoIncrement; // per sample, until the next transport event
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecondsTime loopStartSeconds;
    SecondsTime loopEndSeconds;
    BeatTime barStart;
    int32_t barNumber;
    uint16_t timeSignatureNumerator;
    uint16_t timeSignatureDenominator;
};

/** A MIDI 1.0 channel message of up to three bytes. */
struct MidiEvent
{
    EventHeader header;
    uint16_t portIndex;
    uint8_t data[3];
};

struct InputEvents
{
    void* context;
    uint32_t (*size) (const InputEvents* list);
    const EventHeader* (*get) (const InputEvents* list, uint32_t index);
};

struct OutputEvents
{
    void* context;
    bool (*tryPush) (const OutputEvents* list, const EventHeader* event);
};

//==============================================================================
// Processing

struct AudioBuffer
{
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    uint64_t constantMask; // bit n: channel n holds one value throughout the block
};

using ProcessStatus = int32_t;

enum ProcessStatusValue : ProcessStatus
{
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4,
};

struct Process
{
    int64_t steadyTime;
    uint32_t framesCount;
    const TransportEvent* transport; // null while the host has no transport
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

//==============================================================================
// Plug-in and host

struct Plugin
{
    const PluginDescriptor* descriptor;
    void* pluginData;
    bool (*init) (const Plugin* plugin);
    void (*destroy) (const Plugin* plugin);
    bool (*activate) (const Plugin* plugin, double sampleRate, uint32_t minFramesCount, uint32_t maxFramesCount);
    void (*deactivate) (const Plugin* plugin);
    bool (*startProcessing) (const Plugin* plugin);
    void (*stopProcessing) (const Plugin* plugin);
    void (*reset) (const Plugin* plugin);
    ProcessStatus (*process) (const Plugin* plugin, const Process* process);
    const void* (*getExtension) (const Plugin* plugin, const char* id);
    void (*onMainThread) (const Plugin* plugin);
};

struct Host
{
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const Host* host, const char* extensionId);
    void (*requestRestart) (const Host* host);
    void (*requestProcess) (const Host* host);
    void (*requestCallback) (const Host* host);
};

//==============================================================================
// Extensions

constexpr const char* audioPortsExtensionId = "clap.audio-ports";
constexpr const char* portTypeStereo = "stereo";
constexpr const char* portTypeMono = "mono";

enum AudioPortFlags : uint32_t
{
    audioPortIsMain = 1u << 0,
    audioPortSupports64Bits = 1u << 1,
    audioPortPrefers64Bits = 1u << 2,
    audioPortRequiresCommonSampleSize = 1u << 3,
};

struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    uint32_t flags;
    uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts
{
    uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

constexpr const char* notePortsExtensionId = "clap.note-ports";

enum NoteDialect : uint32_t
{
    noteDialectClap = 1u << 0,
    noteDialectMidi = 1u << 1,
    noteDialectMidiMpe = 1u << 2,
    noteDialectMidi2 = 1u << 3,
};

struct NotePortInfo
{
    Id id;
    uint32_t supportedDialects;
    uint32_t preferredDialect;
    char name[nameSize];
};

struct PluginNotePorts
{
    uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, uint32_t index, bool isInput, NotePortInfo* info);
};

/** Streams of the state extension: read and write return the bytes moved, 0 at the end of an
    input stream, -1 on failure. */
struct InputStream
{
    void* context;
    int64_t (*read) (const InputStream* stream, void* buffer, uint64_t size);
};

struct OutputStream
{
    void* context;
    int64_t (*write) (const OutputStream* stream, const void* buffer, uint64_t size);
};

constexpr const char* stateExtensionId = "clap.state";

struct PluginState
{
    bool (*save) (const Plugin* plugin, const OutputStream* stream);
    bool (*load) (const Plugin* plugin, const InputStream* stream);
};

constexpr const char* latencyExtensionId = "clap.latency";

struct PluginLatency
{
    uint32_t (*get) (const Plugin* plugin); // samples
};

constexpr const char* tailExtensionId = "clap.tail";
constexpr uint32_t infiniteTail = INT32_MAX;

struct PluginTail
{
    uint32_t (*get) (const Plugin* plugin); // samples
};

constexpr const char* renderExtensionId = "clap.render";
constexpr int32_t renderRealtime = 0;
constexpr int32_t renderOffline = 1;

struct PluginRender
{
    bool (*hasHardRealtimeRequirement) (const Plugin* plugin);
    bool (*set) (const Plugin* plugin, int32_t mode); // renderRealtime or renderOffline
};

constexpr const char* guiExtensionId = "clap.gui";
constexpr const char* windowApiX11 = "x11";

/** A window of the host's windowing system; on X11 its window id. */
struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

/** Sizes are in the window system's pixels (physical on X11). Every call comes on the main thread. */
struct PluginGui
{
    bool (*isApiSupported) (const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create) (const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy) (const Plugin* plugin);
    bool (*setScale) (const Plugin* plugin, double scale);
    bool (*getSize) (const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*canResize) (const Plugin* plugin);
    bool (*getResizeHints) (const Plugin* plugin, GuiResizeHints* hints);
    bool (*adjustSize) (const Plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*setSize) (const Plugin* plugin, uint32_t width, uint32_t height);
    bool (*setParent) (const Plugin* plugin, const Window* window);
    bool (*setTransient) (const Plugin* plugin, const Window* window);
    void (*suggestTitle) (const Plugin* plugin, const char* title);
    bool (*show) (const Plugin* plugin);
    bool (*hide) (const Plugin* plugin);
};

/** requestResize, requestShow and requestHide may be called from any thread. */
struct HostGui
{
    void (*resizeHintsChanged) (const Host* host);
    bool (*requestResize) (const Host* host, uint32_t width, uint32_t height);
    bool (*requestShow) (const Host* host);
    bool (*requestHide) (const Host* host);
    void (*closed) (const Host* host, bool wasDestroyed);
};

constexpr const char* timerSupportExtensionId = "clap.timer-support";

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin* plugin, Id timerId);
};

struct HostTimerSupport
{
    bool (*registerTimer) (const Host* host, uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host* host, Id timerId);
};

constexpr const char* posixFdSupportExtensionId = "clap.posix-fd-support";

enum PosixFdFlags : uint32_t
{
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2,
};

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin* plugin, int fd, uint32_t flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host* host, int fd, uint32_t flags);
    bool (*modifyFd) (const Host* host, int fd, uint32_t flags);
    bool (*unregisterFd) (const Host* host, int fd);
};

//==============================================================================
// Parameters

constexpr const char* paramsExtensionId = "clap.params";

enum ParamInfoFlags : uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadOnly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
};

struct ParamInfo
{
    Id id;
    uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[1024];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct ParamValueEvent
{
    EventHeader header;
    Id paramId;
    void* cookie;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;
};

/** flush may come on the audio thread, or on the main thread while the plug-in is not processing;
    the other calls come on the main thread. */
struct PluginParams
{
    uint32_t (*count) (const Plugin* plugin);
    bool (*getInfo) (const Plugin* plugin, uint32_t index, ParamInfo* info);
    bool (*getValue) (const Plugin* plugin, Id paramId, double* value);
    bool (*valueToText) (const Plugin* plugin, Id paramId, double value, char* text, uint32_t capacity);
    bool (*textToValue) (const Plugin* plugin, Id paramId, const char* text, double* value);
    void (*flush) (const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : uint32_t
{
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3,
};

struct HostParams
{
    void (*rescan) (const Host* host, uint32_t flags);
    void (*clear) (const Host* host, Id paramId, uint32_t flags);
    void (*requestFlush) (const Host* host);
};
} // namespace qfclap
