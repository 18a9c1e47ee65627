#ifndef KYSIGNTEMPLATEFILES_H
#define KYSIGNTEMPLATEFILES_H

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The local picture files behind the user's signature templates: a template
// stored on the web service is downloaded once into the template folder of the
// cache, and a signature that exists only as Base64 data is written to a new
// file of the temporary template folder. Files are PNG pictures, written
// through a temporary file and renamed, so a failure leaves none. GUI thread only.
class KySignTemplateFiles : public QObject
{
    Q_OBJECT
public:
    // (success, code, message, data with "savePath", the file URL, on success).
    using Callback = std::function<void(bool success, int code, const QString &msg, const QJsonObject &data)>;

    static KySignTemplateFiles *instance();

    // Keeps a local copy of the template at imgUrl (https, or http to a loopback
    // host). An empty address does nothing. A copy already present is reported
    // before the call returns; otherwise the callback runs when the download
    // has ended. Calls for the same template while one download runs share it.
    void saveSignTmpl(const QString &imgUrl, const QString &tmplId, const Callback &callback);

    // Writes the picture of the Base64 text (a "data:image/...;base64," prefix is
    // dropped) to a new, unused temporary template file. Its URL, or "" for
    // empty text, data that is not a picture or a file that cannot be written.
    QString saveTempSignTmpl(const QString &base64Data);

private:
    explicit KySignTemplateFiles(QObject *parent = nullptr);
    // Callbacks waiting for the download into each local path.
    QHash<QString, QList<Callback>> m_pending;
};

#endif
