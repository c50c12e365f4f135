#pragma once

#include "effects/QFEffectStateBase.h"
#include "effects/QFEffectStoredForm.h"

/** An effect State whose parameters, entries and stored form all follow the table of its
    Parameters: the parameters are built from it, registered in table order with the ids of the
    identifier table, and written and read as the table declares. */
template <typename Parameters>
class QFTabledEffectState : public Parameters, public QFEffectStateBase
{
public:
    /** Writes the stored parameters in table order. */
    void saveToXml (juce::XmlElement& element) const override
    {
        QFEffectStoredForm::save (element, static_cast<const Parameters&> (*this), Parameters::table());
    }

    /** Reads every stored key (a missing one takes its declared missing value); a parameter that
        is not stored gets its default. */
    void loadFromXml (const juce::XmlElement& element) override
    {
        QFEffectStoredForm::load (element, static_cast<Parameters&> (*this), Parameters::table());
    }

protected:
    explicit QFTabledEffectState (const QFEffectVocabulary::ParameterIdTable& ids)
    {
        addEntries (static_cast<Parameters&> (*this), Parameters::table(), ids);
    }
};
