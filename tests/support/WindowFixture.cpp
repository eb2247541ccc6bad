/*
 * Sets up a real PlayerWindow over a fake device in a temporary folder and drives it with
 * simulated input and directly dispatched handlers. The current directory and the error presenter
 * are global, so the fixture takes them over while it lives and gives them back at the end.
 * Listings land through the event loop, so construction and reloadList both wait for one.
 */
#include "WindowFixture.h"

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "FileList.h"
#include "ListingWait.h"
#include "SpeedButton.h"
#include "TickTimer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

WindowFixture::WindowFixture(const QStringList &files, Clock clock) : previousDirectory(QDir::currentPath())
{
    // The files and the current directory must be in place before the window is built and lists
    // the folder.
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
    }
    QDir::setCurrent(folder.path());
    ErrorBox::setPresenter([this](const QString &text) { shownErrors << text; });
    auto fake = std::make_unique<FakeMediaDevice>();
    // Taken before the move below, which leaves fake empty.
    device = fake.get();
    window = std::make_unique<PlayerWindow>(std::move(fake));
    controls = window->controls();
    // Tests that run every tick themselves keep each one exact.
    controls.progressTimer->setEnabled(clock == Clock::Running);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was never exposed");
    waitForListing();
}

WindowFixture::~WindowFixture()
{
    // The window goes first, while its errors can still reach shownErrors; the presenter captures
    // this, so it must not outlive the fixture.
    window.reset();
    ErrorBox::setPresenter({});
    QDir::setCurrent(previousDirectory);
}

void WindowFixture::clickRow(int row)
{
    FileList *list = controls.fileList;
    // visualRect answers in viewport coordinates, so the click goes to the viewport.
    const QRect rect = list->visualRect(list->QListView::model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void WindowFixture::clickButton(SpeedButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

void WindowFixture::pressKey(Qt::Key key) { QTest::keyClick(controls.fileList, key); }

void WindowFixture::run(void (PlayerHandlers::*handler)())
{
    PlayerHandlers *handlers = &window->handlers();
    dispatchEvent([handlers, handler] { (handlers->*handler)(); });
}

void WindowFixture::waitForListing()
{
    EXPECT_TRUE(waitForListingOf(*controls.fileList)) << "the listing never landed";
}

void WindowFixture::reloadList()
{
    FileList *list = controls.fileList;
    const QString mask = list->Mask();
    list->setMask(mask == mask.toUpper() ? mask.toLower() : mask.toUpper());
    waitForListing();
}

// Passes OnTimer on directly, so it also works with the timer disabled.
void WindowFixture::tick() { dispatchTick(controls.progressTimer->OnTimer); }

QString WindowFixture::transportFlags() const
{
    // While a file plays this reads "101": Pause and Stop enabled, Play not.
    auto flag = [](const SpeedButton *button) { return button->isEnabled() ? u'1' : u'0'; };
    return QString() + flag(controls.pauseButton) + flag(controls.playButton) + flag(controls.stopButton);
}
