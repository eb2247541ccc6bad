#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

class FileList;

// A drop-down list that cannot be edited. Its entries come from a filter text
// of alternating descriptions and patterns ("WAV|*.WAV|MIDI|*.MID"); when the
// user changes the entry, its pattern becomes the linked list's mask.
class FilterBox : public QComboBox {
    Q_OBJECT
public:
    explicit FilterBox(QWidget *parent);

    void setFilter(const QString &filter);
    QString Filter() const { return filter; }

    // Linked once every control exists, so building the box writes no mask.
    void setFileList(FileList *list) { fileList = list; }
    FileList *LinkedList() const { return fileList; }

    QStringList descriptions() const;
    QStringList patterns() const { return entryPatterns; }
    // The pattern of the entry shown.
    QString Mask() const;

    // Shows the entry at index and applies it as the user's pick does (for
    // an assistive program, which sets the box's value); nothing while an
    // error box blocks the window.
    void chooseEntry(int index);

protected:
    // The wheel changes the entry only while the box has the keyboard focus.
    void wheelEvent(QWheelEvent *event) override;
    // Once the keyboard has brought the focus here, a solid two-pixel line
    // in the text's colour shows it round the box (the style's own mark is
    // too faint to see); a mouse user sees the box as always.
    void paintEvent(QPaintEvent *event) override;

private:
    // Writes the entry's pattern to the list when the user changed the entry.
    void userPickedEntry(int index);

    QString filter;
    QStringList entryPatterns;
    FileList *fileList = nullptr;
    bool entryChanged = false;
};
