#include "quillotest.h"

#include "annotdump.h"
#include "dialogtyping.h"
#include "formdrawings.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kysigntype.h"
#include "kyviewstate.h"
#include "kywindowmanager.h"
#include "mainwindowfixture.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "menuclicking.h"
#include "outsidetools.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "realxserver.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

// A second window of a document, on a desktop: the main window and the one
// 窗口 › 新建窗口 opens on a real X server with a window manager, the mouse
// and the keyboard of that server, and Alt+F4 to the window manager. Closing
// the second window loses nothing of a document the first one still shows:
// the first window's form is drawn with its values and its edits, and its
// save writes them (pikepdf). A document only the closing window shows is
// asked about, in words that say the window closes, not the program. Each
// window zooms and chooses its tool on its own, and shows what the other adds.
class TestQmlSecondWindowRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlSecondWindowRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void closingTheSecondWindowKeepsTheFirstOnesForm();
    void closingTheSecondWindowAsksAboutWhatClosesWithIt_data();
    void closingTheSecondWindowAsksAboutWhatClosesWithIt();
    void eachWindowHasItsOwnZoomAndTool();
    void aNewWindowShowsThePageAtItsZoom();
    void ctrlQClosesEveryWindowAskingFirst();
    void closingOneViewOfADocumentAsksNothing_data();
    void closingOneViewOfADocumentAsksNothing();

private:
    // A copy of ReportLab's form whose name field holds "Hello World", opened
    // in the main window, with the list's "Rome" chosen by a click (unsaved).
    void openFormWithAChange(const QString &path);
    // That form, a second window of it, and there a new file of its own
    // (at ownPath) with a note "own note" put in it, unsaved.
    void openFormBesideANote(const QString &formPath, const QString &ownPath, QPointer<QQuickWindow> *second,
                             QPointer<KyDocument> *own);
    // The whole of page 1 in the main window (Ctrl+0), once it stands still.
    void showWholePage();
    // 窗口 › 新建窗口 clicked in the main window; the window it opened, once its
    // tab shows the page.
    QQuickWindow *openSecondWindow();
    // A note put at a spot of page 1 (page points, right of the form's
    // fields) of the document shown in the window, its text typed into its
    // pop-up, and a click away.
    void addNote(QQuickWindow *window, KyDocument *doc, qreal y, const QString &text);
    // Answers the next message box, if one comes within `timeoutMs`, as the
    // user does: `seen` is shown the box, then its button `answer` is clicked
    // through the server's mouse (a box without it is left with Escape), and
    // `gone`, if given, is called once the clicked box has finished.
    static void answerNextBox(const RealXServer &x, const QString &answer, int timeoutMs,
                              std::function<void(QMessageBox *)> seen, std::function<void()> gone = {});
    // Alt+F4 to the window, through the window manager; the question that
    // comes, if one does, is recorded in *asked and its button `answer` clicked.
    void closeByWindowManager(QQuickWindow *window, const QString &answer, const std::shared_ptr<QStringList> &asked);
    // Ctrl+Q to the window, through the server's keyboard; the questions that
    // come are recorded in *asked (each box's text) and answered in turn with
    // the buttons of `answers`.
    void quitByKeyboard(QQuickWindow *window, const QStringList &answers, const std::shared_ptr<QStringList> &asked);
    // Closes the window's current tab, by Ctrl+W ("ctrl+w") or the tab's
    // close button ("button"); the question that comes, if one does, is
    // recorded in *asked and its button `answer` clicked.
    void closeTab(QQuickWindow *window, const QString &how, const QString &answer,
                  const std::shared_ptr<QStringList> &asked);
    // Waits until page 1 stands still in the window.
    void settlePage(QQuickWindow *window);
    // What is amiss in the drawing of the form's fields in a grab of the
    // window ("" when each shows its value or items).
    QString formDrawn(QQuickWindow *window) const;
    KyFormModel *field(KyDocument *doc, const QString &name) const;
    QQuickWindow *secondWindow() const;
    // The page view's item of page 1 in the window (not a thumbnail's).
    PdfImageItem *pageOne(QQuickWindow *window) const;
    // The zoom and tool of the window's view of its document.
    KyViewState *viewState(QQuickWindow *window) const;
    // The page's rectangle on the screen of a grab of the window: its white
    // run along a line across it, in window units.
    QRect pageDrawnIn(QQuickWindow *window, int y) const;
    QPoint onScreen(QQuickWindow *window, const QPoint &windowPoint) const { return window->mapToGlobal(windowPoint); }

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlSecondWindowRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void TestQmlSecondWindowRealX::cleanup()
{
    // A second window left open by a test closes without its edits.
    if (QPointer<QQuickWindow> second = secondWindow()) {
        KyModal::setResponder([](QDialog &) { return int(QMessageBox::Discard); });
        second->close();
        KyModal::setResponder({});
        QTRY_VERIFY(!second);
    }
    closeTabs();
    QVERIFY(KyMupdfManager::instance()->registeredPaths().isEmpty());
}

