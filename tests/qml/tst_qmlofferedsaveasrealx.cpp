#include "quillotest.h"

#include "changedfiles.h"
#include "closeworkfixture.h"
#include "desktopperson.h"
#include "dialogtyping.h"
#include "kydocument.h"
#include "kymodal.h"
#include "menuclicking.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quickitems.h"
#include "realxserver.h"
#include "realxwindow.h"
#include "sanitizerwaits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

using namespace CloseWork;

// What another program did to a document's file while it was open: written
// over with other bytes. A page deletion or rotation (its window filled in
// with the mouse and keys), a password set (文件 › 使用密码进行保护) and the
// quit's "保存并退出" each say that the file is not written over and offer
// "另存为": the save dialog comes, a name is typed, and the new file holds
// the document with the change made (qpdf, pikepdf); the tab shows it and
// the quit goes on. Declining says what stays unsaved. A Ctrl+Q pressed
// while the box of a compressed copy shows quits once it is answered, and
// the copy shows a busy text while it is written.
class TestQmlOfferedSaveAsRealX : public CloseWorkFixture
{
    Q_OBJECT

public:
    explicit TestQmlOfferedSaveAsRealX(const RealXServer &x) : CloseWorkFixture(x) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pageChangeIsSavedElsewhere_data();
    void pageChangeIsSavedElsewhere();
    void passwordIsSetOnTheSavedCopy_data();
    void passwordIsSetOnTheSavedCopy();
    void quitGoesOnAfterTheSaveElsewhere();
    void quitPressedOverTheCompressionBoxQuits();

private:
    // A three-page file opened in a tab; another program then writes other
    // bytes over it (which it returns in *theirs). The tab's document, or null.
    KyDocument *openThenRewrite(const QString &path, QByteArray *theirs);
    // The person's answer to the box that offers "另存为": the button, then
    // (for "另存为") the name typed into the save dialog. *told gets the
    // box's text.
    static void answerOffer(DesktopPerson &person, const QString &button, const QString &target, QString *told);
};

void TestQmlOfferedSaveAsRealX::initTestCase()
{
    startWindow();
}

void TestQmlOfferedSaveAsRealX::init()
{
    startRow();
}

void TestQmlOfferedSaveAsRealX::cleanup()
{
    closeLeftWindows();
    closeAllTabs();
}

void TestQmlOfferedSaveAsRealX::cleanupTestCase()
{
    stopMainWindow();
}

KyDocument *TestQmlOfferedSaveAsRealX::openThenRewrite(const QString &path, QByteArray *theirs)
{
    if (!QuilloTest::makePdf(path, 3))
        return nullptr;
    const QString other = m_dir.filePath(QStringLiteral("theirs %1.pdf").arg(m_row));
    if (!OutsideTools::makeLabelledPdf(other, { QStringLiteral("Theirs") }))
        return nullptr;
    *theirs = ChangedFiles::contents(other);
    KyDocument *doc = open(path);
    if (!doc || !ChangedFiles::overwriteInPlace(path, *theirs))
        return nullptr;
    // The tab shows its first page before a window is opened over it.
    QTest::qWait(300);
    return doc;
}

void TestQmlOfferedSaveAsRealX::answerOffer(DesktopPerson &person, const QString &button, const QString &target,
                                            QString *told)
{
    person.then([] { return shownBox(QStringLiteral("请另存为")) != nullptr; },
                [button, told] {
                    QMessageBox *box = shownBox(QStringLiteral("请另存为"));
                    *told = box->text();
                    press(box, button);
                });
    if (button != QStringLiteral("另存为"))
        return;
    // The name is typed once the dialog shows and has the keyboard, a moment
    // after it came, as a person sees it.
    auto shown = std::make_shared<QElapsedTimer>();
    person.then(
        [shown] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || QApplication::activeWindow() != dialog) {
                shown->invalidate();
                return false;
            }
            if (!shown->isValid())
                shown->start();
            return shown->elapsed() > 300;
        },
        [target] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(DialogTyping::typeFileName(dialog, target));
        });
}

