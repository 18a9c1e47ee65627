/*
 * Shows a document tab in a window of its own and drives it with synthetic clicks on items found
 * by object name. show() has to succeed before items can be found or clicked. Placing a field
 * takes two clicks, one on the tool and one on the page row. QML warnings go through one message
 * handler into one list that all readers share, so show() on one reader also empties the list for
 * the others.
 */
#include "formreader.h"

#include "kydocument.h"
#include "kyformmodel.h"
#include "quickitems.h"

#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Guards the list, because Qt calls the message handler on whichever thread logs.
QMutex warningsMutex;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;
int readersAlive = 0; // the handler is installed once for all readers

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings that name a QML file or a qrc path are kept; the handler before this one still
    // gets every message.
    if (type == QtWarningMsg && (message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String("qrc:/")))) {
        QMutexLocker lock(&warningsMutex);
        warnings.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

FormReader::FormReader(QQmlEngine *engine)
    : m_engine(engine)
{
    // Only the first reader installs the handler. A second install would make recordWarnings its
    // own previous handler, and it would call itself without end.
    if (readersAlive++ == 0)
        previousHandler = qInstallMessageHandler(recordWarnings);
}

FormReader::~FormReader()
{
    // The tab goes before its window. Pending deleteLater() calls are then carried out at once,
    // while the handler is still in place to record what they log.
    delete m_reader;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (--readersAlive == 0)
        qInstallMessageHandler(previousHandler);
}

bool FormReader::show(KyDocument *doc, const QSize &size)
{
    {
        QMutexLocker lock(&warningsMutex);
        warnings.clear();
    }
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    m_window->show();
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qml/KyReader.qml")));
    // The document is given as an initial property, so it is set before the tab's creation
    // completes.
    QObject *object = component.createWithInitialProperties({ { "document", QVariant::fromValue(doc) } });
    if (!object) {
        qWarning() << component.errorString();
        return false;
    }
    m_reader = qobject_cast<QQuickItem *>(object);
    // An item made by a component has no visual parent, and it is drawn only once it hangs below a
    // window's content item.
    m_reader->setParentItem(m_window->contentItem());
    // The result of the wait after this is dropped on purpose: a page that fits at exactly 1.0
    // never meets its condition, and the tab is usable all the same.
    m_reader->setSize(QSizeF(size));
    (void)QTest::qWaitFor([doc] { return doc->fitWithScale() != 1.0f && qAbs(doc->renderScale() - doc->fitWithScale()) < 0.01; },
                          QuilloTest::kPatientWaitMs);
    return QTest::qWaitForWindowExposed(m_window.get(), QuilloTest::kPatientWaitMs);
}

QQuickItem *FormReader::find(const QString &name) const
{
    return QuickItems::find(m_reader, name);
}

bool FormReader::click(QQuickItem *item, QPoint at, Qt::KeyboardModifiers modifiers)
{
    if (!item || !item->isVisible())
        return false;
    // A negative x stands for the centre: an item of 30 x 20 is clicked at (15, 10).
    if (at.x() < 0)
        at = QPoint(int(item->width() / 2), int(item->height() / 2));
    // The click is sent to the window, so the item's own coordinates are mapped to the scene
    // first.
    const QPoint point = item->mapToScene(QPointF(at)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, modifiers, point);
    // Runs the event loop briefly, so that what the click set off can happen before the caller
    // looks.
    QTest::qWait(50);
    return true;
}

bool FormReader::beginDesign()
{
    return click(find(QStringLiteral("formBtn")));
}

bool FormReader::placeField(int index, int page, const QPoint &at)
{
    if (!click(find(QStringLiteral("formTool%1").arg(index))))
        return false;
    QQuickItem *row = find(QStringLiteral("pageRow%1").arg(page));
    // A missing row is null here, which click() answers with false.
    return click(row, at);
}

KyFormModel *FormReader::signatureField(KyDocument *doc, int page)
{
    for (QObject *object : doc->getFormDataWithPage(page)) {
        auto *model = qobject_cast<KyFormModel *>(object);
        if (model && model->type() == KyFormModel::SignatureField)
            return model;
    }
    return nullptr;
}

QQuickItem *FormReader::fillArea(QQuickItem *root, const QObject *form)
{
    QList<QQuickItem *> items;
    QuickItems::collect(root, &items);
    for (QQuickItem *item : items) {
        // Fill areas share one object name, so the right one is told by its parent's formModel,
        // compared as a pointer.
        if (item->objectName() == QLatin1String("formFillArea") && item->parentItem()
            && item->parentItem()->property("formModel").value<QObject *>() == form)
            return item;
    }
    return nullptr;
}

QStringList FormReader::qmlWarnings() const
{
    QMutexLocker lock(&warningsMutex);
    return warnings;
}
