#include "quillotest.h"

#include "kydocument.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "outsidetools.h"
#include "quickitems.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

// "插入页面" → "从文件..." as a user takes it in the main window: the menu is
// opened with the mouse, the file is typed into the real file dialog, and the
// boxes are answered with the keyboard. A file with an open password is
// refused; another goes in where the user asks, and the saved file has its pages.
class InsertFromFileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void encryptedFileIsRefused();
    void plainFileGoesInAfterTheCurrentPage();

private:
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    // Opens "文件" → "插入页面" and clicks "从文件..." with the mouse; while the
    // modal runs, answer() types `path` into the file dialog and presses Return
    // on every box after it.
    void chooseFromFile(const QString &path);
    void answer();
    QQuickItem *menuEntry(QObject *menu, const QString &text) const;
    void clickItem(QQuickItem *item, int delay = 100);

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_typed;
    // What the modal run met: the boxes' texts, and whether a menu was still
    // shown when the file dialog came up.
    QStringList m_boxes;
    bool m_sawDialog = false;
    bool m_menuOverDialog = false;
    // The user at the keyboard, for the whole run: no modal is left waiting.
    QTimer m_user;
};

void InsertFromFileTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(OutsideTools::makeLabelledPdf(m_dir.filePath("source.pdf"), { "S1", "S2" }));
    QVERIFY(OutsideTools::encryptPdf(m_dir.filePath("source.pdf"), m_dir.filePath("locked.pdf"), "user", "owner"));
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    m_window->resize(1366, 768);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // From here the dialogs run as they do for a user; answer() is the user.
    KyModal::setUnattended(false);
    m_user.setInterval(100);
    connect(&m_user, &QTimer::timeout, this, &InsertFromFileTest::answer);
    m_user.start();
}

void InsertFromFileTest::cleanupTestCase()
{
    m_user.stop();
    KyModal::setUnattended(true);
    QTest::qWait(300);
    delete m_harness;
}

QQuickItem *InsertFromFileTest::menuEntry(QObject *menu, const QString &text) const
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (item && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

void InsertFromFileTest::clickItem(QQuickItem *item, int delay)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(m_window, centre);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre, delay);
}

void InsertFromFileTest::answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        if (m_sawDialog)
            return;
        m_sawDialog = true;
        for (QObject *menu : m_window->findChildren<QObject *>()) {
            if (menu->inherits("QQuickMenu") && menu->property("visible").toBool())
                m_menuOverDialog = true;
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(name, m_typed);
        QTest::keyClick(name, Qt::Key_Return);
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        m_boxes.append(box->text());
        QTest::keyClick(box, Qt::Key_Return);
    } else if (auto *other = qobject_cast<QDialog *>(modal)) {
        other->reject();
    }
}

void InsertFromFileTest::chooseFromFile(const QString &path)
{
    m_typed = path;
    m_boxes.clear();
    m_sawDialog = false;
    m_menuOverDialog = false;
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QQuickItem *title = nullptr;
    QMetaObject::invokeMethod(menuBar(), "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, 1));
    QVERIFY(title);
    QObject *fileMenu = title->property("menu").value<QObject *>();
    clickItem(title, 800);
    // After a menu was closed, the bar may take one click to leave its keyboard mode.
    if (!QTest::qWaitFor([fileMenu] { return fileMenu->property("opened").toBool(); }, 1000))
        clickItem(title, 800);
    QTRY_VERIFY(fileMenu->property("opened").toBool());
    QQuickItem *insert = menuEntry(fileMenu, QStringLiteral("插入页面"));
    QVERIFY(insert);
    QObject *insertMenu = insert->property("subMenu").value<QObject *>();
    QVERIFY(insertMenu);
    // Resting on the entry opens its submenu; a click does too.
    const QPoint onInsert = insert->mapToScene(QPointF(20, insert->height() / 2)).toPoint();
    QTest::mouseMove(m_window, onInsert);
    if (!QTest::qWaitFor([insertMenu] { return insertMenu->property("opened").toBool(); }, 1000))
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, onInsert, 100);
    QTRY_VERIFY(insertMenu->property("opened").toBool());
    QQuickItem *fromFile = menuEntry(insertMenu, QStringLiteral("从文件..."));
    QVERIFY(fromFile);
    clickItem(fromFile);
    QTRY_VERIFY(m_sawDialog);
    QVERIFY(!fileMenu->property("visible").toBool());
}

void InsertFromFileTest::encryptedFileIsRefused()
{
    KyDocument *doc = MainWindowTab::openNew(m_window, m_dir.filePath("target.pdf"), 2);
    QVERIFY(doc);
    const QByteArray before = OutsideTools::fileHash(m_dir.filePath("target.pdf"));
    chooseFromFile(m_dir.filePath("locked.pdf"));
    QVERIFY2(!m_menuOverDialog, "the menu was still drawn over the file dialog");
    QTRY_COMPARE(m_boxes, QStringList{ QStringLiteral("暂不支持插入加密文件") });
    // No insert window, and the document and its file are as they were.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        QVERIFY2(!(window->isVisible() && window->title() == QStringLiteral("插入页面")), "insert window opened");
    QCOMPARE(doc->getPageCount(), 2);
    QCOMPARE(OutsideTools::fileHash(m_dir.filePath("target.pdf")), before);
}

void InsertFromFileTest::plainFileGoesInAfterTheCurrentPage()
{
    KyDocument *doc = MainWindowTab::openNew(m_window, m_dir.filePath("plain.pdf"), 2);
    QVERIFY(doc);
    chooseFromFile(m_dir.filePath("source.pdf"));
    QVERIFY(m_boxes.isEmpty());
    QQuickWindow *insertWindow = nullptr;
    QTRY_VERIFY((insertWindow = [] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->title() == QStringLiteral("插入页面"))
                return qobject_cast<QQuickWindow *>(window);
        }
        return static_cast<QQuickWindow *>(nullptr);
    }()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(insertWindow));
    QCOMPARE(QuickItems::find(insertWindow->contentItem(), "sourceText")->property("text").toString(),
             QStringLiteral("插入的文件：source"));
    QQuickItem *ok = QuickItems::find(insertWindow->contentItem(), "okButton");
    QVERIFY(ok);
    QTest::mouseClick(insertWindow, Qt::LeftButton, Qt::NoModifier,
                      ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    QTRY_COMPARE(doc->getPageCount(), 4);
    // After page 1, the current page: S1 and S2 are pages 2 and 3.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(OutsideTools::pageCount(m_dir.filePath("plain.pdf")), 4);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(m_dir.filePath("plain.pdf"), &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageText(m_dir.filePath("plain.pdf"), 2).trimmed(), QStringLiteral("S1"));
    QCOMPARE(OutsideTools::pageText(m_dir.filePath("plain.pdf"), 3).trimmed(), QStringLiteral("S2"));
}

QUILLO_TEST_MAIN(InsertFromFileTest)
#include "tst_qmlinsertfromfile.moc"
