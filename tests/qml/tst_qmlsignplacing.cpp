#include "quillotest.h"

#include "edittab.h"
#include "fakewebservice.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyappsettings.h"
#include "kyformmodel.h"
#include "kymodal.h"
#include "kysigndata.h"
#include "mainwindowharness.h"
#include "quickitems.h"
#include "serviceviews.h"
#include "signedpdf.h"
#include "signingsetup.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// The user's signature picture, from the chooser to the page and to a signed
// field, in a real document tab driven with the mouse: the edit bar, the tool
// bar and the menu's entry open the template chooser of the (loopback) web
// service; without a service, a picture file is chosen instead; a form's
// signature field signs with the chosen template at a save-as.
class TestQmlSignPlacing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void templateIsPlacedOnAPage_data();
    void templateIsPlacedOnAPage();
    void closingTheChooserLeavesNothingPending();
    void aTemplateOnDiskIsNotFetchedAgain();
    void newSignatureFromTheChooserIsPlaced();
    void withoutServiceAPictureFileIsPlaced_data();
    void withoutServiceAPictureFileIsPlaced();
    void withoutServiceAnUnusableFileIsRefused_data();
    void withoutServiceAnUnusableFileIsRefused();
    void signatureFieldSignsWithATemplate();
    void signedOutTheFieldAsksForTheSignIn();

private:
    bool showTab(const QString &path);
    QQuickItem *find(const char *name) const
    {
        return QuickItems::find(m_tab->window()->contentItem(), QString::fromLatin1(name));
    }
    void click(QQuickItem *item);
    // The template chooser (a popup, not an item) while it exists.
    QObject *chooser() const
    {
        return m_tab->window()->contentItem()->findChild<QObject *>(QStringLiteral("kySelectSignView"));
    }
    bool chooserOpen() const { return chooser() && chooser()->property("opened").toBool(); }
    // Opens the chooser the way the row names, as a user would.
    void openChooser(const QString &way);
    // The chooser's cell of the template, once it is listed.
    QQuickItem *templateCell(const QString &tmplId);
    // A click on the page at the point (page points) places what is held.
    KySignData *placeAt(qreal x, qreal y);
    // Answers the open-file and save-as dialogs with the paths (cancels one
    // whose path is empty), counting them, and records the texts of message boxes.
    void answerFileDialogs(const QString &open, const QString &save = QString());
    // A one-page document with an unsigned signature field; empty on failure.
    QString fieldDocument();
    KyFormModel *signatureField() const;
    // The fill area of the field's item on the page.
    QQuickItem *fillArea(KyFormModel *field) const;

    SigningSetup m_signing;
    ServiceViews m_views;
    QTemporaryDir m_dir;
    QString m_document;
    std::unique_ptr<EditTab> m_tab;
    KyDocument *m_doc = nullptr;
    QStringList m_boxes;
    int m_fileDialogs = 0;
    int m_saveDialogs = 0;
};

void TestQmlSignPlacing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(m_views.start());
    m_document = m_dir.filePath(QStringLiteral("two.pdf"));
    QVERIFY(QuilloTest::makePdf(m_document, 2));

    QString error;
    QVERIFY2(m_signing.start(m_dir.filePath(QStringLiteral("pki")), &error), qPrintable(error));
}

void TestQmlSignPlacing::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/qml/")));
    m_views.configure(true);
    m_views.signIn();
    m_views.service().clearRequests();
    m_views.service().templates.clear();
    for (int i = 1; i <= 2; ++i)
        m_views.service().templates.append({ QStringLiteral("t%1").arg(i), i, FakeWebService::picturePng(240, 80) });
    m_boxes.clear();
    m_fileDialogs = 0;
    m_saveDialogs = 0;
}

