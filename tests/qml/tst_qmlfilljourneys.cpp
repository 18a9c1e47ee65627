#include "quillotest.h"

#include "filedialogtyping.h"
#include "fillform.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigndata.h"
#include "mainwindowfixture.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "signedpdf.h"
#include "signingsetup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// What a user writes in the main window reaches the file: a note's text typed
// into its thread or the annotation panel, text typed into form fields and
// saved however the user saves, and a signature field signed from the window.
// Everything goes through the mouse and the keyboard on Main.qml as the
// program loads it, the real file dialogs included; the saved files are read
// with outside tools.
class TestQmlFillJourneys : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void noteTextLeftByClickingElsewhereIsSaved();
    void noteAndReplyTypedAfterClickingIntoThePopUp_data();
    void noteAndReplyTypedAfterClickingIntoThePopUp();
    void notePublishedFromThePanelIsSaved();
    void noteTypedAtOnceIsSaved_data();
    void noteTypedAtOnceIsSaved();
    void fieldTextIsSavedWithCtrlSWhileTyping_data();
    void fieldTextIsSavedWithCtrlSWhileTyping();
    void fieldTextIsSavedAfterClickingAway();
    void signatureFieldSignedFromTheWindow();

private:
    // The form fields' values as qpdf reads them, by field name.
    static QMap<QString, QString> fieldValues(const QString &path);
    QQuickItem *fillArea(KyFormModel *form) const { return FormReader::fillArea(m_window->contentItem(), form); }
    KyFormModel *field(const QString &name) const;

    QTemporaryDir m_dir;
    SigningSetup m_signing;
};

void TestQmlFillJourneys::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_signing.start(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));
    startMainWindow(QSize(1400, 900));
}

void TestQmlFillJourneys::cleanup()
{
    closeTabs();
}

void TestQmlFillJourneys::cleanupTestCase()
{
    stopMainWindow();
}

QMap<QString, QString> TestQmlFillJourneys::fieldValues(const QString &path)
{
    QMap<QString, QString> values;
    const QJsonArray fields = OutsideTools::qpdfJson(path, QStringLiteral("acroform"))
                                  .object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue &f : fields)
    {
        // qpdf marks text strings "u:".
        QString value = f.toObject().value("value").toString();
        if (value.startsWith(QLatin1String("u:")))
            value = value.mid(2);
        values.insert(f.toObject().value("fullname").toString(), value);
    }
    return values;
}

KyFormModel *TestQmlFillJourneys::field(const QString &name) const
{
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->fieldName() == name)
            return form;
    }
    return nullptr;
}

// The note tool, a click on the page, the text typed into the note's thread,
// and a click elsewhere on the page as users leave it: the note keeps the
// text, the annotation panel lists it, and Ctrl+S writes it into /Contents.
void TestQmlFillJourneys::noteTextLeftByClickingElsewhereIsSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("note.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));
    click(find("annotBtn"));
    QTRY_VERIFY(find("annotListView"));
    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(120, 150));
    QTRY_VERIFY(find("replyThread"));
    click(find("annotContent"));
    type(QStringLiteral("Quillo note"));
    // Leaving the note: a click on the paper away from it.
    clickAt(at(400, 250));
    QTRY_VERIFY(!find("replyThread"));

    // The list shows the text under the note's kind, author and time.
    QList<QQuickItem *> rows;
    QTRY_COMPARE((rows = findAll("annotListItem")).size(), 1);
    QTRY_COMPARE(rows.first()->property("content").toString(), QStringLiteral("Quillo note"));
    bool shown = false;
    QList<QQuickItem *> inRow;
    QuickItems::collect(rows.first(), &inRow);
    for (QQuickItem *item : inRow)
        shown = shown || (item->isVisible() && item->property("text").toString() == QLatin1String("Quillo note"));
    QVERIFY(shown);

    // Reopening the note shows its text.
    clickAt(at(125, 155));
    QQuickItem *content = nullptr;
    QTRY_VERIFY((content = find("annotContent")));
    QCOMPARE(content->property("text").toString(), QStringLiteral("Quillo note"));
    clickAt(at(400, 250));

    QQuickItem *save = find("saveBtn");
    QTRY_VERIFY(save->property("btnEnable").toBool());
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QCOMPARE(NoteFixtures::savedNoteTexts(path), QStringList{ QStringLiteral("Quillo note") });
    QVERIFY(OutsideTools::qpdfCheck(path));
}

