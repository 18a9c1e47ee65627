/*
 * Runs format scripts through KyJSTool and checks two outcomes: the boolean verdict, taken from
 * what the script leaves in event.rc, and the texts of the alert boxes it opens. A KyModal
 * responder installed before each test answers the boxes in place of a user and records their
 * texts in m_alerts; cleanup removes it again. Tests that expect a script error or a timeout
 * announce the warning first, because QTest::ignoreMessage must be called before the message is
 * produced.
 */
#include "quillotest.h"

#include "jsalerthelper.h"
#include "kyjstool.h"
#include "kymodal.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>

// Format scripts of form text fields: the ready-made phone and identity card
// scripts, and a document's own script, which must not hang or flood the user.
class FormScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { KyModal::setResponder({}); }

    void phoneNumber_data();
    void phoneNumber();
    void idCard_data();
    void idCard();
    void builtinIds();
    void alertBox();
    void syntaxError();
    void thrownError();
    void endlessLoopIsStopped_data();
    void endlessLoopIsStopped();
    void openBoxDoesNotCountAsScriptTime();
    void alertsAreBounded();
    void bareEnvironment();
    void valueDoesNotReachCaller();

private:
    QStringList m_alerts;
    QList<QMessageBox *> m_boxes;
};

// Qt Test calls this before every test function and every data row. They all share one object, so
// alerts of an earlier row would otherwise be counted again.
void FormScriptTest::init()
{
    m_alerts.clear();
    KyModal::setResponder([this](QDialog &dialog) {
        // The cast is unchecked and relies on the dialogs opened by these scripts being message
        // boxes.
        auto &box = static_cast<QMessageBox &>(dialog);
        m_alerts << box.text();
        return int(QMessageBox::Ok);
    });
}

void FormScriptTest::phoneNumber_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("valid") << "13812345678" << true;
    // Whitespace is ignored when matching: this value counts as the eleven digits 13812345678.
    QTest::newRow("spaces inside") << "138 1234 5678" << true;
    QTest::newRow("tab and newline") << "138\t1234\n5678" << true;
    QTest::newRow("empty") << "" << true;
    // One digit too many and one too few are both refused, so the whole value has to match, not
    // just its beginning.
    QTest::newRow("twelve digits") << "138123456789" << false;
    QTest::newRow("ten digits") << "1381234567" << false;
    QTest::newRow("starts with 2") << "23812345678" << false;
    QTest::newRow("letters") << "1381234567a" << false;
    // Only a truly empty value passes as no input. Three spaces are refused, although nothing
    // would be left of them without whitespace.
    QTest::newRow("spaces only") << "   " << false;
}

void FormScriptTest::phoneNumber()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);

    KyJSTool tool;
    QCOMPARE(tool.runFormatScript(KyJSTool::builtinFormatScript(-1), value), accepted);
    // A refusal opens exactly one box, an accepted value none.
    if (accepted)
        QCOMPARE(m_alerts, QStringList());
    else
        QCOMPARE(m_alerts, QStringList({ QStringLiteral("请输入有效的11位手机号 (e.g., 13812345678) ") }));
}

void FormScriptTest::idCard_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("alert"); // empty when accepted without a box

    const QString form = QStringLiteral("请输入有效的身份证号码（15位或18位，例如：11010519491231002X）");
    const QString birth = QStringLiteral("身份证中的出生日期不合法，请检查输入。");
    const QString check = QStringLiteral("身份证校验位错误，请检查最后一位（可能需要为数字或大写 X）。");

    // The check character comes from the weighted sum of the first 17 digits. Here the sum is 167,
    // and 167 mod 11 = 2 calls for X. With 009 in place of 002 the sum is 181, and 181 mod 11 = 5
    // calls for 7, as in the "check digit" row.
    QTest::newRow("check X") << "11010519491231002X" << "";
    QTest::newRow("check lower-case x") << "11010519491231002x" << "";
    QTest::newRow("check digit") << "110105194912310097" << "";
    QTest::newRow("spaces inside") << "110105 19491231 002X" << "";
    // The fifteen-digit form has a two-digit year, here 491231, and no check character, so only
    // its form and date can be refused.
    QTest::newRow("fifteen digits") << "110105491231002" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("wrong check character") << "110105194912310021" << check;
    QTest::newRow("X where a digit belongs") << "11010519491231009X" << check;
    // The check character is wrong too: the sum is 155, and 155 mod 11 = 1 calls for 0, not 1. As
    // only the birth date alert is expected, the date must be tested before the check character.
    QTest::newRow("30 February") << "110105194902300021" << birth;
    QTest::newRow("fifteen digits 30 February") << "110105490230002" << birth;
    QTest::newRow("month 13") << "11010519491331002X" << birth;
    QTest::newRow("seventeen digits") << "11010519491231002" << form;
    QTest::newRow("X inside") << "1101051949123100X2" << form;
    QTest::newRow("sixteen digits") << "1101051949123100" << form;
}

