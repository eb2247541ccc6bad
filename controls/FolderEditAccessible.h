#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The folder box's edit as a screen reader meets it: an editable text read
// whole. Qt 6.4's own line edit reports its text attributes as runs of no
// length at every offset; Orca joins such runs into words one character
// short and reads "Music/wave" for "Music/waves". Here the text has no
// attributes, told as one run over the whole text.
QAccessibleInterface *folderEditAccessibleFactory(const QString &className, QObject *object);
