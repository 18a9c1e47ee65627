#ifndef KYJSTOOL_H
#define KYJSTOOL_H

#include <QObject>
#include <QString>

#include <chrono>

// Runs the format script of a form text field on a typed value, and holds the
// ready-made scripts the form designer offers. A script comes from the
// document, so it runs in a bare engine that knows only "event" and "app",
// and is interrupted after a short time budget. GUI thread only.
class KyJSTool : public QObject
{
    Q_OBJECT
public:
    // Ids of the ready-made scripts.
    enum BuiltinScript { PhoneNumberScript = -1, IdCardScript = -2 };

    // Script time allowed per run, not counting open alert boxes.
    static constexpr std::chrono::milliseconds timeBudget{ 1000 };

    explicit KyJSTool(QObject *parent = nullptr);

    // The ready-made script for an id; empty for any id but -1 and -2.
    static QString builtinFormatScript(int id);

    // Runs script with event.value = value and event.rc = true; returns the
    // final event.rc. A script that fails or is stopped keeps the rc it had set.
    bool runFormatScript(const QString &script, const QString &value);
};

#endif
