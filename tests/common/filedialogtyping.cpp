#include "filedialogtyping.h"

#include "dialogtyping.h"
#include "kymodal.h"
#include "quillotest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDebug>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QAbstractButton>
#include <QMessageBox>

FileDialogTyping::FileDialogTyping(const QStringList &paths)
    : m_paths(paths)
{
    KyModal::setUnattended(false);
    connect(&m_timer, &QTimer::timeout, this, &FileDialogTyping::look);
    m_timer.start(50);
}

FileDialogTyping::~FileDialogTyping()
{
    QuilloTest::setUnattended();
}

// The program's modal dialog on screen: looked up among the visible windows,
// which does not depend on which window the platform made active.
static QWidget *shownDialog()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && (qobject_cast<QFileDialog *>(window) || qobject_cast<QMessageBox *>(window)))
            return window;
    }
    return nullptr;
}

// Closes the name box's completion list, as Escape or a click beside it does.
static void closeCompletions(QLineEdit *name)
{
    QCompleter *completer = name->completer();
    if (completer && completer->popup() && completer->popup()->isVisible())
        completer->popup()->hide();
}

void FileDialogTyping::look()
{
    // A message box on the way is noted and closed, so that the test can
    // fail on it instead of waiting: one the file dialog asks while its
    // Return is handled (a file not found) included.
    if (auto *box = qobject_cast<QMessageBox *>(shownDialog())) {
        if (box != m_lastBox) {
            m_lastBox = box;
            m_boxes << box->text() + box->informativeText();
            box->reject();
        }
        return;
    }
    if (m_typing)
        return;
    auto *dialog = qobject_cast<QFileDialog *>(shownDialog());
    if (!dialog || !dialog->isVisible())
        return;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name || !name->isVisible())
        return;
    if (dialog != m_dialog) {
        m_dialog = dialog;
        m_tries = 0;
        m_captions << dialog->windowTitle();
        m_filters << dialog->nameFilters().join(QLatin1String(";;"));
        m_folders << dialog->directory().absolutePath();
        if (m_paths.isEmpty()) {
            dialog->reject();
            return;
        }
        m_path = m_paths.takeFirst();
        ++m_answered;
        DialogTyping::guardAnswer(dialog);
    } else if (m_sinceTry.isValid() && m_sinceTry.elapsed() < 1000) {
        return;
    }
    if (m_tries >= 5) {
        qWarning() << "the file dialog is still open after typing" << m_path << m_tries << "times; closing it";
        dialog->reject();
        return;
    }
    ++m_tries;
    m_typing = true;
    const QPointer<QFileDialog> typedInto(dialog);
    // The person waits for the dialog to have the keyboard, or clicks into
    // it. A name box that has not the keyboard loses what is typed: the
    // folder view selects each file the typing names and writes that file's
    // bare name over the box.
    if (!DialogTyping::waitForKeyboard(dialog))
        qWarning() << "the file dialog did not get the keyboard; typing into it all the same";
    if (typedInto && dialog->isVisible()) {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, m_path);
        // The dialog's folder view catches up with the typing, as it does
        // for a person, who reads the box before pressing Return.
        (void)QTest::qWaitFor([&] { return !typedInto || name->text() != m_path; }, 300);
    }
    // What the person sees before pressing Return: the completion list, which
    // would take the Return for one of its own entries, is closed; a box that
    // does not say what was typed is typed into again at the next look.
    if (typedInto && dialog->isVisible()) {
        closeCompletions(name);
        if (name->text() != m_path) {
            qWarning() << "typed" << m_path << "into the file dialog, its name box says" << name->text();
        } else {
            QTest::keyClick(name, Qt::Key_Return);
            if (typedInto && dialog->isVisible() && name->text() == m_path) {
                // Offscreen, Return in a save dialog's name box does not always reach
                // its default button: the person clicks the button ("保存"/"打开") instead.
                auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
                    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                        QTest::mouseClick(button, Qt::LeftButton);
                        break;
                    }
                }
            }
        }
    }
    m_sinceTry.start();
    m_typing = false;
}
