#include "filedialogtyping.h"

#include "kymodal.h"
#include "quillotest.h"

#include <QApplication>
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

void FileDialogTyping::look()
{
    // A message box on the way is noted and closed, so that the test can
    // fail on it instead of waiting.
    if (auto *box = qobject_cast<QMessageBox *>(shownDialog())) {
        if (box != m_last) {
            m_last = box;
            m_boxes << box->text();
            box->reject();
        }
        return;
    }
    auto *dialog = qobject_cast<QFileDialog *>(shownDialog());
    if (!dialog || dialog == m_last || !dialog->isVisible())
        return;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name || !name->isVisible())
        return;
    m_last = dialog;
    m_captions << dialog->windowTitle();
    if (m_paths.isEmpty()) {
        dialog->reject();
        return;
    }
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, m_paths.takeFirst());
    // The dialog's folder view catches up with the typing, as it does for a person.
    QTest::qWait(300);
    QTest::keyClick(name, Qt::Key_Return);
    if (!dialog->isVisible())
        return;
    // Offscreen, Return in a save dialog's name box does not always reach its
    // default button: the person clicks the button ("保存"/"打开") instead.
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
    }
}
