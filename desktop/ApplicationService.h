#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class PlayerHandlers;

// The player as the desktop's application io.github.player.Player
// (org.freedesktop.Application at /io/github/player/Player): a file handed to
// another start of the player (`player FILE`) plays in this window, which
// comes forward. Only the first player running owns the name; one started
// while it runs, with no file, keeps a window of its own.
class ApplicationService : public QObject {
    Q_OBJECT
public:
    ApplicationService(QDBusConnection bus, PlayerHandlers &player, QObject *parent = nullptr);
    ~ApplicationService() override;

    bool ownsName() const { return owned; }

private:
    QDBusConnection bus;
    bool owned = false;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(PlayerHandlers &player, QObject *exported);

public slots:
    void Activate(const QVariantMap &platformData);
    // The first address plays; the others are ignored (and logged).
    void Open(const QStringList &uris, const QVariantMap &platformData);
    // The player has no actions.
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData);

private:
    PlayerHandlers &player;
};
