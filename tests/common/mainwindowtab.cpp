#include "mainwindowtab.h"

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "quillotest.h"

#include <QFile>
#include <QUrl>
#include <QVariant>

namespace MainWindowTab {

KyDocument *openNew(QObject *mainWindow, const QString &path, int pages)
{
    QFile::remove(path);
    if (!QuilloTest::makePdf(path, pages))
        return nullptr;
    QMetaObject::invokeMethod(mainWindow, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path })));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    return doc && doc->isOpened() ? doc : nullptr;
}

} // namespace MainWindowTab
