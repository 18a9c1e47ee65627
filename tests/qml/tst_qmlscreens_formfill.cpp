/*
 * Drives the form views with synthetic clicks and keys. Each test puts a fresh copy of a PDF in
 * the temporary directory, opens it as m_doc and shows it in a new FormReader on the one engine of
 * the harness. The outcome is read from the form models, and for the real forms also from the
 * written file through outside tools, so a value that only reached the screen does not pass. The
 * dialogs that signing opens are answered by a KyModal responder, which has to be set before the
 * click that opens them.
 */
#include "quillotest.h"

#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigntype.h"
#include "kymodal.h"
#include "mainwindowharness.h"
#include "outsidetools.h"
#include "renderfixtures.h"
#include "screengrab.h"
#include "signedpdf.h"
#include "signingsetup.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

// Filling a real form in the running views and signing a field: a text field
// typed into and a box ticked by clicks, the signature picture chosen for a
// field, and the field after the signing save; a note's pop-up opened over a
// field and typed into. With QUILLO_SCREENSHOT_DIR set,
// the images are kept there as PNGs (scripts/screenshots.sh).
class ScreensFormFillTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs these slots in the order they are declared. Each one opens its own document, so
    // none needs the fields another has filled.
    void fillARealForm();
    void tickARealCheckBox();
    void signAField();
    void noteOverAField();

private:
    QImage grab(const QString &name) { return ScreenGrab::grab(m_reader->window(), name, 500); }
    // The fill area of the field's item on the page, or null.
    QQuickItem *fillArea(KyFormModel *form) const;
    KyFormModel *firstOfKind(KyDocument *doc, int page, int type) const;
    bool showReal(const QString &name);

    // Members are destroyed in reverse order, so the directory outlives the documents opened from
    // it and the harness, with its engine, outlives the reader.
    QTemporaryDir m_dir;
    SigningSetup m_signing;
    QString m_picture;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<FormReader> m_reader;
    // Points to the document of the running test; showReal() and noteOverAField() replace it
    // together with m_reader.
    KyDocument *m_doc = nullptr;
};

using ScreenGrab::looksDrawn;

void ScreensFormFillTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_signing.start(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));

    m_picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(m_picture));

    m_harness = std::make_unique<MainWindowHarness>();
    m_owner = std::make_unique<QObject>();
}

