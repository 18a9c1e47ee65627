/*
 * Drives the main window of a PDF program on a real X server, for tests that close tabs or the
 * window while long work is still running. A row begins with startRow, whose counter names that
 * row's note file and note text. Input that must arrive during the work is queued on a
 * DesktopPerson and the function returns at once, while saving and typing a decoration block here
 * until the document shows the result. Long documents are joined by qpdf and opened as tabs;
 * results on disk are read back with outside tools.
 */
#include "closeworkfixture.h"

#include "desktopperson.h"
#include "kycloseguard.h"
#include "dialogtyping.h"
#include "kydocument.h"
#include "kyheaderfootersetmodel.h"
#include "kymodal.h"
#include "kymupdfmanager.h"
#include "kywatermarkmodel.h"
#include "longdocuments.h"
#include "menuclicking.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "quillotest.h"
#include "realxserver.h"
#include "runfixtures.h"
#include "sanitizerwaits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace CloseWork {

// A file that cannot be opened and an empty one both give an empty array, so a caller comparing
// contents has to know that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMessageBox *shownBox(const QString &containing)
{
    // The active modal widget may be missing or another kind of dialog; the cast makes both null.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return nullptr;
    // The two texts are joined with nothing between them, and an empty `containing` accepts
    // whichever box is up.
    return containing.isEmpty() || (box->text() + box->informativeText()).contains(containing) ? box : nullptr;
}

// How many message boxes show at once.
int boxesShown()
{
    int shown = 0;
    // Goes through the top-level widgets, not just the active modal one, so a box lying under
    // another is counted too.
    for (QWidget *widget : QApplication::topLevelWidgets())
        shown += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    return shown;
}

// Clicks the box's button with the text, as the mouse does.
void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        // The whole text has to match, including a mnemonic's & if the button has one.
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    qWarning() << "no button" << text << "in" << box->text();
    // The box is dismissed all the same, or its event loop would keep the test waiting.
    box->reject();
}

} // namespace CloseWork

using namespace CloseWork;