void TestQmlSecondWindowRealX::cleanupTestCase()
{
    stopMainWindow();
}

QQuickWindow *TestQmlSecondWindowRealX::secondWindow() const
{
    const QList<QWindow *> windows = m_harness->windows()->getWindows();
    for (QWindow *window : windows) {
        if (window != m_window)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

PdfImageItem *TestQmlSecondWindowRealX::pageOne(QQuickWindow *window) const
{
    QQuickItem *view = find("pageView", window);
    if (!view)
        return nullptr;
    QList<PdfImageItem *> pages;
    QuickItems::collect(view, &pages);
    for (PdfImageItem *page : pages) {
        if (page->pageNumber() == 0 && !page->isThumb())
            return page;
    }
    return nullptr;
}

KyViewState *TestQmlSecondWindowRealX::viewState(QQuickWindow *window) const
{
    QQuickItem *view = find("pageView", window);
    return view ? view->property("viewState").value<KyViewState *>() : nullptr;
}

QRect TestQmlSecondWindowRealX::pageDrawnIn(QQuickWindow *window, int y) const
{
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    const int row = qRound(y * ratio);
    QQuickItem *view = find("pageView", window);
    if (!view || row < 0 || row >= shot.height())
        return QRect();
    const QRectF area = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    // The longest run of white along the row, within the page view.
    int best = -1;
    int bestLength = 0;
    int start = -1;
    const int from = qRound(area.left() * ratio);
    const int to = qMin(shot.width(), qRound(area.right() * ratio));
    for (int x = from; x <= to; ++x) {
        const bool white = x < to && qGray(shot.pixel(x, row)) >= 250;
        if (white && start < 0)
            start = x;
        if (!white && start >= 0) {
            if (x - start > bestLength) {
                best = start;
                bestLength = x - start;
            }
            start = -1;
        }
    }
    if (best < 0)
        return QRect();
    return QRect(qRound(best / ratio), y, qRound(bestLength / ratio), 1);
}

KyFormModel *TestQmlSecondWindowRealX::field(KyDocument *doc, const QString &name) const
{
    for (QObject *object : doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name)
            return form;
    }
    return nullptr;
}

void TestQmlSecondWindowRealX::settlePage(QQuickWindow *window)
{
    QPoint last(-2, -2);
    int still = 0;
    for (int i = 0; i < 100 && still < 4; ++i) {
        QTest::qWait(100);
        const QPoint now = at(0, 0, window);
        still = now == last && now != QPoint(-1, -1) ? still + 1 : 0;
        last = now;
    }
    QVERIFY(still >= 4);
}

QString TestQmlSecondWindowRealX::formDrawn(QQuickWindow *window) const
{
    const QImage shot = window->grabWindow();
    // The dark pixels inside a field's frame (page points from the top left of
    // page 1): its text, or the list's items. The page's own drawing leaves the
    // widgets out, so a field not drawn has none.
    const auto inkIn = [&](const QRectF &pageRect) {
        const qreal ratio = shot.devicePixelRatio();
        const QRect box = QRect(at(pageRect.left(), pageRect.top(), window) * ratio,
                                at(pageRect.right(), pageRect.bottom(), window) * ratio).adjusted(4, 4, -4, -4);
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        }
        return dark;
    };
    // "Hello World", the list's four cities, "M".
    const int name = inkIn(QRectF(160, 98, 250, 24));
    const int city = inkIn(QRectF(160, 242, 150, 80));
    const int size = inkIn(QRectF(160, 348, 100, 24));
    if (name >= 20 && city >= 40 && size >= 5)
        return QString();
    return QStringLiteral("the name, the city and the size are drawn with %1, %2 and %3 dark pixels")
        .arg(name).arg(city).arg(size);
}

void TestQmlSecondWindowRealX::openFormWithAChange(const QString &path)
{
    QVERIFY(QFile::copy(QuilloTest::fixture(QStringLiteral("reportlab-form.pdf")), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // Filled in by another program.
    const QString fill = QStringLiteral(
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
        "name = next(f for f in pdf.Root.AcroForm.Fields if f.T == 'name')\n"
        "name.V = pikepdf.String('Hello World')\n"
        "pdf.save(sys.argv[1])\n");
    QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), fill, path }), 0);
    QVERIFY(open(path));
    showWholePage();

    KyFormModel *city = field(m_doc, QStringLiteral("city"));
    QVERIFY(city);
    QQuickItem *rome = nullptr;
    for (QQuickItem *row : findAll("formListBoxRow")) {
        if (row->property("modelData") == QStringLiteral("Rome"))
            rome = row;
    }
    QVERIFY(rome);
    QVERIFY(m_x.click(onScreen(m_window, centre(rome))));
    QTRY_COMPARE(city->selOpts(), QStringList{ QStringLiteral("Rome") });
    QVERIFY(m_doc->haveSignData());
}

