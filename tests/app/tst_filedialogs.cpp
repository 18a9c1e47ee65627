/*
 * Runs the open and save dialogs of the file helper with key presses and checks the paths that
 * come back. Each test hands DialogTyping::onNextModal() a handler first and then makes the helper
 * call, which does not return until the dialog is closed; the handler runs meanwhile, looks at the
 * dialog, and types or cancels. The tests share one temporary folder, filled once by
 * initTestCase(), and init() makes the helper start there again. Choosing a save name must create
 * no file, or the exact listing in openListsOnlyWhatTheFilterNames() would no longer match.
 */
#include "quillotest.h"

#include "dialogtyping.h"
#include "kyfilehelper.h"
#include "kytranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

// The program's file dialog as users meet it: Qt's widget dialog, typed into.
// No responder answers it; the keys go to its name box and Return accepts.
class FileDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void saveTakesTheTypedName_data();
    void saveTakesTheTypedName();
    void saveInAFolderTheUserWentTo();
    void saveStartsAtTheProposedFile();
    void replacingAFileIsAskedFirst_data();
    void replacingAFileIsAskedFirst();
    void openListsOnlyWhatTheFilterNames();
    void openTakesSeveralFiles();
    void aDialogLeftOpenFailsTheTest();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static void touch(const QString &file);
    // Runs a save dialog that the watch answers by typing `typed`, after
    // `inspect` looked at the dialog.
    QString saveTyping(const QString &typed, const std::function<void(QFileDialog *)> &inspect = {});

    QTemporaryDir m_dir;
    KyFileHelper *m_files = nullptr;
};

void FileDialogsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_files = KyFileHelper::instance();
    // Qt's own texts in the program's language, as start-up installs them.
    QVERIFY(KyTranslations::installQtTranslations(QCoreApplication::instance()) > 0);
    // Both levels must exist, since rows of saveTakesTheTypedName() save into the outer and the
    // inner folder. Of the files below, notes.txt and picture.png are the ones the PDF filter has
    // to hide.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("其他 folder/深处")));
    touch(path(QStringLiteral("exists.pdf")));
    touch(path(QStringLiteral("a.pdf")));
    touch(path(QStringLiteral("d.pdf")));
    touch(path(QStringLiteral("notes.txt")));
    touch(path(QStringLiteral("picture.png")));
}

// Needed because a finished dialog moves the remembered folder: after the row that saves into 深处,
// a bare name would otherwise land there. The helper is given a file and keeps its folder.
void FileDialogsTest::init()
{
    // Every dialog starts in the test's folder.
    m_files->setLastOpenDir(path(QStringLiteral("exists.pdf")));
}

void FileDialogsTest::touch(const QString &file)
{
    QFile out(file);
    // On failure QVERIFY only leaves touch(); the caller goes on, though the test is marked as
    // failed.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4\n");
}

QString FileDialogsTest::saveTyping(const QString &typed, const std::function<void(QFileDialog *)> &inspect)
{
    bool shown = false;
    // Registered before getSaveFileName(), because that call blocks until the dialog is closed.
    // The handler works on its own copies of typed and inspect.
    DialogTyping::onNextModal("QFileDialog", [typed, inspect](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (inspect)
            inspect(files);
        QVERIFY(DialogTyping::typeFileName(files, typed));
    }, &shown);
    const QString chosen = m_files->getSaveFileName(QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)"));
    // QVERIFY2 returns without a value on failure, which a function returning QString cannot do,
    // so it sits in a lambda of its own. The chosen path is returned either way.
    [&]() { QVERIFY2(shown, "no file dialog was shown"); }();
    return chosen;
}