// The warnings are read before the reader that holds them is destroyed. There is no reader when
// every test was skipped or the setup failed, hence the null check.
void ScreensFormFillTest::cleanupTestCase()
{
    // A failed check in signAField() returns before it takes its responder down, and that
    // responder refers to locals of the finished function.
    KyModal::setResponder({});
    const QStringList warnings = m_reader ? m_reader->qmlWarnings() : QStringList();
    m_reader.reset();
    m_owner.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// Returns false when the form is not in the cache, cannot be copied, or does not open or show; the
// callers skip their test on false.
bool ScreensFormFillTest::showReal(const QString &name)
{
    const QString source = QDir::home().filePath(QStringLiteral(".cache/quillo-corpus/forms/") + name);
    if (!QFile::exists(source))
        return false;
    const QString copy = m_dir.filePath(name);
    // QFile::copy does not overwrite. The text field form is used by two tests, and the second
    // must not start from the copy the first one filled and saved.
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        return false;
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    m_doc = RenderFixtures::open(copy, m_owner.get());
    return m_doc && m_reader->show(m_doc, QSize(1400, 950));
}

QQuickItem *ScreensFormFillTest::fillArea(KyFormModel *form) const
{
    return FormReader::fillArea(m_reader->window()->contentItem(), form);
}

// Takes the first match in the order the document lists the page's fields, and returns null when
// the page has none of that type.
KyFormModel *ScreensFormFillTest::firstOfKind(KyDocument *doc, int page, int type) const
{
    for (QObject *object : doc->getFormDataWithPage(page)) {
        auto *form = qobject_cast<KyFormModel *>(object);
        if (form && form->type() == type)
            return form;
    }
    return nullptr;
}

void ScreensFormFillTest::fillARealForm()
{
    if (!showReal(QStringLiteral("l3pdffield-textfield.pdf")))
        QSKIP("the real forms are not fetched (tests/engine-ext/fetch-real-forms.sh)");
    KyFormModel *name = firstOfKind(m_doc, 0, KyFormModel::TextField);
    QVERIFY(name);
    QTest::qWait(300);
    QQuickItem *area = fillArea(name);
    QVERIFY(area);
    QVERIFY(m_reader->click(area));
    // Looping over a QByteArray leaves out the terminating null that a plain string literal would
    // add as a last key.
    for (const char c : QByteArrayLiteral("Ada Lovelace"))
        QTest::keyClick(m_reader->window(), c);
    QTest::keyClick(m_reader->window(), Qt::Key_Return);
    QTest::qWait(100);
    QCOMPARE(name->value(), QStringLiteral("Ada Lovelace"));
    QVERIFY(m_doc->haveSignData());
    QVERIFY(looksDrawn(grab(QStringLiteral("formfill-1-real-filled"))));
    // The save writes what was typed into the file.
    QCOMPARE(m_doc->saveDocument(), 0);
    QByteArray text;
    // Only page 1 is extracted, and the final "-" sends the text to standard output, where it is
    // captured.
    QuilloTest::run(QStringLiteral("pdftotext"), { "-f", "1", "-l", "1", m_doc->filePath(), "-" }, &text);
    QVERIFY2(text.contains("Ada Lovelace"), text.constData());
}

void ScreensFormFillTest::tickARealCheckBox()
{
    if (!showReal(QStringLiteral("l3pdffield-checkbox.pdf")))
        QSKIP("the real forms are not fetched (tests/engine-ext/fetch-real-forms.sh)");
    KyFormModel *box = firstOfKind(m_doc, 0, KyFormModel::CheckBox);
    QVERIFY(box);
    // Starting unticked is what lets the 1 read later show that the click changed it.
    QCOMPARE(box->isSelect(), 0);
    // The whole page in the window, the box with it.
    m_doc->setRenderScale(1.0f);
    QTest::qWait(400);
    QVERIFY(m_reader->click(fillArea(box)));
    // Looked up again, so the state read is that of the model the document lists after the click.
    box = firstOfKind(m_doc, 0, KyFormModel::CheckBox);
    QCOMPARE(box->isSelect(), 1);
    QVERIFY(looksDrawn(grab(QStringLiteral("formfill-1b-real-ticked"))));
    QCOMPARE(m_doc->saveDocument(), 0);
    const QJsonArray fields = OutsideTools::qpdfJson(m_doc->filePath(), QStringLiteral("acroform"))
                                  .object().value("acroform").toObject().value("fields").toArray();
    QCOMPARE(fields.size(), 1);
    // An unticked box has the value /Off, while the name of the ticked state is up to the form, so
    // only /Off is ruled out.
    QVERIFY(fields.first().toObject().value("value").toString() != QLatin1String("/Off"));
}

void ScreensFormFillTest::signAField()
{
    if (!showReal(QStringLiteral("l3pdffield-textfield.pdf")))
        QSKIP("the real forms are not fetched (tests/engine-ext/fetch-real-forms.sh)");
    // A signature field placed in design mode below the name field.
    QVERIFY(m_reader->beginDesign());
    QVERIFY(m_reader->placeField(0, 0, QPoint(600, 140)));
    QVERIFY(m_reader->click(m_reader->find(QStringLiteral("formBarClose"))));
    // Back in the normal state, a click on the field fills it instead of editing its design.
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QTest::qWait(300);
    KyFormModel *field = firstOfKind(m_doc, 0, KyFormModel::SignatureField);
    QVERIFY(field);
    // Keeps the corner where the field was placed and fixes its size, which gives the picture a
    // known area of 180 by 60.
    field->setRectInPDF(QRectF(field->rectInPDF().topLeft(), QSizeF(180, 60)));
    m_doc->updateEditFormData(field);
    QTest::qWait(200);

    const QString target = m_dir.filePath(QStringLiteral("signed.pdf"));
    // Stays false if the save dialog never comes up, so the check after the click covers that too.
    bool chosenShown = false;
    // Called for each dialog the click opens: the open dialog gets the picture, the save dialog
    // gets the target, and a dialog that is not a file dialog is rejected.
    KyModal::setResponder([&](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        if (files->acceptMode() == QFileDialog::AcceptOpen) {
            files->selectFile(m_picture);
            return int(QDialog::Accepted);
        }
        // The picture is in the field while the user picks where the signed
        // document goes.
        chosenShown = looksDrawn(grab(QStringLiteral("formfill-2-signature-chosen")));
        files->selectFile(target);
        return int(QDialog::Accepted);
    });
    QQuickItem *area = fillArea(field);
    QVERIFY(area);
    QVERIFY(m_reader->click(area));
    // The responder captures locals by reference, so it must go before this function returns.
    KyModal::setResponder({});
    QVERIFY(chosenShown);

    const QByteArray report = SignedPdf::pdfsig(target);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    KyFormModel *signedField = firstOfKind(m_doc, 0, KyFormModel::SignatureField);
    QVERIFY(signedField);
    QCOMPARE(signedField->isSign(), 1);
    // Other readers draw the signature's picture in the field.
    const QImage page = OutsideTools::renderPage(target, 1, 72);
    // At 72 dpi one pixel is one PDF point, so the field's rectangle serves as pixel coordinates
    // without scaling.
    const QRect box = signedField->rectInPDF().toRect();
    int ink = 0;
    // QRect's bottom() and right() are the last row and column inside it (top 100 and height 60
    // give 159), hence the inclusive loops.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Counts clearly blue pixels: blue 200 over red 100 counts, while white, black and
            // grey have equal parts and do not.
            ink += c.blue() > c.red() + 60 ? 1 : 0;
        }
    QVERIFY2(ink > 100, qPrintable(QString::number(ink)));
    QVERIFY(looksDrawn(grab(QStringLiteral("formfill-3-signed"))));
}

