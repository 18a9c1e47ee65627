#include "quillotest.h"

#include "dialogtyping.h"
#include "eventloopwatch.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "menuclicking.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quickitems.h"

#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <sys/stat.h>

// A user deletes and turns pages in the real main window, with the mouse,
// through the page-operation windows, and saves with Ctrl+S: the file has the
// change (checked with qpdf and poppler), and the tab stays where the user was
// reading, at the zoom the user chose, with a page counter that tells the truth.
class TestQmlPageJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void deleteAndTurnPagesKeepThePlace();
    void readOnlyFileIsRefusedBeforeTheWindowOpens();
    void deletionOfALargeFileKeepsTheWindowTurning();
    void outlineEntriesOfDeletedPagesLeadNowhere();

private:
    QQuickItem *find(const char *name) const { return QuickItems::find(m_window->contentItem(), name); }
    // A left click in the middle of the item, in its own window.
    static void click(QQuickItem *item);
    // The page-operation window of that title, once it is shown.
    static QQuickWindow *opWindow(const QString &title);
    static bool accept(QQuickWindow *window);
    // The page at the middle of the page view, from its own coordinates.
    int pageAtViewCentre() const;
    QString counter() const { return find("pageNumberText")->property("text").toString(); }
    // Another tab may be open: the item of that name in the tab shown.
    QQuickItem *shown(const char *name) const;
    // The page counter of the tab shown; empty while it has none.
    QString shownCounter() const;
    // Ctrl+S as users press it: no box says it failed, and qpdf finds the
    // file sound.
    void saveWithKeys(const ModalRecorder &boxes, const QString &path);

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
};

void TestQmlPageJourney::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    // Room for the whole tab, bottom bar included, whatever the test screen.
    m_window->resize(1200, 900);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    // Page operations ask for an account where a web service is configured.
    KyAppSettings::instance()->user()->setToken(QStringLiteral("test-token"));
}

void TestQmlPageJourney::cleanupTestCase()
{
    delete m_harness;
}

QQuickItem *TestQmlPageJourney::shown(const char *name) const
{
    QList<QQuickItem *> items;
    QuickItems::collect(m_window->contentItem(), &items);
    for (QQuickItem *item : std::as_const(items)) {
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            return item;
    }
    return nullptr;
}

QString TestQmlPageJourney::shownCounter() const
{
    QQuickItem *text = shown("pageNumberText");
    return text ? text->property("text").toString() : QString();
}

void TestQmlPageJourney::saveWithKeys(const ModalRecorder &boxes, const QString &path)
{
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY2(boxes.texts().filter(QStringLiteral("失败")).isEmpty(), qPrintable(boxes.texts().join('\n')));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlPageJourney::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible() && item->isEnabled());
    // Positioners place their items at the next frame.
    QQuickWindow *window = item->window();
    QVERIFY(QTest::qWaitFor([item, window] {
        return QRectF(0, 0, window->width(), window->height())
            .contains(item->mapToScene(item->boundingRect().center()));
    }, 3000));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(item->boundingRect().center()).toPoint());
}

QQuickWindow *TestQmlPageJourney::opWindow(const QString &title)
{
    QQuickWindow *found = nullptr;
    // A window that never comes is told by the null returned.
    (void)QTest::qWaitFor([&] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->title() == title)
                found = qobject_cast<QQuickWindow *>(window);
        }
        return found != nullptr;
    }, 3000);
    if (found && !QTest::qWaitForWindowExposed(found, QuilloTest::kPatientWaitMs))
        return nullptr;
    return found;
}

bool TestQmlPageJourney::accept(QQuickWindow *window)
{
    QQuickItem *ok = QuickItems::find(window->contentItem(), "okButton");
    if (!ok)
        return false;
    const QPointer<QQuickWindow> guard(window);
    click(ok);
    return QTest::qWaitFor([guard] { return !guard || !guard->isVisible(); }, 5000);
}

int TestQmlPageJourney::pageAtViewCentre() const
{
    QQuickItem *view = find("pageView");
    QVariant point;
    QMetaObject::invokeMethod(view, "toPDFCoordinates", Q_RETURN_ARG(QVariant, point),
                              Q_ARG(QVariant, view->width() / 2), Q_ARG(QVariant, view->height() / 2));
    return point.toMap().value(QStringLiteral("page"), -1).toInt();
}

