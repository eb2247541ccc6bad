// What a screen reader is told of each change, once, through the status
// line; and the transport's state in words, which it reads whenever asked.

#include "PlayerHandlers.h"

#include "FileList.h"
#include "FolderBox.h"
#include "MediaPlayer.h"
#include "ProgressGauge.h"
#include "StatusLine.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

namespace {

QString shownName(const QString &path) { return QFileInfo(path).fileName(); }

} // namespace

QString PlayerHandlers::stateText() const
{
    MediaPlayer &player = *c.mediaPlayer;
    const QString name = shownName(player.FileName);
    const QString played = QString::number(c.progressGauge->Progress()) + QStringLiteral(" %");
    switch (player.Mode()) {
    case MediaMode::Playing:
        return QStringLiteral("Playing ") + name + QStringLiteral(", ") + played;
    case MediaMode::Paused:
        return QStringLiteral("Paused, ") + name + QStringLiteral(", ") + played;
    default:
        return name.isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Stopped, ") + name;
    }
}

void PlayerHandlers::tell(const QString &message)
{
    // Only to the user at the window: a command from the desktop, with the
    // player in the background, is the desktop's to tell.
    if (!c.statusLine || QApplication::activeWindow() != c.window)
        return;
    // The run's own moves are not told while the user types a path.
    if (runMoving && c.folderBox->edit()->hasFocus())
        return;
    c.statusLine->tell(message);
}

void PlayerHandlers::tellPlaying()
{
    // A move of the list's row with the keyboard in the list is told by the
    // row itself, which takes the focus: its name is said once, that way.
    if (rowMoved && c.fileList->hasFocus())
        return;
    tell(QStringLiteral("Playing ") + shownName(c.mediaPlayer->FileName));
}

void PlayerHandlers::describeList()
{
    // Read with the list as it takes the focus: where it stands, and where
    // the keys are told.
    const QString description =
        QStringLiteral("Folder ") + c.fileList->Directory() + QStringLiteral(". Ctrl+? lists the keys");
    if (c.fileList->accessibleDescription() != description)
        c.fileList->setAccessibleDescription(description);
}

void PlayerHandlers::tellListing()
{
    describeList();
    const int count = c.fileList->Count();
    tell(count == 0 ? QStringLiteral("No files")
         : count == 1 ? QStringLiteral("1 file")
                      : QString::number(count) + QStringLiteral(" files"));
}
