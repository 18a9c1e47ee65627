#include "closeworkfixture.h"

#include "desktopperson.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "notefixtures.h"
#include "outsidetools.h"
#include "quillotest.h"
#include "realxserver.h"
#include "sanitizerwaits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

namespace CloseWork {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMessageBox *shownBox()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

// How many message boxes show at once.
int boxesShown()
{
    int shown = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        shown += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    return shown;
}

// Clicks the box's button with the text, as the mouse does.
void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    qWarning() << "no button" << text << "in" << box->text();
    box->reject();
}

} // namespace CloseWork

using namespace CloseWork;

QString CloseWorkFixture::openNoteTab()
{
    const QString path = m_dir.filePath(QStringLiteral("note%1.pdf").arg(m_row));
    if (!QuilloTest::makePdf(path, 2))
        return QString();
    KyDocument *doc = open(path);
    if (!doc)
        return QString();
    NoteFixtures::addNote(*doc, 0, QStringLiteral("kept note %1").arg(m_row));
    return doc->haveSignData() ? path : QString();
}

void CloseWorkFixture::closeBy(DesktopPerson &person, const QString &how, int index)
{
    if (how == QLatin1String("ctrl+w")) {
        person.key(QStringLiteral("ctrl+w"));
    } else if (how == QLatin1String("window")) {
        person.key(QStringLiteral("alt+F4"));
    } else {
        // The close icon shows while the pointer is over the tab: the pointer
        // comes from the tab's middle to the icon, then clicks.
        QQuickItem *tab = visibleItem(QStringLiteral("tab%1").arg(index));
        QVERIFY(tab);
        const QPoint middle = onScreen(centre(tab));
        const QPoint icon = onScreen(tab->mapToScene(QPointF(tab->width() - 16, tab->height() / 2)).toPoint());
        person.xdotool({ QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousemove"),
                         QString::number(icon.x()), QString::number(icon.y()), QStringLiteral("sleep"),
                         QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1") });
    }
}

void CloseWorkFixture::saveTab(const QString &path)
{
    int index = -1;
    for (int i = 0; i < tabCount(); ++i) {
        if (QUrl(tabFile(i)).toLocalFile() == path)
            index = i;
    }
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no tab of %1").arg(path)));
    KyDocument *doc = KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(path));
    QVERIFY(doc);
    QVERIFY2(doc->haveSignData(), qPrintable(QStringLiteral("%1 lost its change").arg(path)));
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, index + 1));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::qWait(300);
    QVERIFY(m_x.key(QStringLiteral("ctrl+s")));
    QTRY_VERIFY_WITH_TIMEOUT(!doc->haveSignData(), 60000 * QuilloTest::kSanitizerSlowdown);
    QString report;
    QVERIFY2(OutsideTools::qpdfCheck(path, &report), qPrintable(report));
}

void CloseWorkFixture::saveNoteTabAndReadBack(const QString &path)
{
    saveTab(path);
    if (QTest::currentTestFailed())
        return;
    const QStringList notes = NoteFixtures::savedNoteTexts(path);
    QVERIFY2(notes.contains(QStringLiteral("kept note %1").arg(m_row)), qPrintable(notes.join('\n')));
}

int CloseWorkFixture::pagesShowing(const QString &path, const QString &text)
{
    QByteArray out;
    if (QuilloTest::run(QStringLiteral("pdftotext"), { path, QStringLiteral("-") }, &out) != 0)
        return -1;
    int pages = 0;
    for (const QString &page : QString::fromUtf8(out).split(QLatin1Char('\f')))
        pages += page.contains(text) ? 1 : 0;
    return pages;
}