void TestQmlSecondWindowRealX::showWholePage()
{
    QQuickItem *view = find("pageView");
    QVERIFY(view);
    QVERIFY(m_x.click(onScreen(m_window, view->mapToScene(QPointF(8, view->height() / 2)).toPoint())));
    QVERIFY(m_x.key(QStringLiteral("ctrl+0")));
    settlePage(m_window);
}

QQuickWindow *TestQmlSecondWindowRealX::openSecondWindow()
{
    const MenuClicking::Clicker pointer = [this](const QPoint &at) { return m_x.click(onScreen(m_window, at)); };
    if (!MenuClicking::clickEntry(m_window, QStringLiteral("窗口"), QStringLiteral("新建窗口"), pointer))
        return nullptr;
    QQuickWindow *second = nullptr;
    if (!QTest::qWaitFor([&] { return (second = secondWindow()) && second->isExposed(); }, 10000))
        return nullptr;
    if (!MainWindowTab::waitForOpens(second) || !QTest::qWaitFor([&] { return find("pageRow0", second); }, 10000))
        return nullptr;
    second->requestActivate();
    return QTest::qWaitForWindowActive(second, QuilloTest::kPatientWaitMs) ? second : nullptr;
}

void TestQmlSecondWindowRealX::addNote(QQuickWindow *window, KyDocument *doc, qreal y, const QString &text)
{
    QQuickItem *tool = find("annotToolBtn", window);
    QVERIFY(tool);
    QVERIFY(m_x.click(onScreen(window, centre(tool))));
    QTRY_COMPARE(doc->readerType(), KySignType::Annoting);
    settlePage(window);
    QVERIFY(m_x.click(onScreen(window, at(470, y, window))));
    QPointer<QQuickItem> content;
    QTRY_VERIFY((content = find("annotContent", window)) && content->hasActiveFocus());
    QVERIFY(m_x.type(text));
    QTRY_COMPARE(content->property("text").toString(), text);
    // A click away on the page's left margin.
    QVERIFY(m_x.click(onScreen(window, at(20, 150, window))));
    QTRY_VERIFY(!find("replyThread", window));
}

void TestQmlSecondWindowRealX::openFormBesideANote(const QString &formPath, const QString &ownPath,
                                                   QPointer<QQuickWindow> *second, QPointer<KyDocument> *own)
{
    openFormWithAChange(formPath);
    if (QTest::currentTestFailed())
        return;
    *second = openSecondWindow();
    QVERIFY(*second);
    QVERIFY(QuilloTest::makePdf(ownPath, 1));
    *own = MainWindowTab::open(*second, ownPath);
    QVERIFY(*own);
    QTRY_VERIFY(find("pageRow0", *second));
    KyDocument *shown = m_doc;
    m_doc = *own; // the page points of at() are the own file's
    addNote(*second, *own, 120, QStringLiteral("own note"));
    m_doc = shown;
}

void TestQmlSecondWindowRealX::answerNextBox(const RealXServer &x, const QString &answer, int timeoutMs,
                                             std::function<void(QMessageBox *)> seen, std::function<void()> gone)
{
    const RealXServer *server = &x;
    DialogTyping::onNextModal(
        "QMessageBox",
        [server, answer, seen, gone](QWidget *widget) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            seen(box);
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer) {
                    if (gone)
                        QObject::connect(box, &QDialog::finished, box, gone);
                    server->click(button->mapToGlobal(button->rect().center()));
                    return;
                }
            }
            server->key(QStringLiteral("Escape"));
        },
        nullptr, timeoutMs);
}

void TestQmlSecondWindowRealX::closeByWindowManager(QQuickWindow *window, const QString &answer,
                                                    const std::shared_ptr<QStringList> &asked)
{
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    answerNextBox(m_x, answer, 4000, [asked](QMessageBox *box) {
        asked->append(box->text());
        asked->append(box->informativeText());
        for (QAbstractButton *button : box->buttons())
            asked->append(button->text());
    });
    QVERIFY(m_x.key(QStringLiteral("alt+F4")));
    // The question, if one comes, is answered within the watch's time.
    QTest::qWait(4500);
}