void TestQmlSignPlacing::cleanup()
{
    KyModal::setResponder({});
    m_tab.reset();
    m_doc = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestQmlSignPlacing::cleanupTestCase()
{
    m_views.signOut();
}

bool TestQmlSignPlacing::showTab(const QString &path)
{
    m_tab = std::make_unique<EditTab>(m_views.harness()->engine());
    if (!m_tab->show(path, QSizeF(1200, 800)))
        return false;
    m_doc = m_tab->document();
    return true;
}

void TestQmlSignPlacing::click(QQuickItem *item)
{
    QVERIFY(item);
    QTRY_VERIFY(item->isVisible() && item->width() > 0);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(m_tab->window(), centre);
    QTest::mouseClick(m_tab->window(), Qt::LeftButton, Qt::NoModifier, centre);
}

void TestQmlSignPlacing::openChooser(const QString &way)
{
    if (way == QLatin1String("edit bar")) {
        // The right bar's edit button brings the bar; its first tool is "签名".
        QVERIFY(QMetaObject::invokeMethod(m_tab->reader(), "showEditBar"));
        QTRY_VERIFY(find("editBar")->isVisible());
        QTest::qWait(50);
        click(find("signTool"));
    } else if (way == QLatin1String("tool bar")) {
        click(find("signatureBtn"));
    } else {
        // The menu bar's "添加签名" reaches the tab through this entry.
        QVERIFY(QMetaObject::invokeMethod(m_tab->reader(), "startAddSign"));
    }
}

QQuickItem *TestQmlSignPlacing::templateCell(const QString &tmplId)
{
    QQuickItem *cell = nullptr;
    const QString name = QStringLiteral("template_") + tmplId;
    for (int i = 0; i < 250 && !(cell && cell->isVisible() && cell->width() > 0); ++i) {
        QTest::qWait(20);
        cell = QuickItems::find(m_tab->window()->contentItem(), name);
    }
    return cell;
}

KySignData *TestQmlSignPlacing::placeAt(qreal x, qreal y)
{
    const int before = m_doc->getSignDataWithPage(0).size();
    QTest::mouseMove(m_tab->window(), m_tab->at(x - 5, y - 5));
    QTest::mouseMove(m_tab->window(), m_tab->at(x, y));
    QTest::mouseClick(m_tab->window(), Qt::LeftButton, Qt::NoModifier, m_tab->at(x, y));
    const QObjectList objects = m_doc->getSignDataWithPage(0);
    return objects.size() == before + 1 ? qobject_cast<KySignData *>(objects.last()) : nullptr;
}

void TestQmlSignPlacing::answerFileDialogs(const QString &open, const QString &save)
{
    KyModal::setResponder([this, open, save](QDialog &dialog) -> int {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            m_boxes << box->text() + box->informativeText();
            return QMessageBox::Ok;
        }
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return QDialog::Rejected;
        const bool opening = files->acceptMode() == QFileDialog::AcceptOpen;
        ++(opening ? m_fileDialogs : m_saveDialogs);
        const QString chosen = opening ? open : save;
        if (chosen.isEmpty())
            return QDialog::Rejected;
        files->selectFile(chosen);
        return QDialog::Accepted;
    });
}

QString TestQmlSignPlacing::fieldDocument()
{
    const QString form = m_dir.filePath(QStringLiteral("field.pdf"));
    QFile::remove(form);
    QList<int> fields;
    QString error;
    if (!SignedPdf::makeFieldPdf(form, { QStringLiteral("100 100 280 160") }, &fields, &error)) {
        qWarning().noquote() << error;
        return QString();
    }
    return form;
}

KyFormModel *TestQmlSignPlacing::signatureField() const
{
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *model = qobject_cast<KyFormModel *>(object);
        if (model && model->type() == KyFormModel::SignatureField)
            return model;
    }
    return nullptr;
}

QQuickItem *TestQmlSignPlacing::fillArea(KyFormModel *field) const
{
    return FormReader::fillArea(m_tab->reader(), field);
}

void TestQmlSignPlacing::templateIsPlacedOnAPage_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("edit bar") << "edit bar";
    QTest::newRow("tool bar") << "tool bar";
    QTest::newRow("menu bar") << "menu bar";
}

void TestQmlSignPlacing::templateIsPlacedOnAPage()
{
    QFETCH(QString, way);
    QVERIFY(showTab(m_document));
    openChooser(way);
    QTRY_VERIFY(chooserOpen());
    QQuickItem *cell = templateCell(QStringLiteral("t1"));
    QVERIFY(cell);
    QCOMPARE(m_views.service().requestsTo(QStringLiteral("/signTmpl")).isEmpty(), false);
    click(cell);

    // The chooser goes, the tab waits with the signature for a click on a page.
    QTRY_COMPARE(m_doc->readerType(), KySignType::InsertSign);
    QTRY_VERIFY(!chooserOpen());
    QCOMPARE(find("signTool")->property("pressed").toBool(), true);
    const QString local = KyFileHelper::instance()->getLocalPath(KyFileHelper::instance()->getSignTmplPath("t1"));
    QVERIFY(QFile::exists(local));

    KySignData *signature = placeAt(200, 300);
    QVERIFY(signature);
    QCOMPARE(signature->signType(), KySignType::ImageData);
    QCOMPARE(signature->picUrl().toLocalFile(), local);
    // Placed where clicked, as wide as a fifth of the view at most, the
    // picture's proportions kept.
    const QRectF rect = signature->rectInPDF();
    QVERIFY2(qAbs(rect.x() - 200) <= 1.5 && qAbs(rect.y() - 300) <= 1.5, qPrintable(QDebug::toString(rect)));
    QVERIFY2(qAbs(rect.width() / rect.height() - 3.0) < 0.05, qPrintable(QDebug::toString(rect)));
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QTRY_COMPARE(m_tab->objectItems(QStringLiteral("KyPic")).size(), 1);
    QQuickItem *image = QuickItems::find(m_tab->objectItems(QStringLiteral("KyPic")).first(), QStringLiteral("picImage"));
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    // The tool is let go once the signature is down.
    QTRY_COMPARE(find("signTool")->property("pressed").toBool(), false);
}