void TestQmlFillJourneys::noteAndReplyTypedAfterClickingIntoThePopUp_data()
{
    QTest::addColumn<QString>("end");
    // Where the note goes on the first of two pages.
    QTest::addColumn<QPointF>("place");
    for (const char *end : { "click elsewhere", "Escape", "another tool", "Ctrl+S" })
        QTest::addRow("%s", end) << QString::fromLatin1(end) << QPointF(120, 150);
    // The pop-up reaches past the page's foot, over the next page.
    QTest::addRow("click elsewhere, at the page's foot") << QStringLiteral("click elsewhere") << QPointF(120, 830);
}

// The note tool and a click on the page, then clicks into the pop-up as users
// make them before typing: into the note's editor, on the pop-up's title and
// its publish button that cannot be pressed yet, and into the reply box. The
// pop-up stays open through them, places no other note, and keeps what was
// typed into each box however it is left; the saved file holds the note's
// /Contents and the reply's, filed under the note by /IRT (pikepdf).
void TestQmlFillJourneys::noteAndReplyTypedAfterClickingIntoThePopUp()
{
    QFETCH(QString, end);
    QFETCH(QPointF, place);
    const QString path = m_dir.filePath(QStringLiteral("click-into-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())
                                                                                .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                                .remove(QLatin1Char(','))
                                                                                .remove(QLatin1Char('\''))));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(open(path));
    // The place and what is around it in sight.
    QVERIFY(QMetaObject::invokeMethod(find("pageView"), "goToLocation", Q_ARG(QVariant, 0),
                                      Q_ARG(QVariant, QPointF(0, qMax(0.0, place.y() - 150))), Q_ARG(QVariant, 0)));
    QQuickItem *pages = find("pageView");
    QTRY_VERIFY(pages->mapRectToScene(pages->boundingRect()).contains(at(place.x(), place.y() + 60)));
    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    QTest::qWait(100);
    const QPoint placed = at(place.x(), place.y());
    clickAt(placed);
    QQuickItem *content = nullptr;
    QTRY_VERIFY((content = find("annotContent")) && content->hasActiveFocus());
    QQuickItem *thread = find("replyThread");
    QVERIFY(thread);
    // The page holds still under the pointer: the note and its pop-up stay
    // where they were put.
    QTest::qWait(100);
    QCOMPARE(at(place.x(), place.y()), placed);
    const auto inside = [](QQuickItem *item, qreal x, qreal y) {
        return item->mapToScene(QPointF(x, y)).toPoint();
    };

    // Into the editor, near its left end where the text begins.
    clickAt(inside(content, 12, content->height() / 2));
    QVERIFY(content->hasActiveFocus());
    type(QStringLiteral("note text"));
    QCOMPARE(content->property("text").toString(), QStringLiteral("note text"));

    // The pop-up's title and its publish button, not yet pressable.
    QQuickItem *publish = find("publishReply");
    QVERIFY(publish && !publish->isEnabled());
    for (const QPoint &p : { inside(thread, 30, 10), inside(thread, 4, thread->height() / 2), centre(publish) }) {
        clickAt(p);
        QVERIFY(find("replyThread") == thread);
        QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    }

    // Into the reply box.
    QQuickItem *replyField = find("replyField");
    QVERIFY(replyField);
    clickAt(inside(replyField, 12, replyField->height() / 2));
    QVERIFY(replyField->hasActiveFocus());
    type(QStringLiteral("a reply"));
    QVERIFY(find("replyThread") == thread);

    if (end == QLatin1String("click elsewhere")) {
        clickAt(at(450, place.y() - 60));
    } else if (end == QLatin1String("Escape")) {
        QTest::keyClick(m_window, Qt::Key_Escape);
    } else if (end == QLatin1String("another tool")) {
        click(find("highlightToolBtn"));
        QTRY_COMPARE(m_doc->readerType(), KySignType::AnnotHighLight);
    }
    if (end != QLatin1String("Ctrl+S"))
        QTRY_VERIFY(!find("replyThread"));
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 1);
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());

    const QString script = QStringLiteral(
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "for a in pdf.pages[0].obj.get('/Annots', []):\n"
        "    if a.get('/Subtype') == '/Text':\n"
        "        irt = a.get('/IRT')\n"
        "        print(str(a.get('/Contents', '')) + ' | ' + (str(irt.get('/Contents', '')) if irt is not None else '-'))\n");
    QByteArray out;
    QByteArray err;
    QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out, &err), 0);
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, QStringList({ QStringLiteral("a reply | note text"), QStringLiteral("note text | -") }));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

