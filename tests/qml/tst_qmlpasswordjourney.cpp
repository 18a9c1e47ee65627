#include "quillotest.h"

#include "dialogtyping.h"
#include "kydocument.h"
#include "mainwindowfixture.h"
#include "menuclicking.h"
#include "outsidetools.h"
#include "quickitems.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QRegularExpression>
#include <QTemporaryDir>

// Passwords set and cleared as a user does it, in the real main window:
// "文件" > "使用密码进行保护", the edit password typed into the box that asks
// for it, then the password window filled in with the mouse and the keys.
// What other readers make of the file is read by qpdf: the permissions, and
// which password opens it as what.
class QmlPasswordJourneyTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void passwordsKeepWhatTheEditPasswordForbids_data();
    void passwordsKeepWhatTheEditPasswordForbids();

private:
    // One change through the menu and the window: "open" or "edit", set to the
    // password or cleared when it is empty.
    void protect(const QString &choice, const QString &password);
    static QQuickWindow *passwordWindow();
    void clickIn(QQuickWindow *window, const char *name);
    // Clicks into the window's field and types the text, key by key.
    void typeInto(QQuickWindow *window, const char *name, const QString &text);

    QTemporaryDir m_dir;
    int m_serial = 0;
    // The file's passwords as the test set them.
    QString m_openPassword;
    QString m_editPassword;
};

namespace {

// What qpdf --show-encryption prints with the password, or "refused" when
// qpdf does not open the file with it.
QString encryption(const QString &path, const QString &password)
{
    QByteArray out;
    QStringList arguments{ QStringLiteral("--show-encryption") };
    if (!password.isEmpty())
        arguments << QStringLiteral("--password=") + password;
    arguments << path;
    const int code = QuilloTest::run(QStringLiteral("qpdf"), arguments, &out);
    return code == 0 || code == 3 ? QString::fromUtf8(out) : QStringLiteral("refused");
}

// The /P value in what qpdf printed, or a text saying it found none.
QString permissionsIn(const QString &shown)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^P = (-?\\d+)$"),
                                                             QRegularExpression::MultilineOption)
                                              .match(shown);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("no P in: ") + shown;
}

// Which password qpdf took the given one for: "user", "owner" or "refused".
QString takenAs(const QString &path, const QString &password)
{
    const QString shown = encryption(path, password);
    // qpdf shows the encryption of a file it cannot open as well.
    if (shown == QStringLiteral("refused") || shown.contains(QStringLiteral("Incorrect password supplied")))
        return QStringLiteral("refused");
    if (shown.contains(QStringLiteral("Supplied password is owner password")))
        return QStringLiteral("owner");
    if (shown.contains(QStringLiteral("Supplied password is user password")))
        return QStringLiteral("user");
    return QStringLiteral("unclear: ") + shown;
}

} // namespace

void QmlPasswordJourneyTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow(QSize(1300, 850));
}

void QmlPasswordJourneyTest::cleanup()
{
    if (QQuickWindow *window = passwordWindow())
        window->close();
    closeTabs();
}

void QmlPasswordJourneyTest::cleanupTestCase()
{
    stopMainWindow();
}

QQuickWindow *QmlPasswordJourneyTest::passwordWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == QStringLiteral("密码设置"))
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

void QmlPasswordJourneyTest::clickIn(QQuickWindow *window, const char *name)
{
    // A row shown or hidden moves the ones below it at the next polish.
    QVERIFY(QQuickTest::qWaitForPolish(window));
    QQuickItem *item = QuickItems::find(window->contentItem(), QString::fromLatin1(name));
    QVERIFY2(item && item->isVisible(), name);
    const QPoint point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, point);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(30);
}

void QmlPasswordJourneyTest::typeInto(QQuickWindow *window, const char *name, const QString &text)
{
    clickIn(window, name);
    QQuickItem *field = QuickItems::find(window->contentItem(), QString::fromLatin1(name));
    QTRY_VERIFY2(field->hasActiveFocus(), name);
    DialogTyping::typeText(window, text);
    QTRY_COMPARE(field->property("text").toString(), text);
}

