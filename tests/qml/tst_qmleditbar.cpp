#include "quillotest.h"

#include "kydocument.h"
#include "kysigntype.h"
#include "mainwindowfixture.h"
#include "mainwindowtab.h"
#include "quickitems.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

// The edit bar of the main window: its tools show their icons, and of the
// bars of several windows only the active window's answers the document.
class QmlEditBarTest : public MainWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolsShowTheirIcons();
    void onlyTheActiveWindowsBarAnswers();
    void oneRightBarPanelAtATime_data();
    void oneRightBarPanelAtATime();

private:
    QQuickItem *editBar();
    static QWindow *passwordWindow();

    QTemporaryDir m_dir;
};

void QmlEditBarTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startMainWindow();
    if (QTest::currentTestFailed())
        return;
    m_doc = MainWindowTab::openNew(m_window, m_dir.filePath(QStringLiteral("doc.pdf")), 1);
    QVERIFY(m_doc);
}

void QmlEditBarTest::cleanupTestCase()
{
    stopMainWindow();
}

// The bar as the right bar's "编辑" button shows it.
QQuickItem *QmlEditBarTest::editBar()
{
    QQuickItem *bar = visibleItem(QStringLiteral("editBarView"));
    if (bar)
        return bar;
    QQuickItem *button = nullptr;
    if (!QTest::qWaitFor([&] { return (button = visibleItem(QStringLiteral("editBtn"))) != nullptr; }, 20000))
        return nullptr;
    QTest::qWait(50);
    const QPoint at = centre(button);
    QTest::mouseMove(m_window, at);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    (void)QTest::qWaitFor([&] { return (bar = visibleItem(QStringLiteral("editBarView"))) != nullptr; }, 20000);
    return bar;
}

QWindow *QmlEditBarTest::passwordWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->findChild<QObject *>(QStringLiteral("editRadio")))
            return window;
    }
    return nullptr;
}

void QmlEditBarTest::toolsShowTheirIcons()
{
    QQuickItem *bar = editBar();
    QVERIFY(bar);
    const QStringList tools{ "signTool", "textTool", "imageTool", "cropTool", "headerFooterTool", "waterTool",
                             "passwordTool" };
    const QStringList icons{ "reader_signature", "reader_editText", "reader_editImage", "reader_editCrop",
                             "reader_editHeaderFooter", "reader_editWater", "reader_editPass" };
    for (int i = 0; i < tools.size(); ++i) {
        QQuickItem *tool = QuickItems::find(bar, tools.at(i));
        QVERIFY2(tool, qPrintable(tools.at(i)));
        QQuickItem *icon = QuickItems::find(tool, QStringLiteral("barButtonIcon"));
        QVERIFY2(icon && icon->isVisible(), qPrintable(tools.at(i)));
        QCOMPARE(icon->property("source").toUrl().fileName(), icons.at(i) + QStringLiteral(".svg"));
        // The picture is there and drawn: Image.Ready, at its size.
        QTRY_COMPARE(icon->property("status").toInt(), 1);
        QCOMPARE(icon->width(), 20.0);
        // The title stays beside it.
        QVERIFY(tool->width() > icon->width() + 20);
    }
}

void QmlEditBarTest::onlyTheActiveWindowsBarAnswers()
{
    QQuickItem *bar = editBar();
    QVERIFY(bar);
    QVERIFY(!passwordWindow());

    // Another window is the active one: the bar leaves the password to it.
    QQuickWindow other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&other, QuilloTest::kPatientWaitMs));
    emit m_doc->pwdSet();
    QTest::qWait(100);
    QVERIFY(!passwordWindow());
    other.close();

    // Its own window active, the bar opens the password window.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    emit m_doc->pwdSet();
    QWindow *window = nullptr;
    QTRY_VERIFY((window = passwordWindow()));
    window->close();
}

void QmlEditBarTest::oneRightBarPanelAtATime_data()
{
    QTest::addColumn<QString>("annotate");
    QTest::newRow("toolbar's note tool, then a note placed") << QStringLiteral("annotToolBtn");
    QTest::newRow("right bar's annotation button") << QStringLiteral("annotBtn");
}

// The text tool of the edit bar brings up the text format panel; the note
// tool or the right bar's annotation button after it leaves one panel, the
// annotation list, and one selected right-bar button, "注释".
void QmlEditBarTest::oneRightBarPanelAtATime()
{
    QFETCH(QString, annotate);
    m_doc->setReaderType(KySignType::Normal);
    m_doc->selectSignData(nullptr);
    QQuickItem *bar = editBar();
    QVERIFY(bar);
    QQuickItem *textTool = QuickItems::find(bar, QStringLiteral("textTool"));
    QVERIFY(textTool);
    QTest::qWait(50);
    click(textTool);
    QTRY_COMPARE(m_doc->readerType(), KySignType::EditText);
    QTRY_VERIFY(visibleItem(QStringLiteral("textOptionPanel")));

    click(visibleItem(annotate));
    if (annotate == QLatin1String("annotToolBtn")) {
        QTRY_COMPARE(m_doc->readerType(), KySignType::Annoting);
        clickAt(at(200, 150));
        QTRY_COMPARE(m_doc->readerType(), KySignType::Normal);
    }
    QTRY_VERIFY(visibleItem(QStringLiteral("annotListPanel")));
    QTest::qWait(50);
    QStringList selected;
    for (const char *button : { "editBtn", "annotBtn", "formBtn" }) {
        if (visibleItem(QString::fromLatin1(button))->property("isSelect").toBool())
            selected << QString::fromLatin1(button);
    }
    QCOMPARE(selected, QStringList{ QStringLiteral("annotBtn") });
    QVERIFY(!visibleItem(QStringLiteral("textOptionPanel")));
    QVERIFY(!visibleItem(QStringLiteral("editBarView")));
}

QUILLO_TEST_MAIN(QmlEditBarTest)
#include "tst_qmleditbar.moc"
