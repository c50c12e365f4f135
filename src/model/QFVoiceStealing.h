#pragma once

#include <algorithm>
#include <vector>

/** Which sounding voice a new note takes when no voice is free, by the framework's rule: the oldest
    voice on the note's own key, then the oldest released one, then the oldest without a key down,
    then the oldest of the rest, sparing the lowest and the highest held notes while it can. The
    candidates go into room reserved up front, so that a steal on the audio thread allocates
    nothing; called under the synthesiser's voice lock.

    Rules gives what the rule reads of a voice: startedBefore (a, b), note (v), isReleased (v) and
    isKeyDown (v). Every sounding voice started at a count of its own, so the order is total. */
template <typename Voice, typename Rules>
class QFVoiceStealing
{
public:
    static constexpr int anyNote = -1;

    explicit QFVoiceStealing (int maxVoices) { candidates.reserve ((size_t) maxVoices); }

    /** voices: the synthesiser's voices; canTake (voice) limits the candidates; preferredNote:
        the new note's key, or anyNote. */
    template <typename Voices, typename CanTake>
    Voice* choose (const Voices& voices, CanTake canTake, int preferredNote)
    {
        Voice* low = nullptr;
        Voice* top = nullptr;
        collectCandidates (voices, canTake, low, top);
        // One held note: it is the lowest, and nothing else is spared.
        if (top == low)
            top = nullptr;

        const auto unspared = [&] (const Voice* voice) { return voice != low && voice != top; };
        if (preferredNote != anyNote)
            if (auto* voice = oldest ([&] (const Voice* v) { return Rules::note (*v) == preferredNote; }))
                return voice;
        if (auto* voice = oldest ([&] (const Voice* v) { return unspared (v) && Rules::isReleased (*v); }))
            return voice;
        if (auto* voice = oldest ([&] (const Voice* v) { return unspared (v) && ! Rules::isKeyDown (*v); }))
            return voice;
        if (auto* voice = oldest (unspared))
            return voice;
        return top != nullptr ? top : low;
    }

private:
    template <typename Voices, typename CanTake>
    void collectCandidates (const Voices& voices, CanTake canTake, Voice*& low, Voice*& top)
    {
        candidates.clear();
        for (auto* base : voices)
        {
            auto* voice = static_cast<Voice*> (base);
            if (! canTake (voice))
                continue;

            candidates.push_back (voice);
            if (Rules::isReleased (*voice))
                continue;
            if (low == nullptr || Rules::note (*voice) < Rules::note (*low))
                low = voice;
            if (top == nullptr || Rules::note (*voice) > Rules::note (*top))
                top = voice;
        }
        std::sort (candidates.begin(), candidates.end(),
                   [] (const Voice* a, const Voice* b) { return Rules::startedBefore (*a, *b); });
    }

    template <typename Predicate>
    Voice* oldest (Predicate matches) const
    {
        const auto found = std::find_if (candidates.begin(), candidates.end(), matches);
        return found != candidates.end() ? *found : nullptr;
    }

    std::vector<Voice*> candidates;
};