void ScreensFormFillTest::noteOverAField()
{
    const QString copy = m_dir.filePath(QStringLiteral("note-over-field.pdf"));
    QVERIFY(QFile::copy(QuilloTest::fixture(QStringLiteral("reportlab-form.pdf")), copy));
    // QFile::copy carries permissions over, so a read-only fixture would give a read-only copy.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    m_reader = std::make_unique<FormReader>(m_harness->engine());
    m_doc = RenderFixtures::open(copy, m_owner.get());
    QVERIFY(m_doc && m_reader->show(m_doc, QSize(1400, 950)));
    m_doc->setRenderScale(1.0f);
    QTest::qWait(400);
    KyFormModel *name = firstOfKind(m_doc, 0, KyFormModel::TextField);
    QVERIFY(name);

    // A note put left of the Name field: its pop-up opens over the field.
    m_doc->setReaderType(KySignType::Annoting);
    QQuickItem *page = m_reader->find(QStringLiteral("pageItem"));
    QVERIFY(page);
    QVERIFY(m_reader->click(page, QPoint(110, 78)));
    QQuickItem *content = nullptr;
    // The pop-up appears some time after the click, so the lookup is repeated until the content
    // box exists and has the focus.
    QTRY_VERIFY((content = m_reader->find(QStringLiteral("annotContent"))) && content->hasActiveFocus());
    QQuickItem *field = fillArea(name);
    QVERIFY(field);
    const QRectF fieldBox = field->mapRectToScene(field->boundingRect());
    const QPointF inContent = content->mapToScene(QPointF(content->width() / 2, content->height() / 2));
    // Both positions are in scene coordinates. Without this overlap, the typing below would prove
    // nothing about which of the two items gets the input.
    QVERIFY2(fieldBox.contains(inContent),
             qPrintable(QStringLiteral("the content box's middle (%1, %2) is not over the Name field at (%3, %4)")
                            .arg(inContent.x()).arg(inContent.y()).arg(fieldBox.x()).arg(fieldBox.y())));

    // A click there and the typing go into the note, not into the field.
    QVERIFY(m_reader->click(m_reader->find(QStringLiteral("replyField"))));
    // The reply field was clicked first to move the focus away, so the focus checked next comes
    // from this click and not from the pop-up's opening.
    QVERIFY(m_reader->click(content));
    QVERIFY(content->hasActiveFocus());
    for (const char c : QByteArrayLiteral("OverlapTest"))
        QTest::keyClick(m_reader->window(), c);
    QTRY_COMPARE(content->property("text").toString(), QStringLiteral("OverlapTest"));
    // The field must still be empty, so a key that reached both items would fail here.
    QCOMPARE(name->value(), QString());
    QVERIFY(looksDrawn(grab(QStringLiteral("formfill-4-note-over-field"))));
}

QUILLO_TEST_MAIN(ScreensFormFillTest)
#include "tst_qmlscreens_formfill.moc"
