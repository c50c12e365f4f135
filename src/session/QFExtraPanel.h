#pragma once

/** The overlay panel shown over the editor's pages. */
enum class QFExtraPanel : int
{
    none = 0,
    info = 1,
    settings = 2,
};