void TestQmlSecondWindowRealX::quitByKeyboard(QQuickWindow *window, const QStringList &answers,
                                              const std::shared_ptr<QStringList> &asked)
{
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    const RealXServer *x = &m_x;
    auto answer = std::make_shared<std::function<void(int)>>();
    *answer = [asked, answers, x, answer](int turn) {
        if (turn >= answers.size())
            return;
        // The next question is looked for once this one has gone.
        answerNextBox(
            *x, answers.at(turn), 6000, [asked](QMessageBox *box) { asked->append(box->text()); },
            [answer, turn] {
                if (*answer)
                    (*answer)(turn + 1);
            });
    };
    (*answer)(0);
    QVERIFY(m_x.key(QStringLiteral("ctrl+q")));
    QTest::qWait(6500);
    *answer = nullptr;
}

void TestQmlSecondWindowRealX::closeTab(QQuickWindow *window, const QString &how, const QString &answer,
                                        const std::shared_ptr<QStringList> &asked)
{
    window->raise();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));
    answerNextBox(m_x, answer, 4000, [asked](QMessageBox *box) {
        asked->append((box->text() + QLatin1Char(' ') + box->informativeText()).trimmed());
    });
    if (how == QLatin1String("ctrl+w")) {
        QVERIFY(m_x.key(QStringLiteral("ctrl+w")));
    } else {
        // The close icon shows while the pointer is over the tab.
        QQuickItem *tab = find("tab0", window);
        QVERIFY(tab);
        QVERIFY(m_x.move(onScreen(window, centre(tab))));
        QTest::qWait(200);
        QVERIFY(m_x.click(onScreen(window, tab->mapToScene(QPointF(tab->width() - 16, tab->height() / 2)).toPoint())));
    }
    // The question, if one comes, is answered within the watch's time.
    QTest::qWait(4500);
}

void TestQmlSecondWindowRealX::closingTheSecondWindowKeepsTheFirstOnesForm()
{
    const QString path = m_dir.filePath(QStringLiteral("form.pdf"));
    openFormWithAChange(path);
    if (QTest::currentTestFailed())
        return;
    KyDocument *doc = m_doc;
    // The form as drawn in the main window: the fields' values and items.
    const QString drawnBefore = formDrawn(m_window);
    QVERIFY2(drawnBefore.isEmpty(), qPrintable(drawnBefore));
    addNote(m_window, doc, 120, QStringLiteral("first window note"));
    if (QTest::currentTestFailed())
        return;
    const QDateTime written = QFileInfo(path).lastModified();

    QPointer<QQuickWindow> second = openSecondWindow();
    QVERIFY(second);
    QCOMPARE(KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)), doc);
    // The new window shows the document as it is, at once: the file is not
    // read again under the edits.
    QTest::qWait(500);
    const QString drawnThere = formDrawn(second);
    QVERIFY2(drawnThere.isEmpty(), qPrintable(QStringLiteral("in the new window, ") + drawnThere));
    QCOMPARE(field(doc, QStringLiteral("city"))->selOpts(), QStringList{ QStringLiteral("Rome") });
    addNote(second, doc, 200, QStringLiteral("second window note"));
    if (QTest::currentTestFailed())
        return;

    // Closing the window loses nothing of a document the first one shows: a
    // question, if one comes anyway, is answered as in the user's report.
    const auto asked = std::make_shared<QStringList>();
    closeByWindowManager(second, QStringLiteral("不保存并退出"), asked);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!second);
    QVERIFY(m_window->isVisible());

    // The first window shows the document as it is: the values of the file,
    // the city chosen, the note put in the other window, and the save button
    // enabled for these edits.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    showWholePage();
    QTest::qWait(300);
    const QString drawnAfter = formDrawn(m_window);
    QVERIFY2(drawnAfter.isEmpty(), qPrintable(QStringLiteral("after the second window closed, %1; asked: %2")
                                                  .arg(drawnAfter, asked->join(QStringLiteral(" | ")))));
    KyFormModel *name = field(doc, QStringLiteral("name"));
    KyFormModel *city = field(doc, QStringLiteral("city"));
    QVERIFY(name && city);
    QCOMPARE(name->value(), QStringLiteral("Hello World"));
    QCOMPARE(city->selOpts(), QStringList{ QStringLiteral("Rome") });
    QQuickItem *sizeValue = find("formComboValue");
    QVERIFY(sizeValue);
    QCOMPARE(sizeValue->property("text").toString(), QStringLiteral("M"));
    QCOMPARE(findAll("formListBoxRow").size(), 4);
    QVERIFY(doc->haveSignData());
    QQuickItem *save = find("saveBtn");
    QVERIFY(save && save->isEnabled());
    // Nothing asked: nothing was to be lost.
    QVERIFY2(asked->isEmpty(), qPrintable(asked->join(QStringLiteral(" | "))));

    // A new name typed, and Ctrl+S writes it with the other edits.
    QQuickItem *area = FormReader::fillArea(m_window->contentItem(), name);
    QVERIFY(area);
    QVERIFY(m_x.click(onScreen(m_window, centre(area))));
    QPointer<QQuickItem> editor;
    QTRY_VERIFY((editor = find("formFillEditor")) && editor->hasActiveFocus());
    QVERIFY(m_x.key(QStringLiteral("ctrl+a")));
    QVERIFY(m_x.type(QStringLiteral("After close")));
    QTRY_COMPARE(editor->property("text").toString(), QStringLiteral("After close"));
    QVERIFY(m_x.click(onScreen(m_window, at(20, 500))));
    QTRY_COMPARE(name->value(), QStringLiteral("After close"));
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData(), 15000);
    QVERIFY(QFileInfo(path).lastModified() != written);

    const QJsonObject saved = FormDrawings::widgets(path);
    QCOMPARE(saved.value(QStringLiteral("name")).toObject().value(QStringLiteral("V")).toString(),
             QStringLiteral("After close"));
    QCOMPARE(saved.value(QStringLiteral("city")).toObject().value(QStringLiteral("V")).toString(), QStringLiteral("Rome"));
    QCOMPARE(saved.value(QStringLiteral("size")).toObject().value(QStringLiteral("V")).toString(), QStringLiteral("M"));
    QStringList notes;
    for (const QJsonValue &note : AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text")))
        notes << note.toObject().value(QStringLiteral("contents")).toString();
    notes.sort();
    QCOMPARE(notes, QStringList({ QStringLiteral("first window note"), QStringLiteral("second window note") }));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void TestQmlSecondWindowRealX::closingTheSecondWindowAsksAboutWhatClosesWithIt_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("noteSaved");
    QTest::newRow("cancel") << QStringLiteral("取消") << false << false;
    QTest::newRow("close without saving") << QStringLiteral("不保存并关闭窗口") << true << false;
    QTest::newRow("save and close") << QStringLiteral("保存并关闭窗口") << true << true;
}