void FileDialogsTest::saveTakesTheTypedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    const QString elsewhere = path(QStringLiteral("其他 folder/深处/full path.pdf"));
    // The filter *.pdf supplies the suffix: copy becomes copy.pdf. LOUD.PDF keeps its name since
    // case does not matter, and report.v2 becomes report.v2.pdf since .v2 is not the filter's
    // suffix.
    QTest::newRow("bare name") << "copy" << path(QStringLiteral("copy.pdf"));
    QTest::newRow("name with its suffix") << "copy two.pdf" << path(QStringLiteral("copy two.pdf"));
    QTest::newRow("suffix in capitals") << "LOUD.PDF" << path(QStringLiteral("LOUD.PDF"));
    QTest::newRow("another suffix") << "report.v2" << path(QStringLiteral("report.v2.pdf"));
    QTest::newRow("chinese name") << "合同 副本" << path(QStringLiteral("合同 副本.pdf"));
    QTest::newRow("full path") << elsewhere << elsewhere;
    QTest::newRow("full path without suffix") << path(QStringLiteral("其他 folder/deep")) << path(QStringLiteral("其他 folder/deep.pdf"));
    QTest::newRow("path below the folder") << "其他 folder/below" << path(QStringLiteral("其他 folder/below.pdf"));
}

void FileDialogsTest::saveTakesTheTypedName()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QString button;
    QString title;
    // Title and button are read before the name is typed, while the dialog is still there. The
    // locals can be captured by reference because saveTyping() returns only after the helper's
    // blocking call has ended.
    const QString chosen = saveTyping(typed, [&](QFileDialog *files) {
        title = files->windowTitle();
        // Qt's dialog has one accepting button; its role is Save or Open by mode.
        const auto *box = files->findChild<QDialogButtonBox *>();
        QPushButton *accept = box ? box->button(QDialogButtonBox::Save) : nullptr;
        if (!accept && box)
            accept = box->button(QDialogButtonBox::Open);
        button = accept ? accept->text() : QString();
    });
    QCOMPARE(chosen, expected);
    QCOMPARE(title, QStringLiteral("保存文件"));
    QCOMPARE(button, QStringLiteral("保存"));
    // The folder of the file is remembered for the next dialog.
    QCOMPARE(m_files->lastOpenDir(), QFileInfo(expected).absolutePath());
}

void FileDialogsTest::saveInAFolderTheUserWentTo()
{
    // The folder's path typed and Return: the dialog goes there and stays open.
    const QString folder = path(QStringLiteral("其他 folder"));
    bool went = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(DialogTyping::typeFileName(files, folder));
        // Waits for the dialog to change folder; a second name typed too early could put
        // inside.pdf in the old folder.
        QTRY_COMPARE(files->directory().absolutePath(), folder);
        // Stays false if the first Return closed the dialog instead of opening the folder.
        went = files->isVisible();
        QVERIFY(DialogTyping::typeFileName(files, QStringLiteral("inside")));
    });
    QCOMPARE(m_files->getSaveFileName(QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)")),
             QDir(folder).filePath(QStringLiteral("inside.pdf")));
    QVERIFY(went);
}

void FileDialogsTest::saveStartsAtTheProposedFile()
{
    const QString proposed = path(QStringLiteral("其他 folder/未标题.pdf"));
    QString folder;
    QString name;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        folder = files->directory().absolutePath();
        name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        // Accepted as proposed.
        QTest::keyClick(files->windowHandle(), Qt::Key_Return);
    });
    // Given as a file URL, as views hold files.
    QCOMPARE(m_files->getSaveFileName(QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)"),
                                      QUrl::fromLocalFile(proposed).toString()),
             proposed);
    QCOMPARE(folder, path(QStringLiteral("其他 folder")));
    QCOMPARE(name, QStringLiteral("未标题.pdf"));
}

void FileDialogsTest::replacingAFileIsAskedFirst_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace");
    // Both spellings must lead to the question about exists.pdf, so the suffix has to be added
    // before the check for an existing file.
    QTest::newRow("no") << "exists" << false;
    QTest::newRow("yes") << "exists" << true;
    QTest::newRow("typed with its suffix, no") << "exists.pdf" << false;
}

