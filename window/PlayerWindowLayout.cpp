// The window's stored layout: every control with its parent, position, size
// and settings. Positions are in the parent's client pixels.

#include "PlayerWindow.h"

#include "AccessibleRole.h"
#include "ApplicationTitle.h"
#include "FileList.h"
#include "FilterBox.h"
#include "FolderBox.h"
#include "Glyphs.h"
#include "MediaPlayer.h"
#include "Panel.h"
#include "ProgressGauge.h"
#include "SpeedButton.h"
#include "StatusLine.h"
#include "TickTimer.h"
#include "TransportShortcuts.h"
#include "WaylandFixedFrame.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int kLeft = 292;
constexpr int kTop = 144;
constexpr int kClientWidth = 208;
constexpr int kClientHeight = 209;
constexpr const char *kFontFamily = "MS Sans Serif";
constexpr int kFontPixels = 11;

constexpr int kListItemHeight = 16;
constexpr const char *kFilter = "All sound |*.WAV;*.MID;*.AVI|WAV|*.WAV|MIDI|*.MID|AVI|*.AVI";
constexpr int kTimerIntervalMs = 100;
constexpr int kCaretBlinkRateMs = 530;

SpeedButton *speedButton(QWidget *parent, const char *name, int left, const char *hint,
                          const char *keys, const QImage &glyph)
{
    auto *button = new SpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 0, 25, 25);
    button->setHint(QString::fromLatin1(hint));
    button->setShortcutText(QString::fromLatin1(keys));
    button->setGlyph(glyph);
    button->setEnabled(false);
    return button;
}

} // namespace

void PlayerWindow::loadStoredLayout(std::unique_ptr<MediaDevice> device)
{
    setObjectName(QStringLiteral("playerWindow"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // A fixed frame with a system menu and a minimise box, but no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    new WaylandFixedFrame(this);
    move(kLeft, kTop);
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kFontPixels);
    // Where the font is missing, fontconfig falls back to the desktop's sans.
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // The button-face colour under every style, not the window colour.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    built.window = this;
    built.buttonPanel = new Panel(this);
    built.buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    built.buttonPanel->setGeometry(0, 0, 208, 25); // alTop, TabOrder 0
    built.pauseButton = speedButton(built.buttonPanel, "pauseButton", 0, "Pause", ShortcutText::pause,
                                  Glyphs::pause());
    built.playButton = speedButton(built.buttonPanel, "playButton", 24, "Play", ShortcutText::play,
                                  Glyphs::play());
    built.stopButton = speedButton(built.buttonPanel, "stopButton", 48, "Stop", ShortcutText::stop,
                                  Glyphs::stop());
    built.backButton = speedButton(built.buttonPanel, "backButton", 72, "Back", ShortcutText::back,
                                  Glyphs::back());
    built.nextButton = speedButton(built.buttonPanel, "nextButton", 96, "Next", ShortcutText::next,
                                  Glyphs::next());

    built.progressGauge = new ProgressGauge(built.buttonPanel);
    built.progressGauge->setObjectName(QStringLiteral("progressGauge"));
    built.progressGauge->setGeometry(122, 4, 84, 17);
    built.progressGauge->setProgress(0);

    built.folderBox = new FolderBox(this);
    built.folderBox->setObjectName(QStringLiteral("folderBox"));
    built.folderBox->setGeometry(0, 24, 104, 21); // TabOrder 4, text empty
    built.folderBox->setCaretBlinkRate(kCaretBlinkRateMs);

    built.filterBox = new FilterBox(this);
    built.filterBox->setObjectName(QStringLiteral("filterBox"));
    built.filterBox->setGeometry(104, 24, 105, 21); // TabOrder 3
    built.filterBox->setFilter(QString::fromLatin1(kFilter));

    built.fileList = new FileList(this);
    built.fileList->setObjectName(QStringLiteral("fileList"));
    built.fileList->setGeometry(0, 44, 208, 165); // alBottom, TabOrder 1
    built.fileList->setItemHeight(kListItemHeight);

    built.mediaPlayer = new MediaPlayer(this, std::move(device));
    built.mediaPlayer->setObjectName(QStringLiteral("mediaPlayer"));
    built.mediaPlayer->setGeometry(-32, 160, 253, 30); // never shown, TabOrder 2

    built.progressTimer = new TickTimer(this, kTimerIntervalMs);
    built.progressTimer->setObjectName(QStringLiteral("progressTimer"));

    // Drawn nowhere: what a screen reader is told, and reads of the transport.
    built.statusLine = new StatusLine(this);
    built.statusLine->setObjectName(QStringLiteral("statusLine"));

    // What a screen reader calls each control; the buttons take their hints.
    setAccessibleRole(this, QAccessible::Window);
    setAccessibleRole(built.buttonPanel, QAccessible::Pane);
    setAccessibleRole(built.folderBox, QAccessible::Grouping);
    built.progressGauge->setAccessibleName(QStringLiteral("Played"));
    // A click or drag on the gauge moves within the file, as its keys do.
    const QString seekKeys = QStringLiteral("Click or drag to move within the file; %1 and %2 move by %3 seconds")
                                 .arg(QString::fromLatin1(ShortcutText::seekBack),
                                      QString::fromLatin1(ShortcutText::seekOn))
                                 .arg(kSeekStepMs / 1000);
    built.progressGauge->setToolTip(seekKeys);
    built.progressGauge->setAccessibleDescription(seekKeys);
    built.folderBox->edit()->setAccessibleName(QStringLiteral("Folder"));
    built.folderBox->browseButton()->setAccessibleName(QStringLiteral("Browse for a folder"));
    // On Linux a drop-down is read by its shown entry; what it is for goes
    // into its description.
    built.filterBox->setAccessibleDescription(QStringLiteral("File type"));
    built.fileList->setAccessibleName(QStringLiteral("Files"));

    // The focus moves from the list to the filter box to the folder box; the
    // speed buttons and the hidden media device never take it.
    setTabOrder(built.fileList, built.filterBox);
    setTabOrder(built.filterBox, built.folderBox);
    built.fileList->setFocus();
}