void TestQmlPageJourney::deleteAndTurnPagesKeepThePlace()
{
    ModalRecorder boxes;
    const QString path = m_dir.filePath(QStringLiteral("twelve pages.pdf"));
    KyDocument *doc = MainWindowTab::openNew(m_window, path, 12);
    QVERIFY(doc);
    QTRY_VERIFY(find("pageView") && find("pageView")->isVisible());
    QTRY_COMPARE(counter(), QStringLiteral("1 / 12"));

    // To page 7 with the page buttons, a step larger with the zoom button.
    for (int step = 0; step < 6; ++step)
        click(find("nextPageBtn"));
    QTRY_COMPARE(counter(), QStringLiteral("7 / 12"));
    const float fitted = doc->renderScale();
    click(find("zoomInBtn"));
    QTRY_VERIFY(doc->renderScale() > fitted * 1.3f);
    const float zoom = doc->renderScale();
    QTRY_COMPARE(pageAtViewCentre(), 6);

    // The tool bar's "删除页" takes the current page.
    click(find("deletePageBtn"));
    QQuickWindow *deleting = opWindow(QStringLiteral("删除页面"));
    QVERIFY(deleting);
    click(QuickItems::find(deleting->contentItem(), "currentPageChoice"));
    QVERIFY(accept(deleting));
    QTRY_COMPARE(counter(), QStringLiteral("7 / 11"));
    QCOMPARE(doc->currentPage(), 6);
    QCOMPARE(pageAtViewCentre(), 6);
    QVERIFY(std::abs(doc->renderScale() - zoom) < 0.001f);

    // "旋转" turns it (the old page 8) a quarter counter-clockwise.
    click(find("rotatePageBtn"));
    QQuickWindow *turning = opWindow(QStringLiteral("旋转页面"));
    QVERIFY(turning);
    click(QuickItems::find(turning->contentItem(), "angle90"));
    QVERIFY(accept(turning));
    QTRY_COMPARE(doc->getPageSize(6), QSizeF(842, 595));
    QCOMPARE(counter(), QStringLiteral("7 / 11"));
    QCOMPARE(doc->currentPage(), 6);
    QCOMPARE(pageAtViewCentre(), 6);
    QVERIFY(std::abs(doc->renderScale() - zoom) < 0.001f);

    // Ctrl+S as users press it; the file holds both changes.
    saveWithKeys(boxes, path);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(OutsideTools::pageCount(path), 11);
    QCOMPARE(OutsideTools::pageText(path, 6), QStringLiteral("Page 6"));
    QCOMPARE(OutsideTools::pageText(path, 7), QStringLiteral("Page 8"));
    QCOMPARE(OutsideTools::pageRotation(path, 7), 270);
    QCOMPARE(OutsideTools::pageRotation(path, 6), 0);
    const QJsonValue rotations = PdfCheck::pikepdf(
        QStringLiteral("import sys, json, pikepdf\n"
                       "pdf = pikepdf.open(sys.argv[1])\n"
                       "print(json.dumps([int(p.obj.get('/Rotate', 0)) for p in pdf.pages]))\n"),
        path);
    QCOMPARE(rotations.toArray().size(), 11);
    // A quarter turn counter-clockwise, however the file writes it (-90 or 270).
    QCOMPARE((rotations.toArray().at(6).toInt() % 360 + 360) % 360, 270);
}

void TestQmlPageJourney::readOnlyFileIsRefusedBeforeTheWindowOpens()
{
    const QString path = m_dir.filePath(QStringLiteral("read only.pdf"));
    KyDocument *doc = MainWindowTab::openNew(m_window, path, 3);
    QVERIFY(doc);
    QTRY_VERIFY(shown("pageView") && shown("deletePageBtn") && shown("rotatePageBtn"));
    // Made read-only while open; root would be let write it, the user's
    // program is not.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray before = OutsideTools::fileHash(path);

    for (const char *button : { "deletePageBtn", "rotatePageBtn" }) {
        QString told;
        DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
            told = qobject_cast<QMessageBox *>(box)->text();
            QVERIFY(DialogTyping::clickButton(box, QStringLiteral("确定")));
        });
        click(shown(button));
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 5000);
        QCOMPARE(told, QStringLiteral("文件是只读的，请另存为"));
        QVERIFY(!opWindow(QStringLiteral("删除页面")) && !opWindow(QStringLiteral("旋转页面")));
    }
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(OutsideTools::pageCount(path), 3);
    QCOMPARE(doc->getPageCount(), 3);
}

