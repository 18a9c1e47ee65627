/*
 * Prepares PDFs and a picture in a temporary directory, passes them to the QML main window by
 * method name, and checks both the models behind the window and a grabbed image of it. The test
 * functions run in declaration order on one shared window and build on each other. The first
 * leaves the merge tab open with its files, the second switches that tab to a list and back, and
 * the third closes it and expects no tabs before it makes a document from the clipboard.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kypdfthumbnailprovider.h"
#include "mainwindowharness.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "screengrab.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// Draws the views of creating and merging documents and checks that each was
// drawn: the merge tab with three files as a grid and as a list, and a document
// made from Chinese clipboard text. With QUILLO_SCREENSHOT_DIR set, the images
// are kept there as PNGs (scripts/screenshots.sh runs this under a virtual X
// server).
class ScreensCreateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mergeTabWithThreeFiles();
    void mergeTabAsAList();
    void documentFromChineseClipboardText();

private:
    // waitMs grows with what has to be rendered first: the merge tab passes 1500 and the clipboard
    // document 2000.
    QImage grab(const QString &name, int waitMs = 300);
    QObject *window() const { return m_engine->rootObjects().value(0); }
    QQuickItem *mergeView() const;

    // Holds the files the merge list refers to by URL, so it has to outlive the merge tab.
    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQmlApplicationEngine *m_engine = nullptr;
    ModalRecorder m_boxes;
};

void ScreensCreateTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    m_engine = m_harness->engine();
    m_engine->addImageProvider("pdfthumb", new KyPdfThumbnailProvider);
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
}

void ScreensCreateTest::cleanupTestCase()
{
    // This also runs when initTestCase() stops early. The pointer may then still be null, and
    // deleting null does nothing.
    delete m_harness;
}

QQuickItem *ScreensCreateTest::mergeView() const
{
    return QuickItems::find(qobject_cast<QQuickWindow *>(window())->contentItem(), "mergeFilesView");
}

QImage ScreensCreateTest::grab(const QString &name, int waitMs)
{
    return ScreenGrab::grab(window(), name, waitMs);
}

using ScreenGrab::looksDrawn;

void ScreensCreateTest::mergeTabWithThreeFiles()
{
    const QString report = m_dir.filePath("年度报告.pdf");
    QVERIFY(QFile::copy(QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf"), report));
    const QString plan = m_dir.filePath("plan.pdf");
    QVERIFY(OutsideTools::makeLabelledPdf(plan, { "Plan", "Budget" }));
    QImage image(480, 320, QImage::Format_RGB32);
    image.fill(QColor(250, 246, 235));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(30, 60, 140), 6));
    painter.drawLine(60, 220, 420, 120);
    painter.drawEllipse(QPoint(240, 160), 120, 70);
    painter.end();
    const QString picture = m_dir.filePath("签名照片.png");
    QVERIFY(image.save(picture));

    const QVariantList items = { QVariantMap{ { "file", QUrl::fromLocalFile(report).toString() } },
                                 QVariantMap{ { "file", QUrl::fromLocalFile(plan).toString() } },
                                 QVariantMap{ { "file", QUrl::fromLocalFile(picture).toString() } } };
    // A QML function takes its arguments as QVariant, so the list is wrapped in one more QVariant
    // to match. The call runs synchronously, which is why the count can be compared right after
    // it.
    QVERIFY(QMetaObject::invokeMethod(window(), "createSelectFiles", Q_ARG(QVariant, QVariant(items))));
    QObject *files = window()->findChild<QObject *>("fileMergeModel");
    QCOMPARE(files->property("count").toInt(), 3);
    QQuickItem *view = mergeView();
    QVERIFY(view && view->isVisible());
    view->setProperty("selectedIndex", 1);
    QVERIFY(looksDrawn(grab("create-1-merge-tab", 1500)));
}

void ScreensCreateTest::mergeTabAsAList()
{
    QQuickItem *view = mergeView();
    QVERIFY(view);
    view->setProperty("gridMode", false);
    QVERIFY(looksDrawn(grab("create-2-merge-list")));
    // The view outlives this function, so the grid is restored for whatever runs next.
    view->setProperty("gridMode", true);
}

void ScreensCreateTest::documentFromChineseClipboardText()
{
    // With the merge tab closed, clipboard text makes a document of its own.
    QQuickItem *view = mergeView();
    QVERIFY(view);
    QMetaObject::invokeMethod(view, "cancelClick");
    // Compared without waiting, so cancelClick has to remove the tab before it returns.
    QCOMPARE(window()->findChild<QObject *>("tabModel")->property("count").toInt(), 0);
    QGuiApplication::clipboard()->setText(QStringLiteral(
        "关于季度工作的说明\n\n本季度各部门按照年初计划推进工作，整体进展顺利。"
        "以下是主要事项的简要总结，供大家参阅。\n一、完成了新版本的发布，用户反馈良好。\n"
        "二、签署了三份合作协议，相关文件已归档。\n三、下季度将继续优化流程，提高效率。"));
    QObject *flows = window()->findChild<QObject *>("createFlows");
    QVERIFY(QMetaObject::invokeMethod(flows, "createFromClipboard"));
    const int tabs = window()->findChild<QObject *>("tabModel")->property("count").toInt();
    // Pages are numbered one ahead of the zero-based tabs: with a single tab open, the count is 1
    // and the current page must be 1 as well, not 0.
    QCOMPARE(window()->property("currentPage").toInt(), tabs);
    QCOMPARE(window()->property("title").toString(), QStringLiteral("未标题.pdf"));
    QVERIFY(looksDrawn(grab("create-3-clipboard-text", 2000)));
}

QUILLO_TEST_MAIN(ScreensCreateTest)
#include "tst_qmlscreens_create.moc"
