#include "quillotest.h"

#include "dialogtyping.h"
#include "formfixtures.h"
#include "formreader.h"
#include "kydocument.h"
#include "kyfilehelper.h"
#include "kyformmodel.h"
#include "kymupdfmanager.h"
#include "mainwindowharness.h"
#include "menuclicking.h"
#include "modalrecorder.h"
#include "outsidetools.h"
#include "pdfcheck.h"
#include "quickitems.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

// Save As as a user does it, in the main window as the program loads it: a
// form opened through "打开...", a field typed into, "文件" > "另存为" clicked,
// and a name typed into the file dialog followed by Return. The new file must
// hold the typed text (read by qpdf and poppler), the original must be left
// byte for byte, and the tab must follow the new file. Nobody answers the
// file dialog for the test: it is Qt's widget dialog, typed into.
class SaveAsJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void saveAsWritesANewFile_data();
    void saveAsWritesANewFile();
    void refusingToReplaceWritesNothing();
    void failedSaveAsSaysWhy();
    void filesChosenForCreatingGoToTheMergeTab();
    void mergedDocumentIsSavedBesideItsFirstSource();

private:
    // Opens the file through "文件" > "打开..." and its dialog; its document or null.
    KyDocument *openByMenu(const QString &path);
    // Clicks the menu bar's menu with the title, then its entry with the text.
    bool clickMenuEntry(const QString &menuTitle, const QString &entryText);
    // Clicks into the form field of the name and types text, as a user does.
    bool typeIntoField(KyDocument *doc, const QString &fieldName, const QString &text);
    // The field's value as qpdf reads it from the file.
    static QString fieldValue(const QString &path, const QString &fieldName);
    QQuickItem *menuBarItem() const;
    static QString tabFile(QObject *tabs, int index);

    QTemporaryDir m_dir;
    QString m_form;
    std::unique_ptr<MainWindowHarness> m_harness;
    QQuickWindow *m_window = nullptr;
    QString m_original;
    QByteArray m_originalHash;
};

void SaveAsJourneyTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(QuilloTest::makePdf(blank, 1));
    const QString picture = m_dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(FormFixtures::makePicture(picture));
    m_form = m_dir.filePath(QStringLiteral("form.pdf"));
    {
        PdfCheck::EngineDoc doc(blank);
        FormFixtures::Written written;
        QVERIFY(FormFixtures::writeAllKinds(doc.ctx(), doc.doc(), 0, picture, &written));
        QVERIFY(doc.save(m_form));
    }
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("另一个 folder")));

    m_harness = std::make_unique<MainWindowHarness>();
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(m_window, QuilloTest::kPatientWaitMs));
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void SaveAsJourneyTest::cleanupTestCase()
{
    m_harness.reset();
}

void SaveAsJourneyTest::init()
{
    // A fresh copy of the form for every case, under a name of its own.
    m_original = m_dir.filePath(QStringLiteral("合同 %1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).isEmpty()
                                                                    ? QString::fromLatin1(QTest::currentTestFunction())
                                                                    : QString::fromLatin1(QTest::currentDataTag())));
    QFile::remove(m_original);
    QVERIFY(QFile::copy(m_form, m_original));
    QFile::setPermissions(m_original, QFile::ReadOwner | QFile::WriteOwner);
    m_originalHash = OutsideTools::fileHash(m_original);
    // The open dialog starts where the form is.
    KyFileHelper::instance()->setLastOpenDir(m_original);
}

void SaveAsJourneyTest::cleanup()
{
    // Back to the home page with no tab; what was typed is not kept (this
    // question is not what the test is about).
    ModalRecorder boxes;
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    for (int round = 0; tabs && round < 10 && tabs->property("count").toInt() > 0; ++round) {
        boxes.answerNext(QMessageBox::Discard);
        QJSValue entry;
        QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, 0));
        QMetaObject::invokeMethod(m_window, "closeFile", Q_ARG(QVariant, 0),
                                  Q_ARG(QVariant, entry.property("wfilePath").toVariant()));
        QTest::qWait(20);
    }
    QCOMPARE(tabs->property("count").toInt(), 0);
}

QQuickItem *SaveAsJourneyTest::menuBarItem() const
{
    return m_window->property("menuBar").value<QQuickItem *>();
}