void TestQmlPageJourney::deletionOfALargeFileKeepsTheWindowTurning()
{
    // 3000 pages: writing the file again takes long enough for the window's
    // timers to come round many times, while the window would stand still if
    // it were written on the window's thread.
    ModalRecorder boxes;
    const QString hundred = m_dir.filePath(QStringLiteral("hundred.pdf"));
    const QString path = m_dir.filePath(QStringLiteral("large.pdf"));
    QVERIFY(QuilloTest::makePdf(hundred, 100));
    QStringList args = { QStringLiteral("--empty"), QStringLiteral("--pages") };
    for (int copy = 0; copy < 30; ++copy)
        args << hundred;
    args << QStringLiteral("--") << path;
    QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), args), 0);
    const qint64 before = QFileInfo(path).size();
    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc && doc->isOpened());
    QTRY_COMPARE(shownCounter(), QStringLiteral("1 / 3000"));

    int ticksAtStart = -1;
    int ticksWhileRunning = -1;
    bool veiled = false;
    QPointer<QQuickWindow> deleting;
    EventLoopWatch watch;
    watch.onTick([&] {
        // The window says what it is doing while it does it: the deletion's
        // window is out of the way, the main window shows the work.
        QQuickItem *strip = QuickItems::find(m_window->contentItem(), "pageOperationText");
        if (doc->isPageOperationRunning() && strip && strip->isVisible()
            && strip->property("text").toString() == QStringLiteral("正在删除页面…") && (!deleting || !deleting->isVisible()))
            veiled = true;
    });
    // The watch is the connection's context: it ends with this test's variables.
    connect(doc, &KyDocument::pageOperationRunningChanged, &watch, [&] {
        if (doc->isPageOperationRunning())
            ticksAtStart = watch.ticks();
        else if (ticksAtStart >= 0)
            ticksWhileRunning = watch.ticks() - ticksAtStart;
    });

    click(shown("deletePageBtn"));
    deleting = opWindow(QStringLiteral("删除页面"));
    QVERIFY(deleting);
    click(QuickItems::find(deleting->contentItem(), "currentPageChoice"));
    QVERIFY(accept(deleting));
    QTRY_COMPARE(shownCounter(), QStringLiteral("1 / 2999"));
    watch.onTick(nullptr);
    QVERIFY2(boxes.texts().filter(QStringLiteral("失败")).isEmpty(), qPrintable(boxes.texts().join('\n')));
    QVERIFY2(ticksWhileRunning >= 3, qPrintable(QStringLiteral("the window's timer ran %1 times while the file was "
                                                              "written")
                                                   .arg(ticksWhileRunning)));
    QVERIFY(!doc->isPageOperationRunning());
    QVERIFY(veiled);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(path), 2999);
    QCOMPARE(OutsideTools::pageText(path, 1), QStringLiteral("Page 2"));
    QVERIFY(QFileInfo(path).size() < before);
}