void FormScriptTest::idCard()
{
    QFETCH(QString, value);
    QFETCH(QString, alert);

    KyJSTool tool;
    // The verdict and the alert go together: an empty alert column means accepted.
    QCOMPARE(tool.runFormatScript(KyJSTool::builtinFormatScript(-2), value), alert.isEmpty());
    QCOMPARE(m_alerts, alert.isEmpty() ? QStringList() : QStringList({ alert }));
}

void FormScriptTest::builtinIds()
{
    const QString phone = KyJSTool::builtinFormatScript(-1);
    const QString idCard = KyJSTool::builtinFormatScript(-2);
    QVERIFY(phone.startsWith(QStringLiteral("// 这是格式化脚本（Custom Format Script）\r")));
    QVERIFY(idCard.startsWith(QStringLiteral("// 这是身份证格式校验脚本（Custom Format Script）\r")));
    // Script lines end in a carriage return alone. JavaScript ends a // comment there too, so the
    // code after the opening comment still runs.
    QVERIFY(!phone.contains(QLatin1Char('\n')));
    QVERIFY(!idCard.contains(QLatin1Char('\n')));
    // Only -1 and -2 name a built-in script; other ids, zero and positive ones included, give an
    // empty string.
    for (int id : { 0, -3, 1, 100 })
        QCOMPARE(KyJSTool::builtinFormatScript(id), QString());
}

void FormScriptTest::alertBox()
{
    QString title;
    int icon = -1;
    Qt::TextFormat format = Qt::AutoText;
    // Replaces the responder from init for this test. It holds references to the locals above, so
    // it must not be used after the test returns; cleanup removes it.
    KyModal::setResponder([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        title = box.windowTitle();
        icon = box.icon();
        format = box.textFormat();
        m_alerts << box.text();
        return int(QMessageBox::Ok);
    });

    KyJSTool tool;
    // The script leaves event.rc alone, so the true result is its starting value. The tags must
    // arrive unchanged, and the plain text format keeps the box from rendering them as bold.
    QVERIFY(tool.runFormatScript(QStringLiteral("app.alert('<b>粗</b>');"), QStringLiteral("x")));
    QCOMPARE(m_alerts, QStringList({ QStringLiteral("<b>粗</b>") }));
    QCOMPARE(title, QStringLiteral("警告"));
    QCOMPARE(icon, int(QMessageBox::Warning));
    QCOMPARE(format, Qt::PlainText);
}

void FormScriptTest::syntaxError()
{
    KyJSTool tool;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JS 执行错误: .* at line: 3$")));
    // Nothing runs, so rc keeps its starting value.
    QVERIFY(tool.runFormatScript(QStringLiteral("var a = 1;\rvar b = 2;\rvar c = );\revent.rc = false;"),
                                 QStringLiteral("x")));
    QCOMPARE(m_alerts, QStringList());
}

void FormScriptTest::thrownError()
{
    KyJSTool tool;
    // What rc held when the script failed is the result.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JS 执行错误: boom at line: 2$")));
    QVERIFY(!tool.runFormatScript(QStringLiteral("event.rc = false;\rthrow new Error('boom');\revent.rc = true;"),
                                  QStringLiteral("x")));
    // The call fails before rc is changed, so the value is accepted: a broken script does not
    // refuse input by itself.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JS 执行错误: .*undefinedFunction.*")));
    QVERIFY(tool.runFormatScript(QStringLiteral("undefinedFunction();"), QStringLiteral("x")));
}

