#ifndef KYFILEHELPER_H
#define KYFILEHELPER_H

#include <QObject>

// File paths, names and types, temporary folders and the clipboard.
class KyFileHelper : public QObject
{
    Q_OBJECT
public:
    static KyFileHelper *instance();

    // Empties the temporary merge and transfer folders.
    Q_INVOKABLE void clearAllTempFiles();

private:
    explicit KyFileHelper(QObject *parent = nullptr);
};

#endif
