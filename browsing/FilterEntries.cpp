/*
 * Splits the text at its bars and pairs the pieces; an empty text still gives one entry, with both
 * parts empty.
 */
#include "FilterEntries.h"

#include <QStringList>

QList<FilterEntry> filterEntries(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QList<FilterEntry> entries;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        entries.append({parts.at(i), parts.value(i + 1)});
    return entries;
}