void CloseWorkFixture::startWindow()
{
    QVERIFY(m_dir.isValid());
    // The keys and clicks come from the X server, so a window on another platform plugin would
    // receive none of them.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Closing the main window hides the last window; without this the application would quit
    // before the next row.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    startMainWindow(QSize(1400, 900));
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void CloseWorkFixture::startRow()
{
    // A box an earlier row's long action queued behind its close (a
    // compressed copy's "压缩完成") comes and goes before this row watches for
    // boxes of its own: on a loaded machine it may still be waiting.
    bool earlierBoxesShown = false;
    KyCloseGuard::instance()->afterLoops([&earlierBoxesShown] { earlierBoxesShown = true; });
    QTRY_VERIFY(earlierBoxesShown);
    ++m_row;
    if (!m_window->isVisible())
        m_window->show();
    // Keys from the X server go to the window with the focus, so the row may not go on before this
    // one is active.
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void CloseWorkFixture::closeLeftWindows()
{
    // A watch a failed row left armed would type into the next row's dialog.
    DialogTyping::disarmAll();
    // disarmAll sets this only when it found a watch, so it is set here for the rows that left
    // none.
    KyModal::setUnattended(true);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // Only Qt Quick windows other than the main one are closed; widget windows are passed
        // over.
        if (window != m_window && window->isVisible() && qobject_cast<QQuickWindow *>(window))
            window->close();
    }
}

QString CloseWorkFixture::openNoteTab()
{
    // The row's number keeps the files of different rows apart in the shared directory.
    const QString path = m_dir.filePath(QStringLiteral("note%1.pdf").arg(m_row));
    if (!QuilloTest::makePdf(path, 2))
        return QString();
    KyDocument *doc = open(path);
    if (!doc)
        return QString();
    NoteFixtures::addNote(*doc, 0, QStringLiteral("kept note %1").arg(m_row));
    // The path is returned only if the note counts as an unsaved change, the state saveTab checks
    // first and then waits to see cleared.
    return doc->haveSignData() ? path : QString();
}

// The close is sent without waiting for its effect, and any `how` other than the three named ones
// means the tab's close icon. If the item to click is not found, the check fails and `sent` is
// never called.
void CloseWorkFixture::closeBy(DesktopPerson &person, const QString &how, int index, std::function<void()> sent)
{
    if (how == QLatin1String("ctrl+w")) {
        person.key(QStringLiteral("ctrl+w"), std::move(sent));
    } else if (how == QLatin1String("window")) {
        person.key(QStringLiteral("alt+F4"), std::move(sent));
    } else if (how == QLatin1String("merge view")) {
        // The merge view's own "关闭", beside its "合并" in the bar over its
        // files: the pointer goes there and clicks at once.
        QQuickItem *button = visibleItem(QStringLiteral("closeMergeButton"));
        QVERIFY(button);
        // xdotool moves the pointer in screen coordinates, so the item's centre in the window is
        // mapped to the screen.
        const QPoint at = onScreen(centre(button));
        person.xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1") },
                        std::move(sent));
    } else {
        // The close icon shows while the pointer is over the tab: the pointer
        // comes from the tab's middle to the icon, then clicks.
        QQuickItem *tab = visibleItem(QStringLiteral("tab%1").arg(index));
        QVERIFY(tab);
        const QPoint middle = onScreen(centre(tab));
        // The icon is taken to lie 16 in from the tab's right edge, halfway down: in a tab 200
        // wide and 40 high, at (184, 20).
        const QPoint icon = onScreen(tab->mapToScene(QPointF(tab->width() - 16, tab->height() / 2)).toPoint());
        person.xdotool({ QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                         QString::number(icon.x()), QString::number(icon.y()), QStringLiteral("sleep"),
                         QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1") },
                        std::move(sent));
    }
}

// Queues the first step and returns, so the person and the lists have to outlive the last answer;
// `most` may not be null. Each notice queues a step for the next box, and the question ends the
// chain: a notice followed by the quit question leaves two texts in *boxes.
void CloseWorkFixture::answerBoxes(DesktopPerson &person, const QString &answer, QStringList *boxes,
                                   QStringList *informative, int *most)
{
    // Shared because the condition and the action both use it after this function has returned.
    auto shownFor = std::make_shared<QElapsedTimer>();
    auto next = std::make_shared<std::function<void()>>();
    // The step holds itself only through the answer waiting on the person:
    // once the last box is answered, nothing is left behind.
    std::weak_ptr<std::function<void()>> self = next;
    *next = [&person, answer, boxes, informative, most, shownFor, self] {
        // The strong reference goes into the queued action. Without it the function object would
        // be freed when answerBoxes returns, and a notice could not queue the next step.
        const auto next = self.lock();
        person.then([shownFor] {
                        if (!shownBox()) {
                            // A box that goes away by itself resets the clock, so the next one
                            // gets its full time.
                            shownFor->invalidate();
                            return false;
                        }
                        if (!shownFor->isValid())
                            shownFor->start();
                        // Boxes have to show without a gap for over 400 ms; a second one that
                        // comes up meanwhile is then counted in *most.
                        return shownFor->elapsed() > 400;
                    },
                    [answer, boxes, informative, most, shownFor, next] {
                        shownFor->invalidate();
                        *most = qMax(*most, boxesShown());
                        QMessageBox *box = shownBox();
                        // The texts are copied before the press, which ends the box and may let
                        // its owner destroy it.
                        boxes->append(box->text());
                        if (informative)
                            informative->append(box->informativeText());
                        const QString says = box->text() + QLatin1Char(' ') + box->informativeText();
                        // The question is told from a notice by its wording alone, so a changed
                        // message in the program has to be changed here too.
                        const bool question = says.contains(QStringLiteral("未保存的文档"))
                                              || says.contains(QStringLiteral("是否保存"));
                        press(box, question ? answer : QStringLiteral("确定"));
                        if (!question)
                            (*next)();
                    });
    };
    (*next)();
}

KyDocument *CloseWorkFixture::openPicturesDocument(const QString &path)
{
    // Made once for every row and program that asks: its pictures take long to make.
    const bool copied = RunFixtures::copyOf(QStringLiteral("text-and-pictures-3.pdf"), [](const QString &made) {
        QTemporaryDir work;
        if (!work.isValid())
            return false;
        // The finished command reads: --empty --pages, the three part files, -- and the output. It
        // starts from no pages, and the second -- ends the list of inputs.
        QStringList arguments = { QStringLiteral("--empty"), QStringLiteral("--pages") };
        for (int i = 0; i < 3; ++i) {
            arguments << work.filePath(QStringLiteral("pictures %1.pdf").arg(i));
            if (!LongDocuments::makeTextAndPictures(arguments.last(), work.filePath(QStringLiteral("parts %1").arg(i))))
                return false;
        }
        arguments << QStringLiteral("--") << made;
        return QuilloTest::run(QStringLiteral("qpdf"), arguments, nullptr, nullptr, 600000) == 0;
    }, path);
    if (!copied)
        return nullptr;
    KyDocument *doc = open(path);
    if (doc)
        QTest::qWait(300);
    return doc;
}

void CloseWorkFixture::nameCompressedCopy(DesktopPerson &person, const QPointer<KyDocument> &doc, const QString &copy,
                                          std::function<void()> meanwhile)
{
    // The person's steps run in order, so the second cannot start before the name has been typed.
    person.then([] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; },
                [copy] {
                    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                    QVERIFY(DialogTyping::typeFileName(dialog, copy));
                });
    person.then([this, doc] {
                    // If the document is destroyed first, the pointer reads null and this never
                    // holds: the step stays queued and holds back the steps after it. The focus is
                    // part of the condition because keys sent by `meanwhile` go to the focused
                    // window.
                    return doc && doc->isCompressing() && !QApplication::activeModalWidget()
                           && QGuiApplication::focusWindow() == m_window;
                },
                std::move(meanwhile));
}