void TestQmlSignPlacing::closingTheChooserLeavesNothingPending()
{
    QVERIFY(showTab(m_document));
    openChooser(QStringLiteral("edit bar"));
    QTRY_VERIFY(chooserOpen());
    QVERIFY(templateCell(QStringLiteral("t2")));
    QTest::keyClick(m_tab->window(), Qt::Key_Escape);
    QTRY_VERIFY(!chooser());
    QCOMPARE(find("signTool")->property("pressed").toBool(), false);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QVERIFY(!placeAt(200, 300));
    // The chooser opens again at the next press, with the templates.
    click(find("signTool"));
    QTRY_VERIFY(chooserOpen());
    QVERIFY(templateCell(QStringLiteral("t2")));
}

// The chooser shows a template's copy on disk once there is one, and fetches
// its picture from the service no more.
void TestQmlSignPlacing::aTemplateOnDiskIsNotFetchedAgain()
{
    const QString copy = KyFileHelper::instance()->getSignTmplPath(QStringLiteral("t2"));
    QFile::remove(KyFileHelper::instance()->getLocalPath(copy));
    QVERIFY(showTab(m_document));
    openChooser(QStringLiteral("edit bar"));
    QTRY_VERIFY(chooserOpen());
    QVERIFY(templateCell(QStringLiteral("t2")));
    // Shown from the service, then kept.
    QTRY_VERIFY(KyFileHelper::instance()->fileIsExists(copy));
    auto fetches = [this]() {
        int count = 0;
        for (const FakeWebService::Request &request : m_views.service().requests())
            count += request.path.endsWith(QLatin1String("/img/t2.png")) ? 1 : 0;
        return count;
    };
    const int fetched = fetches();
    QVERIFY(fetched >= 1);
    QTest::keyClick(m_tab->window(), Qt::Key_Escape);
    QTRY_VERIFY(!chooser());

    click(find("signTool"));
    QTRY_VERIFY(chooserOpen());
    QQuickItem *cell = templateCell(QStringLiteral("t2"));
    QVERIFY(cell);
    QQuickItem *image = nullptr;
    for (QQuickItem *child : cell->childItems()) {
        if (child->inherits("QQuickImage"))
            image = child;
    }
    QVERIFY(image);
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->property("source").toUrl().toString(), copy);
    QTest::qWait(200);
    QCOMPARE(fetches(), fetched);
}

void TestQmlSignPlacing::newSignatureFromTheChooserIsPlaced()
{
    QVERIFY(showTab(m_document));
    openChooser(QStringLiteral("edit bar"));
    QTRY_VERIFY(chooserOpen());
    QVERIFY(templateCell(QStringLiteral("t1")));
    // "添加签名" opens the signature editor; an uploaded picture kept as a
    // template is placed at once.
    click(find("addSignButton"));
    QQuickWindow *editor = nullptr;
    QTRY_VERIFY([&] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QLatin1String("kyAddSign") && window->isVisible())
                editor = qobject_cast<QQuickWindow *>(window);
        }
        return editor != nullptr;
    }());
    const QString path = m_dir.filePath(QStringLiteral("upload.png"));
    QImage picture;
    QVERIFY(picture.loadFromData(FakeWebService::picturePng(200, 80)));
    QVERIFY(picture.save(path, "PNG"));
    editor->setProperty("leftIndex", 2);
    QVERIFY(QMetaObject::invokeMethod(editor, "uploadFile", Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QTRY_VERIFY(!editor->property("currentImage").toString().isEmpty() && !editor->property("busy").toBool());
    QVERIFY(QMetaObject::invokeMethod(editor, "confirm"));

    QTRY_COMPARE(m_doc->readerType(), KySignType::InsertSign);
    QTRY_VERIFY(!chooser());
    QCOMPARE(m_views.service().templates.size(), 3);
    const QString kept = KyFileHelper::instance()->getLocalPath(
        KyFileHelper::instance()->getSignTmplPath(m_views.service().templates.constLast().tmplId));
    KySignData *signature = placeAt(250, 250);
    QVERIFY(signature);
    QCOMPARE(signature->picUrl().toLocalFile(), kept);
    QTRY_COMPARE(m_tab->objectItems(QStringLiteral("KyPic")).size(), 1);
}

void TestQmlSignPlacing::withoutServiceAPictureFileIsPlaced_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("edit bar, spaces and hash") << "edit bar" << "my sign #1.png";
    QTest::newRow("tool bar, percent") << "tool bar" << "100%20 sign.png";
    QTest::newRow("menu bar, chinese") << "menu bar" << "我的 签名.png";
}

