/*
 * Sets up one harness for the whole test class, gives each test its own tab through showTab(), and
 * drops the tab and the dialog responder after each test.
 */
#include "edittabtest.h"

#include "kymodal.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QTest>

KyDocument *EditTabTest::showTab(const QString &path, const QSizeF &size)
{
    m_tab = std::make_unique<EditTab>(m_harness->engine());
    if (!m_tab->show(path, size))
        return nullptr;
    // Borrowed pointers, valid only while m_tab lives.
    m_window = m_tab->window();
    m_reader = m_tab->reader();
    m_doc = m_tab->document();
    return m_doc;
}

void EditTabTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Qt needs the graphics API chosen before the first Quick window is made, hence before the
    // harness.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
}

void EditTabTest::init()
{
    // The views must draw without a QML warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/")));
}

void EditTabTest::cleanup()
{
    m_tab.reset();
    m_window = nullptr;
    m_reader = nullptr;
    m_doc = nullptr;
    // Otherwise this test's responder would answer the next test's dialogs.
    KyModal::setResponder({});
}
