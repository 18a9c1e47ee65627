#include "kymodal.h"

#include <QDialog>

namespace {
KyModal::Responder &responder()
{
    static KyModal::Responder r;
    return r;
}
} // namespace

int KyModal::exec(QDialog &dialog)
{
    if (responder())
        return responder()(dialog);
    return dialog.exec();
}

void KyModal::setResponder(Responder r)
{
    responder() = std::move(r);
}

bool KyModal::hasResponder()
{
    return static_cast<bool>(responder());
}
