// The window's stored layout: every control with its parent, position, size
// and settings. Positions are in the parent's client pixels.

#include "TForm1.h"

#include "ApplicationTitle.h"
#include "Glyphs.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TGauge.h"
#include "TLMDBrowseEdit.h"
#include "TMediaPlayer.h"
#include "TPanel.h"
#include "TSpeedButton.h"
#include "TTimer.h"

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

TSpeedButton *speedButton(QWidget *parent, const char *name, int left, const char *hint,
                          const QImage &glyph)
{
    auto *button = new TSpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 0, 25, 25);
    button->setHint(QString::fromLatin1(hint));
    button->setGlyph(glyph);
    button->setEnabled(false);
    return button;
}

} // namespace

void TForm1::loadStoredLayout(std::unique_ptr<MediaDevice> device)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // A fixed frame with a system menu and a minimise box, but no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    move(kLeft, kTop);
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kFontPixels);
    // Where the font is missing, fontconfig falls back to the desktop's sans.
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    // The button-face colour under every style, not the window colour.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 208, 25); // alTop, TabOrder 0
    btnPause = speedButton(Panel1, "btnPause", 0, "Pause", Glyphs::pause());
    btnPlay = speedButton(Panel1, "btnPlay", 24, "Play", Glyphs::play());
    btnStop = speedButton(Panel1, "btnStop", 48, "Stop", Glyphs::stop());
    btnBack = speedButton(Panel1, "btnBack", 72, "Back", Glyphs::back());
    btnNext = speedButton(Panel1, "btnNext", 96, "Next", Glyphs::next());

    Gauge1 = new TGauge(Panel1);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(122, 4, 84, 17);
    Gauge1->setProgress(0);

    LMDBrowseEdit1 = new TLMDBrowseEdit(this);
    LMDBrowseEdit1->setObjectName(QStringLiteral("LMDBrowseEdit1"));
    LMDBrowseEdit1->setGeometry(0, 24, 104, 21); // TabOrder 4, text empty
    LMDBrowseEdit1->setCaretBlinkRate(kCaretBlinkRateMs);

    FilterComboBox1 = new TFilterComboBox(this);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->setGeometry(104, 24, 105, 21); // TabOrder 3
    FilterComboBox1->setFilter(QString::fromLatin1(kFilter));

    FileListBox1 = new TFileListBox(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(0, 44, 208, 165); // alBottom, TabOrder 1
    FileListBox1->setItemHeight(kListItemHeight);

    MediaPlayer1 = new TMediaPlayer(this, std::move(device));
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setGeometry(-32, 160, 253, 30); // never shown, TabOrder 2

    Timer1 = new TTimer(this, kTimerIntervalMs);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    // What a screen reader calls each control; the buttons take their hints.
    Gauge1->setAccessibleName(QStringLiteral("Played"));
    LMDBrowseEdit1->edit()->setAccessibleName(QStringLiteral("Folder"));
    LMDBrowseEdit1->browseButton()->setAccessibleName(QStringLiteral("Browse for a folder"));
    // On Linux a drop-down is read by its shown entry; what it is for goes
    // into its description.
    FilterComboBox1->setAccessibleName(QStringLiteral("File type"));
    FilterComboBox1->setAccessibleDescription(QStringLiteral("File type"));
    FileListBox1->setAccessibleName(QStringLiteral("Files"));

    // The focus moves from the list to the filter box to the folder box; the
    // speed buttons and the hidden media device never take it.
    setTabOrder(FileListBox1, FilterComboBox1);
    setTabOrder(FilterComboBox1, LMDBrowseEdit1);
    FileListBox1->setFocus();
}