void TestQmlOfferedSaveAsRealX::pageChangeIsSavedElsewhere_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("answer");
    QTest::newRow("deleted, saved as") << QStringLiteral("delete") << QStringLiteral("另存为");
    QTest::newRow("rotated, saved as") << QStringLiteral("rotate") << QStringLiteral("另存为");
    QTest::newRow("deleted, not saved") << QStringLiteral("delete") << QStringLiteral("取消");
}

// 编辑 › 删除页面 (page 2) or 旋转 (pages 1 to 3, a quarter turn) on a file
// another program wrote over: the box offers "另存为", the save dialog takes
// the typed name, and that file has the change (qpdf, pikepdf); the tab now
// shows it, with nothing left unsaved, and the other program's file is as it
// wrote it. "取消" says that the change is not saved, and keeps it.
void TestQmlOfferedSaveAsRealX::pageChangeIsSavedElsewhere()
{
    QFETCH(QString, edit);
    QFETCH(QString, answer);
    const QString path = m_dir.filePath(QStringLiteral("notedoc %1.pdf").arg(m_row));
    QByteArray theirs;
    QPointer<KyDocument> doc = openThenRewrite(path, &theirs);
    QVERIFY(doc);
    const QString target = m_dir.filePath(QStringLiteral("kept %1.pdf").arg(m_row));

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString told;
    answerOffer(person, answer, target, &told);
    QString notSaved;
    if (answer != QStringLiteral("另存为")) {
        person.then([] { return shownBox(QStringLiteral("页面已修改")) != nullptr; },
                    [&notSaved] {
                        QMessageBox *box = shownBox(QStringLiteral("页面已修改"));
                        notSaved = box->text();
                        press(box, QStringLiteral("确定"));
                    });
    }
    if (edit == QLatin1String("delete")) {
        QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("编辑"), QStringLiteral("删除页面")));
        const QPointer<QQuickWindow> window = RealXWindow::shownWindow(QStringLiteral("删除页面"));
        QVERIFY(window);
        QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("rangeChoice"))));
        QTRY_VERIFY(QuickItems::find(window->contentItem(), QStringLiteral("rangeStart"))->isEnabled());
        QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeStart"), QStringLiteral("2")));
        QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeEnd"), QStringLiteral("2")));
        QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("okButton"))));
    } else {
        QQuickItem *button = visibleItem(QStringLiteral("rotatePageBtn"));
        QVERIFY(button);
        QVERIFY(m_x.click(onScreen(centre(button))));
        const QPointer<QQuickWindow> window = RealXWindow::shownWindow(QStringLiteral("旋转页面"));
        QVERIFY(window);
        QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("angle90"))));
        QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("rangeChoice"))));
        QTRY_VERIFY(QuickItems::find(window->contentItem(), QStringLiteral("rangeStart"))->isEnabled());
        QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeStart"), QStringLiteral("1")));
        QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("rangeEnd"), QStringLiteral("3")));
        QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("okButton"))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 60000 * QuilloTest::kSanitizerSlowdown);
    KyModal::setUnattended(true);
    QCOMPARE(told, QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为"));
    QVERIFY(doc);
    // The other program's file is as it wrote it.
    QCOMPARE(ChangedFiles::contents(path), theirs);

    if (answer != QStringLiteral("另存为")) {
        QVERIFY2(notSaved.contains(QStringLiteral("尚未保存")), qPrintable(notSaved));
        QVERIFY(!QFile::exists(target));
        // The change stays in the window, to be saved.
        QCOMPARE(doc->getPageCount(), 2);
        QVERIFY(doc->haveSignData());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && !doc->haveSignData(), 30000 * QuilloTest::kSanitizerSlowdown);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    if (edit == QLatin1String("delete")) {
        QCOMPARE(OutsideTools::pageCount(target), 2);
        QCOMPARE(PdfCheck::pikepdf(QStringLiteral("import sys, json, pikepdf\n"
                                                  "print(json.dumps({'pages': len(pikepdf.open(sys.argv[1]).pages)}))\n"),
                                   target)
                     .toObject()
                     .value(QStringLiteral("pages"))
                     .toInt(),
                 2);
    } else {
        QCOMPARE(OutsideTools::pageCount(target), 3);
        // The window turns the pages counter-clockwise.
        QCOMPARE(PdfCheck::rotations(target), (QJsonObject{ { QStringLiteral("270"), 3 } }));
    }
    // The tab is the new file's.
    QTRY_COMPARE(QUrl(tabFile(0)).toLocalFile(), target);
}

