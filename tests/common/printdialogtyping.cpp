#include "printdialogtyping.h"

#include "dialogtyping.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace PrintDialogTyping {

void chooseFile(QWidget *dialog, const QString &out)
{
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    QVERIFY(printers && name);
    DialogTyping::guardAnswer(dialog);
    // Keys typed before the dialog has the keyboard go nowhere.
    QVERIFY2(DialogTyping::waitForKeyboard(dialog), "the print dialog did not get the keyboard");
    // The printer list opened with a click, its last entry (the file printer)
    // chosen with End and Return in the list, once it shows: a Return that
    // reached the closed list would press the dialog's "打印".
    const int last = printers->count() - 1;
    QVERIFY(last >= 0);
    for (int tries = 0; tries < 3 && printers->currentIndex() != last; ++tries) {
        QTest::mouseClick(printers, Qt::LeftButton);
        QAbstractItemView *list = printers->view();
        if (!QTest::qWaitFor([list] { return list->isVisible() && list->window()->isActiveWindow(); },
                             QuilloTest::kPatientWaitMs)) {
            qWarning() << "the printer list did not open; clicked again";
            continue;
        }
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Return);
        (void)QTest::qWaitFor([list] { return !list->isVisible(); }, QuilloTest::kPatientWaitMs);
    }
    QCOMPARE(printers->currentIndex(), last);
    QTRY_VERIFY(name->isEnabled());
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Backspace);
    DialogTyping::typeText(dialog->windowHandle(), out);
    QCOMPARE(name->text(), out);
}

} // namespace PrintDialogTyping
