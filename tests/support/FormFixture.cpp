/*
 * Sets up the window in a temporary folder with a scripted device, and drives it through simulated
 * mouse and key input or by dispatching its handlers directly. Folder, error presenter and current
 * directory are in place before the window is built, and are undone only after it is gone.
 */
#include "FormFixture.h"

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "TFileListBox.h"
#include "TSpeedButton.h"
#include "TTimer.h"

#include <QDir>
#include <QFile>
#include <QTest>

FormFixture::FormFixture(const QStringList &files, Clock clock) : previousDirectory(QDir::currentPath())
{
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    QDir::setCurrent(folder.path());
    ErrorBox::setPresenter([this](const QString &text) { shownErrors << text; });
    auto fake = std::make_unique<FakeMediaDevice>();
    // The window takes ownership below, so this pointer is good only while the form lives.
    device = fake.get();
    form = std::make_unique<TForm1>(std::move(fake));
    // Tests that run every tick themselves keep each one exact.
    form->Timer1->setEnabled(clock == Clock::Running);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the window was never exposed");
}

FormFixture::~FormFixture()
{
    // The window goes first, while its folder exists and errors are still recorded.
    form.reset();
    ErrorBox::setPresenter({});
    // Leaves the folder before its member's destructor removes it.
    QDir::setCurrent(previousDirectory);
}

void FormFixture::clickRow(int row)
{
    TFileListBox *list = form->FileListBox1;
    // The click goes to the row's centre in viewport coordinates, so the row must be scrolled into
    // view.
    const QRect rect = list->visualRect(list->QListView::model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void FormFixture::clickButton(TSpeedButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

void FormFixture::pressKey(Qt::Key key) { QTest::keyClick(form->FileListBox1, key); }

void FormFixture::run(void (TForm1::*handler)(QObject *), QObject *sender)
{
    TForm1 *window = form.get();
    dispatchEvent([window, handler](QObject *s) { (window->*handler)(s); }, sender);
}

// Calls the timer's handler directly, so it works with the timer disabled.
void FormFixture::tick() { dispatchTick(form->Timer1->OnTimer, form->Timer1); }

QString FormFixture::transportFlags() const
{
    auto flag = [](const TSpeedButton *button) { return button->isEnabled() ? u'1' : u'0'; };
    return QString() + flag(form->btnPause) + flag(form->btnPlay) + flag(form->btnStop);
}