// The second window shows the form the first one shows, and a file of its
// own with a note put there, both unsaved: Alt+F4 asks about the one file
// that closes with the window, and its buttons say so.
void TestQmlSecondWindowRealX::closingTheSecondWindowAsksAboutWhatClosesWithIt()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, noteSaved);
    const QString formPath = m_dir.filePath(QStringLiteral("shared-%1.pdf").arg(QTest::currentDataTag()));
    const QString ownPath = m_dir.filePath(QStringLiteral("own-%1.pdf").arg(QTest::currentDataTag()));
    QPointer<QQuickWindow> second;
    QPointer<KyDocument> own;
    openFormBesideANote(formPath, ownPath, &second, &own);
    if (QTest::currentTestFailed())
        return;
    KyDocument *form = m_doc;
    QVERIFY(own->haveSignData());

    const auto asked = std::make_shared<QStringList>();
    closeByWindowManager(second, answer, asked);
    if (QTest::currentTestFailed())
        return;
    // The question names the document that closes with the window.
    const QStringList expected = { QStringLiteral("您有 1 个未保存的文档。"),
                                   QFileInfo(ownPath).fileName()
                                       + QStringLiteral("\n\n这些文档只在此窗口中打开，关闭窗口会一并关闭它们。"
                                                        "您希望如何处理这些未保存的文档？") };
    QVERIFY2(asked->mid(0, 2) == expected, qPrintable(asked->join(QStringLiteral(" | "))));
    QStringList buttons = asked->mid(2);
    buttons.sort();
    QStringList wanted = { QStringLiteral("保存并关闭窗口"), QStringLiteral("不保存并关闭窗口"), QStringLiteral("取消") };
    wanted.sort();
    QCOMPARE(buttons, wanted);

    if (closes) {
        QTRY_VERIFY(!second);
        QTRY_VERIFY(!own);
    } else {
        QTest::qWait(300);
        QVERIFY(second && second->isVisible());
        QVERIFY(own && own->haveSignData());
    }
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(ownPath), QStringLiteral("Text"));
    QCOMPARE(notes.size(), noteSaved ? 1 : 0);
    // The form the first window shows keeps its edit, whatever the answer.
    QVERIFY(form->haveSignData());
    KyFormModel *city = field(form, QStringLiteral("city"));
    QVERIFY(city);
    QCOMPARE(city->selOpts(), QStringList{ QStringLiteral("Rome") });
    QCOMPARE(findAll("formListBoxRow").size(), 4);
}

