#include "quillotest.h"

#include "dialogtyping.h"
#include "eventloopwatch.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kysigndata.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "pdffixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A damaged encrypted file (its table of objects unreadable, so that the
// engine rebuilds it), opened in the main window with its password typed into
// the password box, given a note (with its edit password) and saved with
// Ctrl+S. The saved file keeps its encryption and its size, and qpdf,
// pdftotext and pikepdf open it with the same password: the page, the note and
// the permissions are all there. The window's thread stays free throughout.
class SaveDamagedEncryptedTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void theSavedFileOpensWithItsPassword_data();
    void theSavedFileOpensWithItsPassword();

private:
    QTemporaryDir m_dir;
    QString m_opened;
};

void SaveDamagedEncryptedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void SaveDamagedEncryptedTest::cleanup()
{
    closeTabs();
    if (!m_opened.isEmpty())
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(m_opened));
    m_opened.clear();
}

void SaveDamagedEncryptedTest::cleanupTestCase()
{
    stopMainWindow();
}

void SaveDamagedEncryptedTest::theSavedFileOpensWithItsPassword_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("aes");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("stray");
    // The older methods make each object's key from its number, AES-256 uses
    // the file's key for every object; the engine spoilt the encryption
    // dictionary of them all alike.
    QTest::newRow("RC4 128, open password") << 128 << false << QStringLiteral("user") << QByteArray();
    QTest::newRow("AES-128, open password") << 128 << true << QStringLiteral("user") << QByteArray();
    QTest::newRow("AES-256, open password") << 256 << true << QStringLiteral("user") << QByteArray();
    QTest::newRow("RC4 128, no open password") << 128 << false << QString() << QByteArray();
    // An object numbered 6,553,001 as well: the repair's table has that many
    // entries until the file is renumbered, which the older methods allow
    // only once the password is known where the object holds a string; every
    // save wrote them all (131 MB). One that holds nothing encrypted gets a
    // small number before the repair.
    QTest::newRow("RC4 128, open password, an object in the millions")
        << 128 << false << QStringLiteral("user") << QByteArray("<< /Junk (stray) >>");
    QTest::newRow("AES-128, open password, an object in the millions")
        << 128 << true << QStringLiteral("user") << QByteArray("<< /Junk (stray) >>");
    QTest::newRow("RC4 128, open password, a plain object in the millions")
        << 128 << false << QStringLiteral("user") << QByteArray("<< /Junk true >>");
}

void SaveDamagedEncryptedTest::theSavedFileOpensWithItsPassword()
{
    QFETCH(int, bits);
    QFETCH(bool, aes);
    QFETCH(QString, password);
    QFETCH(QByteArray, stray);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(',')).replace(QLatin1Char(' '),
                                                                                                      QLatin1Char('-'));
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    const QString path = m_dir.filePath(tag + QStringLiteral(".pdf"));
    QVERIFY(OutsideTools::makeLabelledPdf(plain, { QStringLiteral("secret page") }, QStringLiteral("0 0 612 792")));
    QVERIFY(PdfFixtures::encrypt(plain, path, password, QStringLiteral("owner"), bits, aes));
    // Its table of objects made unreadable: the engine rebuilds it.
    QVERIFY(PdfFixtures::damage(path, stray));

    m_opened = path;
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    if (!password.isEmpty()) {
        QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("pwdDialog"));
        QVERIFY(dialog);
        // The file is read, and repaired, before its password is asked: a
        // table of millions of entries takes seconds on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 60000);
        QTest::qWait(100); // the box takes the keyboard as it opens
        type(password);
        QTest::keyClick(m_window, Qt::Key_Return);
    }
    QVERIFY(MainWindowTab::waitForOpens(m_window));
    m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(m_doc && m_doc->isOpened());
    QTRY_VERIFY(find("saveBtn") && findAll("pageRow0").size() == 1);
    QTest::qWait(300); // the tab lays itself out and fits the page

    // From here on the window's thread stays free: the edit password is
    // checked, the note placed and the file saved without a table of millions
    // of entries copied, written or read again.
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the note and the save"));
    // The file has an edit password: the note tool asks for it.
    bool asked = false;
    DialogTyping::onNextModal("QInputDialog", [](QWidget *dialog) {
        auto *input = dialog->findChild<QLineEdit *>();
        QVERIFY(input);
        input->setFocus();
        QTest::keyClicks(input, QStringLiteral("owner"));
        DialogTyping::clickButton(dialog, QStringLiteral("确定"));
    }, &asked);
    click(find("annotToolBtn"));
    QTRY_VERIFY(asked);
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(80, 80));
    QTRY_VERIFY(find("replyThread"));
    click(find("annotContent"));
    type(QStringLiteral("kept note"));
    clickAt(at(350, 230));
    QTRY_VERIFY(!find("replyThread"));
    QTRY_VERIFY(find("saveBtn")->property("btnEnable").toBool());
    // The password box was a window of its own: back in the main window, as
    // the window manager puts the user when it closes.
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!m_doc->haveSignData());
    EventLoopWatch::settle();
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));

    // A file of its own size: a few kilobytes, not a table of millions.
    QVERIFY2(QFileInfo(path).size() < 256 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report, password), qPrintable(report));
    QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"), { QStringLiteral("--is-encrypted"), path }), 0);
    QVERIFY2(!PdfFixtures::opensWithoutPassword(path) || password.isEmpty(), "the open password is gone");
    QCOMPARE(PdfFixtures::pageText(path, 1, password).simplified(), QStringLiteral("secret page"));
    QCOMPARE(NoteFixtures::savedNoteTexts(path, password), QStringList{ QStringLiteral("kept note") });
    // The owner's password still opens it as its owner.
    QVERIFY2(OutsideTools::qpdfCheck(path, &report, QStringLiteral("owner")), qPrintable(report));
}

QUILLO_TEST_MAIN(SaveDamagedEncryptedTest)
#include "tst_qmlsavedamagedencrypted.moc"
