#include "filedialogtyper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

FileDialogTyper::FileDialogTyper(const QStringList &paths, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &FileDialogTyper::poll);
    m_timer.start();
}

// Types path into the file-name box, replacing what it held, and presses
// Return; the completer's list, which would take the key, is closed first.
static void typeAndReturn(QLineEdit *edit, const QString &path)
{
    edit->setFocus();
    if (edit->text() != path) {
        edit->selectAll();
        QTest::keyClicks(edit, path);
    }
    if (edit->completer() && edit->completer()->popup() && edit->completer()->popup()->isVisible())
        edit->completer()->popup()->hide();
    QTest::keyClick(edit, Qt::Key_Return);
}

void FileDialogTyper::poll()
{
    // A dialog typed into that is still open: its list opened late and took
    // the Return, so Return is pressed again.
    if (m_typed && m_typed->isVisible() && m_sinceReturn.elapsed() > 500) {
        if (auto *edit = m_typed->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            typeAndReturn(edit, m_typedPath);
        m_sinceReturn.restart();
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
            m_boxes << box->text() + box->informativeText();
            box->reject();
            continue;
        }
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog || !dialog->isVisible() || dialog->property("typedInto").toBool())
            continue;
        dialog->setProperty("typedInto", true);
        m_captions << dialog->windowTitle();
        m_filters << dialog->nameFilters().join(QLatin1String(";;"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (m_paths.isEmpty() || !edit) {
            if (!edit)
                qWarning() << "the file dialog has no file-name box";
            dialog->reject();
            continue;
        }
        const QString path = m_paths.takeFirst();
        ++m_answered;
        dialog->activateWindow();
        m_typed = dialog;
        m_typedPath = path;
        typeAndReturn(edit, path);
        m_sinceReturn.restart();
    }
}
