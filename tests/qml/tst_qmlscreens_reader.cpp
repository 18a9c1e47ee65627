#include "quillotest.h"

#include "dialogtyping.h"
#include "documentaccess.h"
#include "imagerenderworker.h"
#include "kyfilehelper.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kyscreenmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "quickitems.h"
#include "readerwindow.h"
#include "sharpness.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QQmlComponent>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

// The reader's states as users meet them, written as PNGs to
// $QUILLO_SCREENSHOT_DIR when it is set: twelve tabs open, the window on a
// 1366 x 768 screen, a page of text at 100 % beside pdftoppm's drawing of it,
// the open dialog and the save-as dialog with a name typed, and the questions
// about unsaved documents when the program quits and when one of two windows
// closes.
class ReaderScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void twelveTabs();
    void laptopScreen();
    void textAt100Percent();
    void fileDialog();
    void closeQuestions();

private:
    QImage save(const QImage &image, const QString &name);
    QImage grab(QQuickWindow *window, const QString &name);
    QImage grabWithDialog(QWidget *dialog, const QString &name);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    QQuickWindow *m_main = nullptr;
    QString m_text;
};

void ReaderScreensTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The screen's own resolution, as the program renders.
    qunsetenv("QUILLO_RENDER_DPI");
    m_harness = std::make_unique<MainWindowHarness>();
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_main = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().last());
    QVERIFY(m_main);
    m_text = m_dir.filePath(QStringLiteral("合同正文 contract text.pdf"));
    QVERIFY(Sharpness::makeTextPage(m_text));
}

void ReaderScreensTest::cleanupTestCase()
{
    if (m_main)
        m_main->close();
    m_harness.reset();
}

QImage ReaderScreensTest::save(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty() && !image.isNull()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

QImage ReaderScreensTest::grab(QQuickWindow *window, const QString &name)
{
    // Pages render off the GUI thread: paint until no job is left.
    for (int round = 0; round < 10; ++round) {
        const int before = ImageRenderWorker::postedJobs();
        window->grabWindow();
        QTest::qWaitFor([] { return ImageRenderWorker::finishedJobs() == ImageRenderWorker::postedJobs(); }, 20000);
        QTest::qWait(200);
        if (ImageRenderWorker::postedJobs() == before)
            break;
    }
    return save(window->grabWindow(), name);
}

void ReaderScreensTest::twelveTabs()
{
    QStringList files;
    for (int i = 1; i <= 11; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("季度报告 quarterly report %1.pdf").arg(i));
        QVERIFY(QuilloTest::makePdf(path, 3));
        files << path;
    }
    files << m_text;
    QVERIFY(MainWindowTab::open(m_main, files));
    QQuickItem *tabList = QuickItems::find(m_main->contentItem(), QStringLiteral("tabList"));
    QVERIFY(tabList);
    QTRY_COMPARE(tabList->property("count").toInt(), 12);
    const QImage image = grab(m_main, QStringLiteral("reader-12-tabs"));
    QVERIFY(!image.isNull());
    // The active tab, the last, lies within the bar.
    QQuickItem *active = QuickItems::find(tabList, QStringLiteral("tab11"));
    QVERIFY(active);
    const QRectF inList = active->mapRectToItem(tabList, active->boundingRect());
    QVERIFY(inList.left() >= -0.5 && inList.right() <= tabList->width() + 0.5);
}

void ReaderScreensTest::laptopScreen()
{
    // What fitting gives on a 1366 x 768 screen below a 28-pixel panel.
    const QRect available(0, 28, 1366, 740);
    const QMargins margins = m_main->frameMargins();
    const QRect fitted = KyScreenManager::fittedGeometry(available, QRect(0, 0, 1420, 1000).marginsAdded(margins),
                                                         m_main->minimumSize().grownBy(margins));
    QVERIFY(MainWindowTab::open(m_main, m_text));
    const QRect before = m_main->geometry();
    m_main->setGeometry(fitted.marginsRemoved(margins));
    QTRY_COMPARE(m_main->height(), fitted.height() - margins.top() - margins.bottom());
    const QImage image = grab(m_main, QStringLiteral("reader-1366x768"));
    QVERIFY(!image.isNull());
    // The bottom bar is on the screen.
    QList<QQuickItem *> items;
    QuickItems::collect(m_main->contentItem(), &items);
    QQuickItem *bottom = nullptr;
    for (QQuickItem *item : std::as_const(items)) {
        if (item->objectName() == QLatin1String("zoomList") && item->isVisible())
            bottom = item;
    }
    QVERIFY(bottom);
    QTRY_VERIFY2(bottom->mapToScene(QPointF(0, bottom->height())).y() <= m_main->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(bottom->mapToScene(QPointF(0, bottom->height())).y())
                                .arg(m_main->height())));
    m_main->setGeometry(before);
}

void ReaderScreensTest::textAt100Percent()
{
    KyDocument *doc = MainWindowTab::open(m_main, m_text);
    QVERIFY(doc && doc->isOpened());
    ReaderWindow reader(m_harness->engine());
    QVERIFY(reader.show(doc, QSize(900, 1000)));
    doc->setRenderScale(1.0f);
    QVERIFY(reader.waitForRenderedPage(0));
    const QRect region(0, 0, 612, 400);
    const QImage ours = save(reader.grabPageRegion(0, region), QStringLiteral("reader-text-100"));
    const qreal dpr = reader.window()->devicePixelRatio();
    const QImage poppler = save(Sharpness::pdftoppmRegion(m_text, 0, 72.0 * dpr,
                                                          QRect(region.topLeft() * dpr, region.size() * dpr)),
                                QStringLiteral("reader-text-100-pdftoppm"));
    QVERIFY(!ours.isNull() && !poppler.isNull());
    QCOMPARE(ours.size(), poppler.size());
}

