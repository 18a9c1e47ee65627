#include "quillotest.h"

#include "kyappsettings.h"
#include "kydocument.h"
#include "kysigndata.h"
#include "pdfcheck.h"
#include "readerscreen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

// Objects placed with the tools on a real document and saved with the tool
// bar's button: the annotations come back from the file as saved objects, the
// text box is page content of the file. With QUILLO_SCREENSHOT_DIR set, the
// images (and the saved file) are kept there.
class ScreensSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_screen.open()); }
    void savedObjectsComeBackFromTheFile();

private:
    ReaderScreen m_screen;
};

void ScreensSaveTest::savedObjectsComeBackFromTheFile()
{
    KyAppSettings::instance()->user()->setToken(QStringLiteral("signed-in"));
    KyDocument *doc = m_screen.document();
    const QSizeF view = m_screen.pageSize();
    doc->setFillColor(QStringLiteral("#FFD100"));
    doc->setBorderColor(QStringLiteral("#FF0000"));
    doc->setShapeFillColor(QStringLiteral("#C5FB72"));
    doc->setThickness(3);
    QCOMPARE(doc->addAnnotData(0, view, QPointF(60, 120)), 1);
    m_screen.last()->setContent(QStringLiteral("请审阅 please review"));
    QCOMPARE(doc->addAnnotRectData(0, view, QPointF(100, 100), QPointF(220, 170), false), 1);
    QCOMPARE(doc->addAnnotCircleData(0, view, QPointF(250, 100), QPointF(370, 170), false), 1);
    doc->selectSignData(nullptr);
    doc->setFillColor(QStringLiteral("#0000FF"));
    QCOMPARE(doc->addAnnotLineData(0, view, QPointF(400, 110), QPointF(520, 160), false, 1), 1);
    doc->selectSignData(nullptr);
    doc->setFillColor(QStringLiteral("#FF00FF"));
    doc->setCurrentDrawPage(0);
    QVariantList wave;
    for (int i = 0; i <= 40; ++i)
        wave.append(QPointF(100 + i * 5, 220 + 20 * std::sin(i / 4.0)));
    doc->setDrawPaths({QVariant(wave)});
    doc->finishDrawPath();
    doc->selectSignData(nullptr);
    doc->setFillColor(QStringLiteral("#FF6347"));
    QCOMPARE(doc->addFreeTextAnnot(0, view, QPointF(100, 270)), 1);
    m_screen.last()->setContent(QStringLiteral("自由文本 free text"));
    QCOMPARE(doc->addTextData(0, view, QPointF(250, 270)), 1);
    m_screen.last()->setText(QStringLiteral("文本框 text box"));
    doc->selectSignData(nullptr);
    m_screen.grab(QStringLiteral("30-before-save"));

    // Saved as a user saves: the tool bar's save button.
    auto *saveButton = m_screen.reader()->findChild<QQuickItem *>(QStringLiteral("saveBtn"));
    QVERIFY(saveButton);
    QTRY_VERIFY(saveButton->isEnabled());
    const QPointF centre = saveButton->mapToScene(QPointF(saveButton->width() / 2, saveButton->height() / 2));
    QTest::mouseClick(m_screen.window(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData(), 10000);
    if (!qEnvironmentVariableIsEmpty("QUILLO_SCREENSHOT_DIR"))
        QFile::copy(doc->filePath(), QDir(qEnvironmentVariable("QUILLO_SCREENSHOT_DIR")).filePath("31-saved.pdf"));
    // Six annotations come back from the file with their numbers; the text box
    // is page content now.
    const QObjectList saved = doc->getSignDataWithPage(0);
    QCOMPARE(saved.size(), 6);
    for (QObject *object : saved)
        QVERIFY(qobject_cast<KySignData *>(object)->annotNum() > 0);
    QVERIFY(PdfCheck::pdfText(doc->filePath(), 1).contains(QStringLiteral("文本框")));

    const QImage image = m_screen.grab(QStringLiteral("31-after-save"));
    const QRect page = m_screen.pageItem()->mapRectToScene(m_screen.pageItem()->boundingRect()).toRect();
    QVERIFY(ReaderScreen::colourCount(image, page.intersected(image.rect())) > 20);
}

QUILLO_TEST_MAIN(ScreensSaveTest)
#include "tst_qmlscreens_save.moc"
