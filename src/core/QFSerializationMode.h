#pragma once

/** What a stored document is for; decides which parts of the instance are written and read back. */
enum class QFSerializationMode : int
{
    state = 0,   // host state chunk
    preset = 1,  // preset files
    history = 2, // undo and redo snapshots
};
