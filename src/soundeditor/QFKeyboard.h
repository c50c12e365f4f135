#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QFColours.h"
#include <memory>
#include <mutex>
#include <vector>

/** The plain on-screen keyboard: the framework's MIDI keyboard with its key drawing replaced by a
    minimal look (no fills, a thin line for each black key, a label on each C) and a translucent
    disc over every held note, sized by the note's velocity. Held notes are collected from the
    keyboard state on whatever thread changes it; the discs are made on the message thread at the
    keyboard's timer tick. */
class QFKeyboard : public juce::MidiKeyboardComponent
{
public:
    static constexpr float blackNoteLength = 0.7f;
    static inline const juce::Colour labelColour = QFColours::labelText;
    static constexpr float labelFontPercentOfWidth = 73.0f;
    static constexpr float labelTopPercentOfHeight = 26.7f;
    static constexpr float labelWidthPercentOfWidth = 144.4f;
    static constexpr float blackLineTopPercent = 13.71f;
    static constexpr float blackLineLengthPercent = 43.1f;
    static inline const juce::Colour markerColour = QFColours::text.withAlpha ((juce::uint8) 0x80);
    static constexpr float baseSizeDivisor = 1.5f;
    static constexpr float ringFactor = 0.5f;
    static constexpr int reservedNotes = 32;

    struct HeldNote
    {
        int channel = 0;
        int note = 0;
        float velocity = 0.0f;
    };

    /** Collects the held notes of a keyboard state. */
    class NoteList : public juce::MidiKeyboardState::Listener
    {
    public:
        explicit NoteList (juce::MidiKeyboardState& state);
        ~NoteList() override;

        void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
        void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

        /** Copies the held notes into the snapshot when they changed since the last call; false
            (and the snapshot as it was) when they did not. */
        bool takeSnapshotIfChanged();

        std::vector<HeldNote> heldNotes;
        std::vector<HeldNote> snapshot;
        bool notesChanged = false;
        std::mutex mutex;

    private:
        juce::MidiKeyboardState& state;

        JUCE_DECLARE_NON_COPYABLE (NoteList)
    };

    /** The disc of one held note. */
    class NoteComponent : public juce::Component
    {
    public:
        NoteComponent (QFKeyboard& owner, int note, float baseSize, float velocity);

        /** The disc's radius for the size and velocity: 2 b v + 5. */
        static float discRadius (float baseSize, float velocity) { return 2.0f * baseSize * velocity + 5.0f; }

        void paint (juce::Graphics& g) override;

        QFKeyboard& owner;
        const int note;
        const float baseSize;
        const float velocity;
        const float ring = ringFactor;
    };

    explicit QFKeyboard (juce::MidiKeyboardState& state);
    ~QFKeyboard() override;

    /** The framework's key update, then the discs when the held notes changed. */
    void timerCallback() override;
    /** Replaces the discs with one for each held note. */
    void updateNoteComponents();

    /** The label of a C: "C" and the octave, (note - 24) / 12 (C3 for note 60). */
    static juce::String labelForNote (int note);

    void drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour fillColour) override;

    /** The key drawing shared with the MPE keyboard. */
    static void paintWhiteKey (int note, juce::Graphics& g, juce::Rectangle<float> area);
    static void paintBlackKey (juce::Graphics& g, juce::Rectangle<float> area);

    const std::vector<std::unique_ptr<NoteComponent>>& getNoteComponents() const noexcept { return noteComponents; }
    NoteList& getNoteList() noexcept { return *noteList; }

private:
    juce::Rectangle<int> markerBounds (int note, float baseSize, float velocity) const;

    std::unique_ptr<NoteList> noteList;
    std::vector<std::unique_ptr<NoteComponent>> noteComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QFKeyboard)
};
