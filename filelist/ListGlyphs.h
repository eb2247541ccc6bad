#pragma once

#include <QIcon>

// The small pictures left of the file list's names: a page for a file, a
// program window for an executable. Drawn here rather than looked up in the
// desktop's icon theme, which costs about ten milliseconds at start-up.
namespace ListGlyphs {
QIcon file();
QIcon executable();
} // namespace ListGlyphs
