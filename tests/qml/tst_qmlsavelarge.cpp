#include "quillotest.h"

#include "changedfiles.h"
#include "eventloopwatch.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "notefixtures.h"
#include "outsidetools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// A document of tens of megabytes opened in the main window, given a note and
// saved with Ctrl+S: the file is written (a copy of its bytes with the note
// appended) and flushed to disk beside the window, which answers throughout
// then the file holds the note and passes qpdf's
// check. A file read whole and one read from disk as pages need it alike.
class SaveLargeTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void theWindowAnswersWhileTheFileIsWritten_data();
    void theWindowAnswersWhileTheFileIsWritten();

private:
    QTemporaryDir m_dir;
    QString m_opened;
};

void SaveLargeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1400, 900));
}

void SaveLargeTest::cleanup()
{
    closeTabs();
    if (!m_opened.isEmpty())
        KyMupdfManager::instance()->closeDocument(QUrl::fromLocalFile(m_opened));
    m_opened.clear();
}

void SaveLargeTest::cleanupTestCase()
{
    stopMainWindow();
}

void SaveLargeTest::theWindowAnswersWhileTheFileIsWritten_data()
{
    QTest::addColumn<qint64>("megabytes");
    QTest::newRow("24 MB, read whole") << qint64(24);
    QTest::newRow("48 MB, read as pages need it") << qint64(48);
}

void SaveLargeTest::theWindowAnswersWhileTheFileIsWritten()
{
    QFETCH(qint64, megabytes);
    const QString path = m_dir.filePath(QStringLiteral("large-%1.pdf").arg(megabytes));
    QVERIFY(ChangedFiles::makePaddedPdf(path, QStringLiteral("Large"), megabytes << 20));
    const qint64 before = QFileInfo(path).size();

    m_opened = path;
    QVERIFY(QMetaObject::invokeMethod(m_window, "preOpenFile", Q_ARG(QVariant, QVariant(QStringList{ path }))));
    QVERIFY(MainWindowTab::waitForOpens(m_window));
    m_doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(m_doc && m_doc->isOpened());
    QTRY_VERIFY(find("saveBtn") && findAll("pageRow0").size() == 1);
    QTest::qWait(300); // the tab lays itself out and fits the page

    click(find("annotToolBtn"));
    QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
    clickAt(at(80, 80));
    QTRY_VERIFY(find("replyThread"));
    click(find("annotContent"));
    type(QStringLiteral("large note"));
    clickAt(at(350, 230));
    QTRY_VERIFY(!find("replyThread"));
    QTRY_VERIFY(find("saveBtn")->property("btnEnable").toBool());

    // From the key on, the window answers: the file is written and flushed
    // beside it, and the window says that it is being saved.
    bool saving = false;
    bool stripShown = false;
    QElapsedTimer savingFor;
    qint64 savedInMs = -1;
    EventLoopWatch watch;
    watch.setPhase(QStringLiteral("the save"));
    watch.onTick([&] {
        if (m_doc->isSaving() && !savingFor.isValid())
            savingFor.start();
        if (!m_doc->isSaving() && savingFor.isValid() && savedInMs < 0)
            savedInMs = savingFor.elapsed();
        saving = saving || m_doc->isSaving();
        stripShown = stripShown || find("saveProgress");
    });
    QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!m_doc->haveSignData(), 120000);
    QTRY_VERIFY(!m_doc->isSaving());
    QTRY_VERIFY(savedInMs >= 0);
    EventLoopWatch::settle();
    qInfo().noquote() << "the window during the save:" << watch.verdict() << "; saved in" << savedInMs
                      << "ms; the saving strip shown:" << stripShown;
    QVERIFY2(watch.keptFree(), qPrintable(watch.verdict()));
    // The save ran beside the window and came to the loop while it did.
    QVERIFY(saving);
    // A save that takes a while says so along the tab's foot (after 0.3 s; a
    // quick one shows nothing); once written, the strip goes.
    if (savedInMs > 2000)
        QVERIFY2(stripShown, "a save of over two seconds showed no 正在保存文件…");
    QTRY_VERIFY(!find("saveProgress"));
    QVERIFY(!find("saveBtn")->property("btnEnable").toBool());

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
    QCOMPARE(NoteFixtures::savedNoteTexts(path), QStringList{ QStringLiteral("large note") });
    // The note was appended: the padding is all there.
    QVERIFY(QFileInfo(path).size() > before);
    // No temporary file of the save is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("large-%1").arg(megabytes)),
             QStringList{ QFileInfo(path).fileName() });
}

QUILLO_TEST_MAIN(SaveLargeTest)
#include "tst_qmlsavelarge.moc"
