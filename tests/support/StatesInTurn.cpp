/*
 * Acts as a host that loads two plug-in states in turn and saves after each load, while a second
 * thread renders chords. Each save is reduced to a signature, the master volume and the sample
 * names of each layer, and counted by the state it matches, so that a mixture of states shows up
 * as broken. A run starts rendering, loads, stops rendering and then tests the counts, which a
 * mutex guards.
 */
#include "support/StatesInTurn.h"

#include "support/BinaryXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace testsupport
{
namespace
{
constexpr int sampleLength = 44100;
constexpr int chordPeriodBlocks = 8;
constexpr int programChangePeriodBlocks = 3;
/** Further behind its clock than this, the audio thread starts its clock again, as a device that
    drops a buffer does, rather than rendering a burst. */
constexpr auto largestLag = std::chrono::milliseconds (100);

// Accepts either separator, whichever system wrote the path: both "x/a.wav" and "x\a.wav" give
// "a.wav", and a bare name comes back whole.
juce::String fileNameOf (const juce::String& storedPath)
{
    return storedPath.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}
} // namespace

int StatesInTurn::runLengthMultiple()
{
    // Text that is not a number reads as 0, which the lower bound raises to 1, so a run never
    // shrinks to no rounds. A value of 3 makes rounds() return 72.
    return std::max (1, juce::SystemStats::getEnvironmentVariable ("PLINKMOOR_HOST_LOADS", "1").getIntValue());
}

int StatesInTurn::rounds()
{
    constexpr int baseRounds = 24;
    return baseRounds * runLengthMultiple();
}

StatesInTurn::StatesInTurn (Plugin reachedPlugin, const juce::XmlElement& initialState)
    : plugin (std::move (reachedPlugin))
{
    const juce::File a = samples.writeSine ("a.wav", 220.0, 0.25f, sampleLength, sampleRate);
    const juce::File b = samples.writeSine ("b.wav", 330.0, 0.25f, sampleLength, sampleRate, 2);
    const juce::File c = samples.writeSine ("c.wav", 440.0, 0.25f, sampleLength, sampleRate);
    const juce::File d = samples.writeSine ("d.flac", 550.0, 0.25f, sampleLength, sampleRate, 2, 24);

    // b and c are in both states, b on the same layer: replacing one state by the other gives back
    // files that the new one holds too, and a with b on one layer twice gives a file two users.
    states[0] = makeState (initialState, 0.25, { { 0, a }, { 0, b }, { 0, b }, { 1, c } });
    states[1] = makeState (initialState, 0.5, { { 0, b }, { 0, c }, { 2, d }, { 2, a } });
    // The signatures are taken from the XML that is handed to the plug-in, so saves are compared
    // with what was asked for, not with an earlier save. The volumes 0.25 and 0.5 tell the two
    // states apart in addition to their files.
    for (size_t i = 0; i < states.size(); ++i)
        stateSignatures[i] = signatureOf (*states[i]).value_or (Signature {});
    initialSignature = signatureOf (initialState).value_or (Signature {});
}

StatesInTurn::~StatesInTurn()
{
    // The audio thread uses this object's members, and destroying a std::thread that is still
    // joinable ends the program, so it is joined first.
    stopRendering();
}

std::unique_ptr<juce::XmlElement>
StatesInTurn::makeState (const juce::XmlElement& initialState, double masterVolume,
                         const std::vector<std::pair<int, juce::File>>& mappedSamples) const
{
    auto state = std::make_unique<juce::XmlElement> (initialState);
    if (auto* master = state->getChildByName ("Master"))
        master->setAttribute ("volume", masterVolume);
    for (const auto& [layer, file] : mappedSamples)
        mapSampleOnLayer (*state, file, layer);
    return state;
}

//==================================================================================================
bool StatesInTurn::Signature::operator== (const Signature& other) const
{
    // The volume has been through text and the plug-in, hence the tolerance; the names must agree
    // exactly, and in the same order.
    return std::abs (masterVolume - other.masterVolume) < 1.0e-6 && sampleNames == other.sampleNames;
}

std::optional<StatesInTurn::Signature> StatesInTurn::signatureOf (const juce::XmlElement& pluginState)
{
    const auto* master = pluginState.getChildByName ("Master");
    const auto* layers = pluginState.getChildByName ("Layers");
    // A save without these parts has no signature, which check() counts as broken.
    if (master == nullptr || layers == nullptr || layers->getNumChildElements() != numLayers)
        return std::nullopt;

    Signature signature;
    signature.masterVolume = master->getDoubleAttribute ("volume", -1.0);
    for (int layer = 0; layer < numLayers; ++layer)
        if (const auto* sounds = layers->getChildElement (layer)->getChildByName ("Sounds"))
            for (const auto* sound : sounds->getChildWithTagNameIterator ("S"))
                signature.sampleNames[(size_t) layer].add (fileNameOf (sound->getStringAttribute ("f0")));
    return signature;
}

//==================================================================================================
void StatesInTurn::loadInTurn (int numRounds)
{
    // Bounds only the extra rounds: with program changes, loading goes on past numRounds until a
    // save has shown the initial state or this time is up.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) initialStateWaitMs;
    for (int round = 0;; ++round)
    {
        const bool waitingForTheInitialState = programChangesSent.load() && getCounts().savesOfTheInitialState == 0
                                               && juce::Time::getMillisecondCounter() < deadline;
        if (round >= numRounds && ! waitingForTheInitialState)
            return;

        // A save between loads catches what the plug-in loaded on its own after the last one.
        if (round > 0)
            check (plugin.save().get(), nullptr);
        // Even rounds load the first state, odd ones the second. Without extra rounds, 24 rounds
        // make 24 saves after loads and 23 in between, 47 in all.
        const auto which = (size_t) (round % 2);
        plugin.load (*states[which]);
        check (plugin.save().get(), &stateSignatures[which]);
    }
}

void StatesInTurn::check (const juce::XmlElement* saved, const Signature* loaded)
{
    const auto signature = saved != nullptr ? signatureOf (*saved) : std::nullopt;
    const std::lock_guard<std::mutex> guard (countsLock);
    ++counts.saves;
    if (loaded != nullptr)
        ++counts.savesAfterLoads;

    // The order matters: the state just loaded is tried before the initial one. A whole save of
    // one of the two test states that was not just loaded raises only the totals, so it appears as
    // savesOfTheLoadedState falling short of savesAfterLoads, not as broken. A null save has no
    // signature and is broken.
    if (! signature.has_value())
        ++counts.brokenSaves;
    else if (loaded != nullptr && *signature == *loaded)
        ++counts.savesOfTheLoadedState;
    else if (*signature == initialSignature)
        ++counts.savesOfTheInitialState;
    else if (*signature != stateSignatures[0] && *signature != stateSignatures[1])
        ++counts.brokenSaves;
}

StatesInTurn::Counts StatesInTurn::getCounts() const
{
    const std::lock_guard<std::mutex> guard (countsLock);
    return counts;
}

void StatesInTurn::expectWholeSaves (bool withProgramChanges, int hostThreads, const juce::String& name) const
{
    const auto seen = getCounts();
    EXPECT_EQ (seen.brokenSaves, 0) << name;
    if (withProgramChanges)
    {
        EXPECT_GT (seen.savesOfTheInitialState, 0) << name;
    }
    else
    {
        EXPECT_EQ (seen.savesOfTheInitialState, 0) << name;
        // With a single host thread no other load can come between a load and its save, so each
        // such save must show the loaded state. With several threads, another one's load may.
        if (hostThreads == 1)
        {
            EXPECT_EQ (seen.savesOfTheLoadedState, seen.savesAfterLoads) << name;
        }
        // Program changes may leave the silent initial state in place whenever a chord begins.
        EXPECT_GT (getPeak(), 0.0f) << name;
    }
}

void StatesInTurn::loadInTurnWithAndWithoutProgramChanges (const Plugin& plugin, const juce::XmlElement& initialState,
                                                           int numRounds)
{
    for (const bool withProgramChanges : { false, true })
    {
        StatesInTurn host (plugin, initialState);
        host.startRendering (withProgramChanges);
        host.loadInTurn (numRounds);
        host.stopRendering();
        host.expectWholeSaves (withProgramChanges, 1, withProgramChanges ? "with program changes" : "loads only");
    }
}

//==================================================================================================
void StatesInTurn::startRendering (bool withProgramChanges)
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // joined first. The flags are set before the thread starts, since its loop would otherwise end
    // at once.
    stopRendering();
    programChangesSent = withProgramChanges;
    keepRendering = true;
    audioThread = std::thread ([this, withProgramChanges] { renderChords (withProgramChanges); });
}

