/*
 * Saves a small PNG under an awkward file name, gives its path to a form model, and waits until
 * the picture inside the QML form item reports that it has loaded. One window, one QML engine and
 * one open document are set up once and shared by the data rows, while the picture, the model and
 * the item are made afresh for each row. The result is read from the live item tree, so the path
 * is tested through the same QML that draws the field.
 */
#include "quillotest.h"

#include "kydocument.h"
#include "kyformmodel.h"
#include "mainwindowharness.h"
#include "renderfixtures.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <memory>

// Pictures on form fields (signature fields and image buttons) show whatever
// their file is called: a path becomes an image source as a proper file URL,
// so "#", "?" and "%" in a name are part of the name.
class TestQmlImageSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fieldPictureShows_data();
    void fieldPictureShows();

private:
    // The status of the picture a field item shows (QQuickImage::Status), -1 without one.
    static int pictureStatus(QQuickItem *fieldItem);

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindowHarness> m_harness;
    std::unique_ptr<QObject> m_owner;
    KyDocument *m_doc = nullptr;
    std::unique_ptr<QQuickWindow> m_window;
};

void TestQmlImageSources::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The graphics API has to be chosen before the first QQuickWindow is constructed. The software
    // renderer needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    m_harness = std::make_unique<MainWindowHarness>();
    QVERIFY(QuilloTest::makePdf(m_dir.filePath("form.pdf"), 1));
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(m_dir.filePath("form.pdf"), m_owner.get());
    QVERIFY(m_doc);
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(400, 400);
    m_window->show();
}

void TestQmlImageSources::cleanupTestCase()
{
    m_window.reset();
    m_owner.reset();
}

int TestQmlImageSources::pictureStatus(QQuickItem *fieldItem)
{
    // The search is recursive and matches by class name prefix, so types derived in QML, whose
    // names carry a suffix, count too. Images without a source are passed over, and the first one
    // with a source decides.
    for (QQuickItem *child : fieldItem->findChildren<QQuickItem *>()) {
        if (QByteArray(child->metaObject()->className()).startsWith("QQuickImage")
            && !child->property("source").toUrl().isEmpty())
            return child->property("status").toInt();
    }
    return -1;
}

void TestQmlImageSources::fieldPictureShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("asUrl");
    for (const int type : { int(KyFormModel::SignatureField), int(KyFormModel::PushButton) }) {
        const QByteArray kind = type == KyFormModel::SignatureField ? "signature field, " : "image button, ";
        QTest::newRow((kind + "plain").constData()) << "hand.png" << type << false;
        QTest::newRow((kind + "hash").constData()) << "hand #2.png" << type << false;
        QTest::newRow((kind + "question mark").constData()) << "why?.png" << type << false;
        QTest::newRow((kind + "percent").constData()) << "100% ink.png" << type << false;
        // Pasted unescaped into a URL, this name would be decoded to "a#b.png", which does not
        // exist; escaped properly, its "%" becomes "%25" and the name survives.
        QTest::newRow((kind + "escape-like percent").constData()) << "a%23b.png" << type << false;
        QTest::newRow((kind + "Chinese").constData()) << "签名 图片.png" << type << false;
    }
    // Here the model gets a URL whose "#" is already "%23"; escaping it again would give "%2523"
    // and miss the file.
    QTest::newRow("a file URL") << "url #3.png" << int(KyFormModel::SignatureField) << true;
}

void TestQmlImageSources::fieldPictureShows()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, asUrl);
    const QString path = m_dir.filePath(name);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(path, "PNG"));

    // Declared before the item, so it is destroyed after it: the item holds only a pointer to this
    // model.
    KyFormModel form;
    form.setType(type);
    if (type == KyFormModel::PushButton)
        form.setSubType(1);
    form.setPageSize(QSizeF(595, 842));
    form.setRectInPDF(QRectF(20, 20, 200, 100));
    form.setImgPath(asUrl ? QUrl::fromLocalFile(path).toString() : path);
    form.setHaveImg(1);

    QQmlComponent component(m_harness->engine(), QUrl("qrc:/qml/customComponents/KyFormItemBase.qml"));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        { { "formModel", QVariant::fromValue<QObject *>(&form) },
          { "document", QVariant::fromValue<QObject *>(m_doc) },
          { "overlaySize", QSizeF(595, 842) } }));
    auto *item = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(item, qPrintable(component.errorString()));
    // This sets the visual parent only; the unique_ptr still owns the item and removes it from the
    // window when the row ends.
    item->setParentItem(m_window->contentItem());
    // 1 is Image.Ready; 3 would be Image.Error.
    QTRY_COMPARE(pictureStatus(item), 1);
}

QUILLO_TEST_MAIN(TestQmlImageSources)
#include "tst_qmlimagesources.moc"