// With the annotation panel open a new note opens the panel's editor; text
// typed there and "发布" stay in the note, and the save button writes them.
void TestQmlFillJourneys::notePublishedFromThePanelIsSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("panel.pdf"));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    click(find("annotBtn"));
    QTRY_VERIFY(find("annotListView"));
    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(150, 120));
    QQuickItem *editor = nullptr;
    QTRY_VERIFY((editor = find("annotContentEditor")));
    click(editor);
    type(QStringLiteral("from the panel"));
    click(find("publishContent"));
    QList<QQuickItem *> rows;
    QTRY_COMPARE((rows = findAll("annotListItem")).size(), 1);
    QTRY_COMPARE(rows.first()->property("content").toString(), QStringLiteral("from the panel"));
    QVERIFY(!find("annotContentEditor"));

    // Leaving the note and saving with the button.
    clickAt(at(400, 250));
    QQuickItem *save = find("saveBtn");
    QTRY_VERIFY(save->property("btnEnable").toBool());
    click(save);
    QTRY_VERIFY(!m_doc->haveSignData());
    QCOMPARE(NoteFixtures::savedNoteTexts(path), QStringList{ QStringLiteral("from the panel") });
}

void TestQmlFillJourneys::noteTypedAtOnceIsSaved_data()
{
    QTest::addColumn<QString>("end");
    // The annotation panel opened first, or opened by the note tool, which
    // fits the page to the narrower view before the note is placed.
    QTest::addColumn<bool>("panelFirst");
    for (const char *end : { "Return", "click elsewhere", "Ctrl+S" }) {
        QTest::addRow("%s, panel first", end) << QString::fromLatin1(end) << true;
        QTest::addRow("%s, panel opened by the tool", end) << QString::fromLatin1(end) << false;
    }
}

// The note tool and a click on the page, then typing straight away, as the
// pop-up's placeholder invites: the pop-up's editor has the keys, the panel
// shows the text as it is typed, and Return, a click elsewhere or Ctrl+S
// each keep it. Two notes far apart, each with its own text and its pop-up
// beside it in the saved file (pikepdf).
void TestQmlFillJourneys::noteTypedAtOnceIsSaved()
{
    QFETCH(QString, end);
    QFETCH(bool, panelFirst);
    const QString path = m_dir.filePath(QStringLiteral("at-once-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())
                                                                              .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                                              .remove(QLatin1Char(','))));
    QVERIFY(QuilloTest::makePdf(path, 1));
    QVERIFY(open(path));
    if (panelFirst) {
        click(find("annotBtn"));
        QTRY_VERIFY(find("annotListView"));
    }
    const QList<QPointF> places = { { 120, 150 }, { 420, 400 } };
    const QStringList texts = { QStringLiteral("first note"), QStringLiteral("second note") };
    for (int i = 0; i < places.size(); ++i) {
        click(find("annotToolBtn"));
        QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
        clickAt(at(places[i].x(), places[i].y()));
        QQuickItem *content = nullptr;
        QTRY_VERIFY2((content = find("annotContent")), qPrintable(QStringLiteral("note %1").arg(i + 1)));
        QTRY_VERIFY2(content->hasActiveFocus(), qPrintable(QStringLiteral("note %1").arg(i + 1)));
        type(texts[i]);
        QCOMPARE(content->property("text").toString(), texts[i]);
        // The panel shows the note's text while it is typed.
        QTRY_VERIFY(findAll("annotListItem").size() == i + 1);
        bool shown = false;
        for (QQuickItem *row : findAll("annotListItem"))
            shown = shown || row->property("content").toString() == texts[i];
        QVERIFY2(shown, qPrintable(texts[i]));
        QQuickItem *editor = find("annotContentEditor");
        QVERIFY(!editor || !editor->hasActiveFocus());
        if (end == QLatin1String("Return"))
            QTest::keyClick(m_window, Qt::Key_Return);
        else if (end == QLatin1String("click elsewhere"))
            clickAt(at(300, 40));
        else
            QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
        if (end == QLatin1String("Return")) {
            // The thread stays open for a reply, with the note's text kept.
            QCOMPARE(content->property("text").toString(), texts[i]);
        } else if (end == QLatin1String("click elsewhere")) {
            QTRY_VERIFY(!find("replyThread"));
        } else {
            QTRY_VERIFY(!m_doc->haveSignData());
            clickAt(at(300, 40));
        }
    }
    QQuickItem *save = find("saveBtn");
    if (save->property("btnEnable").toBool())
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    QStringList saved = NoteFixtures::savedNoteTexts(path);
    saved.sort();
    QCOMPARE(saved, texts);

    // Each pop-up beside its own note and inside the page.
    QByteArray out;
    QByteArray err;
    const QString script = QStringLiteral(
        "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\npage = pdf.pages[0].obj\nbox = [float(x) for x in page.MediaBox]\n"
        "for a in page.Annots:\n"
        "    if a.get('/Subtype') == '/Text':\n"
        "        n = [float(x) for x in a.Rect]; p = [float(x) for x in a.Popup.Rect]\n"
        "        inside = p[0] >= box[0] and p[1] >= box[1] and p[2] <= box[2] and p[3] <= box[3]\n"
        "        beside = (abs(p[0] - n[2]) < 10 or abs(n[0] - p[2]) < 10) and p[1] <= n[3] and p[3] >= n[1]\n"
        "        print(inside and beside, n, p)\n");
    QCOMPARE(QuilloTest::run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, path }, &out, &err), 0);
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(QLatin1String("True")), qPrintable(line));
    QVERIFY(OutsideTools::qpdfCheck(path));
}