void TestQmlSignPlacing::withoutServiceAPictureFileIsPlaced()
{
    QFETCH(QString, way);
    QFETCH(QString, fileName);
    m_views.configure(false);
    const QString path = m_dir.filePath(fileName);
    QImage picture;
    QVERIFY(picture.loadFromData(FakeWebService::picturePng(200, 100)));
    QVERIFY(picture.save(path, "PNG"));
    QVERIFY(showTab(m_document));
    m_views.service().clearRequests();
    answerFileDialogs(path);
    openChooser(way);
    QCOMPARE(m_fileDialogs, 1);
    QVERIFY(!chooser());
    QTRY_COMPARE(m_doc->readerType(), KySignType::InsertSign);
    KySignData *signature = placeAt(150, 250);
    QVERIFY(signature);
    QCOMPARE(signature->signType(), KySignType::ImageData);
    QCOMPARE(signature->picUrl().toLocalFile(), path);
    QTRY_COMPARE(m_tab->objectItems(QStringLiteral("KyPic")).size(), 1);
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_views.service().requestsTo(QStringLiteral("/signTmpl")).isEmpty());
}

void TestQmlSignPlacing::withoutServiceAnUnusableFileIsRefused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cancelled") << QString() << QByteArray();
    QTest::newRow("not a picture") << "fake #2.png" << QByteArray("\x89PNG\r\n\x1a\n not a picture");
    QTest::newRow("gone") << "gone.png" << QByteArray();
}

void TestQmlSignPlacing::withoutServiceAnUnusableFileIsRefused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    m_views.configure(false);
    const QString path = fileName.isEmpty() ? QString() : m_dir.filePath(fileName);
    if (!bytes.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QVERIFY(showTab(m_document));
    answerFileDialogs(path);
    openChooser(QStringLiteral("edit bar"));
    QCOMPARE(m_fileDialogs, 1);
    // A cancelled choice says nothing; a file that is not a usable picture is
    // refused with a message. Either way the tab is back to normal.
    QCOMPARE(m_boxes.size(), path.isEmpty() ? 0 : 1);
    QCOMPARE(m_doc->readerType(), KySignType::Normal);
    QTRY_COMPARE(find("signTool")->property("pressed").toBool(), false);
    QVERIFY(!placeAt(150, 250));
    QVERIFY(m_tab->objectItems(QStringLiteral("KyPic")).isEmpty());
}

void TestQmlSignPlacing::signatureFieldSignsWithATemplate()
{
    const QString form = fieldDocument();
    QVERIFY(!form.isEmpty());
    QVERIFY(showTab(form));
    KyFormModel *field = signatureField();
    QVERIFY(field);
    QCOMPARE(field->isSign(), 0);
    QQuickItem *area = fillArea(field);
    QVERIFY(area);

    const QString target = m_dir.filePath(QStringLiteral("signed field.pdf"));
    answerFileDialogs(QString(), target);
    click(area);
    QQuickItem *cell = templateCell(QStringLiteral("t2"));
    QVERIFY(cell);
    click(cell);
    QTRY_COMPARE_WITH_TIMEOUT(m_saveDialogs, 1, 15000);
    // The template stood in for the picture: no file was asked for.
    QCOMPARE(m_fileDialogs, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 15000);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('\n')));

    const QByteArray report = SignedPdf::pdfsig(target);
    QVERIFY2(report.contains("Signature is Valid."), report.constData());
    QVERIFY2(report.contains("Total document signed"), report.constData());
    // The tab shows the signed file, its field signed.
    KyFormModel *signedField = signatureField();
    QVERIFY(signedField);
    QCOMPARE(signedField->isSign(), 1);
    // The original is left unsigned.
    QVERIFY(!SignedPdf::pdfsig(form).contains("Signature is Valid."));
}

void TestQmlSignPlacing::signedOutTheFieldAsksForTheSignIn()
{
    m_views.signOut();
    const QString form = fieldDocument();
    QVERIFY(!form.isEmpty());
    QVERIFY(showTab(form));
    KyFormModel *field = signatureField();
    QVERIFY(field);
    answerFileDialogs(m_dir.filePath(QStringLiteral("unused.png")));
    QSignalSpy signIn(KyAppSettings::instance(), &KyAppSettings::openPreferenceMenu);
    click(fillArea(field));
    // The preferences open at the sign-in page; no empty chooser, no file dialog.
    QCOMPARE(signIn.size(), 1);
    QTest::qWait(100);
    QVERIFY(!chooser());
    QCOMPARE(m_fileDialogs, 0);
    QCOMPARE(field->isSign(), 0);
}

QUILLO_TEST_MAIN(TestQmlSignPlacing)
#include "tst_qmlsignplacing.moc"
