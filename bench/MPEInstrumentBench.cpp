/*
 * Builds one fixed stream of MIDI messages and times how fast an MPE instrument works through it.
 * keyOf picks the keys, addBlock writes one block of messages with them and makeStream joins the
 * blocks. Both benchmarks hand their instrument to runStream, so the setup, the listener and the
 * input are the same for the two.
 */
#include "model/QFMPEInstrument.h"
#include "model/QFMPESynthesiser.h"

#include <benchmark/benchmark.h>

#include <vector>

// MPE notes that start and stop, more of them held than the layer has voices, with bends,
// pressure, timbre and pedals: the layer's instrument against the framework's on the same stream.
// Compare the two figures of one run: their ratio is the cost of the layer's instrument.
namespace
{
constexpr int heldNotesPerChannel = 5;
constexpr int blocksInStream = 64;

struct CountingListener : juce::MPEInstrument::Listener
{
    int calls = 0;
    void noteAdded (juce::MPENote) override { ++calls; }
    void notePressureChanged (juce::MPENote) override { ++calls; }
    void notePitchbendChanged (juce::MPENote) override { ++calls; }
    void noteTimbreChanged (juce::MPENote) override { ++calls; }
    void noteKeyStateChanged (juce::MPENote) override { ++calls; }
    void noteReleased (juce::MPENote) override { ++calls; }
};

int keyOf (int block, int note, int channel)
{
    // Keys lie between 42 and 103, inside the MIDI range. A block shifts them by 7 and a channel's
    // notes are 5 apart, modulo 48, so a note-off for the block before never hits a key already
    // started in this one: those gaps are 5, 10, 15 or 20, never 7.
    return 40 + (block * 7 + note * 5) % 48 + channel;
}

void addBlock (std::vector<juce::MidiMessage>& stream, int block)
{
    for (int channel = 2; channel <= 16; ++channel)
    {
        for (int note = 0; note < heldNotesPerChannel; ++note)
        {
            // Releasing the previous block's key first keeps at most 5 keys on 15 channels down,
            // 75 in all. Block 1 releases keys of a block 0 that no message starts.
            stream.push_back (juce::MidiMessage::noteOff (channel, keyOf (block - 1, note, channel)));
            stream.push_back (juce::MidiMessage::noteOn (channel, keyOf (block, note, channel), (juce::uint8) 90));
        }
        stream.push_back (juce::MidiMessage::pitchWheel (channel, (block * 331 + channel * 97) % 16384));
        stream.push_back (juce::MidiMessage::channelPressureChange (channel, (block + channel) % 128));
        stream.push_back (juce::MidiMessage::controllerEvent (channel, 74, (block * 3 + channel) % 128));
    }
    stream.push_back (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384));
    stream.push_back (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0));
    stream.push_back (juce::MidiMessage::controllerEvent (1, 66, block % 3 == 0 ? 127 : 0));
    if (block % 4 == 0)
        stream.push_back (juce::MidiMessage::allNotesOff (1));
}

std::vector<juce::MidiMessage> makeStream()
{
    std::vector<juce::MidiMessage> stream;
    for (int block = 1; block <= blocksInStream; ++block)
        addBlock (stream, block);
    return stream;
}

template <typename Instrument>
void runStream (benchmark::State& state, Instrument& instrument)
{
    juce::MPEZoneLayout layout;
    layout.setLowerZone (15, 48, 2);
    CountingListener listener;
    instrument.addListener (&listener);
    instrument.setZoneLayout (layout);
    const auto stream = makeStream();

    for (auto _ : state)
        for (const auto& message : stream)
            instrument.processNextMidiEvent (message);

    benchmark::DoNotOptimize (listener.calls);
    // One item is one message: 64 blocks of 198 and 16 all-notes-off messages make 12688 per
    // iteration.
    state.SetItemsProcessed (state.iterations() * (juce::int64) stream.size());
    // The listener dies with this function while the instrument lives on in the caller, so it has
    // to be detached here.
    instrument.removeListener (&listener);
}

void mpeNoteChurnFrameworkInstrument (benchmark::State& state)
{
    juce::MPEInstrument instrument;
    runStream (state, instrument);
}
BENCHMARK (mpeNoteChurnFrameworkInstrument)->Unit (benchmark::kMicrosecond);

void mpeNoteChurnLayerInstrument (benchmark::State& state)
{
    QFMPEInstrument instrument (QFMPESynthesiser::numVoices); // as the layer makes it
    runStream (state, instrument);
}
BENCHMARK (mpeNoteChurnLayerInstrument)->Unit (benchmark::kMicrosecond);
} // namespace
