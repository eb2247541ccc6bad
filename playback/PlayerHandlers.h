#pragma once

#include "FolderAction.h"
#include "MediaDevice.h"
#include "PlayerControls.h"
#include "TransportButtons.h"

#include <QObject>

#include <cstdint>

// The player's logic: one handler per control event. The window builds the
// controls, hands them over here and runs each control's event through its
// handler. The handlers keep next to no state: they read and change the
// controls; what they remember is only to tell when what the window shows
// has changed.
class PlayerHandlers : public QObject {
    Q_OBJECT
public:
    explicit PlayerHandlers(const PlayerControls &controls);

    const PlayerControls &controls() const { return c; }

    void onWindowCreated();
    void onPlayClicked();
    void onSelectionChanged();
    void onPauseClicked();
    void onStopClicked();
    void onNextClicked();
    void onBackClicked();
    // The progress update: every 100 ms, and at once when a file ends.
    void onProgressTick();
    // The folder action, once the folder box has lost the keyboard focus.
    void applyFolderBox();
    // The file asked for last did not open after all.
    void onOpenFailed();
    // Moves the open file to positionMs, or by deltaMs from where it is
    // (at or past its length: to its end); nothing with no file open. The
    // gauge shows the new place at once, in any mode.
    void seekTo(std::int64_t positionMs);
    void seekBy(std::int64_t deltaMs);
    // The gauge was clicked or dragged: to the point it asks for.
    void onGaugeSeek();

    // The transport's state in words ("Playing b.wav, 35 %"), as the status
    // line gives it whenever a screen reader asks.
    QString stateText() const;

signals:
    // What the window shows of its playback may have changed: the device's
    // mode, the open file or its length, or which transport buttons can be
    // clicked. Raised after each handler has run (also when it raised an
    // error), so receivers connect to it queued.
    void shownChanged();
    // The open file was moved to positionMs.
    void seeked(std::int64_t positionMs);

private:
    // Raises shownChanged when the handler it guards returns or raises.
    class ShownChange {
    public:
        explicit ShownChange(PlayerHandlers &handlers) : handlers(handlers) {}
        ~ShownChange() { emit handlers.shownChanged(); }
        ShownChange(const ShownChange &) = delete;
        ShownChange &operator=(const ShownChange &) = delete;

    private:
        PlayerHandlers &handlers;
    };

    // Tells the device the entry after the selected one, or nothing.
    void prepareFollowingEntry(bool runGoesOn);
    void openAndPlay();
    void step(int delta);
    // What a screen reader is told of a change (Telling.cpp).
    void tell(const QString &message);
    void tellPlaying();
    void tellListing();
    void describeList();

    PlayerControls c;
    FolderAction folderAction;
    // What the last tick read, so a tick tells only a change: the device
    // changes mode at the end of a file, and learns a file's length, with no
    // handler run for it.
    MediaMode tickMode = MediaMode::NotReady;
    std::int32_t tickLength = -1;
    // What the buttons showed before the open under way, put back if it fails.
    TransportFlags flagsBeforeOpen;
    // Back or Next under way has moved the list's row; and the run made the
    // move (the end of a file) rather than the user.
    bool rowMoved = false;
    bool runMoving = false;
};
