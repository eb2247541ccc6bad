#pragma once

#include "PlaybackView.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class PlayerHandlers;

// org.mpris.MediaPlayer2.Player: the window's transport as the desktop's
// media keys, sound menu and playerctl see it. Each method clicks the
// matching button; the properties read what the window shows.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayerAdaptor(PlayerHandlers &player, QObject *exported);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    // The player plays at its one rate and volume; writes change nothing.
    double rate() const { return 1.0; }
    void setRate(double) {}
    double volume() const { return 1.0; }
    void setVolume(double) {}
    bool canPlay() const;
    bool canPause() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Any open file may be asked to move; one that cannot stays, and says
    // why in the log.
    bool canSeek() const;
    bool canControl() const { return true; }

    // The properties that differ between two views, as PropertiesChanged
    // carries them.
    static QVariantMap changedProperties(const PlaybackView &before, const PlaybackView &after);

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // By offsetUs from where the file is (before its start: to its start;
    // past its end: to its end, and the run moves on).
    void Seek(qlonglong offsetUs);
    // To positionUs of the file trackId names; ignored for another track,
    // or a place before the start or after the end, as MPRIS2 asks.
    void SetPosition(const QDBusObjectPath &trackId, qlonglong positionUs);
    void OpenUri(const QString &uri);

signals:
    void Seeked(qlonglong positionUs);

private:
    PlayerHandlers &player;
};
