#include "ErrorBox.h"

#include "ApplicationTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace {

// Past this many characters without a space, a run (a long path, say) may
// break anywhere, so it wraps instead of widening the box past the screen.
constexpr int kLongestUnbrokenRun = 40;
constexpr QChar kBreakAnywhere = QChar(0x200B); // zero-width space

QString breakableAnywhere(const QString &text)
{
    QString shown;
    shown.reserve(text.size() * 2);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestUnbrokenRun && !c.isLowSurrogate())
            shown += kBreakAnywhere;
        shown += c;
    }
    return shown;
}

// The box stays within the screen's available area: a message too long to
// fit is shown with its middle left out. Ctrl+C copies the whole message, so
// a user can paste it into a report.
class FittingMessageBox : public QMessageBox {
public:
    FittingMessageBox(const QString &message, QWidget *parent)
        : QMessageBox(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), QString(),
                      QMessageBox::Ok, parent),
          message(message), shownLength(message.size())
    {
        setText(breakableAnywhere(message));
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
        const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        while (frameGeometry().height() > area.height() && shownLength > 1) {
            shownLength = shownLength * 4 / 5;
            const qsizetype head = shownLength / 2;
            const qsizetype tail = shownLength - head;
            setText(breakableAnywhere(message.left(head) + QStringLiteral(" \u2026 ")
                                      + message.right(tail)));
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
    QString message;
    qsizetype shownLength;
};

bool boxOpen = false;
std::function<void(const QString &)> presenter;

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
    boxOpen = true;
    if (presenter) {
        presenter(text);
    } else {
        FittingMessageBox box(text, QApplication::activeWindow());
        box.exec();
    }
    boxOpen = false;
}

bool isOpen() { return boxOpen; }

void setPresenter(std::function<void(const QString &)> replacement)
{
    presenter = std::move(replacement);
}

} // namespace ErrorBox
