/*
 * Exercises shared QML controls and the password window through Qt's meta-object system:
 * properties are set, methods and signals are invoked by name, and results are read back from
 * properties, child objects and signal spies. One engine and one host window serve the whole run;
 * they are made before the first test and deleted after the last. Controls are built from short
 * inline QML, while the password window is loaded from its resource file and given a fake document
 * that records the calls made on it. Each test owns the objects it creates through a scoped
 * pointer, so they are gone before the engine is.
 */
#include "quillotest.h"

#include "fakedocuments.h"
#include "kystartup.h"
#include "kyupdatemanager.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

// The shared controls and the password dialog, created from their QML files.
class ControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row, so both names have to change together.
    void spinBoxLimitsTypedValues_data();
    void spinBoxLimitsTypedValues();
    void comboBoxSetCurrentText_data();
    void comboBoxSetCurrentText();
    void editableComboBoxAddsNewEntriesOnce();
    void inputDialogEmitsOnlyChangedText_data();
    void inputDialogEmitsOnlyChangedText();
    void datePickerCarriesIntoTheYear();
    void themeHasThePaletteColours();

    void passwordDialogChecksInOrder_data();
    void passwordDialogChecksInOrder();
    void passwordDialogAppliesTheChange_data();
    void passwordDialogAppliesTheChange();
    void passwordDialogHeightAndOldRow();
    void switchingTheChoiceEmptiesTheFields();
    void refusedChangeKeepsTheWindowOpen();

private:
    QObject *create(const QByteArray &qml, const QVariantMap &properties = {});
    QObject *passwordWindow(FakeDocument *doc);
    static QObject *child(QObject *root, const char *name);
    static void fill(QObject *window, const QString &oldPw, const QString &newPw, const QString &repeat);

    KyUpdateManager m_updateManager;
    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_host = nullptr;
};

void ControlsTest::initTestCase()
{
    // Registration comes before any component is compiled, because QML resolves its imports while
    // compiling. The manager is passed by address and is a member, so it lives as long as the test
    // object.
    KyStartup::registerQmlTypes(&m_updateManager);
    m_engine = new QQmlEngine;
    // The host is never shown. It supplies a content item for popups and a transient parent for
    // the password window.
    m_host = new QQuickWindow;
}

void ControlsTest::cleanupTestCase()
{
    delete m_host;
    delete m_engine;
}

// Compiles the snippet behind a fixed set of imports and returns an object the caller owns, or
// null after printing the QML errors. The object outlives the local component it was made from.
QObject *ControlsTest::create(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_engine);
    // The snippet comes from memory; the URL only gives it a base address for relative paths and a
    // name in error messages.
    component.setData("import QtQuick\nimport KyPdf 1.0\nimport \"qrc:/qml/customComponents\"\n" + qml,
                      QUrl("qrc:/qml/test/Control.qml"));
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        qWarning().noquote() << component.errorString();
    return object;
}

// Searches the whole object tree by objectName and returns null when nothing matches, so these
// names in the QML are part of what the tests rely on.
QObject *ControlsTest::child(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

void ControlsTest::spinBoxLimitsTypedValues_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::newRow("inside") << "42" << 42;
    QTest::newRow("above the top") << "250" << 100;
    QTest::newRow("empty keeps the value") << "" << 50;
}

void ControlsTest::spinBoxLimitsTypedValues()
{
    QFETCH(QString, typed);
    QFETCH(int, expected);
    QScopedPointer<QObject> spin(create("KySpinBox {}"));
    QVERIFY(spin);
    // The third row depends on this starting value: with empty input, 50 must still be there
    // afterwards.
    QCOMPARE(spin->property("value").toInt(), 50);
    QObject *input = child(spin.data(), "spinInput");
    QVERIFY(input);
    input->setProperty("text", typed);
    // Setting text from code does not count as user editing in a Qt Quick text input, so the
    // signal is emitted by hand.
    QVERIFY(QMetaObject::invokeMethod(input, "textEdited"));
    QCOMPARE(spin->property("value").toInt(), expected);
    // The limit already applies while typing, 250 having become 100 above; accepting the text must
    // not change the value again.
    QVERIFY(QMetaObject::invokeMethod(input, "accepted"));
    QCOMPARE(spin->property("value").toInt(), expected);
}

