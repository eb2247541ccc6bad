#pragma once

#include <QString>

class PlayerHandlers;

// A file handed to the player from outside (its command line, a file
// manager's Open), as a path or an address: a path, or a file: address,
// does what typing the file's path into the folder box does (the list moves
// to its folder and the file plays); any other address shows the usual box.
namespace OpenAddress {

// A file: address or an address of another scheme ("smb://...") is taken
// as an address; anything else as a path.
bool isAddress(const QString &argument);

void open(PlayerHandlers &player, const QString &pathOrAddress);

// An address alone: a file: address plays its file (its escapes name the
// file's bytes); any other, or one too long to name a file, gets its box.
void openUri(PlayerHandlers &player, const QString &uri);

} // namespace OpenAddress