// The main window with a file dialog over it, as the user sees them.
QImage ReaderScreensTest::grabWithDialog(QWidget *dialog, const QString &name)
{
    QImage image = m_main->grabWindow();
    const QImage front = dialog->grab().toImage();
    if (image.isNull() || front.isNull())
        return QImage();
    QPainter painter(&image);
    const qreal dpr = image.devicePixelRatio();
    const QSizeF size = QSizeF(image.size()) / dpr;
    const QSizeF dialogSize = QSizeF(front.size()) / front.devicePixelRatio();
    const QPointF at((size.width() - dialogSize.width()) / 2, (size.height() - dialogSize.height()) / 3);
    // The window manager's title bar, which the dialog's own drawing lacks.
    const QRectF titleBar(at.x(), at.y() - 28, dialogSize.width(), 28);
    painter.fillRect(titleBar, QColor("#DADADA"));
    painter.setPen(Qt::black);
    painter.drawText(titleBar, Qt::AlignCenter, dialog->windowTitle());
    painter.setPen(QColor("#A0A0A0"));
    painter.drawRect(QRectF(titleBar.topLeft(), QSizeF(dialogSize.width(), dialogSize.height() + 28)));
    painter.drawImage(at, front);
    painter.end();
    return save(image, name);
}

void ReaderScreensTest::fileDialog()
{
    // "打开...": the PDF files of the folder.
    for (const char *name : { "年度报告.pdf", "notes.txt", "scan.png" })
        QVERIFY(QuilloTest::makePdf(m_dir.filePath(QString::fromUtf8(name)), 1));
    KyFileHelper::instance()->setLastOpenDir(m_text);
    QImage opening;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        QTest::qWait(500);
        opening = grabWithDialog(dialog, QStringLiteral("reader-file-dialog"));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    // As "文件" > "打开..." asks the window.
    QMetaObject::invokeMethod(m_main->property("menuBar").value<QObject *>(), "fileOpenClicked");
    QVERIFY(!opening.isNull());

    // "另存为" of the tab: a name typed, not yet confirmed.
    QVERIFY(MainWindowTab::open(m_main, m_text));
    QImage saving;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClick(files->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        DialogTyping::typeText(files->windowHandle(), QStringLiteral("合同正文 已签署"));
        QTest::qWait(500);
        saving = grabWithDialog(dialog, QStringLiteral("reader-save-as-dialog"));
        QTest::keyClick(files->windowHandle(), Qt::Key_Escape);
    });
    auto *menuFileDialog = m_main->property("menuBar").value<QObject *>()->property("fileDialog").value<QObject *>();
    QVERIFY(menuFileDialog);
    QMetaObject::invokeMethod(menuFileDialog, "saveAs", Q_ARG(QVariant, 0),
                              Q_ARG(QVariant, QUrl::fromLocalFile(m_text).toString()));
    QVERIFY(!saving.isNull());
}

void ReaderScreensTest::closeQuestions()
{
    KyMupdfManager *manager = KyMupdfManager::instance();
    QVERIFY(MainWindowTab::open(m_main, m_text));
    KyDocument *doc = manager->getDocWithFileUrl(QUrl::fromLocalFile(m_text));
    QVERIFY(doc);
    KyDocumentTestAccess::addSignData(*doc, 0, KySignType::TextData);

    // Each question is shot, then cancelled: the document stays as it is and
    // nothing closes.
    const auto shoot = [&](const QString &name, const std::function<bool()> &ask, QString *saveText) {
        QImage image;
        DialogTyping::onNextModal("QMessageBox", [&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            *saveText = box->button(QMessageBox::Save)->text();
            QTest::qWait(300);
            image = grabWithDialog(dialog, name);
            box->button(QMessageBox::Cancel)->click();
        });
        const bool closes = ask();
        return closes ? QImage() : image;
    };

    // Quitting: the only window closes.
    QString saveText;
    QVERIFY(!shoot(QStringLiteral("reader-quit-question"), [&] { return manager->checkAllDoc(); }, &saveText)
                 .isNull());
    QCOMPARE(saveText, QStringLiteral("保存并退出"));

    // One of two windows: another window with a tab list of its own shows
    // nothing of this document, which closes with this one.
    QQmlComponent component(m_harness->engine());
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 100; height: 100
            ListModel { id: tabs; objectName: "tabModel" }
        })", QUrl());
    QScopedPointer<QWindow> other(qobject_cast<QWindow *>(component.create()));
    QVERIFY2(other, qPrintable(component.errorString()));
    other->show();
    QVERIFY(!shoot(QStringLiteral("reader-close-window-question"),
                   [&] { return manager->checkWindowClose(m_main); }, &saveText)
                 .isNull());
    QCOMPARE(saveText, QStringLiteral("保存并关闭窗口"));
    QVERIFY(doc->haveSignData());
}

QUILLO_TEST_MAIN(ReaderScreensTest)
#include "tst_qmlscreens_reader.moc"
