// The real error box: captioned "Player", within the screen's available area
// however long its message, a long path wrapping, and Ctrl+C copying the
// whole message.

#include "ErrorBox.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SeenBox {
    QString caption;
    QRect frame;
    QRect labelInBox;
    QSize boxSize;
    QString copied;
};

// Shows the box for message and looks at it while it is open.
SeenBox showAndLook(const QString &message)
{
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no box open";
            return;
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        seen.caption = box->windowTitle();
        seen.frame = box->frameGeometry();
        seen.boxSize = box->size();
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.labelInBox = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        seen.copied = QGuiApplication::clipboard()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    ErrorBox::show(message);
    return seen;
}

TEST(ErrorBox, StaysWithinTheScreenAndCopiesTheWholeMessage)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QString longPath;
    while (longPath.size() < 4404)
        longPath += QStringLiteral("/folder%1").arg(longPath.size());
    const QString table[] = {
        QStringLiteral("No MCI device open"),
        QStringLiteral("%1: No such file or directory").arg(longPath),
        QStringLiteral("%1: No such file or directory").arg(longPath.repeated(10)),
        QStringLiteral("/%1.wav: Permission denied").arg(QString(3000, u'x')),
    };
    for (const QString &message : table) {
        SCOPED_TRACE(message.size());
        const SeenBox seen = showAndLook(message);
        EXPECT_EQ(seen.caption, QStringLiteral("Player"));
        EXPECT_TRUE(area.contains(seen.frame)) << "box " << seen.frame.x() << "," << seen.frame.y()
                                               << " " << seen.frame.width() << "x"
                                               << seen.frame.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), seen.boxSize).contains(seen.labelInBox));
        EXPECT_EQ(seen.copied, ErrorBox::displayText(message));
    }
}

} // namespace
