// The real error box: captioned "Player", within the screen's available area
// however long its message, a long path wrapping with its text read as
// written, Ctrl+C copying the whole message; opened without an event loop of
// its own, modal to the main window, one at a time.

#include "ErrorBox.h"
#include "EventDispatch.h"
#include "QtPrinters.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QMessageBox *openBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

int openBoxes()
{
    int open = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        open += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    return open;
}

// A closed box deletes itself.
void closeBox(QMessageBox *box)
{
    const QPointer<QMessageBox> open(box);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!open || !open->isVisible(), 2000);
}

TEST(ErrorBox, StaysWithinTheScreenReadsAsWrittenAndCopiesTheWholeMessage)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QString longPath;
    while (longPath.size() < 4404)
        longPath += QStringLiteral("/folder%1").arg(longPath.size());
    const struct {
        QString message;
        bool fits;  // shown whole, or with its middle left out
    } table[] = {
        {QStringLiteral("No MCI device open"), true},
        {QStringLiteral("/home/user/%1.wav: Permission denied")
             .arg(QStringLiteral("a_file_name_without_spaces_for_a_screen_reader").repeated(3)),
         true},
        {QStringLiteral("%1: No such file or directory").arg(longPath), false},
        {QStringLiteral("%1: No such file or directory").arg(longPath.repeated(10)), false},
        {QStringLiteral("/%1.wav: Permission denied").arg(QString(3000, u'x')), false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.message.size());
        ErrorBox::show(row.message);
        // Shown at once, with no event loop run inside show().
        QMessageBox *box = openBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Player"));
        EXPECT_TRUE(area.contains(box->frameGeometry()))
            << "box " << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
            << box->frameGeometry().width() << "x" << box->frameGeometry().height();
        auto *label = box->findChild<QLabel *>(QStringLiteral("messageLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())));
        // What is shown, and what a screen reader reads, holds no break
        // characters of its own: the message as raised, or its two ends.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(read, nullptr);
        const QString shown = read->text(QAccessible::Name);
        EXPECT_FALSE(shown.contains(QChar(0x200B)));
        if (row.fits)
            EXPECT_EQ(shown, ErrorBox::displayText(row.message));
        else
            EXPECT_TRUE(shown.contains(QStringLiteral(" \u2026 ")));
        QAccessibleInterface *icon = QAccessible::queryAccessibleInterface(
            box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->text(QAccessible::Name), QStringLiteral("Error"));

        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), ErrorBox::displayText(row.message));
        closeBox(box);
        QTRY_VERIFY_WITH_TIMEOUT(!ErrorBox::isOpen(), 2000);
    }
}

TEST(ErrorBox, BelongsToTheMainWindowAndOpensOneAtATime)
{
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Another window has the focus: the box still belongs to the main one.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ErrorBox::setMainWindow(&window);

    dispatchEvent([] { throw std::runtime_error("first"); });
    dispatchEvent([] { throw std::runtime_error("second"); });
    QMessageBox *first = openBox();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &window);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->text(), QStringLiteral("first."));
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_TRUE(ErrorBox::isOpen());
    // Input that reaches the window while a box is open does nothing.
    bool ran = false;
    dispatchInput([&] { ran = true; });
    dispatchTick([&] { ran = true; });
    EXPECT_FALSE(ran);

    closeBox(first);
    QTRY_VERIFY_WITH_TIMEOUT(openBox() != nullptr, 2000);
    QMessageBox *second = openBox();
    EXPECT_EQ(second->text(), QStringLiteral("second."));
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_TRUE(ErrorBox::isOpen());
    closeBox(second);
    QTRY_VERIFY_WITH_TIMEOUT(!ErrorBox::isOpen(), 2000);
    dispatchInput([&] { ran = true; });
    EXPECT_TRUE(ran);
    ErrorBox::setMainWindow(nullptr);
}

} // namespace
