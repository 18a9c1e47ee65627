#include "dialogtyping.h"

#include "kymodal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <utility>

namespace DialogTyping {

namespace {

// The watches waiting for their dialog.
QList<QPointer<QTimer>> &armed()
{
    static QList<QPointer<QTimer>> watches;
    return watches;
}

} // namespace

void onNextModal(const char *className, std::function<void(QWidget *)> action, bool *shown, int timeoutMs)
{
    // The dialog runs for real while the watch waits for it; afterwards no
    // dialog waits for a person again.
    KyModal::setUnattended(false);
    auto *poll = new QTimer;
    armed().append(poll);
    // The clock, not the count of ticks: a loaded machine runs the timer late.
    const auto since = std::make_shared<QElapsedTimer>();
    since->start();
    const QByteArray wanted(className);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, since, wanted, action, shown, timeoutMs]() {
        QWidget *modal = QApplication::activeModalWidget();
        const bool found = modal && modal->isVisible() && modal->inherits(wanted.constData());
        if (!found && !since->hasExpired(timeoutMs))
            return;
        poll->stop();
        armed().removeAll(poll);
        poll->deleteLater();
        KyModal::setUnattended(true);
        if (!found) {
            // Whatever is up instead is closed, so that the test goes on to fail.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            return;
        }
        if (shown)
            *shown = true;
        // Let the dialog finish showing before the keys come.
        QTest::qWait(50);
        action(modal);
    });
    poll->start();
}

void disarmAll()
{
    const QList<QPointer<QTimer>> watches = std::exchange(armed(), {});
    for (const QPointer<QTimer> &poll : watches) {
        if (!poll)
            continue;
        poll->stop();
        // Later: a watch may be the one whose action is running.
        poll->deleteLater();
    }
    if (!watches.isEmpty())
        KyModal::setUnattended(true);
}

void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
    }
}

bool typeFileName(QFileDialog *dialog, const QString &text)
{
    auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    QWindow *window = dialog ? dialog->windowHandle() : nullptr;
    if (!name || !name->isVisible() || !window)
        return false;
    QTest::mouseClick(name, Qt::LeftButton);
    // Keys go through the window, as the keyboard's do: while the name box's
    // completion list is up, it sees them first.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    typeText(window, text);
    QTest::qWait(50);
    QTest::keyClick(window, Qt::Key_Return);
    return true;
}

bool clickButton(QWidget *dialog, const QString &text)
{
    if (!dialog)
        return false;
    const auto buttons = dialog->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->isVisible() && button->text().remove(QLatin1Char('&')).startsWith(text)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    // Not left waiting for a click that never comes.
    if (auto *modal = qobject_cast<QDialog *>(dialog))
        modal->reject();
    return false;
}

} // namespace DialogTyping
