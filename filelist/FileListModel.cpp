/*
 * Keeps the names in the order its callers give and tells the views as rows change. It neither
 * sorts nor searches: FileListFollow.cpp finds the row before inserting or removing.
 */
#include "FileListModel.h"

namespace {

bool isExecutableName(const QString &name)
{
    // Only the ending counts, in either case: "SETUP.EXE" matches, "setup.exe.txt" does not.
    for (const char *suffix : {".exe", ".com", ".bat", ".pif"}) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent) {}

void FileListModel::setNames(QStringList newNames)
{
    // A reset clears the view's selection, so landRefresh() notes the selected name beforehand and
    // selects it again afterwards.
    beginResetModel();
    entries = std::move(newNames);
    endResetModel();
}

void FileListModel::insertName(int row, const QString &name)
{
    // The row must keep the order lowerBound() searches by; one equal to the entry count appends.
    beginInsertRows({}, row, row);
    entries.insert(row, name);
    endInsertRows();
}

void FileListModel::removeName(int row)
{
    beginRemoveRows({}, row, row);
    entries.removeAt(row);
    endRemoveRows();
}

void FileListModel::setIcons(const QIcon &file, const QIcon &executable)
{
    fileIcon = file;
    executableIcon = executable;
    // With no entries the last row would be -1, not a valid index.
    if (!entries.isEmpty())
        emit dataChanged(index(0), index(int(entries.size()) - 1), {Qt::DecorationRole});
}

void FileListModel::setShowGlyphs(bool show)
{
    if (show == glyphsShown)
        return;
    glyphsShown = show;
    if (!entries.isEmpty())
        emit dataChanged(index(0), index(int(entries.size()) - 1), {Qt::DecorationRole});
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(entries.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries.size())
        return {};
    const QString &name = entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return name;
    case Qt::DecorationRole:
        if (!glyphsShown)
            return {};
        return isExecutableName(name) ? executableIcon : fileIcon;
    default:
        return {};
    }
}