bool SaveAsJourneyTest::clickMenuEntry(const QString &menuTitle, const QString &entryText)
{
    return MenuClicking::clickEntry(m_window, menuTitle, entryText);
}

KyDocument *SaveAsJourneyTest::openByMenu(const QString &path)
{
    bool typed = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        typed = DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QFileInfo(path).fileName());
    });
    if (!clickMenuEntry(QStringLiteral("文件"), QStringLiteral("打开...")))
        return nullptr;
    KyDocument *doc = nullptr;
    QTest::qWaitFor([&]() {
        doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
        return doc && doc->isOpened();
    }, 10000);
    return typed && doc && doc->isOpened() ? doc : nullptr;
}

bool SaveAsJourneyTest::typeIntoField(KyDocument *doc, const QString &fieldName, const QString &text)
{
    KyFormModel *form = nullptr;
    QTest::qWaitFor([&]() {
        for (QObject *object : doc->getFormDataWithPage(0)) {
            auto *candidate = qobject_cast<KyFormModel *>(object);
            if (candidate && candidate->fieldName() == fieldName)
                form = candidate;
        }
        return form && FormReader::fillArea(m_window->contentItem(), form);
    }, 10000);
    QQuickItem *area = form ? FormReader::fillArea(m_window->contentItem(), form) : nullptr;
    if (!area)
        return false;
    QTest::qWait(200);
    const QPoint centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTest::qWait(100);
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    DialogTyping::typeText(m_window, text);
    QTest::qWait(100);
    return true;
}

QString SaveAsJourneyTest::fieldValue(const QString &path, const QString &fieldName)
{
    const QJsonArray fields =
        OutsideTools::qpdfJson(path, QStringLiteral("acroform")).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue &field : fields) {
        const QJsonObject object = field.toObject();
        if (object.value("fullname").toString() != fieldName)
            continue;
        // qpdf marks a text string held in UTF-16 with "u:".
        const QString value = object.value("value").toString();
        return value.startsWith(QLatin1String("u:")) ? value.mid(2) : value;
    }
    return QStringLiteral("<no field %1>").arg(fieldName);
}

void SaveAsJourneyTest::saveAsWritesANewFile_data()
{
    // What is typed into the dialog's name box; a folder to go to first
    // (typed, then Return); the file that must appear.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folderFirst");
    QTest::addColumn<QString>("expected");
    const QString other = m_dir.filePath(QStringLiteral("另一个 folder"));
    QTest::newRow("full-path") << QDir(other).filePath(QStringLiteral("full path.pdf")) << QString()
                               << QDir(other).filePath(QStringLiteral("full path.pdf"));
    QTest::newRow("bare-name") << QStringLiteral("bare name.pdf") << QString()
                               << m_dir.filePath(QStringLiteral("bare name.pdf"));
    QTest::newRow("no-suffix") << QStringLiteral("没有后缀") << QString() << m_dir.filePath(QStringLiteral("没有后缀.pdf"));
    QTest::newRow("changed-folder") << QStringLiteral("moved.pdf") << other << QDir(other).filePath(QStringLiteral("moved.pdf"));
    QTest::newRow("replace-yes") << QStringLiteral("existing") << QString() << m_dir.filePath(QStringLiteral("existing.pdf"));
}

void SaveAsJourneyTest::saveAsWritesANewFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, folderFirst);
    QFETCH(QString, expected);
    const bool replacing = QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("replace"));
    QFile::remove(expected);
    if (replacing)
        QVERIFY(QuilloTest::makePdf(expected, 2));

    KyDocument *doc = openByMenu(m_original);
    QVERIFY2(doc, "the form did not open through the open dialog");
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString text = QStringLiteral("旅程 ") + tag;
    QVERIFY(typeIntoField(doc, QStringLiteral("name"), text));

    bool asked = false;
    QString question;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!folderFirst.isEmpty()) {
            QVERIFY(DialogTyping::typeFileName(files, folderFirst));
            QTRY_COMPARE(files->directory().absolutePath(), folderFirst);
        }
        if (replacing) {
            DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
                asked = true;
                question = qobject_cast<QMessageBox *>(box)->text();
                QVERIFY(DialogTyping::clickButton(box, QStringLiteral("是")));
            });
        }
        QVERIFY(DialogTyping::typeFileName(files, typed));
    });
    QVERIFY(clickMenuEntry(QStringLiteral("文件"), QStringLiteral("另存为")));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(expected), 10000);
    QCOMPARE(fieldValue(expected, QStringLiteral("name")), text);
    QCOMPARE(OutsideTools::fileHash(m_original), m_originalHash);
    QVERIFY(OutsideTools::pageText(expected, 1).contains(tag));
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(expected, &report), qPrintable(report));
    // The original is the user's alone (0600), and so is its copy, a file it
    // replaced included.
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(expected).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
    QCOMPARE(replacing, asked);
    if (replacing)
        QVERIFY2(question.contains(QStringLiteral("existing.pdf")), qPrintable(question));
    // The tab goes on with the new file.
    QTRY_COMPARE(QFileInfo(doc->filePath()).absoluteFilePath(), expected);
}