void FormScriptTest::endlessLoopIsStopped_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("stoppedWhileRunning");

    QTest::newRow("while true") << "while(true){}" << true << true;
    QTest::newRow("after rejecting") << "event.rc = false; for (;;) {}" << false << true;
    // f catches its own stack overflow and is called again, so the stop has to work even against a
    // script that catches what is thrown.
    QTest::newRow("recursion in a loop") << "function f() { try { f(); } catch (e) {} } while (true) f();" << true
                                         << true;
    // The script ends at once, but reading its result would never end: rejected.
    QTest::newRow("getter on the result") << "event = { get rc() { while (true) {} } };" << false << false;
}

void FormScriptTest::endlessLoopIsStopped()
{
    QFETCH(QString, script);
    QFETCH(bool, result);
    QFETCH(bool, stoppedWhileRunning);

    // A message that is announced but never arrives fails the test. The getter row ends its script
    // without an error and gives only the timeout warning, so the error warning is announced
    // conditionally.
    if (stoppedWhileRunning)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^JS 执行错误:")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("超时")));
    KyJSTool tool;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(tool.runFormatScript(script, QStringLiteral("x")), result);
    // The limit in milliseconds covers the whole call, including reading the result after the
    // script has ended.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void FormScriptTest::openBoxDoesNotCountAsScriptTime()
{
    // The user reads the box for longer than the script may run.
    KyModal::setResponder([this](QDialog &dialog) {
        m_alerts << static_cast<QMessageBox &>(dialog).text();
        QThread::msleep(1300);
        return int(QMessageBox::Ok);
    });
    KyJSTool tool;
    // If the wait counted, the script would be stopped before its last statement, rc would still
    // be true and this check would fail.
    QVERIFY(!tool.runFormatScript(QStringLiteral("app.alert('slow'); var n = 0; for (var i = 0; i < 1000; ++i) n += i;"
                                                 " event.rc = false;"),
                                  QStringLiteral("x")));
    QCOMPARE(m_alerts, QStringList({ QStringLiteral("slow") }));
}

void FormScriptTest::alertsAreBounded()
{
    KyJSTool tool;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("提示过多")));
    // Boxes beyond the limit are dropped without ending the script: the loop finishes and the
    // statement after it still sets rc to false.
    QVERIFY(!tool.runFormatScript(QStringLiteral("for (var i = 0; i < 200; ++i) app.alert('n' + i); event.rc = false;"),
                                  QStringLiteral("x")));
    QCOMPARE(m_alerts.size(), JSAlertHelper::maxAlerts);
    QCOMPARE(m_alerts.constFirst(), QStringLiteral("n0"));

    // The bound is per run.
    m_alerts.clear();
    // The same tool is used again, so a count carried over from the first run would suppress this
    // box.
    QVERIFY(tool.runFormatScript(QStringLiteral("app.alert('again');"), QStringLiteral("x")));
    QCOMPARE(m_alerts, QStringList({ QStringLiteral("again") }));
}

void FormScriptTest::bareEnvironment()
{
    // Nothing beyond the language, "event" and "app" is reachable.
    KyJSTool tool;
    // Each finding is reported through app.alert, so a failure lists the offending names in
    // m_alerts. Names are looked up on the global object with typeof, which does not throw for a
    // missing one.
    const QString script = QStringLiteral(
        "var names = ['Qt', 'console', 'print', 'gc', 'XMLHttpRequest', 'require', 'include', 'qsTr', 'importScripts'];"
        "for (var i = 0; i < names.length; ++i) if (typeof this[names[i]] !== 'undefined') app.alert(names[i]);"
        "var keys = Object.keys(app); if (keys.length != 1 || keys[0] != 'alert') app.alert('app: ' + keys);"
        "if (typeof Math.max !== 'function' || typeof JSON.parse !== 'function') app.alert('language');"
        "event.rc = event.value === 'typed';");
    // The last statement compares strictly, so the value has to reach the script as a string.
    QVERIFY(tool.runFormatScript(script, QStringLiteral("typed")));
    QCOMPARE(m_alerts, QStringList());
}

void FormScriptTest::valueDoesNotReachCaller()
{
    KyJSTool tool;
    QString value = QStringLiteral("138 1234 5678");
    // The script must disregard the spaces to accept this number, yet the caller's string has to
    // keep them.
    QVERIFY(tool.runFormatScript(KyJSTool::builtinFormatScript(-1), value));
    QCOMPARE(value, QStringLiteral("138 1234 5678"));
}

QUILLO_TEST_MAIN(FormScriptTest)
#include "tst_formscript.moc"
