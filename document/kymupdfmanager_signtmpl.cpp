// KyMupdfManager: signature templates as local picture files, handed to QML
// callbacks. GUI thread only.
#include "kymupdfmanager.h"

#include "kysigntemplatefiles.h"
#include "kystartup.h"

#include <QJSEngine>
#include <QQmlApplicationEngine>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSignTmplQml, "quillo.signtmpl.qml")

void KyMupdfManager::saveSignTmpl(const QString &imgUrl, const QString &tmplId, const QJSValue &callback)
{
    // Becomes null if the manager is destroyed before the result arrives, so the lambda never
    // touches a dead object.
    QPointer<KyMupdfManager> self(this);
    KySignTemplateFiles::instance()->saveSignTmpl(
        imgUrl, tmplId, [self, callback](bool success, int code, const QString &msg, const QJsonObject &data) {
            if (!self || !callback.isCallable())
                return;
            // Null while the manager belongs to no script engine; the application's engine then
            // converts the data.
            QJSEngine *engine = qjsEngine(self.data());
            if (!engine)
                engine = KyStartup::qmlEngine();
            if (!engine)
                return;
            // The captured callback is const inside this lambda, so a copy is called.
            QJSValue function = callback;
            const QJSValue result = function.call(
                { QJSValue(success), QJSValue(code), QJSValue(msg), engine->toScriptValue(data.toVariantMap()) });
            // An exception thrown by the script comes back as an error value; it is logged and
            // goes no further.
            if (result.isError())
                qCWarning(lcSignTmplQml).noquote() << "script callback failed:" << result.toString();
        });
}

QString KyMupdfManager::saveTempSignTmpl(const QString &base64Data)
{
    return KySignTemplateFiles::instance()->saveTempSignTmpl(base64Data);
}