void TestQmlOfferedSaveAsRealX::passwordIsSetOnTheSavedCopy_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("saved as") << QStringLiteral("另存为");
    QTest::newRow("not saved") << QStringLiteral("取消");
}

// 文件 › 使用密码进行保护, the open password typed twice, 确定, on a file
// another program wrote over: "另存为" and a name typed into the save
// dialog write the document there protected (qpdf with and without the
// password, pikepdf), and the tab shows it; "取消" says the password is not
// set, and nothing is written.
void TestQmlOfferedSaveAsRealX::passwordIsSetOnTheSavedCopy()
{
    QFETCH(QString, answer);
    const QString path = m_dir.filePath(QStringLiteral("protected %1.pdf").arg(m_row));
    QByteArray theirs;
    QPointer<KyDocument> doc = openThenRewrite(path, &theirs);
    QVERIFY(doc);
    const QString target = m_dir.filePath(QStringLiteral("protected copy %1.pdf").arg(m_row));
    const QString password = QStringLiteral("secret%1").arg(m_row);

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString told;
    answerOffer(person, answer, target, &told);
    QString notSet;
    if (answer != QStringLiteral("另存为")) {
        person.then([] { return shownBox(QStringLiteral("未设置密码")) != nullptr; },
                    [&notSet] {
                        QMessageBox *box = shownBox(QStringLiteral("未设置密码"));
                        notSet = box->text();
                        press(box, QStringLiteral("确定"));
                    });
    }
    QVERIFY(RealXWindow::clickMenuEntry(m_x, m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    const QPointer<QQuickWindow> window = RealXWindow::shownWindow(QStringLiteral("密码设置"));
    QVERIFY(window);
    QVERIFY(window->property("openChoice").toBool());
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("newField"), password));
    QVERIFY(RealXWindow::typeInto(m_x, window, QStringLiteral("repeatField"), password));
    QVERIFY(RealXWindow::click(m_x, QuickItems::find(window->contentItem(), QStringLiteral("confirmButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 60000 * QuilloTest::kSanitizerSlowdown);
    QCOMPARE(told, QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为"));
    QCOMPARE(ChangedFiles::contents(path), theirs);

    if (answer != QStringLiteral("另存为")) {
        KyModal::setUnattended(true);
        QVERIFY2(notSet.contains(QStringLiteral("未设置密码")), qPrintable(notSet));
        QVERIFY(!QFile::exists(target));
        // The password window stays, for the user to cancel or try again.
        QVERIFY(window && window->isVisible());
        return;
    }
    KyModal::setUnattended(true);
    // The password window closes: the password is set.
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 30000);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report, password), qPrintable(report));
    QVERIFY2(!OutsideTools::qpdfCheck(target, &report), "the copy opens without the password");
    const QJsonValue pages = PdfCheck::pikepdf(
        QStringLiteral("import sys, json, pikepdf\n"
                       "pdf = pikepdf.open(sys.argv[1], password='%1')\n"
                       "print(json.dumps({'pages': len(pdf.pages) if pdf.is_encrypted else -1}))\n")
            .arg(password),
        target);
    QCOMPARE(pages.toObject().value(QStringLiteral("pages")).toInt(), 3);
    QTRY_COMPARE(QUrl(tabFile(0)).toLocalFile(), target);
    QVERIFY(doc && !doc->haveSignData());
}

// A note not saved, the file written over by another program, Ctrl+Q: the
// quit question's "保存并退出", then the box's "另存为" and a name typed in
// the save dialog: the note is in that file (pikepdf) and the program quits.
void TestQmlOfferedSaveAsRealX::quitGoesOnAfterTheSaveElsewhere()
{
    const QString notePath = openNoteTab();
    QVERIFY(!notePath.isEmpty());
    const QByteArray theirs = fileBytes(m_dir.filePath(QStringLiteral("note%1.pdf").arg(m_row)));
    QVERIFY(!theirs.isEmpty());
    QVERIFY(QuilloTest::makePdf(m_dir.filePath(QStringLiteral("other %1.pdf").arg(m_row)), 1));
    const QByteArray other = fileBytes(m_dir.filePath(QStringLiteral("other %1.pdf").arg(m_row)));
    QVERIFY(other != theirs);
    QVERIFY(ChangedFiles::overwriteInPlace(notePath, other));
    const QString target = m_dir.filePath(QStringLiteral("note saved elsewhere %1.pdf").arg(m_row));

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    person.then([] { return shownBox(QStringLiteral("未保存的文档")) != nullptr; },
                [] { press(shownBox(QStringLiteral("未保存的文档")), QStringLiteral("保存并退出")); });
    QString told;
    answerOffer(person, QStringLiteral("另存为"), target, &told);
    QVERIFY(m_x.key(QStringLiteral("ctrl+q")));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 60000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000 * QuilloTest::kSanitizerSlowdown);
    KyModal::setUnattended(true);
    QCOMPARE(told, QStringLiteral("文件已被其他程序修改，为免覆盖其内容，未保存到原文件，请另存为"));
    QCOMPARE(fileBytes(notePath), other);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    const QStringList notes = NoteFixtures::savedNoteTexts(target);
    QVERIFY2(notes.contains(QStringLiteral("kept note %1").arg(m_row)), qPrintable(notes.join('\n')));
}

// 文件 › 另存为缩小大小的PDF: a busy text shows under the page while the copy
// is written; Ctrl+Q pressed while its "压缩完成" box shows, then "确定": the
// program quits, and the copy is whole (qpdf).
void TestQmlOfferedSaveAsRealX::quitPressedOverTheCompressionBoxQuits()
{
    const QString longPath = m_dir.filePath(QStringLiteral("pictures%1.pdf").arg(m_row));
    QPointer<KyDocument> doc = openPicturesDocument(longPath);
    QVERIFY(doc);
    const QString smaller = m_dir.filePath(QStringLiteral("smaller %1.pdf").arg(m_row));

    KyModal::setUnattended(false);
    DesktopPerson person(m_x);
    QString busyText;
    nameCompressedCopy(person, doc, smaller, [&] {
        QQuickItem *strip = visibleItem(QStringLiteral("compressProgress"));
        QQuickItem *text = strip ? QuickItems::find(strip, "busyStripText") : nullptr;
        busyText = text ? text->property("text").toString() : QStringLiteral("(none)");
    });
    QString done;
    bool quitSent = false;
    // The keys go to the box, which has the focus.
    person.then(
        [] {
            QMessageBox *box = shownBox(QStringLiteral("压缩完成"));
            return box && box->windowHandle() && QGuiApplication::focusWindow() == box->windowHandle();
        },
        [&] {
                    done = shownBox()->text();
                    person.key(QStringLiteral("ctrl+q"), [&quitSent] { quitSent = true; });
                });
    person.then([&] { return quitSent && shownBox(QStringLiteral("压缩完成")) != nullptr; },
                [] { press(shownBox(QStringLiteral("压缩完成")), QStringLiteral("确定")); });
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("另存为缩小大小的PDF")));
    QTRY_VERIFY_WITH_TIMEOUT(person.stepsLeft() == 0, 120000 * QuilloTest::kSanitizerSlowdown);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 30000 * QuilloTest::kSanitizerSlowdown);
    KyModal::setUnattended(true);
    QCOMPARE(busyText, QStringLiteral("正在压缩文件，生成缩小大小的副本…"));
    QVERIFY2(done.startsWith(QStringLiteral("压缩完成")), qPrintable(done));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(smaller, &report), qPrintable(report));
    QCOMPARE(OutsideTools::pageCount(smaller), OutsideTools::pageCount(longPath));
}

QUILLO_REALX_TEST_MAIN(TestQmlOfferedSaveAsRealX)

#include "tst_qmlofferedsaveasrealx.moc"
