#include "quillotest.h"

#include "filedialogtyping.h"
#include "formfixtures.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "realxserver.h"
#include "signedpdf.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QDir>
#include <QTemporaryDir>


// Signing on a desktop: the main window on a real X server with a window
// manager, the mouse and the keyboard of that server. A signature picture
// chosen to be placed waits under the pointer until Escape lets go of it; an
// unsigned signature field shows the page printed under it.
class TestQmlSignRealX : public MainWindowFixture
{
    Q_OBJECT

public:
    explicit TestQmlSignRealX(const RealXServer &x) : m_x(x) {}

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void escapeLetsGoOfTheWaitingPicture_data();
    void escapeLetsGoOfTheWaitingPicture();
    void signatureFieldShowsThePageUnderIt();
    void signedCopyIsAskedForBesideTheDocument();

private:
    QPoint onScreen(const QPoint &windowPoint) const { return m_window->mapToGlobal(windowPoint); }
    // Waits until page 1 stands still in the window.
    void settlePage();

    const RealXServer &m_x;
    QTemporaryDir m_dir;
};

void TestQmlSignRealX::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    startMainWindow(QSize(1400, 900));
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void TestQmlSignRealX::cleanup()
{
    closeTabs();
}

void TestQmlSignRealX::cleanupTestCase()
{
    stopMainWindow();
}

void TestQmlSignRealX::settlePage()
{
    QPoint last(-2, -2);
    int still = 0;
    for (int i = 0; i < 100 && still < 4; ++i) {
        QTest::qWait(100);
        const QPoint now = at(0, 0);
        still = now == last && now != QPoint(-1, -1) ? still + 1 : 0;
        last = now;
    }
    QVERIFY(still >= 4);
}

void TestQmlSignRealX::escapeLetsGoOfTheWaitingPicture_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("tool");
    // The tool bar's signature button; without a web service the signature is
    // a picture file, chosen in the file dialog. The edit bar's picture tool,
    // the bar brought up by the right bar's edit button.
    QTest::newRow("signature") << QStringList({ QStringLiteral("signatureBtn") }) << int(KySignType::InsertSign);
    QTest::newRow("picture") << QStringList({ QStringLiteral("editBtn"), QStringLiteral("imageTool") })
                             << int(KySignType::EditImage);
}

void TestQmlSignRealX::escapeLetsGoOfTheWaitingPicture()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, tool);
    const QString path = m_dir.filePath(QStringLiteral("escape.pdf"));
    const QString picture = m_dir.filePath(QStringLiteral("signature.png"));
    QVERIFY(QuilloTest::makePdf(path, 2));
    QVERIFY(FormFixtures::makePicture(picture));
    QVERIFY(open(path));

    {
        FileDialogTyping person({ picture });
        for (const QString &name : buttons) {
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = visibleItem(name)));
            QTest::qWait(200);
            QVERIFY(m_x.click(onScreen(centre(button))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(person.answered(), 1, 15000);
        QVERIFY2(person.boxes().isEmpty(), qPrintable(person.boxes().join('\n')));
    }
    QTRY_COMPARE(int(m_doc->readerType()), tool);
    QTRY_VERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    settlePage();

    // The picture follows the pointer over the page.
    QVERIFY(m_x.move(onScreen(at(200, 200))));
    QTRY_VERIFY(find("waitingPicture"));

    QVERIFY(m_x.key(QStringLiteral("Escape")));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);
    QTRY_VERIFY(!find("waitingPicture"));
    QQuickItem *bar = find("editBarView");
    QVERIFY(bar);
    QCOMPARE(bar->property("selectedIndex").toInt(), -1);

    // A click on the page afterwards places nothing.
    QVERIFY(m_x.click(onScreen(at(220, 230))));
    QTest::qWait(500);
    QCOMPARE(m_doc->getSignDataWithPage(0).size(), 0);
    QVERIFY(!m_doc->haveSignData());
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
}

