#include "quillotest.h"

#include "dialogtyping.h"
#include "fillform.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "photopdf.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <QTemporaryDir>

// A smaller copy of a document with edits not saved yet, made as users make
// it in the main window: a note placed with the note tool and typed, or a
// field filled, then 文件 › 另存为缩小大小的PDF and a name typed into the real
// file dialog. The copy holds the edits (pikepdf, qpdf) and passes qpdf's
// check; the document's file keeps its bytes, writable or read-only, and the
// tab keeps its edits unsaved, which a later save writes once.
class CompressCopyTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void copyHoldsTheUnsavedNote_data();
    void copyHoldsTheUnsavedNote();
    void copyHoldsTheFilledField();

private:
    // Opens the file in a tab and waits for its first page.
    void openInTab(const QString &path);
    // 文件 › 另存为缩小大小的PDF, the name typed into the file dialog; waits
    // until the copy is written.
    // The box that says how it went, when given, is answered by `box` (which
    // is armed once the name is typed, as the box comes after the dialog).
    void compressInto(const QString &target, std::function<void(QWidget *)> box = nullptr);
    static QString fieldValue(const QString &path, const QString &name);

    QTemporaryDir m_dir;
    QStringList m_opened;
};

void CompressCopyTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void CompressCopyTest::cleanup()
{
    closeTabs();
    for (const QString &path : std::as_const(m_opened))
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(path));
    m_opened.clear();
}

void CompressCopyTest::cleanupTestCase()
{
    stopMainWindow();
}

void CompressCopyTest::openInTab(const QString &path)
{
    m_opened << path;
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QTRY_VERIFY((m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path))));
    QTRY_VERIFY(m_doc->isOpened());
    QTRY_VERIFY(find("saveBtn") && findAll("pageRow0").size() == 1);
    QTest::qWait(300); // the tab lays itself out and fits the page
}

void CompressCopyTest::compressInto(const QString &target, std::function<void(QWidget *)> box)
{
    QObject *menuBar = m_window->property("menuBar").value<QObject *>();
    QObject *compress = menuBar ? menuBar->findChild<QObject *>(QStringLiteral("compressAction")) : nullptr;
    QVERIFY(menuBar && compress);
    QMetaObject::invokeMethod(menuBar, "refreshStates", Q_ARG(QVariant, true));
    QVERIFY(compress->property("enabled").toBool());
    bool typed = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        if (box)
            DialogTyping::onNextModal("QMessageBox", box);
        typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QFileInfo(target).baseName());
    });
    QVERIFY(QMetaObject::invokeMethod(compress, "trigger"));
    QTRY_VERIFY(typed);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && !m_doc->isCompressing(), 30000);
}

QString CompressCopyTest::fieldValue(const QString &path, const QString &name)
{
    const QJsonArray fields =
        OutsideTools::qpdfJson(path, QStringLiteral("acroform")).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue &field : fields) {
        if (field.toObject().value("fullname").toString() != name)
            continue;
        // qpdf marks text strings "u:".
        QString value = field.toObject().value("value").toString();
        return value.startsWith(QLatin1String("u:")) ? value.mid(2) : value;
    }
    return QString();
}

void CompressCopyTest::copyHoldsTheUnsavedNote_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable file") << false;
    QTest::newRow("read-only file") << true;
}

void CompressCopyTest::copyHoldsTheUnsavedNote()
{
    QFETCH(bool, readOnly);
    const QString folder = m_dir.filePath(readOnly ? QStringLiteral("read-only") : QStringLiteral("writable"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("photo.pdf"));
    QVERIFY(PhotoPdf::make(path));
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = OutsideTools::fileHash(path);

    openInTab(path);
    const QString text = QStringLiteral("Kept in the copy");
    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(200, 40));
    QTRY_VERIFY(find("replyThread"));
    click(find("annotContent"));
    type(text);
    // A click away, on the picture's lower left (the page is 225 by 150).
    clickAt(at(20, 140));
    QTRY_VERIFY(!find("replyThread"));
    QTRY_VERIFY(find("saveBtn")->property("btnEnable").toBool());

    const QString target = QDir(folder).filePath(QStringLiteral("smaller.pdf"));
    QString told;
    compressInto(target, [&told](QWidget *box) {
        told = qobject_cast<QMessageBox *>(box)->text();
        DialogTyping::clickButton(box, QStringLiteral("确定"));
    });

    // The box gives the file's size, not that of the document rewritten
    // with its edits, which the copy was made from.
    QTRY_VERIFY(!told.isEmpty());
    const QString fileSize = QStringLiteral("%1 KB").arg((QFileInfo(path).size() + 512) / 1024);
    QVERIFY2(told.startsWith(QStringLiteral("压缩完成：") + fileSize + QStringLiteral(" → ")), qPrintable(told));
    // The copy is smaller and holds the note.
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QVERIFY(QFileInfo(target).size() < QFileInfo(path).size());
    QCOMPARE(NoteFixtures::savedNoteTexts(target), QStringList{ text });
    // The file is as it was, and the note is still the tab's, not saved.
    QCOMPARE(OutsideTools::fileHash(path), before);
    QCOMPARE(QFileInfo(m_doc->filePath()).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
    QVERIFY(m_doc->haveSignData());
    QVERIFY(find("saveBtn")->property("btnEnable").toBool());
    if (readOnly)
        return;
    // Saved now, the file holds the note once.
    click(find("saveBtn"));
    QTRY_VERIFY(!m_doc->haveSignData());
    QCOMPARE(NoteFixtures::savedNoteTexts(path), QStringList{ text });
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void CompressCopyTest::copyHoldsTheFilledField()
{
    const QString path = m_dir.filePath(QStringLiteral("form.pdf"));
    FillForm::Fields fields;
    QVERIFY(FillForm::make(path, &fields));
    const QByteArray before = OutsideTools::fileHash(path);
    openInTab(path);
    KyFormModel *form = nullptr;
    for (QObject *object : m_doc->getFormDataWithPage(0)) {
        auto *model = qobject_cast<KyFormModel *>(object);
        if (model && model->fieldName() == QLatin1String("name"))
            form = model;
    }
    QVERIFY(form);
    QQuickItem *area = nullptr;
    QTRY_VERIFY((area = FormReader::fillArea(m_window->contentItem(), form)));
    click(area);
    QTRY_VERIFY(find("formFillEditor"));
    type(QStringLiteral("Grace Hopper"));
    clickAt(at(420, 220));
    QTRY_VERIFY(!find("formFillEditor"));
    QTRY_VERIFY(find("saveBtn")->property("btnEnable").toBool());

    const QString target = m_dir.filePath(QStringLiteral("form-small.pdf"));
    compressInto(target);

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(target, &report), qPrintable(report));
    QCOMPARE(fieldValue(target, QStringLiteral("name")), QStringLiteral("Grace Hopper"));
    QCOMPARE(OutsideTools::fileHash(path), before);
    QVERIFY(m_doc->haveSignData());
    QCOMPARE(form->value(), QStringLiteral("Grace Hopper"));
}

QUILLO_TEST_MAIN(CompressCopyTest)
#include "tst_qmlcompresscopy.moc"
