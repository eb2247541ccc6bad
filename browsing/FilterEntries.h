#pragma once

#include <QList>
#include <QString>

// One entry of the filter box: what it shows, and the mask it gives the list.
struct FilterEntry {
    QString description;
    QString pattern;

    bool operator==(const FilterEntry &) const = default;
};

// A filter text of alternating descriptions and patterns
// ("WAV|*.WAV|MIDI|*.MID"); a description without a pattern gets an empty
// one.
QList<FilterEntry> filterEntries(const QString &filter);
