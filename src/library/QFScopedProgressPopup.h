#pragma once

#include "session/QFPopupController.h"

/** A progress popup shown while a library job runs; it goes also when the job is left by an
    exception. */
class QFScopedProgressPopup
{
public:
    QFScopedProgressPopup (QFPopupController& controller, QFPopupType popupType, double* progress)
        : popups (controller), type (popupType)
    {
        popups.addPopupMessage (type, {}, {}, progress);
    }
    ~QFScopedProgressPopup() { popups.removePopupMessage (type, 0); }

private:
    QFPopupController& popups;
    const QFPopupType type;

    JUCE_DECLARE_NON_COPYABLE (QFScopedProgressPopup)
};