void StatesInTurn::stopRendering()
{
    keepRendering = false;
    if (audioThread.joinable())
        audioThread.join();
}

void StatesInTurn::renderChords (bool withProgramChanges)
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration =
        std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
    auto due = Clock::now();
    for (int block = 0; keepRendering; ++block)
    {
        juce::MidiBuffer midi;
        addChordEvents (midi, block, withProgramChanges);
        const auto magnitude = plugin.render (midi);
        if (magnitude > peak.load())
            peak = magnitude;

        // The due time advances by whole blocks rather than from the present, so a slow block is
        // made up for by shorter sleeps. A lag of 40 ms is caught up that way; one of 150 ms is
        // dropped by starting again from now.
        due += blockDuration;
        if (Clock::now() - due > largestLag)
            due = Clock::now();
        std::this_thread::sleep_until (due);
    }
}

void StatesInTurn::addChordEvents (juce::MidiBuffer& midi, int block, bool withProgramChanges)
{
    // A chord begins every 8 blocks and is released after 4: the first sounds from block 0 and
    // ends at block 4, the second begins at block 8, and block 16 returns to the first.
    static constexpr std::array<std::array<int, 3>, 2> chords { { { 60, 64, 67 }, { 62, 65, 69 } } };
    const auto& chord = chords[(size_t) ((block / chordPeriodBlocks) % 2)];
    if (block % chordPeriodBlocks == 0)
        for (const auto note : chord)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    else if (block % chordPeriodBlocks == chordPeriodBlocks / 2)
        for (const auto note : chord)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

    if (withProgramChanges && block % programChangePeriodBlocks == 0)
    {
        // Controller 0 selects the bank, which by the MIDI standard applies to the program change
        // that follows, so it is placed one sample earlier. Both come after any notes of the
        // block, which are at sample 0; in block 24 a chord and a program change meet.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, 0), 1);
        midi.addEvent (juce::MidiMessage::programChange (1, 0), 2);
    }
}
} // namespace testsupport
