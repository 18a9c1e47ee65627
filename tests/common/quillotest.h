#ifndef QUILLOTEST_H
#define QUILLOTEST_H

#include <QApplication>
#include <QString>
#include <QTest>

// What every test executable shares: a private home for settings, data and caches,
// the program's identity, and helpers for fixtures and outside tools.
namespace QuilloTest {

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME at a fresh temporary
// folder and selects the offscreen platform unless one is set. Call before the
// application object exists.
void prepareEnvironment();

// Application and organisation names as the program has them.
void setIdentity();

// No test waits for a person: a modal dialog that the test does not answer
// itself is dismissed at once, with a warning.
void setUnattended();

// The private temporary root made by prepareEnvironment().
QString sandboxDir();

// A committed fixture file below tests/fixtures.
QString fixture(const QString &name);

// Runs a program with arguments; returns its exit code (-1 when it could not
// start or timed out) and fills the outputs when given. The limit only says
// when the program is taken for hung: a checker reading a file of tens of
// megabytes on a loaded machine can take a minute and more.
int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
        QByteArray *err = nullptr, int timeoutMs = 5 * kPatientWaitMs);

// Writes a small PDF with the given number of pages (text "Page N" on each)
// through mutool create; returns false when that failed.
bool makePdf(const QString &path, int pages = 1, const QString &pageSize = QStringLiteral("0 0 595 842"));

} // namespace QuilloTest

#define QUILLO_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QuilloTest::prepareEnvironment();                                                          \
        QApplication app(argc, argv);                                                              \
        QuilloTest::setIdentity();                                                                 \
        QuilloTest::setUnattended();                                                               \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#endif
