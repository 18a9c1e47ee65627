/*
 * Builds a QMessageBox for each call, runs it through KyModal::exec and turns the button that
 * comes back into the small code the caller tests. Notices share one helper and two-button
 * questions another, while the three-way save question builds its own box. No state is kept
 * between calls.
 */
#include "kymessagebox.h"

#include "kymodal.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

int notice(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton);
    box.setStandardButtons(QMessageBox::Ok);
    // The button exists only once setStandardButtons has created it, so the label has to be set
    // after that call.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    KyModal::exec(box);
    // The answer of exec is dropped: pressing the button and closing the box both give 1.
    return 1;
}

int okCancel(const QString &title, const QString &text, const QString &okText)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(okText);
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // A dismissed or unattended box gives a value other than Ok, so it answers 1 and is not taken
    // as consent.
    return KyModal::exec(box) == QMessageBox::Ok ? 0 : 1;
}

} // namespace

KyMessageBox::KyMessageBox(QObject *parent)
    : QObject(parent)
{
}

KyMessageBox::~KyMessageBox() = default;

int KyMessageBox::information(const QString &title, const QString &text)
{
    return notice(QMessageBox::Information, title, text);
}

int KyMessageBox::warning(const QString &title, const QString &text)
{
    return notice(QMessageBox::Warning, title, text);
}

int KyMessageBox::critical(const QString &title, const QString &text)
{
    return notice(QMessageBox::Critical, title, text);
}

int KyMessageBox::question(const QString &title, const QString &text)
{
    return okCancel(title, text, QStringLiteral("确定"));
}

int KyMessageBox::saveAsQuestion(const QString &title, const QString &text)
{
    return okCancel(title, text, QStringLiteral("另存为"));
}

int KyMessageBox::headerQuestion(const QString &title, const QString &text)
{
    return okCancel(title, text, QStringLiteral("替换现有的"));
}

int KyMessageBox::showSaveDiscardCancelDialog(const QString &text, const QString &title)
{
    Q_UNUSED(title)
    QMessageBox box;
    box.setInformativeText(text);
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    switch (KyModal::exec(box)) {
    case QMessageBox::Save:
        return 0;
    case QMessageBox::Discard:
        return 1;
    // QDialog::Rejected from an unattended run lands here too, so an unanswered box does not read
    // as Discard.
    default:
        return 2;
    }
}
