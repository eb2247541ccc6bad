#include "ErrorBox.h"

#include "ApplicationTitle.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

// Ctrl+C copies the message, so a user can paste it into a report.
class CopyableMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(text());
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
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
        CopyableMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok,
                        QApplication::activeWindow());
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
