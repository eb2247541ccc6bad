#pragma once

#include "ApplicationTitle.h"

#include <QString>

// The player's name on the session bus as a desktop application, and the
// object that answers it, both made from the desktop entry's name.
namespace ApplicationName {

inline QString busName() { return QString::fromLatin1(kApplicationId); }
inline QString objectPath() { return QStringLiteral("/") + busName().replace(u'.', u'/'); }

} // namespace ApplicationName
