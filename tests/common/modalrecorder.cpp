/*
 * Installs a KyModal responder that captures this, so the destructor has to clear it; message
 * boxes are recorded and answered from the queue, while other dialogs are rejected unrecorded.
 */
#include "modalrecorder.h"

#include "kymodal.h"

ModalRecorder::ModalRecorder()
{
    KyModal::setResponder([this](QDialog &dialog) -> int {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        if (!box)
            return QDialog::Rejected;
        m_texts.append(box->text().isEmpty() ? box->informativeText() : box->text());
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return box->standardButtons() & QMessageBox::Cancel ? QMessageBox::Cancel : QMessageBox::Ok;
    });
}

ModalRecorder::~ModalRecorder()
{
    KyModal::setResponder({});
}