void ControlsTest::comboBoxSetCurrentText_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Entry 3 is current at the start, so a match moves the index to 2 or 1, while an unknown text
    // has to leave it at 3.
    const QByteArray sizes = "KyComboBox { model: [\"8\", \"10 pt\", \"12 pt\", \"Arial\"]; currentIndex: 3 }";
    // This list starts at entry 2, so falling back to the first entry shows as a real change to 0.
    const QByteArray fonts = "KyComboBox { fontMode: true; textRole: \"text\"; currentIndex: 2;"
                             " model: [{text: \"宋体\", value: \"STSong\"}, {text: \"Sans\", value: \"DejaVu Sans\"},"
                             " {text: \"Serif\", value: \"DejaVu Serif\"}] }";
    QTest::newRow("exact text") << sizes << "12 pt" << 2;
    QTest::newRow("number matches leading integer") << sizes << "10" << 1;
    QTest::newRow("unknown text keeps entry") << sizes << "Courier" << 3;
    // The text of this entry is "Sans"; only its value is "DejaVu Sans", so index 1 proves that
    // the value is compared.
    QTest::newRow("font mode by value") << fonts << "DejaVu Sans" << 1;
    QTest::newRow("font mode unknown gives first") << fonts << "Courier" << 0;
}

void ControlsTest::comboBoxSetCurrentText()
{
    QFETCH(QByteArray, qml);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QScopedPointer<QObject> combo(create(qml));
    QVERIFY(combo);
    // Parameters of an untyped QML function are QVariant to the meta-object system, so the
    // argument has to be passed as one for the call to be found.
    QVERIFY(QMetaObject::invokeMethod(combo.data(), "setCurrentText", Q_ARG(QVariant, text)));
    QCOMPARE(combo->property("currentIndex").toInt(), expected);
}

void ControlsTest::editableComboBoxAddsNewEntriesOnce()
{
    QScopedPointer<QObject> combo(create("KyComboBox { editable: true; model: [\"10\", \"12\"] }"));
    QVERIFY(combo);
    // An unknown entry is appended and selected: two entries become three, with index 2 current.
    // Committing "10" afterwards finds the existing entry, so the count stays at 3 and the index
    // goes to 0.
    QVERIFY(QMetaObject::invokeMethod(combo.data(), "commitEditText", Q_ARG(QVariant, "16")));
    QCOMPARE(combo->property("count").toInt(), 3);
    QCOMPARE(combo->property("currentIndex").toInt(), 2);
    QVERIFY(QMetaObject::invokeMethod(combo.data(), "commitEditText", Q_ARG(QVariant, "10")));
    QCOMPARE(combo->property("count").toInt(), 3);
    QCOMPARE(combo->property("currentIndex").toInt(), 0);
}

void ControlsTest::inputDialogEmitsOnlyChangedText_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("unchanged name") << "a.pdf" << "a.pdf" << false;
    QTest::newRow("new name") << "a.pdf" << "b" << true;
    // Text and preset are equal here too, yet the signal is expected: being unchanged suppresses
    // it only when there was a preset.
    QTest::newRow("empty without preset") << "" << "" << true;
}

void ControlsTest::inputDialogEmitsOnlyChangedText()
{
    QFETCH(QString, preset);
    QFETCH(QString, typed);
    QFETCH(bool, emitted);
    QScopedPointer<QObject> dialog(create("KyInputDialog {}", { { "csText", preset } }));
    QVERIFY(dialog);
    // The signals are declared in QML and have no C++ member to point to, hence the string form.
    QSignalSpy confirmed(dialog.data(), SIGNAL(confirmBtnClicked(QString)));
    QSignalSpy cancelled(dialog.data(), SIGNAL(cancelBtnClicked()));
    // A popup can open only inside a window, so it gets the host's content item as parent before
    // open is called.
    dialog->setProperty("parent", QVariant::fromValue(m_host->contentItem()));
    QVERIFY(QMetaObject::invokeMethod(dialog.data(), "open"));
    // The opened property turns true only once any enter transition has ended, so it is waited
    // for.
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("text").toString(), preset);
    dialog->setProperty("text", typed);
    QVERIFY(QMetaObject::invokeMethod(dialog.data(), "confirm"));
    QCOMPARE(confirmed.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(confirmed.at(0).at(0).toString(), typed);
    // Confirming empties the text, which is why the typed value is checked through the signal's
    // argument instead.
    QCOMPARE(dialog->property("text").toString(), QString());
    // Waiting until the dialog is hidden lets a cancel signal sent during closing reach the spy
    // before it is counted.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(cancelled.count(), 0); // a confirmed box is no cancel
}

