#include "quillotest.h"

#include "kycloseguard.h"
#include "kykeeppainting.h"
#include "kymodal.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>

// A close asked for while a nested event loop runs (a box, a dialog, the wait
// of a long action) happens after that loop has ended and its caller has
// returned to the event loop, never inside it nor inside a loop begun after it.
class CloseGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { KyModal::setResponder({}); }

    void aCloseDuringABoxWaitsForItsCaller();
    void aLoopBegunMeanwhileKeepsTheCloseWaiting();
    void theWaitOfALongActionHolds();
    void withNoLoopTheCloseComesAtTheNextTurn();

private:
    // Shows a box whose answer is given from inside its run by `during`.
    static void showBox(const std::function<void()> &during);
};

void CloseGuardTest::showBox(const std::function<void()> &during)
{
    KyModal::setResponder([during](QDialog &) {
        during();
        return int(QMessageBox::Ok);
    });
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"));
    KyModal::exec(box);
    KyModal::setResponder({});
}

void CloseGuardTest::aCloseDuringABoxWaitsForItsCaller()
{
    KyCloseGuard *guard = KyCloseGuard::instance();
    QVERIFY(!guard->holding());
    QStringList order;
    showBox([&] {
        QVERIFY(guard->holding());
        guard->afterLoops([&] { order << QStringLiteral("first"); });
        guard->afterLoops([&] { order << QStringLiteral("second"); });
        // The box's loop turns: the close stays waiting.
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
    });
    // The caller of the box goes on before anything closes.
    QVERIFY(!guard->holding());
    QVERIFY(order.isEmpty());
    QTRY_COMPARE(order, QStringList({ QStringLiteral("first"), QStringLiteral("second") }));
}

void CloseGuardTest::aLoopBegunMeanwhileKeepsTheCloseWaiting()
{
    KyCloseGuard *guard = KyCloseGuard::instance();
    int closes = 0;
    showBox([&] { guard->afterLoops([&] { ++closes; }); });
    // The caller shows another box at once: the release posted when the first
    // ended comes round inside it, and waits on.
    showBox([&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(closes, 0);
    });
    QCOMPARE(closes, 0);
    QTRY_COMPARE(closes, 1);
    QTest::qWait(50);
    QCOMPARE(closes, 1);
}

void CloseGuardTest::theWaitOfALongActionHolds()
{
    KyCloseGuard *guard = KyCloseGuard::instance();
    bool heldDuring = false;
    bool closed = false;
    bool workDone = false;
    // A timer that fires while the work runs asks for the close.
    QTimer::singleShot(10, [&] {
        heldDuring = guard->holding();
        guard->afterLoops([&] { closed = workDone; });
    });
    KyKeepPainting::run([&] {
        QThread::msleep(200);
        workDone = true;
    });
    QVERIFY(heldDuring);
    QVERIFY(!closed);
    QTRY_VERIFY(closed);
}

void CloseGuardTest::withNoLoopTheCloseComesAtTheNextTurn()
{
    bool closed = false;
    KyCloseGuard::instance()->afterLoops([&] { closed = true; });
    QVERIFY(!closed);
    QTRY_VERIFY(closed);
}

QUILLO_TEST_MAIN(CloseGuardTest)
#include "tst_closeguard.moc"