void FileDialogsTest::replacingAFileIsAskedFirst()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QString question;
    bool stillOpen = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // The question follows from the Return that typeFileName() sends below, so its handler has
        // to be registered before the typing.
        DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
            question = qobject_cast<QMessageBox *>(box)->text();
            QVERIFY(DialogTyping::clickButton(box, replace ? QStringLiteral("是") : QStringLiteral("否")));
        });
        QVERIFY(DialogTyping::typeFileName(files, typed));
        // After a yes the dialog closes by itself and must get no further keys; stillOpen stays
        // false, as the last check expects.
        if (replace)
            return;
        // Not replaced: the dialog is still there for another name, or none.
        QTest::qWait(100);
        stillOpen = files->isVisible();
        // Escape ends the helper's blocking call, which then answers with an empty string.
        QTest::keyClick(files->windowHandle(), Qt::Key_Escape);
    });
    const QString chosen = m_files->getSaveFileName(QStringLiteral("保存文件"), QStringLiteral("PDF 文件 (*.pdf)"));
    QVERIFY2(question.contains(QStringLiteral("exists.pdf")) && question.contains(QStringLiteral("已存在")),
             qPrintable(question));
    QCOMPARE(chosen, replace ? path(QStringLiteral("exists.pdf")) : QString());
    QCOMPARE(stillOpen, !replace);
}

void FileDialogsTest::openListsOnlyWhatTheFilterNames()
{
    QStringList listed;
    QString filter;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        auto *view = files->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(view);
        // The file model fills in the background, so the first row is awaited, and the pause after
        // it gives the others time to arrive. Reading at once could give an empty or partial list.
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
        QTest::qWait(200);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        filter = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
        QTest::keyClick(files->windowHandle(), Qt::Key_Escape);
    });
    QCOMPARE(m_files->getOpenFileName(QStringLiteral("选择文件"), QStringLiteral("PDF 文件 (*.pdf)")), QString());
    // Sorted so that the view's own order does not matter. The folder is listed although it does
    // not match *.pdf, since the filter hides files only.
    listed.sort();
    QCOMPARE(listed, QStringList({ "a.pdf", "d.pdf", "exists.pdf", "其他 folder" }));
    QCOMPARE(filter, QStringLiteral("PDF 文件 (*.pdf)"));
}

void FileDialogsTest::openTakesSeveralFiles()
{
    QString button;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        const auto *box = files->findChild<QDialogButtonBox *>();
        button = box->button(QDialogButtonBox::Open)->text();
        // Names in double quotes with a space between are how Qt's dialog takes several files; the
        // result holds full paths in the typed order.
        QVERIFY(DialogTyping::typeFileName(files, QStringLiteral("\"a.pdf\" \"d.pdf\"")));
    });
    QCOMPARE(m_files->getOpenFileNames(QStringLiteral("选择文件"), QStringLiteral("PDF 文件 (*.pdf)")),
             QStringList({ path(QStringLiteral("a.pdf")), path(QStringLiteral("d.pdf")) }));
    QCOMPARE(button, QStringLiteral("打开"));
}

// A file dialog the test answered with a name it does not take (Qt's dialog
// says so in a box of its own, which nothing answers) does not keep the test
// waiting in it: past the guard's limit, the box and the dialog are closed and
// the test fails saying so.
void FileDialogsTest::aDialogLeftOpenFailsTheTest()
{
    DialogTyping::onNextModal("QFileDialog", [](QWidget *dialog) {
        // The limit made short once the typing has armed the usual one.
        QTimer::singleShot(0, dialog, [dialog] { DialogTyping::guardAnswer(dialog, 1000); });
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QStringLiteral("missing.pdf")));
    });
    QElapsedTimer took;
    took.start();
    // Set before the call because the guard reports its failure from inside it. It covers one
    // check only, so the later ones must pass by themselves; if the guard reported nothing, the
    // next check to pass would count as an unexpected pass.
    QEXPECT_FAIL("", "the guard fails the test whose dialog stayed open", Continue);
    const QString chosen = m_files->getOpenFileName(QStringLiteral("选择文件"), QStringLiteral("PDF 文件 (*.pdf)"));
    QCOMPARE(chosen, QString());
    QVERIFY(took.elapsed() < QuilloTest::kPatientWaitMs);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QUILLO_TEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"