// A second window of a document zooms and chooses its tool on its own: zoomed
// in with its button and Ctrl+wheel, the first keeps its zoom (its page
// items, and the page as drawn); its note tool leaves the first reading; a
// note placed there lands on the page point clicked at its zoom, and the first
// window shows it.
void TestQmlSecondWindowRealX::eachWindowHasItsOwnZoomAndTool()
{
    const QString path = m_dir.filePath(QStringLiteral("views.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    showWholePage();
    KyDocument *doc = m_doc;
    const QSizeF pageSize = doc->getPageSize(0);
    QPointer<PdfImageItem> firstPage = pageOne(m_window);
    QVERIFY(firstPage);
    const QSizeF firstSize = firstPage->size();
    const QRect firstOnScreen = firstPage->mapRectToScene(firstPage->boundingRect()).toRect();
    KyViewState *firstView = viewState(m_window);
    QVERIFY(firstView);
    const float firstScale = firstView->renderScale();
    QVERIFY(std::abs(firstSize.width() - pageSize.width() * firstScale) <= 1);

    QPointer<QQuickWindow> second = openSecondWindow();
    QVERIFY(second);
    settlePage(second);
    KyViewState *secondView = viewState(second);
    QVERIFY(secondView && secondView != firstView);

    // Zoomed in as a user does: the zoom-in button, then Ctrl with the wheel
    // turned twice over the page.
    QQuickItem *zoomIn = find("zoomInBtn", second);
    QVERIFY(zoomIn);
    const qreal widthBefore = pageOne(second)->width();
    QVERIFY(m_x.click(onScreen(second, centre(zoomIn))));
    QTRY_VERIFY(pageOne(second) && pageOne(second)->width() > widthBefore * 1.3);
    QQuickItem *secondPageView = find("pageView", second);
    QVERIFY(m_x.wheel(onScreen(second, centre(secondPageView)), 2, QStringLiteral("ctrl")));
    QTRY_VERIFY(pageOne(second) && pageOne(second)->width() > widthBefore * 1.6);
    settlePage(second);
    PdfImageItem *secondPage = pageOne(second);
    const qreal secondScale = secondPage->width() / pageSize.width();
    QVERIFY2(std::abs(secondScale - secondView->renderScale()) < 0.01,
             qPrintable(QStringLiteral("%1 %2").arg(secondScale).arg(secondView->renderScale())));
    QVERIFY(secondScale > firstScale * 1.6);

    // The first window keeps its zoom: its view, its page item, and the page
    // as the screen shows it.
    QTest::qWait(300);
    QCOMPARE(firstView->renderScale(), firstScale);
    QVERIFY(firstPage);
    QCOMPARE(firstPage->size(), firstSize);
    QCOMPARE(firstPage->mapRectToScene(firstPage->boundingRect()).toRect(), firstOnScreen);
    const QRect drawn = pageDrawnIn(m_window, firstOnScreen.top() + firstOnScreen.height() / 8);
    QVERIFY2(std::abs(drawn.left() - firstOnScreen.left()) <= 2 && std::abs(drawn.width() - firstOnScreen.width()) <= 3,
             qPrintable(QStringLiteral("the page is drawn %1 wide at %2, its item is %3 wide at %4")
                            .arg(drawn.width()).arg(drawn.left()).arg(firstOnScreen.width()).arg(firstOnScreen.left())));

    // The note tool chosen in the second window leaves the first one reading:
    // a click on its page makes no note.
    QQuickItem *noteTool = find("annotToolBtn", second);
    QVERIFY(noteTool);
    QVERIFY(m_x.click(onScreen(second, centre(noteTool))));
    QTRY_COMPARE(secondView->readerType(), KySignType::Annoting);
    QCOMPARE(firstView->readerType(), KySignType::Normal);
    // The windows lie over each other: the first is brought up to be clicked.
    m_window->raise();
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QVERIFY(m_x.click(onScreen(m_window, at(300, 300, m_window))));
    QTest::qWait(800);
    QCOMPARE(doc->getSignDataWithPage(0).size(), 0);
    QVERIFY(!find("annotContent", m_window));
    QCOMPARE(firstView->readerType(), KySignType::Normal);
    QCOMPARE(secondView->readerType(), KySignType::Annoting);
    QCOMPARE(firstPage->size(), firstSize);

    // A note placed in the second window, at its zoom, where its page view's
    // centre is; the page point under it is read from the page on the screen.
    second->raise();
    second->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(second, QuilloTest::kPatientWaitMs));
    secondPage = pageOne(second);
    QVERIFY(secondPage);
    const QPointF clicked = secondPageView->mapToScene(QPointF(secondPageView->width() / 2, secondPageView->height() / 2));
    const QPointF inPage = secondPage->mapFromScene(clicked) * (pageSize.width() / secondPage->width());
    QVERIFY(inPage.x() > 30 && inPage.x() < pageSize.width() - 30 && inPage.y() > 30 && inPage.y() < pageSize.height() - 30);
    QVERIFY(m_x.click(onScreen(second, clicked.toPoint())));
    QPointer<QQuickItem> content;
    QTRY_VERIFY((content = find("annotContent", second)) && content->hasActiveFocus());
    QVERIFY(m_x.type(QStringLiteral("second window note")));
    QTRY_COMPARE(content->property("text").toString(), QStringLiteral("second window note"));
    QTRY_COMPARE(secondView->readerType(), KySignType::Normal);
    // A click away on the paper, below the note and its pop-up.
    QQuickItem *thread = find("replyThread", second);
    QVERIFY(thread);
    const QRectF threadRect = thread->mapRectToScene(QRectF(0, 0, thread->width(), thread->height()));
    const QPointF away(clicked.x(), threadRect.bottom() + 60);
    QVERIFY(secondPageView->contains(secondPageView->mapFromScene(away)));
    QVERIFY(m_x.click(onScreen(second, away.toPoint())));
    QTRY_VERIFY(!find("replyThread", second));
    QCOMPARE(firstView->renderScale(), firstScale);
    QCOMPARE(firstView->readerType(), KySignType::Normal);

    // The first window shows the note where the page has it, at its own zoom.
    const qreal offset = 11.5 / secondScale; // the note's corner lies up and left of the click
    const QPointF corner = inPage - QPointF(offset, offset);
    QQuickItem *overlay = nullptr;
    QTRY_VERIFY([&] {
        for (QQuickItem *layer : findAll("editOverlay", m_window)) {
            // The edit layer of page 1 holds the overlay.
            if (layer->parentItem() && layer->parentItem()->property("page").toInt() == 0)
                overlay = layer;
        }
        return overlay != nullptr;
    }());
    QQuickItem *shown = nullptr;
    for (QQuickItem *child : overlay->childItems()) {
        if (child->property("signData").value<QObject *>())
            shown = child;
    }
    QVERIFY(shown);
    QVERIFY2(std::abs(shown->x() - corner.x() * firstScale) <= 2 && std::abs(shown->y() - corner.y() * firstScale) <= 2,
             qPrintable(QStringLiteral("shown at %1,%2, the page has it at %3,%4")
                            .arg(shown->x()).arg(shown->y()).arg(corner.x() * firstScale).arg(corner.y() * firstScale)));

    // Saved: the note lies on the page point clicked in the second window.
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData(), 15000);
    const QJsonArray notes = AnnotDump::ofSubtype(AnnotDump::annotations(path), QStringLiteral("Text"));
    QCOMPARE(notes.size(), 1);
    const QJsonObject note = notes.at(0).toObject();
    QCOMPARE(note.value(QStringLiteral("contents")).toString(), QStringLiteral("second window note"));
    const QJsonArray rect = note.value(QStringLiteral("rect")).toArray();
    QCOMPARE(rect.size(), 4);
    // The note is 20 points square with its corner up and left of the click;
    // its centre is where the file has it.
    const QPointF centreInFile((rect.at(0).toDouble() + rect.at(2).toDouble()) / 2,
                               (rect.at(1).toDouble() + rect.at(3).toDouble()) / 2);
    const QPointF centreWanted(corner.x() + 10, pageSize.height() - corner.y() - 10);
    QVERIFY2(std::abs(centreInFile.x() - centreWanted.x()) <= 1.0 && std::abs(centreInFile.y() - centreWanted.y()) <= 1.0,
             qPrintable(QStringLiteral("the note's rectangle is %1 %2 %3 %4; its centre should be at %5,%6")
                            .arg(rect.at(0).toDouble()).arg(rect.at(1).toDouble()).arg(rect.at(2).toDouble())
                            .arg(rect.at(3).toDouble()).arg(centreWanted.x()).arg(centreWanted.y())));
}