void TestQmlSignRealX::signatureFieldShowsThePageUnderIt()
{
    // "Page 1" is printed 24 points high on a baseline 142 points below the
    // page's top; the field lies over it and reaches far to its right, where
    // the field's mark is drawn (page points from the top left).
    const QString path = m_dir.filePath(QStringLiteral("field.pdf"));
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(path, { QStringLiteral("60 110 400 160") }, &fields, &error), qPrintable(error));
    QVERIFY(open(path));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    settlePage();
    QTRY_VERIFY(find("formFillArea"));
    QTest::qWait(300);
    shoot(QStringLiteral("signature-field-unsigned"));

    const QImage shot = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!shot.isNull());
    const qreal ratio = shot.devicePixelRatio();
    const auto pixel = [&](qreal x, qreal y) { return QPointF(at(x, y)) * ratio; };

    // The printed text under the field stays dark enough to read.
    const QRect text = QRectF(pixel(70, 124), pixel(150, 144)).toRect();
    int dark = 0;
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 130)
                ++dark;
        }
    }
    QVERIFY2(dark >= 40, qPrintable(QStringLiteral("%1 dark pixels of the text under the field").arg(dark)));

    // The field still shows where it is: a light blue over the blank paper.
    const QRgb blank = shot.pixel(pixel(330, 118).toPoint());
    QVERIFY2(qBlue(blank) - qRed(blank) >= 15 && qRed(blank) >= 180,
             qPrintable(QStringLiteral("the field's blank part is #%1").arg(blank & 0xffffff, 6, 16, QLatin1Char('0'))));
    const QRgb paper = shot.pixel(pixel(500, 135).toPoint());
    QCOMPARE(paper & 0xffffff, QRgb(0xffffff));
}

// A signature field clicked, the picture chosen from a folder of its own:
// the dialog asking where the signed copy goes ("另存为 PDF") opens in the
// document's folder, as Save As does, and a bare name typed there puts the
// signed copy beside the document, with a valid signature (pdfsig).
void TestQmlSignRealX::signedCopyIsAskedForBesideTheDocument()
{
    QDir root(m_dir.path());
    QVERIFY(root.mkpath(QStringLiteral("contracts")) && root.mkpath(QStringLiteral("my pictures")));
    const QString documents = root.filePath(QStringLiteral("contracts"));
    const QString path = documents + QStringLiteral("/to sign.pdf");
    QList<int> fields;
    QString error;
    QVERIFY2(SignedPdf::makeFieldPdf(path, { QStringLiteral("100 100 280 160") }, &fields, &error), qPrintable(error));
    const QString picture = root.filePath(QStringLiteral("my pictures/signature.png"));
    QVERIFY(SignedPdf::makeSignaturePicture(picture));
    QVERIFY(open(path));
    KyFormModel *field = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((field = FormReader::signatureField(m_doc, 0)), 15000);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), field)) && area->isVisible());
    QTest::qWait(300);

    FileDialogTyping typer({ picture, QStringLiteral("signed by me.pdf") });
    QVERIFY(m_x.click(onScreen(centre(area))));
    QTRY_COMPARE_WITH_TIMEOUT(typer.answered(), 2, 20000);
    QCOMPARE(typer.captions().value(1), QStringLiteral("另存为 PDF"));
    QCOMPARE(typer.folders().value(1), QDir(documents).absolutePath());
    const QString signedCopy = documents + QStringLiteral("/signed by me.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(signedCopy), 20000);
    QVERIFY(!QFile::exists(root.filePath(QStringLiteral("my pictures/signed by me.pdf"))));
    QTRY_VERIFY_WITH_TIMEOUT(SignedPdf::pdfsig(signedCopy).contains("Signature is Valid."), 20000);
}

QUILLO_REALX_TEST_MAIN(TestQmlSignRealX)

#include "tst_qmlsignrealx.moc"