// A manual's outline goes to its pages as LaTeX writes it (by name) and as
// other tools do (a page and a view). 编辑 → 删除页面 takes two of the pages:
// the outline panel shows their entries greyed, and they move nothing when
// clicked, while the entries of later pages go to those pages in their new
// places. The file holds the same outline, with nothing pointing at a deleted
// page.
void TestQmlPageJourney::outlineEntriesOfDeletedPagesLeadNowhere()
{
    ModalRecorder boxes;
    const QString path = m_dir.filePath(QStringLiteral("outline.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 5));
    QByteArray err;
    QCOMPARE(QuilloTest::run(
                 QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral(
                       "import sys, pikepdf\n"
                       "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
                       "p = pdf.pages\n"
                       "def fit(i): return pikepdf.Array([p[i].obj, pikepdf.Name.Fit])\n"
                       "def goto(n): return pikepdf.Dictionary(S=pikepdf.Name.GoTo, D=pikepdf.String(n))\n"
                       "pdf.Root.Names = pikepdf.Dictionary(Dests=pikepdf.Dictionary(Names=pikepdf.Array(\n"
                       "    [pikepdf.String('four'), fit(3), pikepdf.String('two'), fit(1)])))\n"
                       "with pdf.open_outline() as outline:\n"
                       "    outline.root.extend([pikepdf.OutlineItem('One', 0),\n"
                       "        pikepdf.OutlineItem('Two', action=goto('two')), pikepdf.OutlineItem('Three', 2),\n"
                       "        pikepdf.OutlineItem('Four', action=goto('four')), pikepdf.OutlineItem('Five', 4)])\n"
                       "pdf.save(sys.argv[1])\n"),
                   path },
                 nullptr, &err),
             0);
    KyDocument *doc = MainWindowTab::open(m_window, path);
    QVERIFY(doc && doc->isOpened());
    QTRY_COMPARE(shownCounter(), QStringLiteral("1 / 5"));

    click(shown("outlineBtn"));
    const auto row = [this](int index) {
        return shown((QByteArrayLiteral("outlineRow") + QByteArray::number(index)).constData());
    };
    QTRY_VERIFY(row(4));
    click(row(2));
    QTRY_COMPARE(shownCounter(), QStringLiteral("3 / 5"));

    // Pages 2 and 3 go, the way the menu bar offers it.
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("编辑"), QStringLiteral("删除页面")));
    QQuickWindow *deleting = opWindow(QStringLiteral("删除页面"));
    QVERIFY(deleting);
    click(QuickItems::find(deleting->contentItem(), "rangeChoice"));
    for (const auto &[field, value] : { std::pair{ "rangeStart", "2" }, std::pair{ "rangeEnd", "3" } }) {
        click(QuickItems::find(deleting->contentItem(), field));
        QTest::keyClick(deleting, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(deleting, Qt::Key(value[0]));
    }
    QVERIFY(accept(deleting));
    QTRY_COMPARE(shownCounter().section(QLatin1Char('/'), 1).trimmed(), QStringLiteral("3"));
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('\n')));

    // The panel, right after: every entry still there. "Five" goes to the
    // last page; "Two" and "Three" then leave the view where it is; "Four"
    // goes to the page that was page 4.
    QTRY_VERIFY(row(4) && !row(5));
    click(row(4));
    QTRY_COMPARE(shownCounter(), QStringLiteral("3 / 3"));
    for (int index : { 1, 2 }) {
        click(row(index));
        QTest::qWait(300);
        QCOMPARE(shownCounter(), QStringLiteral("3 / 3"));
        QCOMPARE(doc->currentPage(), 2);
    }
    click(row(3));
    QTRY_COMPARE(shownCounter(), QStringLiteral("2 / 3"));

    // The entries of the deleted pages are greyed.
    const QStringList titles{ "One", "Two", "Three", "Four", "Five" };
    const auto titleColour = [&](int index) {
        QList<QQuickItem *> items;
        QuickItems::collect(row(index), &items);
        for (QQuickItem *item : std::as_const(items)) {
            if (item->property("text").toString() == titles.at(index))
                return item->property("color").value<QColor>();
        }
        return QColor();
    };
    const QColor leading = titleColour(0);
    QVERIFY(leading.isValid());
    QTRY_VERIFY(titleColour(1) != leading && titleColour(2) != leading);
    QCOMPARE(titleColour(3), leading);
    QCOMPARE(titleColour(4), leading);

    saveWithKeys(boxes, path);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(OutsideTools::pageCount(path), 3);
    QCOMPARE(OutsideTools::pageText(path, 2), QStringLiteral("Page 4"));
    // Each entry's page in the saved file, through the name tree where it goes
    // by name: none for the deleted ones, and no page outside the page tree.
    const QJsonValue targets = PdfCheck::pikepdf(
        QStringLiteral("import sys, json, pikepdf\n"
                       "pdf = pikepdf.open(sys.argv[1])\n"
                       "pages = {p.objgen: i for i, p in enumerate(pdf.pages)}\n"
                       "names = {}\n"
                       "if '/Names' in pdf.Root and '/Dests' in pdf.Root.Names:\n"
                       "    names = dict(pikepdf.NameTree(pdf.Root.Names.Dests).items())\n"
                       "def target(item):\n"
                       "    d = item.get('/Dest')\n"
                       "    if d is None and '/A' in item and item.A.get('/S') == '/GoTo':\n"
                       "        d = item.A.get('/D')\n"
                       "    if isinstance(d, pikepdf.String):\n"
                       "        d = names.get(str(d))\n"
                       "    if isinstance(d, pikepdf.Dictionary):\n"
                       "        d = d.get('/D')\n"
                       "    if isinstance(d, pikepdf.Array) and len(d) > 0:\n"
                       "        return pages.get(d[0].objgen, 'outside the page tree')\n"
                       "    return None\n"
                       "out = []\n"
                       "item = pdf.Root.Outlines.get('/First')\n"
                       "while item is not None and len(out) < 10:\n"
                       "    out.append([str(item.Title), target(item)])\n"
                       "    item = item.get('/Next')\n"
                       "print(json.dumps(out))\n"),
        path);
    const QJsonArray expected{ QJsonArray{ "One", 0 }, QJsonArray{ "Two", QJsonValue() },
                               QJsonArray{ "Three", QJsonValue() }, QJsonArray{ "Four", 1 },
                               QJsonArray{ "Five", 2 } };
    QCOMPARE(targets.toArray(), expected);
}

QUILLO_TEST_MAIN(TestQmlPageJourney)
#include "tst_qmlpagejourney.moc"
