#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>

// The entries of the file list: one string per file and nothing else, so a
// folder of a hundred thousand files costs little memory. Every row shares
// one of two icons.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject *parent);

    void setNames(QStringList newNames);
    const QStringList &names() const { return entries; }
    // One row in or out, telling the views, so the selection stays on its entry.
    void insertName(int row, const QString &name);
    void removeName(int row);

    void setIcons(const QIcon &file, const QIcon &executable);
    void setShowGlyphs(bool show);
    bool showGlyphs() const { return glyphsShown; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QStringList entries;
    QIcon fileIcon;
    QIcon executableIcon;
    bool glyphsShown = true;
};
