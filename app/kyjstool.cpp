/*
 * Runs a form field's format script on a value and returns the script's verdict, and supplies two
 * ready-made scripts, for phone numbers and identity card numbers. A run builds an engine, gives
 * it an event object with the value and a true rc, adds app.alert, evaluates the script under a
 * watchdog and reads rc back from event. The ready-made scripts follow the same contract: they
 * strip whitespace from event.value, and on bad input they show a message through app.alert and
 * set event.rc to false. An empty value skips their checks and leaves rc true.
 */
#include "kyjstool.h"

#include "jsalerthelper.h"
#include "kyscriptwatchdog.h"

#include <QJSEngine>
#include <QJSValue>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcScript, "quillo.script")

namespace {

// Form scripts separate their lines with carriage returns, as PDF writers do.
QString scriptText(const QStringList &lines)
{
    // JavaScript treats a carriage return as a line end, and the scripts' opening // lines depend
    // on that: joined with spaces, the whole script would be one comment.
    return lines.join(QLatin1Char('\r'));
}

// Whitespace goes first, then the test wants a 1 followed by ten digits: "138 1234 5678" becomes
// 13812345678 and passes, while a number with a +86 prefix fails.
QString phoneNumberScript()
{
    return scriptText({
        QStringLiteral("// 这是格式化脚本（Custom Format Script）"),
        QStringLiteral("if (event.value) {"),
        QStringLiteral("    event.value = event.value.replace(/\\s+/g, \"\");"),
        QStringLiteral("    if (!/^1\\d{10}$/.test(event.value)) {"),
        QStringLiteral("        app.alert(\"请输入有效的11位手机号 (e.g., 13812345678) \");"),
        QStringLiteral("        event.rc = false;"),
        QStringLiteral("    }"),
        QStringLiteral("}"),
    });
}

// Resident identity card numbers: the form, the date of birth, and for 18
// characters the ISO 7064 MOD 11-2 check character of GB 11643.
QString idCardScript()
{
    // A failed check clears valid, so the later ones are skipped and one message appears. Date.UTC
    // rolls impossible dates over: February 30 comes back as a day in March and fails the
    // comparison. For the 18-character sample in the first message the weighted sum is 167, 167 %
    // 11 is 2, and checks.charAt(2) is X, its last character. A 15-digit number has no check
    // character, and its two-digit year is counted from 1900.
    return scriptText({
        QStringLiteral("// 这是身份证格式校验脚本（Custom Format Script）"),
        QStringLiteral("if (event.value) {"),
        QStringLiteral("    event.value = event.value.replace(/\\s+/g, \"\");"),
        QStringLiteral("    var id = event.value.toUpperCase();"),
        QStringLiteral("    var valid = true;"),
        QStringLiteral("    if (!/^(?:\\d{15}|\\d{17}[\\dX])$/.test(id)) {"),
        QStringLiteral("        app.alert(\"请输入有效的身份证号码（15位或18位，例如：11010519491231002X）\");"),
        QStringLiteral("        event.rc = false;"),
        QStringLiteral("        valid = false;"),
        QStringLiteral("    }"),
        QStringLiteral("    if (valid) {"),
        QStringLiteral("        var year, month, day;"),
        QStringLiteral("        if (id.length == 15) {"),
        QStringLiteral("            year = 1900 + parseInt(id.substring(6, 8), 10);"),
        QStringLiteral("            month = parseInt(id.substring(8, 10), 10);"),
        QStringLiteral("            day = parseInt(id.substring(10, 12), 10);"),
        QStringLiteral("        } else {"),
        QStringLiteral("            year = parseInt(id.substring(6, 10), 10);"),
        QStringLiteral("            month = parseInt(id.substring(10, 12), 10);"),
        QStringLiteral("            day = parseInt(id.substring(12, 14), 10);"),
        QStringLiteral("        }"),
        QStringLiteral("        var birth = new Date(Date.UTC(year, month - 1, day));"),
        QStringLiteral("        if (birth.getUTCFullYear() != year || birth.getUTCMonth() != month - 1"),
        QStringLiteral("                || birth.getUTCDate() != day) {"),
        QStringLiteral("            app.alert(\"身份证中的出生日期不合法，请检查输入。\");"),
        QStringLiteral("            event.rc = false;"),
        QStringLiteral("            valid = false;"),
        QStringLiteral("        }"),
        QStringLiteral("    }"),
        QStringLiteral("    if (valid && id.length == 18) {"),
        QStringLiteral("        var weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];"),
        QStringLiteral("        var checks = \"10X98765432\";"),
        QStringLiteral("        var sum = 0;"),
        QStringLiteral("        for (var i = 0; i < 17; i++) {"),
        QStringLiteral("            var c = id.charAt(i);"),
        QStringLiteral("            if (c < \"0\" || c > \"9\") {"),
        QStringLiteral("                app.alert(\"身份证含有非法字符，请输入数字或以 X 作为校验位。\");"),
        QStringLiteral("                event.rc = false;"),
        QStringLiteral("                valid = false;"),
        QStringLiteral("                break;"),
        QStringLiteral("            }"),
        QStringLiteral("            sum += parseInt(c, 10) * weights[i];"),
        QStringLiteral("        }"),
        QStringLiteral("        if (valid && checks.charAt(sum % 11) != id.charAt(17)) {"),
        QStringLiteral("            app.alert(\"身份证校验位错误，请检查最后一位（可能需要为数字或大写 X）。\");"),
        QStringLiteral("            event.rc = false;"),
        QStringLiteral("            valid = false;"),
        QStringLiteral("        }"),
        QStringLiteral("    }"),
        QStringLiteral("    if (valid) {"),
        QStringLiteral("        event.rc = true;"),
        QStringLiteral("    }"),
        QStringLiteral("}"),
    });
}

} // namespace

