/*
 * Captures the lines logSystemInfo() writes and compares them, text and order, with answers asked
 * of QSysInfo directly, then checks the type, parents and visibility of a freshly made KyWindow.
 * Neither test relies on the other.
 */
#include "quillotest.h"

#include "kysysteminfo.h"
#include "kywindow.h"
#include "logcapture.h"

#include <QLoggingCategory>
#include <QSysInfo>

// The machine description a bug report carries, and the program's own window type.
class SystemInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void fiveLinesWithTheRunningSystemsValues();
    void windowIsAPlainParentlessQuickWindow();
};

void SystemInfoTest::fiveLinesWithTheRunningSystemsValues()
{
    LogCapture::install();
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.systeminfo.debug=true"));
    // The comparison takes the whole captured list, so one stray earlier line would fail it.
    LogCapture::clear();
    logSystemInfo();
    const QStringList lines = LogCapture::lines();
    // Uninstalled before the first check, because a failing QCOMPARE returns at once and would
    // leave the capture in place.
    LogCapture::uninstall();
    const QStringList expected {
        "OS Name: " + QSysInfo::prettyProductName(),
        "Kernel Type: " + QSysInfo::kernelType(),
        "Kernel Version: " + QSysInfo::kernelVersion(),
        "CPU Architecture: " + QSysInfo::currentCpuArchitecture(),
        "Build CPU Architecture: " + QSysInfo::buildCpuArchitecture(),
    };
    QCOMPARE(lines, expected);
    // Every value is really there: Linux names its kernel and its version.
    QCOMPARE(QSysInfo::kernelType(), QStringLiteral("linux"));
    QVERIFY(!QSysInfo::kernelVersion().isEmpty());
}

void SystemInfoTest::windowIsAPlainParentlessQuickWindow()
{
    KyWindow window;
    QVERIFY(qobject_cast<QQuickWindow *>(&window));
    QVERIFY(!window.parent());
    QVERIFY(!window.transientParent());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.metaObject()->className(), "KyWindow");
    // The cast above would also pass with a class in between; this pins KyWindow to one step below
    // QQuickWindow.
    QCOMPARE(window.metaObject()->superClass(), &QQuickWindow::staticMetaObject);
}

QUILLO_TEST_MAIN(SystemInfoTest)
#include "tst_systeminfo.moc"
