#include "kyfilehelper.h"

#include "kyfileurl.h"
#include "kymessagebox.h"
#include "kymodal.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeView>
#include <QWindow>

// The program's file dialogs: every one, open or save, from C++ or from the
// views, is this QFileDialog run through KyModal, and every answer is an
// absolute local path. GUI thread only.

namespace {

enum Mode { OpenOne, OpenMany, Save };

// The suffix that the first pattern of a name filter names: "pdf" for
// "PDF 文件 (*.pdf)"; empty for "*" or no pattern.
QString filterSuffix(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A name typed for saving, taken in `folder` unless absolute, with the suffix
// added when it lacks it. A name that ends in "/" or names a folder is left as
// it is: the dialog goes into that folder.
QString withSuffix(const QString &typed, const QString &folder, const QString &suffix)
{
    if (typed.isEmpty() || suffix.isEmpty() || typed.endsWith(QLatin1Char('/')))
        return typed;
    const QFileInfo info(QDir(folder).absoluteFilePath(typed));
    if (info.isDir() || info.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return typed;
    return typed + QLatin1Char('.') + suffix;
}

// Qt's own platforms without a desktop behind them have no dialog of their
// own; there (tests, scripted runs) the widget dialog is the one users see.
bool widgetDialogOnly()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

class FileDialog : public QFileDialog
{
public:
    FileDialog(const QString &caption, const QString &folder, const QString &filter)
        : QFileDialog(nullptr, caption, folder, filter)
    {
    }

    // The suffix a saved file must end in; empty for any.
    QString requiredSuffix;

protected:
    void accept() override
    {
        // The widget dialog asks about an existing file inside accept(): the
        // suffix goes onto the typed name first, so that the question names
        // the file that is then written.
        if (acceptMode() == AcceptSave) {
            if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                const QString fixed = withSuffix(name->text(), directory().absolutePath(), requiredSuffix);
                if (fixed != name->text())
                    name->setText(fixed);
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

QStringList KyFileHelper::runFileDialog(int mode, const QString &caption, const QString &filter,
                                        const QString &start) const
{
    const bool save = mode == Save;
    QString folder = lastOpenDir();
    QString name;
    if (!start.isEmpty()) {
        const QString local = KyFileUrl::toLocalPath(start);
        const QFileInfo info(local);
        if (local.isEmpty()) {
            // Not a local file: the last folder.
        } else if (info.isDir()) {
            folder = local;
        } else {
            if (info.dir().exists())
                folder = info.absolutePath();
            name = info.fileName();
        }
    }

    FileDialog dialog(caption, folder, filter);
    if (widgetDialogOnly())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : mode == OpenMany ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存") : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    // Room for the names, sizes and dates of the widget dialog's columns.
    dialog.resize(880, 540);
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        const int widths[] = { 330, 90, 120, 170 };
        for (int column = 0; column < 4; ++column)
            details->header()->resizeSection(column, widths[column]);
    }
    const QString suffix = save ? filterSuffix(filter) : QString();
    dialog.requiredSuffix = suffix;
    dialog.setDefaultSuffix(suffix);
    if (save && !name.isEmpty())
        dialog.selectFile(name);
    // Kept above the window it was asked from.
    if (QWindow *owner = QGuiApplication::focusWindow()) {
        dialog.winId();
        if (QWindow *own = dialog.windowHandle())
            own->setTransientParent(owner);
    }

    if (KyModal::exec(dialog) != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString &file : dialog.selectedFiles()) {
        const QString local = KyFileUrl::toLocalPath(file);
        if (!local.isEmpty())
            chosen.append(local);
    }
    if (chosen.isEmpty())
        return {};
    if (save) {
        // A platform dialog may hand back a name without the suffix: it gets
        // it here, and the question the dialog could not ask.
        const QString fixed = withSuffix(chosen.first(), QString(), suffix);
        if (fixed != chosen.first()) {
            if (QFileInfo::exists(fixed)
                && KyMessageBox().question(caption, QStringLiteral("“%1”已存在。\n要替换它吗？")
                                                        .arg(QFileInfo(fixed).fileName()))
                    != 0)
                return {};
            chosen = QStringList{ fixed };
        }
    }
    setLastOpenDir(chosen.first());
    return chosen;
}

QString KyFileHelper::getOpenFileName(const QString &caption, const QString &filter, const QString &folder) const
{
    return runFileDialog(OpenOne, caption, filter, folder).value(0);
}

QStringList KyFileHelper::getOpenFileNames(const QString &caption, const QString &filter, const QString &folder) const
{
    return runFileDialog(OpenMany, caption, filter, folder);
}

QString KyFileHelper::getSaveFileName(const QString &caption, const QString &filter, const QString &proposed) const
{
    return runFileDialog(Save, caption, filter, proposed).value(0);
}