void CloseWorkFixture::saveTab(const QString &path)
{
    int index = -1;
    for (int i = 0; i < tabCount(); ++i) {
        // The tabs give their files as URLs, so they are turned into local paths before comparing.
        if (QUrl(tabFile(i)).toLocalFile() == path)
            index = i;
    }
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no tab of %1").arg(path)));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(doc);
    QVERIFY2(doc->haveSignData(), qPrintable(QStringLiteral("%1 lost its change").arg(path)));
    // updateSelection takes one more than the tab's index: the first tab, index 0, is passed as 1.
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, index + 1));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
    QTest::qWait(300);
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    // The cleared change flag marks the end of the save; only then is the file checked.
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData(), 60000 * QuilloTest::kSanitizerSlowdown);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void CloseWorkFixture::saveNoteTabAndReadBack(const QString &path)
{
    saveTab(path);
    // A failed check inside saveTab returns from saveTab only, so the failure is looked up here
    // before the file is read.
    if (QTest::currentTestFailed())
        return;
    const QStringList notes = NoteFixtures::savedNoteTexts(path);
    // The text is built from the current row number, so this belongs in the same row as the
    // openNoteTab that made the file.
    QVERIFY2(notes.contains(QStringLiteral("kept note %1").arg(m_row)), qPrintable(notes.join('\n')));
}

KyDocument *CloseWorkFixture::openLongSample(const QString &path, int copies)
{
    QStringList arguments{ QStringLiteral("--empty"), QStringLiteral("--pages") };
    // Each mention of the file adds its pages again: 3 copies of a sample with n pages give 3n.
    for (int i = 0; i < copies; ++i)
        arguments << QStringLiteral(QUILLO_SOURCE_DIR "/samples/sample.pdf");
    arguments << QStringLiteral("--") << path;
    if (QuilloTest::run(QStringLiteral("qpdf"), arguments) != 0)
        return nullptr;
    KyDocument *doc = open(path);
    if (!doc)
        return nullptr;
    // The tab shows its first page before a window is opened over it.
    QTest::qWait(500);
    return doc;
}

