#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class PlaybackWatch;
struct PlaybackView;
class PlayerHandlers;

// The player on the session bus as an MPRIS2 media player: it owns
// org.mpris.MediaPlayer2.player (org.mpris.MediaPlayer2.player.instance<pid>
// when another player has it) and exports /org/mpris/MediaPlayer2, whose
// properties it signals as the window's playback changes.
class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(QDBusConnection bus, PlaybackWatch &watch, QObject *parent = nullptr);
    ~MprisService() override;

private:
    void signalChanges(const PlaybackView &before, const PlaybackView &after);

    QDBusConnection bus;
    QString ownedName;
};
