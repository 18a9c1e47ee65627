#include "kymodal.h"

#include "kycloseguard.h"
#include "kymenucloser.h"

#include <QDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QShortcut>

Q_LOGGING_CATEGORY(lcModal, "quillo.modal")

namespace {
KyModal::Responder &responder()
{
    static KyModal::Responder r;
    return r;
}

bool g_unattended = false;
} // namespace

int KyModal::exec(QDialog &dialog)
{
    KyMenuCloser::closeOpenMenus();
    // A tab or window closed while the dialog runs closes once its caller is done.
    const KyCloseGuard::Hold hold;
    if (responder())
        return responder()(dialog);
    if (g_unattended) {
        const auto *box = qobject_cast<QMessageBox *>(&dialog);
        qCWarning(lcModal) << "unanswered dialog dismissed:" << dialog.windowTitle()
                           << (box ? box->text() + QLatin1Char(' ') + box->informativeText() : QString());
        return QDialog::Rejected;
    }
    // Ctrl+Q in a box or dialog is not lost: the quit follows its answer. The
    // question about quitting itself (or closing a window) is its own answer.
    QShortcut quit(QKeySequence(Qt::CTRL | Qt::Key_Q), &dialog, [] {
        KyCloseGuard::instance()->askQuitAfterLoops();
    });
    quit.setEnabled(!dialog.property(kCloseQuestion).toBool());
    return dialog.exec();
}

void KyModal::setResponder(Responder r)
{
    responder() = std::move(r);
}

void KyModal::setUnattended(bool unattended)
{
    g_unattended = unattended;
}

bool KyModal::hasResponder()
{
    return static_cast<bool>(responder());
}