void QmlPasswordJourneyTest::protect(const QString &choice, const QString &password)
{
    QVERIFY(m_doc);
    const bool edit = choice == QStringLiteral("edit");
    const QByteArray before = OutsideTools::fileHash(m_doc->filePath());
    // A document whose edit password it does not know asks for it first.
    int asked = 0;
    const bool asks = !m_doc->editPermissiOnlyCheck();
    if (asks) {
        DialogTyping::onNextModal("QInputDialog", [&](QWidget *dialog) {
            ++asked;
            DialogTyping::typeText(dialog->windowHandle(), m_editPassword);
            QVERIFY(DialogTyping::clickButton(dialog, QStringLiteral("确定")));
        });
    }
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QVERIFY(MenuClicking::clickEntry(m_window, QStringLiteral("文件"), QStringLiteral("使用密码进行保护")));
    QQuickWindow *window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((window = passwordWindow()), 10000);
    QCOMPARE(asked, asks ? 1 : 0);
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs));

    if (edit) {
        clickIn(window, "editRadio");
        QTRY_VERIFY(window->property("openChoice").toBool() == false);
    }
    if (window->property("needsOldPassword").toBool())
        typeInto(window, "oldField", edit ? m_editPassword : m_openPassword);
    typeInto(window, "newField", password);
    typeInto(window, "repeatField", password);
    if (QTest::currentTestFailed())
        return;
    const QPointer<QQuickWindow> guard(window);
    clickIn(window, "confirmButton");
    // A refusal stays in the window and says why.
    const auto refusal = [window] {
        QStringList shown;
        for (const char *name : { "oldError", "repeatError" }) {
            QQuickItem *error = QuickItems::find(window->contentItem(), QString::fromLatin1(name));
            if (error && error->isVisible())
                shown << error->property("text").toString();
        }
        return shown.join(QStringLiteral("; "));
    };
    if (!QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 10000))
        QFAIL(qPrintable(QStringLiteral("the password window stayed open: ") + refusal()));
    QVERIFY(OutsideTools::fileHash(m_doc->filePath()) != before);
    (edit ? m_editPassword : m_openPassword) = password;
}

void QmlPasswordJourneyTest::passwordsKeepWhatTheEditPasswordForbids_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("permissions");
    // A restricted file comes from another program: an edit password alone,
    // with printing and copying allowed and changes forbidden (P = -1324).
    // This program's edit password forbids everything (P = -3904), and so does
    // an edit password that stays when an open password is set; a file
    // without one allows everything (P = -4).
    QTest::newRow("edit-protected file, open password added")
        << true << QStringList{ "open view-111" } << "-3904";
    QTest::newRow("edit-protected file, open password added and changed")
        << true << QStringList{ "open view-111", "open view-333" } << "-3904";
    QTest::newRow("open then edit") << false << QStringList{ "open view-111", "edit edit-222" } << "-3904";
    QTest::newRow("edit then open") << false << QStringList{ "edit edit-222", "open view-111" } << "-3904";
    QTest::newRow("edit then open, open cleared")
        << false << QStringList{ "edit edit-222", "open view-111", "open" } << "-3904";
    QTest::newRow("open then edit, edit cleared")
        << false << QStringList{ "open view-111", "edit edit-222", "edit" } << "-4";
}

void QmlPasswordJourneyTest::passwordsKeepWhatTheEditPasswordForbids()
{
    QFETCH(bool, restricted);
    QFETCH(QStringList, steps);
    QFETCH(QString, permissions);

    const QString plain = m_dir.filePath(QStringLiteral("plain%1.pdf").arg(++m_serial));
    const QString path = m_dir.filePath(QStringLiteral("合同 %1.pdf").arg(m_serial));
    QVERIFY(QuilloTest::makePdf(plain, 1));
    m_openPassword.clear();
    m_editPassword.clear();
    if (restricted) {
        m_editPassword = QStringLiteral("owner-pw");
        QCOMPARE(QuilloTest::run(QStringLiteral("qpdf"),
                                 { "--encrypt", "", m_editPassword, "256", "--modify=none", "--extract=y",
                                   "--print=full", "--annotate=n", "--form=n", "--assemble=n", "--accessibility=y",
                                   "--", plain, path }),
                 0);
        QCOMPARE(permissionsIn(encryption(path, QString())), QStringLiteral("-1324"));
    } else {
        QVERIFY(QFile::copy(plain, path));
    }
    QVERIFY(open(path));

    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        protect(parts.at(0), parts.value(1));
        if (QTest::currentTestFailed())
            return;
    }

    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report, m_openPassword.isEmpty() ? m_editPassword : m_openPassword),
             qPrintable(report));
    QCOMPARE(permissionsIn(encryption(path, m_editPassword.isEmpty() ? m_openPassword : m_editPassword)), permissions);
    // Without the open password nobody opens the file; with it, as a user. The
    // edit password opens it as its owner. Where no edit password is left, the
    // open password is the owner password too, so that nobody may change the
    // protection without it.
    QCOMPARE(takenAs(path, QString()), m_openPassword.isEmpty() ? QStringLiteral("user") : QStringLiteral("refused"));
    if (!m_openPassword.isEmpty())
        QCOMPARE(takenAs(path, m_openPassword), m_editPassword.isEmpty() ? QStringLiteral("owner") : QStringLiteral("user"));
    if (!m_openPassword.isEmpty())
        QCOMPARE(takenAs(path, QStringLiteral("wrong-000")), QStringLiteral("refused"));
    if (!m_editPassword.isEmpty())
        QCOMPARE(takenAs(path, m_editPassword), QStringLiteral("owner"));
}

QUILLO_TEST_MAIN(QmlPasswordJourneyTest)
#include "tst_qmlpasswordjourney.moc"
