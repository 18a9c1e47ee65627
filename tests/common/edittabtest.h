#ifndef EDITTABTEST_H
#define EDITTABTEST_H

#include "edittab.h"
#include "mainwindowharness.h"

#include <QObject>
#include <QSizeF>
#include <QTemporaryDir>

#include <memory>

class KyDocument;
class QQuickItem;
class QQuickWindow;

// The frame of the tests that drive a document tab: one QML engine for the
// executable, a fresh tab for each test, and every warning of the program's
// QML failing the test.
class EditTabTest : public QObject
{
    Q_OBJECT

protected:
    // Shows the PDF in a fresh tab of the size; its document, or null.
    KyDocument *showTab(const QString &path, const QSizeF &size);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<EditTab> m_tab;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_reader = nullptr;
    KyDocument *m_doc = nullptr;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

#endif
