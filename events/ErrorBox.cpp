#include "ErrorBox.h"

#include "ApplicationTitle.h"
#include "MessageLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

// The box stays within the screen's available area: a message too long to
// fit is shown with its middle left out. Ctrl+C copies the whole message, so
// a user can paste it into a report.
//
// The text is shown and read as it was raised: the box's own label, which
// cannot wrap a long name, gives its place to one that wraps anywhere it
// must (MessageLabel), so no break characters go into the text.
class FittingMessageBox : public QMessageBox {
public:
    FittingMessageBox(const QString &message, QWidget *parent)
        : QMessageBox(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), message,
                      QMessageBox::Ok, parent),
          message(message), shownLength(message.size())
    {
        if (auto *icon = findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
            icon->setAccessibleName(QStringLiteral("Error"));
        auto *own = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        const int at = own && grid ? grid->indexOf(own) : -1;
        if (at >= 0) {
            int row = 0, column = 0, rows = 1, columns = 1;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            shown = new MessageLabel(message, this);
            shown->setObjectName(QStringLiteral("messageLabel"));
            shown->setAlignment(own->alignment());
            shown->setContentsMargins(own->contentsMargins());
            own->hide();
            grid->addWidget(shown, row, column, rows, columns);
        }
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(message);
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    // Qt sizes the box for its text as it shows; a box taller than the
    // screen then loses text from the middle until it fits.
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        adjustToText();
        const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        while (frameGeometry().height() > area.height() && shownLength > 1) {
            shownLength = shownLength * 4 / 5;
            const qsizetype head = shownLength / 2;
            const qsizetype tail = shownLength - head;
            const QString part = message.left(head) + QStringLiteral(" \u2026 ") + message.right(tail);
            setText(part);
            if (shown)
                shown->setText(part);
            adjustToText();
        }
        const QRect frame = frameGeometry();
        const int left = std::clamp(frame.left(), area.left(),
                                    std::max(area.left(), area.right() + 1 - frame.width()));
        const int top = std::clamp(frame.top(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - frame.height()));
        if (left != frame.left() || top != frame.top())
            move(pos() + QPoint(left - frame.left(), top - frame.top()));
    }

private:
    // The box's own sizing measures its hidden label; the box is made as
    // wide and high as its layout needs with the shown one.
    void adjustToText()
    {
        if (!shown || !layout())
            return;
        layout()->activate();
        const int width = std::max(size().width(), layout()->totalMinimumSize().width());
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                         : layout()->totalMinimumSize().height();
        setFixedSize(width, height);
    }

    QString message;
    qsizetype shownLength;
    MessageLabel *shown = nullptr;
};

QPointer<QWidget> mainWindow;
QPointer<FittingMessageBox> openBox;
QStringList waiting;
bool presenting = false;
std::function<void(const QString &)> presenter;

void openNext()
{
    if (openBox || waiting.isEmpty())
        return;
    QWidget *parent = mainWindow ? mainWindow.data() : QApplication::activeWindow();
    auto *box = new FittingMessageBox(waiting.takeFirst(), parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    openBox = box;
    // The next box opens once this one has gone, so it is not modal to it;
    // a box closed with its window (at the end) lets the next one open too.
    QObject::connect(box, &QDialog::finished, box, [] {
        openBox = nullptr;
        QTimer::singleShot(0, qApp, openNext);
    });
    QObject::connect(box, &QObject::destroyed, qApp, [] { QTimer::singleShot(0, qApp, openNext); });
    // Window-modal and shown: the box blocks the window, and no event loop
    // runs inside this call.
    box->open();
}

} // namespace

namespace ErrorBox {

QString displayText(const QString &message)
{
    if (!message.isEmpty() && message.back() <= QChar(u'.'))
        return message;
    return message + u'.';
}

void show(const QString &message)
{
    const QString text = displayText(message);
    if (presenter) {
        presenting = true;
        presenter(text);
        presenting = false;
        return;
    }
    waiting.append(text);
    openNext();
}

bool isOpen() { return presenting || openBox || !waiting.isEmpty(); }

void setMainWindow(QWidget *window) { mainWindow = window; }

void setPresenter(std::function<void(const QString &)> replacement)
{
    presenter = std::move(replacement);
}

} // namespace ErrorBox