void SaveAsJourneyTest::refusingToReplaceWritesNothing()
{
    const QString existing = m_dir.filePath(QStringLiteral("keep me.pdf"));
    QFile::remove(existing);
    QVERIFY(QuilloTest::makePdf(existing, 3));
    const QByteArray existingHash = OutsideTools::fileHash(existing);
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);

    KyDocument *doc = openByMenu(m_original);
    QVERIFY(doc);
    QVERIFY(typeIntoField(doc, QStringLiteral("name"), QStringLiteral("not wanted")));

    QString question;
    bool stillOpen = false;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
            question = qobject_cast<QMessageBox *>(box)->text();
            QVERIFY(DialogTyping::clickButton(box, QStringLiteral("否")));
        });
        QVERIFY(DialogTyping::typeFileName(files, QStringLiteral("keep me")));
        QTest::qWait(100);
        stillOpen = files->isVisible();
        // The user gives up.
        QTest::keyClick(files->windowHandle(), Qt::Key_Escape);
    });
    QVERIFY(clickMenuEntry(QStringLiteral("文件"), QStringLiteral("另存为")));
    QTRY_VERIFY(!question.isEmpty());
    QVERIFY2(question.contains(QStringLiteral("keep me.pdf")), qPrintable(question));
    QVERIFY(stillOpen);
    QTest::qWait(300);
    QCOMPARE(OutsideTools::fileHash(existing), existingHash);
    QCOMPARE(OutsideTools::fileHash(m_original), m_originalHash);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QCOMPARE(QFileInfo(doc->filePath()).absoluteFilePath(), m_original);
}

void SaveAsJourneyTest::failedSaveAsSaysWhy()
{
    KyDocument *doc = openByMenu(m_original);
    QVERIFY(doc);
    QVERIFY(typeIntoField(doc, QStringLiteral("name"), QStringLiteral("kept")));

    // A folder nobody may write to, root included.
    QString told;
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        DialogTyping::onNextModal("QMessageBox", [&](QWidget *box) {
            told = qobject_cast<QMessageBox *>(box)->text();
            QVERIFY(DialogTyping::clickButton(box, QStringLiteral("确定")));
        });
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog), QStringLiteral("/sys/quillo.pdf")));
    });
    QVERIFY(clickMenuEntry(QStringLiteral("文件"), QStringLiteral("另存为")));
    QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 10000);
    QCOMPARE(told, QStringLiteral("另存为失败: 没有写入权限，原文件未改动"));
    QVERIFY(!QFile::exists(QStringLiteral("/sys/quillo.pdf")));
    QCOMPARE(OutsideTools::fileHash(m_original), m_originalHash);
    // The tab stays with the original, the text typed still to be saved.
    QCOMPARE(QFileInfo(doc->filePath()).absoluteFilePath(), m_original);
    QVERIFY(doc->haveSignData());
}

void SaveAsJourneyTest::filesChosenForCreatingGoToTheMergeTab()
{
    // "创建" > "从文件创建PDF...": two files chosen at once in the dialog.
    const QString second = m_dir.filePath(QStringLiteral("第二个.pdf"));
    QVERIFY(QuilloTest::makePdf(second, 2));
    DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
        QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog),
                                           QStringLiteral("\"%1\" \"第二个.pdf\"").arg(QFileInfo(m_original).fileName())));
    });
    QVERIFY(QMetaObject::invokeMethod(menuBarItem(), "fileCreateFromFileClicked"));
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    QTRY_COMPARE(tabs->property("count").toInt(), 1);
    QJSValue entry;
    QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, 0));
    QCOMPARE(entry.property("type").toInt(), 2);
    // Both files are listed in the merge tab.
    QObject *flows = nullptr;
    for (QObject *child : m_window->findChildren<QObject *>()) {
        if (QByteArray(child->metaObject()->className()).startsWith("KyCreateFlows"))
            flows = child;
    }
    QVERIFY(flows);
    auto *merge = flows->property("mergeModel").value<QObject *>();
    QVERIFY(merge);
    QTRY_COMPARE(merge->property("count").toInt(), 2);
}

