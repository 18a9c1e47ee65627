/*
 * Plants backdated and recent files beside a newly made PDF, opens that PDF through KyDocument,
 * then compares the whole folder listing with the names that must survive. One data-driven test
 * does this for an unencrypted and an encrypted document. Each run works in its own subfolder, so
 * the exact comparison sees only what that run put there.
 */
#include "quillotest.h"

#include "ky_context.h"
#include "kydocument.h"
#include "pdffixtures.h"
#include "rv_save_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/time.h>

namespace {

// Writes a file and sets its last change `age` seconds back.
bool makeFile(const QString &path, qint64 age)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.7 cut short by a killed save") < 0)
        return false;
    // Closed before the times are set: buffered data written out later would bring the
    // modification time back to now.
    file.close();
    const time_t then = time(nullptr) - time_t(age);
    const struct timeval times[2] = { { then, 0 }, { then, 0 } };
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// "contract 1.pdf" with "0a1b2c" gives ".contract 1.pdf.0a1b2c" followed by RV_SAVE_TEMP_SUFFIX.
QString temporaryName(const QString &document, const char *digits)
{
    return QLatin1Char('.') + document + QLatin1Char('.') + QLatin1String(digits)
        + QLatin1String(RV_SAVE_TEMP_SUFFIX);
}

} // namespace

// What a killed save left beside a document: its own temporary files go when
// the document is next opened, once they are old enough that no save can
// still be writing them; everything else in the folder stays.
class TestSaveLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openRemovesStaleTemporaries_data();
    void openRemovesStaleTemporaries();

private:
    QTemporaryDir m_dir;
};

void TestSaveLeftovers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initBaseContext();
    QVERIFY(baseContext());
}

void TestSaveLeftovers::openRemovesStaleTemporaries_data()
{
    QTest::addColumn<QString>("password");
    // The empty password selects the unencrypted branch of the test.
    QTest::newRow("plain document") << QString();
    QTest::newRow("document opened with its password") << QStringLiteral("O");
}

void TestSaveLeftovers::openRemovesStaleTemporaries()
{
    QFETCH(QString, password);
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(folder.isValid());
    const QString name = QStringLiteral("contract 1.pdf");
    const QString path = folder.filePath(name);
    if (password.isEmpty()) {
        QVERIFY(QuilloTest::makePdf(path, 2));
    } else {
        // The unencrypted source stays in the parent folder, out of the listing compared below.
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        QVERIFY(QuilloTest::makePdf(plain, 2));
        QVERIFY(PdfFixtures::encrypt(plain, path, password, password, 256, true));
    }

    const qint64 old = RV_SAVE_STALE_SECONDS + 60;
    const QString stale = temporaryName(name, "0a1b2c");
    const QString staleToo = temporaryName(name, "ffffff");
    const QString fresh = temporaryName(name, "3d4e5f");
    // Each name fails one condition for removal: too recent, another document's name, a different
    // suffix, no leading dot.
    const QStringList kept{
        fresh,
        temporaryName(QStringLiteral("other.pdf"), "0a1b2c"),
        QStringLiteral(".contract 1.pdf.0a1b2c.tmp"),
        QStringLiteral("contract 1.pdf.0a1b2c") + QLatin1String(RV_SAVE_TEMP_SUFFIX),
    };
    QVERIFY(makeFile(folder.filePath(stale), old));
    QVERIFY(makeFile(folder.filePath(staleToo), old));
    QVERIFY(makeFile(folder.filePath(fresh), 5));
    // Skips the fresh file, which would otherwise be rewritten with the old age.
    for (const QString &other : kept.mid(1))
        QVERIFY(makeFile(folder.filePath(other), old));

    KyDocument doc(baseContext(), nullptr);
    QVERIFY(doc.openDocument(QUrl::fromLocalFile(path), password) > 0);

    QStringList expected = kept;
    expected << name;
    expected.sort();
    // Without QDir::Hidden the dot files would be left out, and a surviving stale one would go
    // unnoticed. Both lists are sorted the same way because entryList has its own order.
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, expected);
    QVERIFY(doc.getPageCount() == 2);
}

QUILLO_TEST_MAIN(TestSaveLeftovers)
#include "tst_save_leftovers.moc"
