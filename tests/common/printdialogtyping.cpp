#include "printdialogtyping.h"

#include "dialogtyping.h"

#include <QApplication>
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
    QTest::mouseClick(printers, Qt::LeftButton);
    QTest::qWait(100);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(name->isEnabled());
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Backspace);
    DialogTyping::typeText(dialog->windowHandle(), out);
    QCOMPARE(name->text(), out);
}

} // namespace PrintDialogTyping
