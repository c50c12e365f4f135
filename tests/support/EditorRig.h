#pragma once

#include "processor/QFProcessor.h"
#include "window/QFEditor.h"

#include <memory>

namespace testsupport
{
/** One instance with the real managers (its data in the test run's temporary folder) and an
    editor that can be opened and closed as a host does, without a window. The editor has its
    default size. */
class EditorRig
{
public:
    EditorRig() { openEditor(); }
    ~EditorRig() { closeEditor(); }

    QFEditor& openEditor()
    {
        if (editor == nullptr)
            editor = std::make_unique<QFEditor> (*processor);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    QFProcessor& getProcessor() { return *processor; }
    QFManager& getManager() { return processor->getManager(); }
    QFPopupController& getPopups() { return getManager().getPopupController(); }
    /** Null while closed. */
    QFEditor* getEditor() { return editor.get(); }

private:
    std::unique_ptr<QFProcessor> processor = std::make_unique<QFProcessor>();
    std::unique_ptr<QFEditor> editor;
};
} // namespace testsupport