void TestQmlFillJourneys::fieldTextIsSavedWithCtrlSWhileTyping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain text") << "name" << "Ada Lovelace" << "Ada Lovelace";
    QTest::newRow("number") << "amount" << "1234.5" << "1234.5";
}

// A field typed into marks the document changed at once, and Ctrl+S with the
// focus still in the field writes what was typed.
void TestQmlFillJourneys::fieldTextIsSavedWithCtrlSWhileTyping()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString path = m_dir.filePath(QStringLiteral("form-%1.pdf").arg(name));
    FillForm::Fields fields;
    QVERIFY(FillForm::make(path, &fields));
    QVERIFY(open(path));
    QQuickItem *save = find("saveBtn");
    QVERIFY(save);
    QVERIFY(!save->property("btnEnable").toBool());

    KyFormModel *form = field(name);
    QVERIFY(form);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(form)));
    click(area);
    QTRY_VERIFY(find("formFillEditor"));
    type(typed);
    QTRY_VERIFY(save->property("btnEnable").toBool());
    QVERIFY(find("formFillEditor")->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());

    QCOMPARE(fieldValues(path).value(name), stored);
    QVERIFY(OutsideTools::pageText(path, 1).contains(name == QLatin1String("amount") ? QStringLiteral("1,234.50")
                                                                                       : stored));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// Typed, then a click away from the field, then the save button.
void TestQmlFillJourneys::fieldTextIsSavedAfterClickingAway()
{
    const QString path = m_dir.filePath(QStringLiteral("away.pdf"));
    FillForm::Fields fields;
    QVERIFY(FillForm::make(path, &fields));
    QVERIFY(open(path));
    KyFormModel *form = field(QStringLiteral("name"));
    QVERIFY(form);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = fillArea(form)));
    click(area);
    QTRY_VERIFY(find("formFillEditor"));
    type(QStringLiteral("Grace Hopper"));
    clickAt(at(420, 220));
    QTRY_VERIFY(!find("formFillEditor"));
    QCOMPARE(form->value(), QStringLiteral("Grace Hopper"));
    QQuickItem *save = find("saveBtn");
    QTRY_VERIFY(save->property("btnEnable").toBool());
    click(save);
    QTRY_VERIFY(!m_doc->haveSignData());
    QCOMPARE(fieldValues(path).value(QStringLiteral("name")), QStringLiteral("Grace Hopper"));
    QVERIFY(OutsideTools::pageText(path, 1).contains(QStringLiteral("Grace Hopper")));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

// A click on the unsigned signature field asks for the picture and for the
// file of the signed document in the real file dialogs; the signed file that
// the save writes passes pdfsig.
void TestQmlFillJourneys::signatureFieldSignedFromTheWindow()
{
    const QString path = m_dir.filePath(QStringLiteral("tosign.pdf"));
    FillForm::Fields fields;
    QVERIFY(FillForm::make(path, &fields));
    const QString picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    QVERIFY(open(path));
    // The name is filled in first; the signed file holds it too.
    KyFormModel *name = field(QStringLiteral("name"));
    QVERIFY(name);
    click(fillArea(name));
    QTRY_VERIFY(find("formFillEditor"));
    type(QStringLiteral("Signer"));

    KyFormModel *sign = field(QStringLiteral("sign"));
    QVERIFY(sign);
    const QString target = m_dir.filePath(QStringLiteral("signed.pdf"));
    {
        FileDialogTyping person({ picture, target });
        click(fillArea(sign));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QCOMPARE(person.captions(), QStringList({ QStringLiteral("选择 图片"), QStringLiteral("另存为 PDF") }));
        QVERIFY2(person.boxes().isEmpty(), qPrintable(person.boxes().join('\n')));
    }
    const QByteArray report = SignedPdf::pdfsig(target);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    QCOMPARE(fieldValues(target).value(QStringLiteral("name")), QStringLiteral("Signer"));
}

QUILLO_TEST_MAIN(TestQmlFillJourneys)
#include "tst_qmlfilljourneys.moc"