void ControlsTest::datePickerCarriesIntoTheYear()
{
    QScopedPointer<QObject> picker(create("KyDatePicker {}"));
    QVERIFY(picker);
    QVERIFY(QMetaObject::invokeMethod(picker.data(), "setDate", Q_ARG(QVariant, QDate(2024, 12, 30))));
    QCOMPARE(picker->property("displayYear").toInt(), 2024);
    // displayMonth counts from zero, as JavaScript dates do, so December is 11.
    QCOMPARE(picker->property("displayMonth").toInt(), 11);
    QVERIFY(QMetaObject::invokeMethod(picker.data(), "nextMonth"));
    QCOMPARE(picker->property("displayYear").toInt(), 2025);
    QCOMPARE(picker->property("displayMonth").toInt(), 0);
    // The label counts from one: month 0 is shown as 1.
    QCOMPARE(child(picker.data(), "monthText")->property("text").toString(), QStringLiteral("1"));
    // Two steps back from January 2025 cross the year boundary again: month 0 of 2025, then 11 and
    // 10 of 2024.
    QVERIFY(QMetaObject::invokeMethod(picker.data(), "previousMonth"));
    QVERIFY(QMetaObject::invokeMethod(picker.data(), "previousMonth"));
    QCOMPARE(picker->property("displayYear").toInt(), 2024);
    QCOMPARE(picker->property("displayMonth").toInt(), 10);
    QVERIFY(QMetaObject::invokeMethod(picker.data(), "nextYear"));
    QCOMPARE(picker->property("displayYear").toInt(), 2025);
}

void ControlsTest::themeHasThePaletteColours()
{
    QScopedPointer<QObject> probe(create(
        "QtObject { property var c: [KyTheme.brandColor, KyTheme.title, KyTheme.border, KyTheme.error,"
        " KyTheme.warning, KyTheme.formBackColor, KyTheme.background, KyTheme.selectBackground] }"));
    QVERIFY(probe);
    const QVariantList colours = probe->property("c").toList();
    const QStringList expected = { "#1890ff", "#262626", "#d9d9d9", "#ff4d4f",
                                   "#faad14", "#c2d2fd", "#f5f5f5", "#e6f7ff" };
    QCOMPARE(colours.size(), expected.size());
    // QColor::name() gives lower-case #rrggbb without alpha, so transparency is not compared. Both
    // lists must keep the same order.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(colours.at(i).value<QColor>().name(), expected.at(i));
}

// Builds the password window around the given fake. The caller owns the window, and the fake has
// to outlive it, so tests declare the document first.
QObject *ControlsTest::passwordWindow(FakeDocument *doc)
{
    QQmlComponent component(m_engine, QUrl("qrc:/qml/KyPasswordSetWindow.qml"));
    QObject *window = component.createWithInitialProperties(
        { { "transientParent", QVariant::fromValue<QObject *>(m_host) },
          { "document", QVariant::fromValue<QObject *>(doc) } });
    if (!window)
        qWarning().noquote() << component.errorString();
    return window;
}

void ControlsTest::fill(QObject *window, const QString &oldPw, const QString &newPw, const QString &repeat)
{
    child(window, "oldField")->setProperty("text", oldPw);
    child(window, "newField")->setProperty("text", newPw);
    child(window, "repeatField")->setProperty("text", repeat);
}

void ControlsTest::passwordDialogChecksInOrder_data()
{
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("label"); // "oldError" or "repeatError"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");

    QTest::newRow("old password missing") << "" << "abcdef" << "abcdef" << "oldError" << "请输入旧密码" << "#ff4d4f";
    QTest::newRow("old password wrong") << "nope" << "abcdef" << "abcdef" << "oldError" << "密码不正确" << "#ff4d4f";
    // These passwords differ and are also too short; the expected message shows that the
    // comparison runs before the length check.
    QTest::newRow("mismatch before length") << "open-1" << "abc" << "abd" << "repeatError" << "2次密码输入不一致"
                                            << "#ff4d4f";
    QTest::newRow("too short") << "open-1" << "abc" << "abc" << "repeatError" << "密码长度不得少于6个字符"
                               << "#faad14";
    // With 43 characters the text is well above the minimum of 6, and only its size in bytes
    // breaks the limit.
    const QString longPw = QString(43, QChar(0x5BC6)); // 129 bytes in UTF-8
    QTest::newRow("over 127 bytes") << "open-1" << longPw << longPw << "repeatError" << "密码长度不得超过127个字节"
                                    << "#faad14";
}

void ControlsTest::passwordDialogChecksInOrder()
{
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, repeat);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, colour);

    FakeDocument doc;
    // A document with an open password makes the window demand the old one, which the first two
    // rows get wrong and the others get right.
    doc.haveOpenPWD = true;
    doc.openPWD = "open-1";
    doc.fileOpenPassword = "open-1";
    QScopedPointer<QObject> window(passwordWindow(&doc));
    QVERIFY(window);
    QSignalSpy toasts(window.data(), SIGNAL(showMsg(QString, QString)));
    fill(window.data(), oldPw, newPw, repeat);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "confirm"));

    QObject *error = child(window.data(), qPrintable(label));
    QVERIFY(error->property("visible").toBool());
    QCOMPARE(error->property("text").toString(), text);
    QCOMPARE(error->property("color").value<QColor>().name(), colour);
    QCOMPARE(toasts.count(), 0);
    // Calls that merely test the old password are allowed in the record; those that would change
    // the protection are not.
    for (const QString &call : qAsConst(doc.calls))
        QVERIFY2(!call.startsWith("clearPWD") && !call.startsWith("resetPWD"), qPrintable(call));
}