// A new window of a document zoomed in lays its page out at its own zoom: the
// page item's size agrees with the zoom its box and its form fields show.
void TestQmlSecondWindowRealX::aNewWindowShowsThePageAtItsZoom()
{
    const QString path = m_dir.filePath(QStringLiteral("zoomed.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    // As the document opens: fitted to the window's width, well over 100 %.
    settlePage(m_window);
    const QSizeF pageSize = m_doc->getPageSize(0);
    KyViewState *firstView = viewState(m_window);
    QVERIFY(firstView);
    QVERIFY2(firstView->renderScale() > 1.3, qPrintable(QString::number(firstView->renderScale())));

    QPointer<QQuickWindow> second = openSecondWindow();
    QVERIFY(second);
    settlePage(second);
    KyViewState *secondView = viewState(second);
    QVERIFY(secondView && secondView != firstView);
    const float zoom = secondView->renderScale();
    QVERIFY2(zoom > 1.3, qPrintable(QString::number(zoom)));
    PdfImageItem *page = pageOne(second);
    QVERIFY(page);
    QVERIFY2(std::abs(page->width() - pageSize.width() * zoom) <= 1,
             qPrintable(QStringLiteral("the page is %1 wide at %2 (%3 points)")
                            .arg(page->width()).arg(zoom).arg(pageSize.width())));
}

// Ctrl+Q quits the program as a user expects of it: each window closes,
// asking about the documents that close with it, the other windows first; a
// question cancelled ends the quit there, with every window and edit kept.
void TestQmlSecondWindowRealX::ctrlQClosesEveryWindowAskingFirst()
{
    const QString formPath = m_dir.filePath(QStringLiteral("quit-form.pdf"));
    const QString ownPath = m_dir.filePath(QStringLiteral("quit-own.pdf"));
    QPointer<QQuickWindow> second;
    QPointer<KyDocument> own;
    openFormBesideANote(formPath, ownPath, &second, &own);
    if (QTest::currentTestFailed())
        return;
    QPointer<KyDocument> form = m_doc;

    // The second window's question, cancelled: nothing closes.
    auto asked = std::make_shared<QStringList>();
    quitByKeyboard(m_window, { QStringLiteral("取消") }, asked);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(*asked, QStringList{ QStringLiteral("您有 1 个未保存的文档。") });
    QVERIFY(second && second->isVisible() && m_window->isVisible());
    QVERIFY(own && own->haveSignData() && form && form->haveSignData());

    // Again: the second window closes without its note, then the main
    // window asks about the form, which is cancelled; the form keeps its edit.
    asked = std::make_shared<QStringList>();
    quitByKeyboard(m_window, { QStringLiteral("不保存并关闭窗口"), QStringLiteral("取消") }, asked);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(*asked, QStringList({ QStringLiteral("您有 1 个未保存的文档。"), QStringLiteral("您有 1 个未保存的文档。") }));
    QTRY_VERIFY(!second);
    QTRY_VERIFY(!own);
    QVERIFY(m_window->isVisible());
    QVERIFY(form && form->haveSignData());
    QCOMPARE(AnnotDump::ofSubtype(AnnotDump::annotations(ownPath), QStringLiteral("Text")).size(), 0);
}

void TestQmlSecondWindowRealX::closingOneViewOfADocumentAsksNothing_data()
{
    QTest::addColumn<bool>("inTheNewWindow");
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+W in the new window") << true << QStringLiteral("ctrl+w");
    QTest::newRow("the tab's close button in the first window") << false << QStringLiteral("button");
}

// The form, changed, shown in both windows: closing its tab in one of them
// closes that view only, with no question; the other window still shows the
// form with its change. Closing the last view asks, and "保存" writes the
// change (pikepdf, qpdf).
void TestQmlSecondWindowRealX::closingOneViewOfADocumentAsksNothing()
{
    QFETCH(bool, inTheNewWindow);
    QFETCH(QString, how);
    const QString path = m_dir.filePath(QStringLiteral("one view %1.pdf").arg(QTest::currentDataTag()));
    openFormWithAChange(path);
    if (QTest::currentTestFailed())
        return;
    QPointer<KyDocument> doc = m_doc;
    QPointer<QQuickWindow> second = openSecondWindow();
    QVERIFY(second);
    QCOMPARE(KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path)), doc.data());
    settlePage(second);
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    QQuickWindow *closing = inTheNewWindow ? second.data() : m_window;
    QQuickWindow *staying = inTheNewWindow ? m_window : second.data();
    auto asked = std::make_shared<QStringList>();
    closeTab(closing, how, QStringLiteral("取消"), asked);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(asked->isEmpty(), qPrintable(QStringLiteral("asked: ") + asked->join(QStringLiteral(" | "))));
    if (inTheNewWindow)
        QTRY_VERIFY(!second); // its last tab closed, the window goes
    else
        QTRY_VERIFY(!find("tab0", m_window));
    // The other window shows the form with its change; the file is untouched.
    QVERIFY(doc && doc->haveSignData());
    QVERIFY(staying && staying->isVisible());
    QVERIFY(find("tab0", staying));
    KyFormModel *city = field(doc, QStringLiteral("city"));
    QVERIFY(city);
    QCOMPARE(city->selOpts(), QStringList{ QStringLiteral("Rome") });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();

    // The last view: its close asks, and the change is saved.
    asked = std::make_shared<QStringList>();
    closeTab(staying, QStringLiteral("ctrl+w"), QStringLiteral("保存"), asked);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(*asked, QStringList{ QStringLiteral("文档已修改, 是否保存？") });
    QTRY_VERIFY(!doc);
    const QJsonObject saved = FormDrawings::widgets(path);
    QCOMPARE(saved.value(QStringLiteral("city")).toObject().value(QStringLiteral("V")).toString(), QStringLiteral("Rome"));
    QCOMPARE(saved.value(QStringLiteral("name")).toObject().value(QStringLiteral("V")).toString(),
             QStringLiteral("Hello World"));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    m_doc = nullptr;
}

QUILLO_REALX_TEST_MAIN(TestQmlSecondWindowRealX)

#include "tst_qmlsecondwindowrealx.moc"