QQuickWindow *CloseWorkFixture::decorationWindow(const QString &kind)
{
    // The window is recognised by its title, and any kind but "watermark" means the header and
    // footer window.
    const QString title = kind == QLatin1String("watermark") ? QStringLiteral("水印设置") : QStringLiteral("页眉和页脚设置");
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        if (shown->isVisible() && shown->title() == title)
            return qobject_cast<QQuickWindow *>(shown);
    }
    return nullptr;
}

// The menu acts on the current tab while the result is read from `doc`, so `doc` has to be the
// current tab's document.
QQuickWindow *CloseWorkFixture::typeDecoration(const QString &kind, KyDocument *doc, const QString &text)
{
    const bool watermark = kind == QLatin1String("watermark");
    if (!MenuClicking::clickEntry(m_window, QStringLiteral("编辑"),
                                  watermark ? QStringLiteral("水印...") : QStringLiteral("页眉页脚..."))) {
        qWarning() << "the menu entry of the" << kind << "window was not clicked";
        return nullptr;
    }
    QQuickWindow *window = nullptr;
    // The condition also stores the window it finds, so a successful wait leaves `window` set.
    if (!QTest::qWaitFor([&] { return (window = decorationWindow(kind)) != nullptr; }, 60000)
        || !QTest::qWaitForWindowActive(window, QuilloTest::kPatientWaitMs)) {
        qWarning() << "the" << kind << "window did not come up active";
        return nullptr;
    }
    QQuickItem *field = QuickItems::find(window->contentItem(), watermark ? "textField" : "leftHeaderField");
    // The window manager may still be placing the new window when the first
    // click comes: a person seeing no caret clicks again.
    QTest::qWait(300);
    bool focused = false;
    // A missing field skips the loop and ends in the same warning as one that takes no focus;
    // otherwise up to four clicks get 1.5 s each.
    for (int attempt = 0; field && attempt < 4 && !focused; ++attempt) {
        focused = m_x.click(window->mapToGlobal(centre(field)))
                  && QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 1500);
    }
    if (!focused) {
        qWarning() << "the text field of the" << kind << "window takes no focus" << field
                   << QGuiApplication::focusWindow() << (field ? window->mapToGlobal(centre(field)) : QPoint());
        return nullptr;
    }
    if (!m_x.type(text)) {
        qWarning() << "the text was not typed into the" << kind << "window";
        return nullptr;
    }
    // Keys sent through the X server arrive later, so the model is polled until it holds exactly
    // the typed text.
    const auto typed = [&] {
        return watermark ? doc->waterMarkModel()->textContent() == text
                         : doc->headerFooterSetModel()->leftHeaderText() == text;
    };
    if (!QTest::qWaitFor(typed, 60000)) {
        qWarning() << "the" << kind << "window did not take the text";
        return nullptr;
    }
    // The watermark's preview of the page shown is stamped first.
    if (watermark && !QTest::qWaitFor([&] { return doc->haveWaterMark() && !doc->isDecorating(); }, 60000)) {
        qWarning() << "no preview of the watermark";
        return nullptr;
    }
    QTest::qWait(300);
    return window;
}

// Gives -1 when pdftotext fails, which keeps a failure apart from a text found on no page.
int CloseWorkFixture::pagesShowing(const QString &path, const QString &text)
{
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("pdftotext"), { path, QStringLiteral("-") }, &out) != 0)
        return -1;
    int pages = 0;
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty. The text must not be empty, or that part would count as well; a page holding the text
    // twice counts once.
    for (const QString &page : QString::fromUtf8(out).split(QLatin1Char('\f')))
        pages += page.contains(text) ? 1 : 0;
    return pages;
}

