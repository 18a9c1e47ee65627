#include "quillotest.h"

#include "kydocument.h"
#include "kysigndata.h"
#include "mainwindowfixture.h"
#include "outsidetools.h"
#include "pdfcheck.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>

// Text put on a page in the main window as a user puts it: the 文本 tool of
// the edit bar and the 文本框 tool of the annotation bar, typed into with the
// keyboard at the document's default font and saved with Ctrl+S; the saved
// file is read with pdftotext. The text settings name the font the file gets,
// and the free text's settings pop-up leaves the annotation panel's header free.
class TestQmlTextJourneys : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void textTypedWithTheTextToolIsSaved();
    void freeTextSettingsNameItsFontAndLeaveTheListHeaderFree();
    void aFamilyChosenInTheListIsSavedInItsRegularFace_data();
    void aFamilyChosenInTheListIsSavedInItsRegularFace();

private:
    void placeTextBox(const QString &path, KySignData **box);

    QTemporaryDir m_dir;
};

void TestQmlTextJourneys::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void TestQmlTextJourneys::cleanup()
{
    closeTabs();
}

void TestQmlTextJourneys::cleanupTestCase()
{
    stopMainWindow();
}

// A fresh document at path opened, the edit bar's 文本 tool chosen and the
// page clicked: *box gets the text box, ready for typing.
void TestQmlTextJourneys::placeTextBox(const QString &path, KySignData **box)
{
    QVERIFY(QuilloTest::makePdf(path));
    QVERIFY(open(path));
    click(find("editBtn"));
    QTRY_VERIFY(find("textTool"));
    click(find("textTool"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::EditText);
    clickAt(at(100, 150));
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (*box = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QCOMPARE((*box)->signType(), KySignType::TextData);
    QTest::qWait(200);
}

// 文本 at the document's default font, typed and saved with Ctrl+S: the text
// is in the file, and the format panel names the font it was written with.
void TestQmlTextJourneys::textTypedWithTheTextToolIsSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("text-tool.pdf"));
    KySignData *box = nullptr;
    placeTextBox(path, &box);
    if (QTest::currentTestFailed())
        return;
    type(QStringLiteral("Approved by QA team"));
    QTRY_COMPARE(box->text(), QStringLiteral("Approved by QA team"));
    // The format panel shows the family the box is written with.
    QQuickItem *family = nullptr;
    QTRY_VERIFY((family = find("fontFamilyBox")));
    QTRY_COMPARE(family->property("currentValue").toString(), box->fontName());
    QVERIFY2(QFile::exists(box->customFontPath()), qPrintable(box->customFontPath()));
    shoot(QStringLiteral("text-tool-typed"));

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    const QString text = OutsideTools::pageText(path, 1).simplified();
    QVERIFY2(text.contains(QStringLiteral("Approved by QA team")), qPrintable(text));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// 文本框 with the annotation list open: the "Aa" settings and the format panel
// name one family, and the settings sit clear of the list's header.
void TestQmlTextJourneys::freeTextSettingsNameItsFontAndLeaveTheListHeaderFree()
{
    const QString path = m_dir.filePath(QStringLiteral("free-text.pdf"));
    QVERIFY(QuilloTest::makePdf(path));
    QVERIFY(open(path));
    click(find("annotBtn"));
    QTRY_VERIFY(find("annotCount"));
    QTRY_VERIFY(find("freeTextTool"));
    click(find("freeTextTool"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::AnnotFreeText);
    clickAt(at(300, 200));
    KySignData *freeText = nullptr;
    QTRY_VERIFY(!m_doc->getSignDataWithPage(0).isEmpty()
                && (freeText = qobject_cast<KySignData *>(m_doc->getSignDataWithPage(0).constLast())));
    QCOMPARE(freeText->signType(), KySignType::AnnotFreeTextData);
    QTest::qWait(200);
    type(QStringLiteral("Checked"));
    QTRY_COMPARE(freeText->content(), QStringLiteral("Checked"));

    QQuickItem *settings = nullptr;
    QTRY_VERIFY((settings = find("annotTextSetView")) || (settings = find("freeTextSize")));
    QQuickItem *popupFont = nullptr;
    QTRY_VERIFY((popupFont = find("freeTextFont")));
    QCOMPARE(popupFont->property("currentText").toString(), freeText->fontName());
    QQuickItem *family = find("fontFamilyBox");
    if (family)
        QTRY_COMPARE(family->property("currentText").toString(), freeText->fontName());
    shoot(QStringLiteral("free-text-settings"));

    // The pop-up's box: from its font list to its colour button.
    QQuickItem *colour = find("freeTextColour");
    QVERIFY(colour);
    const QRectF popup = popupFont->mapRectToScene(QRectF(0, 0, popupFont->width(), popupFont->height()))
                             .united(colour->mapRectToScene(QRectF(0, 0, colour->width(), colour->height())))
                             .adjusted(-10, -10, 10, 10);
    for (const char *name : { "annotCount", "annotSearch", "annotSort", "annotFilter", "annotMore" }) {
        QQuickItem *item = find(name);
        QVERIFY2(item, name);
        const QRectF header = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(!popup.intersects(header), qPrintable(QStringLiteral("%1 under the pop-up").arg(QLatin1String(name))));
    }
    // The header's buttons still take clicks.
    click(find("annotSearch"));
    QTRY_VERIFY(find("annotSearch")->property("marked").toBool());

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QVERIFY(OutsideTools::pageText(path, 1).contains(QStringLiteral("Checked")));
}

void TestQmlTextJourneys::aFamilyChosenInTheListIsSavedInItsRegularFace_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("written");
    // Each family also has a condensed face, and DejaVu Sans an oblique one, of the same name.
    QTest::newRow("serif") << "DejaVu Serif" << "DejaVuSerif";
    QTest::newRow("sans") << "DejaVu Sans" << "DejaVuSans";
}

// 文本, typed, then a family picked from the format panel's list with the
// mouse and Ctrl+S: the saved page embeds the family's regular face.
void TestQmlTextJourneys::aFamilyChosenInTheListIsSavedInItsRegularFace()
{
    QFETCH(QString, family);
    QFETCH(QString, written);
    const QString path = m_dir.filePath(written + QStringLiteral(".pdf"));
    KySignData *box = nullptr;
    placeTextBox(path, &box);
    if (QTest::currentTestFailed())
        return;
    type(QStringLiteral("Signed in Leipzig"));
    QTRY_COMPARE(box->text(), QStringLiteral("Signed in Leipzig"));

    // The family list opens under the field; the family's row is scrolled to and clicked.
    QQuickItem *familyBox = nullptr;
    QTRY_VERIFY((familyBox = find("fontFamilyBox")));
    click(familyBox);
    auto *popup = familyBox->property("popup").value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    auto *list = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    int index = -1;
    QVERIFY(QMetaObject::invokeMethod(familyBox, "indexOfValue", Q_RETURN_ARG(int, index), Q_ARG(QVariant, family)));
    QVERIFY2(index >= 0, qPrintable(family));
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1)));
    QQuickItem *row = nullptr;
    QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index))
                && row && row->isVisible());
    QTest::qWait(100);
    click(row);
    QTRY_COMPARE(box->fontName(), family);

    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    const QString fonts = PdfCheck::pdfFonts(path);
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+%1\\s.*\\byes\\s+yes\\b").arg(written),
                                QRegularExpression::MultilineOption)
                 .match(fonts)
                 .hasMatch(),
             qPrintable(fonts));
    QVERIFY(OutsideTools::pageText(path, 1).contains(QStringLiteral("Leipzig")));
}

QUILLO_TEST_MAIN(TestQmlTextJourneys)
#include "tst_qmltextjourneys.moc"