void SaveAsJourneyTest::mergedDocumentIsSavedBesideItsFirstSource()
{
    // Two PDFs merged in the merge tab, then Ctrl+S: the dialog proposes a
    // plain name beside the first file, Return keeps it there. The second
    // time that name is taken and the next free one is proposed.
    const QDir sources(m_dir.filePath(QStringLiteral("sources")));
    QVERIFY(sources.mkpath(QStringLiteral(".")));
    const QString first = sources.filePath(QStringLiteral("sigform.pdf"));
    const QString second = sources.filePath(QStringLiteral("second.pdf"));
    QVERIFY(QuilloTest::makePdf(first, 2));
    QVERIFY(QuilloTest::makePdf(second, 3));
    QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("tabModel"));
    const QStringList expected = { sources.filePath(QStringLiteral("sigform的合并文件.pdf")),
                                   sources.filePath(QStringLiteral("sigform的合并文件(1).pdf")) };
    for (const QString &wanted : expected) {
        KyFileHelper::instance()->setLastOpenDir(first);
        DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
            QVERIFY(DialogTyping::typeFileName(qobject_cast<QFileDialog *>(dialog),
                                               QStringLiteral("\"sigform.pdf\" \"second.pdf\"")));
        });
        QVERIFY(QMetaObject::invokeMethod(menuBarItem(), "fileCreateFromFileClicked"));
        QQuickItem *mergeButton = nullptr;
        QTRY_VERIFY((mergeButton = QuickItems::find(m_window->contentItem(), QStringLiteral("mergeButton")))
                    && mergeButton->isVisible());
        QCOMPARE(m_window->title(), QStringLiteral("sigform的合并文件"));
        QTest::qWait(200);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          mergeButton->mapToScene(QPointF(mergeButton->width() / 2, mergeButton->height() / 2)).toPoint());
        // A second later the merged document has the merge tab's place.
        KyDocument *doc = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(tabs->property("count").toInt() == 1 && (doc = KyMupdfManager::instance()->getDocWithFileUrl(
                                                                               QUrl(tabFile(tabs, 0)))) && doc->isOpened(),
                                 10000);
        QVERIFY(doc->isFileCreatFromClipBoard());
        // Unsaved, it is shown under the name its save proposes, not its temporary file's.
        QJSValue entry;
        QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, 0));
        QCOMPARE(entry.property("wtitle").toString(), QFileInfo(wanted).fileName());
        QTRY_COMPARE(m_window->title(), QFileInfo(wanted).fileName());

        QString folder;
        QString name;
        DialogTyping::onNextModal("QFileDialog", [&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            folder = files->directory().absolutePath();
            auto *edit = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name = edit ? edit->text() : QString();
            // The user takes what is proposed.
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(files->windowHandle(), Qt::Key_Return);
        });
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(wanted), 10000);
        QCOMPARE(folder, sources.absolutePath());
        QCOMPARE(name, QFileInfo(wanted).fileName());
        QCOMPARE(OutsideTools::pageCount(wanted), 5);
        // The tab now shows the saved file, which is a file of the user's.
        QTRY_COMPARE(KyFileHelper::instance()->getLocalPath(tabFile(tabs, 0)), wanted);
        QCOMPARE(tabs->property("count").toInt(), 1);
        cleanup();
    }
}

QString SaveAsJourneyTest::tabFile(QObject *tabs, int index)
{
    QJSValue entry;
    QMetaObject::invokeMethod(tabs, "get", Q_RETURN_ARG(QJSValue, entry), Q_ARG(int, index));
    return entry.property("wfilePath").toString();
}

QUILLO_TEST_MAIN(SaveAsJourneyTest)
#include "tst_qmlsaveasjourney.moc"
