#include "MprisPlayerAdaptor.h"

#include "FileNames.h"
#include "FilePaths.h"
#include "FileUris.h"
#include "OpenAddress.h"
#include "PlayerHandlers.h"
#include "WindowCommands.h"

#include <QCryptographicHash>
#include <QDBusObjectPath>
#include <QFileInfo>

#include <cstring>

namespace {

using WindowCommands::Button;

constexpr qlonglong kUsPerMs = 1000;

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

// The Can* properties follow the buttons' enabled states, except that MPRIS2
// reads CanPlay as "there is a file to play" and CanPause as "the file can be
// paused": so CanPlay holds while playing (Play's button is disabled then,
// and Play does nothing, as MPRIS2 asks) and CanPause while paused. Clients
// such as playerctl show nothing of a player whose CanPlay is false.
struct Capabilities {
    bool canPlay, canPause, canGoNext, canGoPrevious, canSeek;
    bool operator==(const Capabilities &) const = default;
};

Capabilities capabilitiesOf(const PlaybackView &view)
{
    return {view.playEnabled || view.status == PlaybackView::Status::Playing,
            view.pauseEnabled || view.status == PlaybackView::Status::Paused, view.nextEnabled,
            view.backEnabled, !view.path.isEmpty()};
}

QVariantMap metadataOf(const PlaybackView &view)
{
    if (view.path.isEmpty())
        return {};
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackIdOf(view.path))},
        {QStringLiteral("xesam:title"), QFileInfo(view.path).fileName()},
        {QStringLiteral("xesam:url"), uriOfFile(toFileSystem(view.path))},
    };
    if (view.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(view.lengthUs));
    return metadata;
}

} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(PlayerHandlers &player, QObject *exported)
    : QDBusAbstractAdaptor(exported), player(player)
{
    connect(&player, &PlayerHandlers::seeked, this,
            [this](std::int64_t positionMs) { emit Seeked(qlonglong(positionMs) * kUsPerMs); });
}

QString MprisPlayerAdaptor::playbackStatus() const { return statusText(readPlaybackView(player).status); }

QVariantMap MprisPlayerAdaptor::metadata() const { return metadataOf(readPlaybackView(player)); }

qlonglong MprisPlayerAdaptor::position() const { return readPositionUs(player); }

bool MprisPlayerAdaptor::canPlay() const { return capabilitiesOf(readPlaybackView(player)).canPlay; }
bool MprisPlayerAdaptor::canPause() const { return capabilitiesOf(readPlaybackView(player)).canPause; }
bool MprisPlayerAdaptor::canGoNext() const { return capabilitiesOf(readPlaybackView(player)).canGoNext; }
bool MprisPlayerAdaptor::canGoPrevious() const { return capabilitiesOf(readPlaybackView(player)).canGoPrevious; }
bool MprisPlayerAdaptor::canSeek() const { return capabilitiesOf(readPlaybackView(player)).canSeek; }

QVariantMap MprisPlayerAdaptor::changedProperties(const PlaybackView &before, const PlaybackView &after)
{
    QVariantMap changed;
    if (before.status != after.status)
        changed.insert(QStringLiteral("PlaybackStatus"), statusText(after.status));
    if (before.path != after.path || before.lengthUs != after.lengthUs)
        changed.insert(QStringLiteral("Metadata"), metadataOf(after));
    const Capabilities was = capabilitiesOf(before);
    const Capabilities now = capabilitiesOf(after);
    const struct {
        const char *name;
        bool Capabilities::*flag;
    } flags[] = {{"CanPlay", &Capabilities::canPlay},
                 {"CanPause", &Capabilities::canPause},
                 {"CanGoNext", &Capabilities::canGoNext},
                 {"CanGoPrevious", &Capabilities::canGoPrevious},
                 {"CanSeek", &Capabilities::canSeek}};
    for (const auto &flag : flags) {
        if (was.*flag.flag != now.*flag.flag)
            changed.insert(QString::fromLatin1(flag.name), now.*flag.flag);
    }
    return changed;
}

void MprisPlayerAdaptor::Play() { WindowCommands::click(player, Button::Play); }
void MprisPlayerAdaptor::Pause() { WindowCommands::click(player, Button::Pause); }
void MprisPlayerAdaptor::PlayPause() { WindowCommands::playPause(player); }
void MprisPlayerAdaptor::Stop() { WindowCommands::click(player, Button::Stop); }
void MprisPlayerAdaptor::Next() { WindowCommands::click(player, Button::Next); }
void MprisPlayerAdaptor::Previous() { WindowCommands::click(player, Button::Back); }

void MprisPlayerAdaptor::Seek(qlonglong offsetUs) { WindowCommands::seekBy(player, offsetUs / kUsPerMs); }

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs)
{
    const PlaybackView view = readPlaybackView(player);
    if (view.path.isEmpty() || trackId != trackIdOf(view.path) || positionUs < 0 ||
        (view.lengthUs > 0 && positionUs > view.lengthUs))
        return;
    WindowCommands::seekTo(player, positionUs / kUsPerMs);
}

// Only local files play: the address's escapes name the file's bytes, and
// any other address, or one too long to name a file, gets its box at once.
void MprisPlayerAdaptor::OpenUri(const QString &uri)
{
    OpenAddress::openUri(player, uri);
}
