#include "MprisPlayerAdaptor.h"

#include "WindowCommands.h"

#include <QCryptographicHash>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>

namespace {

using WindowCommands::Button;

QString statusText(PlaybackView::Status status)
{
    switch (status) {
    case PlaybackView::Status::Playing:
        return QStringLiteral("Playing");
    case PlaybackView::Status::Paused:
        return QStringLiteral("Paused");
    case PlaybackView::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// The same file always has the same id; object paths allow only
// letters, digits and "_" in an element, so the id is a digest of the path.
QDBusObjectPath trackIdOf(const QString &path)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDBusObjectPath(QStringLiteral("/io/github/player/Player/track/") + QString::fromLatin1(digest));
}

QVariantMap metadataOf(const PlaybackView &view)
{
    if (view.path.isEmpty())
        return {};
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackIdOf(view.path))},
        {QStringLiteral("xesam:title"), QFileInfo(view.path).fileName()},
        {QStringLiteral("xesam:url"), QString::fromUtf8(QUrl::fromLocalFile(view.path).toEncoded())},
    };
    if (view.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(view.lengthUs));
    return metadata;
}

} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(TForm1 &form, QObject *exported)
    : QDBusAbstractAdaptor(exported), form(form)
{
}

QString MprisPlayerAdaptor::playbackStatus() const { return statusText(readPlaybackView(form).status); }

QVariantMap MprisPlayerAdaptor::metadata() const { return metadataOf(readPlaybackView(form)); }

qlonglong MprisPlayerAdaptor::position() const { return readPositionUs(form); }

bool MprisPlayerAdaptor::canPlay() const { return readPlaybackView(form).canPlay; }
bool MprisPlayerAdaptor::canPause() const { return readPlaybackView(form).canPause; }
bool MprisPlayerAdaptor::canGoNext() const { return readPlaybackView(form).canGoNext; }
bool MprisPlayerAdaptor::canGoPrevious() const { return readPlaybackView(form).canGoPrevious; }

QVariantMap MprisPlayerAdaptor::changedProperties(const PlaybackView &before, const PlaybackView &after)
{
    QVariantMap changed;
    if (before.status != after.status)
        changed.insert(QStringLiteral("PlaybackStatus"), statusText(after.status));
    if (before.path != after.path || before.lengthUs != after.lengthUs)
        changed.insert(QStringLiteral("Metadata"), metadataOf(after));
    const struct {
        const char *name;
        bool PlaybackView::*flag;
    } flags[] = {{"CanPlay", &PlaybackView::canPlay},
                 {"CanPause", &PlaybackView::canPause},
                 {"CanGoNext", &PlaybackView::canGoNext},
                 {"CanGoPrevious", &PlaybackView::canGoPrevious}};
    for (const auto &flag : flags) {
        if (before.*flag.flag != after.*flag.flag)
            changed.insert(QString::fromLatin1(flag.name), after.*flag.flag);
    }
    return changed;
}

void MprisPlayerAdaptor::Play() { WindowCommands::click(form, Button::Play); }
void MprisPlayerAdaptor::Pause() { WindowCommands::click(form, Button::Pause); }
void MprisPlayerAdaptor::PlayPause() { WindowCommands::playPause(form); }
void MprisPlayerAdaptor::Stop() { WindowCommands::click(form, Button::Stop); }
void MprisPlayerAdaptor::Next() { WindowCommands::click(form, Button::Next); }
void MprisPlayerAdaptor::Previous() { WindowCommands::click(form, Button::Back); }

void MprisPlayerAdaptor::Seek(qlonglong) {}
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &, qlonglong) {}

// Only local files play; any other address is ignored.
void MprisPlayerAdaptor::OpenUri(const QString &uri)
{
    const QUrl url(uri);
    if (url.isLocalFile())
        WindowCommands::openPath(form, url.toLocalFile());
}
