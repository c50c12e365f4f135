#pragma once

#include "core/QFEffectType.h"
#include "core/QFEffectVocabulary.h"
#include "parameters/QFModulationConnection.h"

#include <juce_core/juce_core.h>

#include <vector>

class QFParameter;

/** The parameters of one effect, listed as entries (parameter, lower-case id, id hash).

    A slot holds one common State, which the editor edits and the document stores, and every
    processor of the slot holds its own State of the same class whose parameters are bound to the
    common ones by index: each own parameter then reads the common parameter's current value,
    modulated or not, until a per-note connection replaces its binding. */
class QFEffectStateBase
{
public:
    struct ParameterEntry
    {
        QFParameter* parameter;
        juce::String id;
        juce::int64 hash;
    };

    virtual ~QFEffectStateBase();

    virtual juce::String getName() const = 0;
    virtual QFEffectType getType() const = 0;
    /** The id of entry index, or the empty text past the entries. */
    virtual juce::String getParameterName (int index) const;
    /** Writes the type's own attributes into its slot's "S" element; the empty effect writes none. */
    virtual void saveToXml (juce::XmlElement&) const {}
    /** Reads the type's own attributes from its slot's "S" element. Types whose values the stack
        reads itself, and the empty effect, keep this empty. */
    virtual void loadFromXml (const juce::XmlElement&) {}

    int getParameterCount() const noexcept { return (int) entries.size(); }
    const std::vector<ParameterEntry>& getEntries() const noexcept { return entries; }
    /** The parameter of the first entry with this hash, or null. */
    QFParameter* findParameter (juce::int64 hash) const noexcept;

    /** First call: binds every parameter to the one of the same index in common. Later calls only
        point each parameter back at its binding (common is not used then); this is what undoes
        per-note connections when a note starts, so it allocates nothing. */
    void bindParametersTo (QFEffectStateBase& common);
    int getNumBindings() const noexcept { return (int) bindings.size(); }

protected:
    QFEffectStateBase() = default;

    /** Appends an entry with the id and hash of position index of the type's table. Called by the
        concrete State's constructor in the class's entry order, then finishEntries. */
    void addEntry (QFParameter& parameter, const QFEffectVocabulary::ParameterIdTable& table, int index);
    /** Reserves the binding list so that bindings never move once parameters point at them. */
    void finishEntries();

    /** Appends an entry for every field of table, in table order, with the id and hash of the
        same position of ids, then finishes the entries. */
    template <typename Set, typename Table>
    void addEntries (Set& set, const Table& table, const QFEffectVocabulary::ParameterIdTable& ids)
    {
        int index = 0;
        table.forEach ([&] (const auto& field) { addEntry (set.*field.member, ids, index++); });
        finishEntries();
    }

private:
    std::vector<ParameterEntry> entries;
    // Declared after the entries: the bindings go first.
    std::vector<QFModulationConnection> bindings;

    JUCE_DECLARE_NON_COPYABLE (QFEffectStateBase)
};
