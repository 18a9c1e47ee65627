/*
 * Checks which integer KyMessageBox returns for each button pressed, and which title, texts and
 * button labels it shows. answerWith installs a KyModal responder; the next box call triggers it,
 * which copies the box's content into m_seen and returns the chosen button. The responder stays
 * until cleanup, so one answerWith can serve several boxes in a row.
 */
#include "quillotest.h"

#include "kymessagebox.h"
#include "kymodal.h"

#include <QAbstractButton>
#include <QMessageBox>

// Answers every box with one standard button and remembers what was shown.
struct Seen {
    QString title, text, informative;
    QStringList buttons;
};

class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void buttonTexts();
    void cleanup() { KyModal::setResponder({}); }

private:
    Seen answerWith(int button);
    Seen m_seen;
};

// Call this before opening the box. The value returned is still empty, as no box has been shown
// yet; the tests read m_seen after the box call.
Seen MessageBoxTest::answerWith(int button)
{
    m_seen = Seen();
    KyModal::setResponder([this, button](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        // Labels are appended below, so without this reset a second box would still carry the
        // first one's labels.
        m_seen = Seen();
        m_seen.title = box.windowTitle();
        m_seen.text = box.text();
        m_seen.informative = box.informativeText();
        for (QAbstractButton *b : box.buttons())
            m_seen.buttons << b->text();
        return button;
    });
    return m_seen;
}

void MessageBoxTest::answers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("pressed"); // the standard button; Escape gives Cancel, or the only button
    QTest::addColumn<int>("expected");

    // The numbers depend on the kind of box: Ok gives 1 for a notice but 0 for a question, where 1
    // means cancelled.
    for (const char *notice : { "information", "warning", "critical" }) {
        QTest::addRow("%s ok", notice) << notice << int(QMessageBox::Ok) << 1;
    }
    QTest::newRow("question ok") << "question" << int(QMessageBox::Ok) << 0;
    QTest::newRow("question escape") << "question" << int(QMessageBox::Cancel) << 1;
    QTest::newRow("headerQuestion replace") << "headerQuestion" << int(QMessageBox::Ok) << 0;
    QTest::newRow("headerQuestion cancel") << "headerQuestion" << int(QMessageBox::Cancel) << 1;
    QTest::newRow("save") << "saveDiscardCancel" << int(QMessageBox::Save) << 0;
    QTest::newRow("discard") << "saveDiscardCancel" << int(QMessageBox::Discard) << 1;
    QTest::newRow("cancel") << "saveDiscardCancel" << int(QMessageBox::Cancel) << 2;
    // Closing without a choice counts as cancel, not as discard.
    QTest::newRow("closed") << "saveDiscardCancel" << int(QMessageBox::NoButton) << 2;
}

void MessageBoxTest::answers()
{
    QFETCH(QString, method);
    QFETCH(int, pressed);
    QFETCH(int, expected);

    KyMessageBox box;
    answerWith(pressed);
    // No expected result is -1, so a leftover starting value would be noticed.
    int result = -1;
    if (method == "information")
        result = box.information("t", "x");
    else if (method == "warning")
        result = box.warning("t", "x");
    else if (method == "critical")
        result = box.critical("t", "x");
    else if (method == "question")
        result = box.question("t", "x");
    else if (method == "headerQuestion")
        result = box.headerQuestion("", "x");
    else
        result = box.showSaveDiscardCancelDialog("x");
    QCOMPARE(result, expected);
}

void MessageBoxTest::buttonTexts()
{
    KyMessageBox box;
    answerWith(QMessageBox::Ok);
    box.warning("标题", "正文");
    QCOMPARE(m_seen.title, QString("标题"));
    QCOMPARE(m_seen.text, QString("正文"));
    QCOMPARE(m_seen.buttons, QStringList{ "确定" });

    box.headerQuestion("", "替换吗");
    QCOMPARE(m_seen.buttons.size(), 2);
    QVERIFY(m_seen.buttons.contains("替换现有的"));
    QVERIFY(m_seen.buttons.contains("取消"));

    // The message goes into the informative text, and the second argument appears in neither title
    // nor text.
    box.showSaveDiscardCancelDialog("改动未保存", "不显示的标题");
    QCOMPARE(m_seen.informative, QString("改动未保存"));
    QVERIFY(m_seen.title.isEmpty());
    QVERIFY(m_seen.text.isEmpty());
    // Compared as sets, so the order of the buttons does not matter.
    QCOMPARE(QSet<QString>(m_seen.buttons.begin(), m_seen.buttons.end()),
             (QSet<QString>{ "保存", "不保存", "取消" }));
}

QUILLO_TEST_MAIN(MessageBoxTest)
#include "tst_messagebox.moc"