KyJSTool::KyJSTool(QObject *parent)
    : QObject(parent)
{
}

QString KyJSTool::builtinFormatScript(int id)
{
    switch (id) {
    case PhoneNumberScript:
        return phoneNumberScript();
    case IdCardScript:
        return idCardScript();
    default:
        return QString();
    }
}

bool KyJSTool::runFormatScript(const QString &script, const QString &value)
{
    // A new engine for each run, so globals left by one script cannot reach the next.
    QJSEngine engine;
    bool rc = true;
    QString valueAfter;
    bool stopped = false;
    {
        // Reading the result back runs script code too (a getter on event),
        // so the watch lasts until the result is in hand.
        KyScriptWatchdog watchdog(&engine, timeBudget);
        // Parentless, so the engine takes it and deletes it with itself.
        auto *alerts = new JSAlertHelper(&watchdog);

        QJSValue event = engine.newObject();
        event.setProperty(QStringLiteral("value"), value);
        event.setProperty(QStringLiteral("rc"), true);
        engine.globalObject().setProperty(QStringLiteral("event"), event);

        const QJSValue helper = engine.newQObject(alerts);
        QJSValue app = engine.newObject();
        // Only the alert function is handed over, so the script's app object carries nothing else
        // of the helper.
        app.setProperty(QStringLiteral("alert"), helper.property(QStringLiteral("alert")));
        engine.globalObject().setProperty(QStringLiteral("app"), app);

        QStringList stack;
        // The stack is filled when the script throws, even if the thrown value is no Error object:
        // throw "x" yields a plain string, isError() is false, and the second branch logs it.
        const QJSValue result = engine.evaluate(script, QString(), 1, &stack);
        if (result.isError()) {
            qCWarning(lcScript).noquote() << "JS 执行错误:" << result.property(QStringLiteral("message")).toString()
                                          << "at line:" << result.property(QStringLiteral("lineNumber")).toInt();
        } else if (!stack.isEmpty()) {
            qCWarning(lcScript).noquote() << "JS 执行错误:" << result.toString() << "at line:" << stack.constFirst();
        }
        // Noted before the read-back, to tell a script stopped while running, whose rc still
        // counts, from one stopped in a getter during the lines below.
        const bool stoppedWhileRunning = watchdog.fired();

        // Fetched anew because the script may have replaced the global event. If that is no longer
        // an object, rc reads as undefined and becomes false.
        const QJSValue finalEvent = engine.globalObject().property(QStringLiteral("event"));
        rc = finalEvent.property(QStringLiteral("rc")).toBool();
        valueAfter = finalEvent.property(QStringLiteral("value")).toString();
        stopped = watchdog.fired();
        if (stopped && !stoppedWhileRunning) {
            // The result itself never settled: do not accept the value.
            rc = false;
        }
    }
    if (stopped)
        qCWarning(lcScript) << "脚本运行超时，已中断";
    qCDebug(lcScript).nospace() << "JS执行结果: rc=" << rc << ", value=" << valueAfter;
    return rc;
}
