#ifndef KYMESSAGEBOX_H
#define KYMESSAGEBOX_H

#include <QObject>
#include <QString>

// The program's modal message boxes. Each answers with a fixed code that QML views
// and classes test alike: notices 1; questions 0 for the confirming button, else 1;
// save/discard/cancel 0, 1, 2.
class KyMessageBox : public QObject
{
    Q_OBJECT
public:
    explicit KyMessageBox(QObject *parent = nullptr);
    ~KyMessageBox() override;

    Q_INVOKABLE int information(const QString &title, const QString &text);
    Q_INVOKABLE int warning(const QString &title, const QString &text);
    Q_INVOKABLE int critical(const QString &title, const QString &text);
    // 0 when "确定" was pressed, 1 otherwise.
    Q_INVOKABLE int question(const QString &title, const QString &text);
    // 0 when "另存为" was pressed, 1 otherwise.
    Q_INVOKABLE int saveAsQuestion(const QString &title, const QString &text);
    // 0 when "替换现有的" was pressed, 1 otherwise.
    Q_INVOKABLE int headerQuestion(const QString &title, const QString &text);
    // 0 save, 1 discard, 2 cancel or closed. The title is accepted but not shown.
    Q_INVOKABLE int showSaveDiscardCancelDialog(const QString &text,
                                                const QString &title = QStringLiteral("提示"));
};

#endif
