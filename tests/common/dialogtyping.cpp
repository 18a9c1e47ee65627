#include "dialogtyping.h"

#include "kymodal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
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

// Counts the dialogs other than one that show while it is alive: a question
// the dialog asks of its own (a file to replace, one not found) while a key
// is handled.
class OtherDialogsShown : public QObject
{
public:
    explicit OtherDialogsShown(QWidget *dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~OtherDialogsShown() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched != m_dialog && qobject_cast<QDialog *>(watched))
            ++m_count;
        return false;
    }

private:
    QWidget *m_dialog;
    int m_count = 0;
};

// Closes the name box's completion list, as Escape or a click beside it
// does: while it shows, it takes the Return for one of its own entries.
void closeCompletions(QLineEdit *name)
{
    QCompleter *completer = name->completer();
    if (completer && completer->popup() && completer->popup()->isVisible())
        completer->popup()->hide();
}

} // namespace

void onNextModal(const char *className, std::function<void(QWidget *)> action, bool *shown, int timeoutMs)
{
    // The dialog runs for real while the watch waits for it; afterwards no
    // dialog waits for a person again.
    KyModal::setUnattended(false);
    auto *poll = new QTimer;
    armed().append(poll);
    // Both the clock and the ticks: on a loaded machine the ticks come late,
    // and a wait counted in them lasts longer, as the work waited for does.
    const auto since = std::make_shared<QElapsedTimer>();
    since->start();
    const auto ticked = std::make_shared<int>(0);
    const int limit = timeoutMs < 0 ? QuilloTest::kPatientWaitMs : timeoutMs;
    const QByteArray wanted(className);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, since, ticked, limit, wanted, action, shown]() {
        *ticked += poll->interval();
        QWidget *modal = QApplication::activeModalWidget();
        const bool found = modal && modal->isVisible() && modal->inherits(wanted.constData());
        if (!found && (since->elapsed() < limit || *ticked < limit))
            return;
        poll->stop();
        armed().removeAll(poll);
        poll->deleteLater();
        KyModal::setUnattended(true);
        if (!found) {
            qWarning().noquote() << "no" << wanted << "came within" << limit / 1000 << "s";
            // Whatever is up instead is closed, so that the test goes on to fail.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            return;
        }
        if (shown)
            *shown = true;
        if (modal->inherits("QFileDialog") || modal->inherits("QPrintDialog"))
            guardAnswer(modal);
        // Let the dialog finish showing before the keys come.
        QTest::qWait(50);
        action(modal);
    });
    poll->start();
}

void guardAnswer(QWidget *dialog, int limitMs)
{
    if (!dialog)
        return;
    // The guard lives with the dialog: a dialog gone takes its guard along.
    auto *guard = dialog->findChild<QTimer *>(QStringLiteral("answerGuard"), Qt::FindDirectChildrenOnly);
    if (!guard) {
        guard = new QTimer(dialog);
        guard->setObjectName(QStringLiteral("answerGuard"));
        guard->setSingleShot(true);
        QObject::connect(guard, &QTimer::timeout, dialog, [dialog, guard] {
            if (!dialog->isVisible())
                return;
            QString message = QStringLiteral("the %1 \"%2\" was still open %3 s after it was answered")
                                  .arg(QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle())
                                  .arg(guard->interval() / 1000.0);
            // What it put up over itself first (a question of its own that
            // nothing answered), then the dialog: the test goes on to fail
            // instead of waiting in it.
            for (int i = 0; i < 10; ++i) {
                auto *over = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!over || over == dialog)
                    break;
                message += QStringLiteral("; over it: \"%1\"").arg(over->windowTitle());
                over->reject();
            }
            if (auto *modal = qobject_cast<QDialog *>(dialog))
                modal->reject();
            else
                dialog->close();
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        });
    }
    guard->start(limitMs);
}

bool waitForKeyboard(QWidget *dialog)
{
    QWindow *window = dialog ? dialog->windowHandle() : nullptr;
    if (!window)
        return false;
    if (!QTest::qWaitFor([dialog] { return !dialog->isVisible() || dialog->isActiveWindow(); }, 10000)) {
        // The window manager has not given it the keyboard: the person clicks on it.
        dialog->activateWindow();
        (void)QTest::qWaitFor([dialog] { return !dialog->isVisible() || dialog->isActiveWindow(); },
                        QuilloTest::kPatientWaitMs);
    }
    return dialog->isVisible() && dialog->isActiveWindow() && window->isExposed();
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
    if (!name || !name->isVisible() || !window) {
        qWarning() << "the file dialog has no name box to type into";
        if (dialog)
            dialog->reject();
        return false;
    }
    guardAnswer(dialog);
    // A name box typed into before its window has the keyboard loses the
    // typing: the folder view selects each file the typing names, and writes
    // their names over the box, which has not the focus.
    if (!waitForKeyboard(dialog))
        qWarning() << "the file dialog did not get the keyboard; typing into it all the same";
    const QString folder = dialog->directory().absolutePath();
    for (int tries = 0; tries < 5 && dialog->isVisible(); ++tries) {
        QTest::mouseClick(name, Qt::LeftButton);
        // Keys go through the window, as the keyboard's do: while the name
        // box's completion list is up, it sees them first.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        typeText(window, text);
        // The folder view catches up with the typing, as it does for a person,
        // who reads the box before pressing Return.
        (void)QTest::qWaitFor([name, text] { return name->text() != text; }, 100);
        closeCompletions(name);
        if (name->text() == text)
            break;
        qWarning() << "typed" << text << "into the file dialog, its name box says" << name->text();
        waitForKeyboard(dialog);
    }
    if (!dialog->isVisible())
        return true;
    if (name->text() != text) {
        qWarning() << "the file dialog's name box never said" << text << "; the dialog is closed";
        dialog->reject();
        return false;
    }
    const OtherDialogsShown asked(dialog);
    QTest::keyClick(window, Qt::Key_Return);
    // The Return went to the dialog's button when the dialog closed, went into
    // a folder, or asked a question of its own (answered by then, or by
    // another watch); otherwise the person clicks the button ("保存"/"打开").
    if (dialog->isVisible() && asked.count() == 0 && name->text() == text
        && dialog->directory().absolutePath() == folder) {
        qWarning() << "Return left the file dialog open with" << text << "; clicking its button";
        closeCompletions(name);
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
    }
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
