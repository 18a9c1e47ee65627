// Reading the form fields of the file into the document's models: all at once
// for what needs every field on return (a save, a page operation, a stamp),
// or after an open a slice of pages at a time between the window's events, so
// that a manual of thousands of fields does not hold the window while it is
// read. GUI thread; the engine lock is held while a slice of pages is read,
// never while the pages are announced.

#include "kydocument.h"

#include "ky_document_engine.h"
#include "kyformmodel.h"
#include "kyplatform_thread.h"

#include <QElapsedTimer>
#include <QTimer>

#include <mutex>

namespace {

// A slice reads pages for about this much of the window thread's processor
// time (a page of many fields goes over it); the window answers between two.
constexpr qint64 kSliceNs = 20 * 1000 * 1000;
// While another thread holds the engine (drawing a page, say), the next slice
// looks again this soon rather than waiting for it.
constexpr int kEngineBusyRetryMs = 20;

// The time spent since it was made: the thread's processor time where the
// system tells it (a busy machine's waits for a processor are not the
// window's work), else the clock's.
class SliceClock
{
public:
    SliceClock() : m_cpuStart(KyPlatform::threadCpuNs()) { m_clock.start(); }
    qint64 spentNs() const
    {
        if (m_cpuStart >= 0) {
            const qint64 now = KyPlatform::threadCpuNs();
            if (now >= 0)
                return now - m_cpuStart;
        }
        return m_clock.nsecsElapsed();
    }

private:
    qint64 m_cpuStart;
    QElapsedTimer m_clock;
};

} // namespace

void KyDocument::loadFormsFromPdf(const QByteArray &surveyed)
{
    beginFormLoad(surveyed);
    finishFormLoad();
}

void KyDocument::loadFormsInSlices(const QByteArray &surveyed)
{
    beginFormLoad(surveyed);
    if (m_formLoad)
        continueFormLoad(m_formLoad->serial);
}

void KyDocument::finishFormLoad()
{
    if (m_formLoad)
        readFormSlice(-1, true);
}

void KyDocument::beginFormLoad(const QByteArray &surveyed)
{
    m_formLoad.reset();
    if (!m_isOpened)
        return;
    // The pictures of the fields read before belong to models that go now.
    m_fieldPictures->dropQueued();
    FormLoad load;
    load.marks = surveyed;
    load.serial = ++m_formLoadSerial;
    {
        QMutexLocker engine(&m_engineMutex);
        ++m_fieldPictureRun;
        load.pages = countPagesLocked();
        if (load.marks.size() != load.pages)
            load.marks = annotatedPagesLocked(load.pages);
    }
    m_formLoad = std::move(load);
}

void KyDocument::continueFormLoad(quint64 serial)
{
    if (!m_formLoad || m_formLoad->serial != serial)
        return;
    if (!readFormSlice(kSliceNs, false)) {
        QTimer::singleShot(kEngineBusyRetryMs, this, [this, serial] { continueFormLoad(serial); });
        return;
    }
    if (m_formLoad && m_formLoad->serial == serial)
        QTimer::singleShot(0, this, [this, serial] { continueFormLoad(serial); });
}

bool KyDocument::readFormSlice(qint64 budgetNs, bool waitForEngine)
{
    const quint64 serial = m_formLoad->serial;
    const SliceClock clock;
    bool readSome = false;
    for (;;) {
        int page = -1;
        QList<QSharedPointer<KyFormModel>> loaded;
        {
            // The engine is held for one page at a time: a page the window
            // waits to see drawn comes between two.
            std::unique_lock<QMutex> engine(m_engineMutex, std::defer_lock);
            if (waitForEngine)
                engine.lock();
            else if (!engine.try_lock())
                return readSome;
            FormLoad &load = *m_formLoad;
            if (!m_engineDocument)
                load.next = load.pages;
            // A page without widgets is not read: it would read as no fields,
            // which leaves the page's entry as it is.
            while (load.next < load.pages && !(load.marks.at(load.next) & KY_PAGE_WIDGETS))
                ++load.next;
            if (load.next < load.pages) {
                page = load.next++;
                loaded = readPageFormsLocked(page, &load.scriptsOn);
            }
        }
        readSome = true;
        if (page < 0) {
            // Every page is read and announced.
            m_formLoad.reset();
            endFormLoad();
            return true;
        }
        if (!loaded.isEmpty()) {
            storePageForms(page, std::move(loaded));
            // The page's items are made as it is announced: their time counts.
            emit signDataChanged(page);
        }
        // What heard of the page may have read the rest, or begun anew.
        if (!m_formLoad || m_formLoad->serial != serial)
            return true;
        if (budgetNs >= 0 && clock.spentNs() >= budgetNs)
            return true;
    }
}

void KyDocument::storePageForms(int page, QList<QSharedPointer<KyFormModel>> loaded)
{
    QMutexLocker containers(&m_documentMutex);
    // Fields added or edited since the last save stay as the user left them:
    // a reload after a stamp or a page change must not lose them.
    QList<QSharedPointer<KyFormModel>> kept;
    for (const auto &form : m_formsByPage.value(page)) {
        if (form->objNum() <= 0 || m_editedForms.contains(form->objId()))
            kept.append(form);
    }
    for (auto &form : loaded) {
        for (int k = 0; k < kept.size(); ++k) {
            if (kept[k]->objNum() > 0 && kept[k]->objNum() == form->objNum()) {
                form = kept.takeAt(k);
                break;
            }
        }
    }
    m_formsByPage.insert(page, loaded + kept);
}

void KyDocument::endFormLoad()
{
    // The selection must not outlive a field that the reload replaced.
    if (m_selectFormModel && !formByObjId(m_selectFormModel->objId()))
        setSelectFormModel(nullptr);
    emit formsLoaded();
}
