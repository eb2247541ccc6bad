#pragma once

#include <QString>

// What the player takes from its command line: the file to play, as the
// desktop entry's %F (or a file manager's %U) passes it. Options change
// nothing, Qt's own included (with the value each of those takes), so
// `-geometry 320x240` neither moves the window nor names a file. Of several
// files the first plays and the others are ignored.
namespace CommandLine {

// The first argument that names a file: a path made absolute from the
// current directory, or an address as given; empty when there is none.
QString fileToPlay(int argc, char **argv);

// The same as an address, for handing to a running player.
QString addressOf(const QString &fileToPlay);

} // namespace CommandLine