void ControlsTest::passwordDialogAppliesTheChange_data()
{
    QTest::addColumn<bool>("editChoice");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("toast");
    // The first argument of resetPWD is the open password and the second the edit password; the
    // one not being changed stays empty. An empty new password leads to clearPWD instead, with 1
    // for open and 2 for edit.
    QTest::newRow("set open") << false << "abcdef" << "resetPWD(abcdef,)" << "已设置查看文件密码。";
    QTest::newRow("set edit") << true << "abcdef" << "resetPWD(,abcdef)" << "已设置编辑文件密码。";
    QTest::newRow("clear open") << false << "" << "clearPWD(1)" << "已清除查看文件密码。";
    QTest::newRow("clear edit") << true << "" << "clearPWD(2)" << "已清除编辑文件密码。";
}

void ControlsTest::passwordDialogAppliesTheChange()
{
    QFETCH(bool, editChoice);
    QFETCH(QString, newPw);
    QFETCH(QString, call);
    QFETCH(QString, toast);

    FakeDocument doc; // both protections, both passwords known
    doc.haveOpenPWD = doc.haveEditPWD = true;
    doc.openPWD = doc.fileOpenPassword = "open-1";
    doc.editPWD = doc.fileEditPassword = "edit-1";
    QScopedPointer<QObject> window(passwordWindow(&doc));
    QVERIFY(window);
    QSignalSpy toasts(window.data(), SIGNAL(showMsg(QString, QString)));
    // The choice has to be made before the fields are filled, since switching it empties them.
    child(window.data(), editChoice ? "editRadio" : "openRadio")->setProperty("checked", true);
    fill(window.data(), editChoice ? "edit-1" : "open-1", newPw, newPw);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "confirm"));

    QCOMPARE(doc.calls.last(), call);
    // The old password is checked against the document first, with the call that fits the choice,
    // and the change comes last.
    QCOMPARE(doc.calls.first(), editChoice ? QStringLiteral("authEditPWD(edit-1)") : QStringLiteral("authOpenPWD(open-1)"));
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("密码设置"));
    QCOMPARE(toasts.at(0).at(1).toString(), toast);
    QVERIFY(window->property("isCloseByCode").toBool());
}

void ControlsTest::passwordDialogHeightAndOldRow()
{
    FakeDocument plain;
    QScopedPointer<QObject> window(passwordWindow(&plain));
    QVERIFY(window);
    QCOMPARE(window->property("height").toInt(), 314);
    QCOMPARE(window->property("width").toInt(), 460);
    QCOMPARE(window->property("title").toString(), QStringLiteral("密码设置"));
    QCOMPARE(window->property("needsOldPassword").toBool(), false);

    FakeDocument locked;
    locked.haveEditPWD = true;
    QScopedPointer<QObject> second(passwordWindow(&locked));
    // The window is 40 taller than for the plain document (354 against 314) although the open
    // choice needs no old password. Height follows the document's protections, while
    // needsOldPassword also depends on the choice.
    QCOMPARE(second->property("height").toInt(), 354);
    QCOMPARE(second->property("needsOldPassword").toBool(), false); // the open choice
    child(second.data(), "editRadio")->setProperty("checked", true);
    QCOMPARE(second->property("needsOldPassword").toBool(), true);
}

void ControlsTest::switchingTheChoiceEmptiesTheFields()
{
    FakeDocument doc;
    QScopedPointer<QObject> window(passwordWindow(&doc));
    // The old field is filled as well, although this document needs no old password, so that all
    // three fields have something to lose.
    fill(window.data(), "x", "abcdef", "abcdef");
    child(window.data(), "editRadio")->setProperty("checked", true);
    for (const char *name : { "oldField", "newField", "repeatField" })
        QCOMPARE(child(window.data(), name)->property("text").toString(), QString());
}

void ControlsTest::refusedChangeKeepsTheWindowOpen()
{
    FakeDocument doc;
    doc.resetResult = false; // e.g. the same password for opening and editing
    QScopedPointer<QObject> window(passwordWindow(&doc));
    QSignalSpy toasts(window.data(), SIGNAL(showMsg(QString, QString)));
    fill(window.data(), "", "abcdef", "abcdef");
    QVERIFY(QMetaObject::invokeMethod(window.data(), "confirm"));
    // The request did reach the document, so the missing toast and the unset close flag below come
    // from its refusal, not from a failed field check.
    QCOMPARE(doc.calls.last(), QStringLiteral("resetPWD(abcdef,)"));
    QCOMPARE(toasts.count(), 0);
    QCOMPARE(window->property("isCloseByCode").toBool(), false);
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file rather than in a header.
QUILLO_TEST_MAIN(ControlsTest)
#include "tst_qmlcontrols.moc"
