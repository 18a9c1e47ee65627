/*
 * Opens a PDF, shows it in its own window and turns page points into window points for simulated
 * mouse input. show() must have succeeded before at() or drag() is used, since both rely on the
 * window, reader and document it sets.
 */
#include "edittab.h"

#include "editfixtures.h"
#include "kydocument.h"
#include "pdfimageitem.h"
#include "quickitems.h"
#include "renderfixtures.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

EditTab::EditTab(QQmlEngine *engine)
    : m_engine(engine)
{
}

// Goes from the view down to the document's owner. Pending deferred deletions are carried out
// before the owner goes, so that no leftover view object is destroyed after it.
EditTab::~EditTab()
{
    delete m_reader;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_owner.reset();
}

bool EditTab::show(const QString &path, const QSizeF &size)
{
    m_owner = std::make_unique<QObject>();
    m_doc = RenderFixtures::open(path, m_owner.get());
    if (!m_doc)
        return false;
    m_window = std::make_unique<QQuickWindow>();
    m_reader = EditFixtures::showReader(m_engine, m_window.get(), m_doc, size);
    if (!m_reader)
        return false;
    (void)QTest::qWaitFor([this] {
        // Waits for the fit to be computed and applied: with a fit of 1.50 and a render scale
        // still at 1.00, it goes on waiting.
        return pageItem(0) && m_doc->fitWithScale() != 1.0f && qAbs(m_doc->renderScale() - m_doc->fitWithScale()) < 0.01;
    }, QuilloTest::kPatientWaitMs);
    // The wait's own result is dropped, so after a timeout the presence of page 0's item decides.
    return pageItem(0) != nullptr;
}

PdfImageItem *EditTab::pageItem(int page) const
{
    QList<PdfImageItem *> items;
    QuickItems::collect(m_reader, &items);
    for (PdfImageItem *item : items) {
        if (item->pageNumber() == page)
            return item;
    }
    return nullptr;
}

QPoint EditTab::at(qreal x, qreal y, int page) const
{
    // At a render scale of 1.5, page point (100, 50) is (150, 75) in the item, then mapped to the
    // window. The page must have an item.
    return pageItem(page)->mapToScene(QPointF(x, y) * m_doc->renderScale()).toPoint();
}

QList<QQuickItem *> EditTab::objectItems(const QString &name) const
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> all;
    QuickItems::collect(QuickItems::find(m_reader, QStringLiteral("editOverlay")), &all);
    QuickItems::collect(QuickItems::find(m_reader, QStringLiteral("cropOverlay")), &all);
    for (QQuickItem *item : all) {
        // An item inside a hidden parent counts as invisible too.
        if (item->objectName() == name && item->isVisible())
            found << item;
    }
    return found;
}

void EditTab::drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers, int steps) const
{
    QTest::mouseMove(m_window.get(), from);
    QTest::mousePress(m_window.get(), Qt::LeftButton, modifiers, from);
    // Four steps from x = 0 to x = 100 give 25, 50, 75 and 100, so the last move ends on the
    // target before the release. Multiplying before dividing keeps the rounding to one per step.
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(m_window.get(), from + (to - from) * step / steps);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, modifiers, to);
}
