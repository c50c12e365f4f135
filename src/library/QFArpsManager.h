#pragma once

class QFManager;

/** The arpeggiator patterns of the library.

    Least form: only the construction the instance manager makes; the pattern manager's own issue
    builds the rest. */
class QFArpsManager
{
public:
    explicit QFArpsManager (QFManager& owner);

private:
    QFManager& manager;
};
