#ifndef KYDOCUMENT_H
#define KYDOCUMENT_H

#include "kycompressionrun.h"
#include "kyfieldpictureworker.h"
#include "kypagetextworker.h"
#include "kypdfoutlinemodel.h"
#include "kysigntype.h"
#include "kytextrecords.h"
#include "rv_file_identity.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QObjectList>
#include <QPair>
#include <QPointF>
#include <QReadWriteLock>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct fz_page fz_page;
typedef struct ky_document_bytes ky_document_bytes;
typedef struct ky_page_text ky_page_text;
typedef struct ky_outline_entry ky_outline_entry;
typedef struct pdf_annot pdf_annot;
typedef struct field_info field_info;
typedef struct pdf_document pdf_document;
typedef struct rv_stamp_session rv_stamp_session;

// The moc needs the complete types of the pointer properties and signal arguments.
Q_MOC_INCLUDE("kyformmodel.h")
Q_MOC_INCLUDE("kyheaderfootersetmodel.h")
Q_MOC_INCLUDE("kysigndata.h")
Q_MOC_INCLUDE("kywatermarkmodel.h")

class KyFormModel;
namespace KyFontCopy {
struct TextFont;
}
class KyHeaderFooterSetModel;
class KyPageCacheWriter;
namespace KyDocumentPreload {
struct Taken;
}
class KyPageSurvey;
class KyDecorationRun;
struct KyDecorationJob;
class KyStampProbe;
class KyWholeDigest;
class KySearchWalk;
class KySignData;
class KyWaterMarkModel;
class QLockFile; // page-image cache folders

// The object behind one open PDF file and its whole QML interface: pages and
// their sizes, rendering, text, search and selection, outline, edit objects and
// annotations, form fields, watermarks and headers/footers, page operations,
// passwords and saving. One exists per local file, made by the engine manager's
// registry; start-up makes one spare document without engine for QML views that
// only need its small helpers.
//
// Threads: the object lives on the GUI thread. The render worker calls only the
// rendering members, which say so. Every engine call on this document, from any
// thread, holds engineMutex() (see there). documentMutex guards the per-page
// containers against readers on other threads.
class KyDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool encrypted READ isEncrypted NOTIFY documentOpened FINAL)
    Q_PROPERTY(QString openPWD READ openPassword NOTIFY documentOpened FINAL)
    Q_PROPERTY(QString editPWD READ editPassword NOTIFY documentOpened FINAL)
    Q_PROPERTY(bool isOpened READ isOpened NOTIFY documentOpened FINAL)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY documentOpened FINAL)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged FINAL)
    Q_PROPERTY(float renderScale READ renderScale WRITE setRenderScale NOTIFY renderScaleChanged FINAL)
    Q_PROPERTY(float lastScale READ lastScale WRITE setLastScale NOTIFY lastScaleChanged FINAL)
    Q_PROPERTY(KySignType::ReaderState readerType READ readerType WRITE setReaderType NOTIFY readerTypeChanged FINAL)
    Q_PROPERTY(QString fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged FINAL)
    Q_PROPERTY(QString borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged FINAL)
    Q_PROPERTY(QString shapeFillColor READ shapeFillColor WRITE setShapeFillColor NOTIFY shapeFillColorChanged FINAL)
    Q_PROPERTY(float alpha READ alpha WRITE setAlpha NOTIFY alphaChanged FINAL)
    Q_PROPERTY(float annotDrawAlpha READ annotDrawAlpha WRITE setAnnotDrawAlpha NOTIFY annotDrawAlphaChanged FINAL)
    Q_PROPERTY(float annotHighlightAlpha READ annotHighlightAlpha WRITE setAnnotHighlightAlpha NOTIFY annotHighlightAlphaChanged FINAL)
    Q_PROPERTY(float annotShapeAlpha READ annotShapeAlpha WRITE setAnnotShapeAlpha NOTIFY annotShapeAlphaChanged FINAL)
    Q_PROPERTY(int thickness READ thickness WRITE setThickness NOTIFY thicknessChanged FINAL)
    Q_PROPERTY(int straightLineType READ straightLineType WRITE setStraightLineType NOTIFY straightLineTypeChanged FINAL)
    Q_PROPERTY(QVariantList authorFilters READ authorFilters WRITE setAuthorFilters NOTIFY authorFiltersChanged FINAL)
    Q_PROPERTY(QVariantList annotTypeFilters READ annotTypeFilters WRITE setAnnotTypeFilters NOTIFY annotTypeFiltersChanged FINAL)
    Q_PROPERTY(QVariantList drawPaths READ drawPaths WRITE setDrawPaths NOTIFY drawPathsChanged FINAL)
    Q_PROPERTY(QVariantList currentPath READ currentPath WRITE setCurrentPath NOTIFY currentPathChanged FINAL)
    Q_PROPERTY(int currentDrawPage READ currentDrawPage WRITE setCurrentDrawPage NOTIFY currentDrawPageChanged FINAL)
    Q_PROPERTY(int textFontSize READ textFontSize WRITE setTextFontSize NOTIFY textFontSizeChanged FINAL)
    Q_PROPERTY(QString textColor READ textColor WRITE setTextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(int textAlign READ textAlign WRITE setTextAlign NOTIFY textAlignChanged FINAL)
    Q_PROPERTY(QString textFontName READ textFontName WRITE setTextFontName NOTIFY textFontNameChanged FINAL)
    Q_PROPERTY(QString textFontPath READ textFontPath WRITE setTextFontPath NOTIFY textFontPathChanged FINAL)
    Q_PROPERTY(int textDegree READ textDegree WRITE setTextDegree NOTIFY textDegreeChanged FINAL)
    Q_PROPERTY(bool textBold READ textBold WRITE setTextBold NOTIFY textBoldChanged FINAL)
    Q_PROPERTY(bool textItalic READ textItalic WRITE setTextItalic NOTIFY textItalicChanged FINAL)
    Q_PROPERTY(bool textUnderLine READ textUnderLine WRITE setTextUnderLine NOTIFY textUnderLineChanged FINAL)
    Q_PROPERTY(KyHeaderFooterSetModel *headerFooterSetModel READ headerFooterSetModel WRITE setHeaderFooterSetModel NOTIFY headerFooterSetModelChanged FINAL)
    Q_PROPERTY(KyHeaderFooterSetModel *previousHeaderFooterSetModel READ previousHeaderFooterSetModel WRITE setPreviousHeaderFooterSetModel NOTIFY previousHeaderFooterSetModelChanged FINAL)
    Q_PROPERTY(KyWaterMarkModel *waterMarkModel READ waterMarkModel WRITE setWaterMarkModel NOTIFY waterMarkModelChanged FINAL)
    Q_PROPERTY(KyWaterMarkModel *previousWaterMarkModel READ previousWaterMarkModel WRITE setPreviousWaterMarkModel NOTIFY previousWaterMarkModelChanged FINAL)
    Q_PROPERTY(QString selectedText READ selectedText WRITE setSelectedText NOTIFY selectedTextChanged FINAL)
    Q_PROPERTY(bool haveOriginWater READ haveOriginWater WRITE setHaveOriginWater NOTIFY haveOriginWaterChanged FINAL)
    Q_PROPERTY(bool showToolBar READ showToolBar WRITE setShowToolBar NOTIFY showToolBarChanged FINAL)
    Q_PROPERTY(bool showEdgeBar READ showEdgeBar WRITE setShowEdgeBar NOTIFY showEdgeBarChanged FINAL)
    Q_PROPERTY(bool showThumbnail READ showThumbnail WRITE setShowThumbnail NOTIFY showThumbnailChanged FINAL)
    Q_PROPERTY(bool showOutline READ showOutline WRITE setShowOutline NOTIFY showOutlineChanged FINAL)
    Q_PROPERTY(bool showBookmark READ showBookmark WRITE setShowBookmark NOTIFY showBookmarkChanged FINAL)
    Q_PROPERTY(bool showFormList READ showFormList WRITE setShowFormList NOTIFY showFormListChanged FINAL)
    Q_PROPERTY(bool showLeftBar READ showLeftBar WRITE setShowLeftBar NOTIFY showLeftBarChanged FINAL)
    Q_PROPERTY(bool showRightBar READ showRightBar WRITE setShowRightBar NOTIFY showRightBarChanged FINAL)
    // These three change while the document lives; QML reads them imperatively.
    Q_PROPERTY(bool haveOpenPWD READ haveOpenPWD CONSTANT FINAL)
    Q_PROPERTY(bool haveEditPWD READ haveEditPWD CONSTANT FINAL)
    Q_PROPERTY(bool deleteOriginWater READ deleteOriginWater CONSTANT FINAL)
    Q_PROPERTY(float fitWithScale READ fitWithScale WRITE setFitWithScale NOTIFY fitWithScaleChanged FINAL)
    Q_PROPERTY(bool haveOriginHeader READ haveOriginHeader WRITE setHaveOriginHeader NOTIFY haveOriginHeaderChanged FINAL)
    Q_PROPERTY(bool isReal READ isReal WRITE setIsReal NOTIFY isRealChanged FINAL)
    Q_PROPERTY(KyFormModel *selectFormModel READ selectFormModel WRITE setSelectFormModel NOTIFY selectFormModelChanged FINAL)

    // The page item reads the page text, search hits and selection directly.
    friend class PdfImageItem;
    // Tests fill the containers that the editing operations own.
    friend class KyDocumentTestAccess;

public:
    // The registry passes the base engine context and itself as parent; start-up
    // passes null for both. Makes no engine call and touches no file.
    KyDocument(fz_context *engineContext, QObject *parent);
    ~KyDocument() override;

    // ---- Engine access for the engine-side layers of this program ----

    // The lock held around every engine call on this document, from any thread:
    // rendering, text, search, open, reopen, close, reload, edits and saves.
    // Keep each locked section short; never emit a signal, show a box or call
    // another locking member of this class while holding it. When documentMutex
    // is needed as well, take documentMutex first.
    QMutex &engineMutex() const { return m_engineMutex; }
    // Guards the per-page containers (edit objects, replies, form models).
    QMutex &documentMutex() { return m_documentMutex; }
    // The engine context of the GUI thread (not owned).
    fz_context *engineContext() const { return m_engineContext; }
    // The open engine document, null while none is open. Use under engineMutex().
    fz_document *engineDocument() const { return m_engineDocument; }
    // True once closeDocument() ran; a queued render checks it under engineMutex().
    bool isClosed() const { return m_closed; }

    // ---- Opening and passwords ----

    // Opens a local file (path URL) with a password. -1 failure, 0 password not
    // accepted, else the authentication code: 1 not encrypted, 2 open password,
    // 4 edit password, 6 both. With surveyLater (the window's open) the page
    // count the file claims is trusted after a check bounded by the tree's
    // depth, every page takes the first page's size, and opening returns
    // without reading every page: the page tree's full check, the sizes, the
    // annotations, the fields and the outline follow from a survey of the file
    // in the background (settleOpen). Without it, all of them are read before
    // opening returns. The file is read and opened on a thread of its own,
    // and this one waits for it without handling events.
    Q_INVOKABLE int openDocument(const QUrl &url, const QString &filePWD, bool surveyLater = false);
    // The window's open: opens the file as openDocument does with surveyLater,
    // but returns at once. The file is read and opened on a thread of its own;
    // openFinished follows through the event queue with openDocument's result,
    // and the engine document open so far stays until then. A later open, or
    // closing the document, gives up an open still running: its openFinished
    // never comes. GUI thread.
    Q_INVOKABLE void openDocumentLater(const QUrl &url, const QString &filePWD);
    // Whether an openDocumentLater has yet to finish.
    bool openPending() const { return m_openTicket != 0; }
    // Why the last openDocument failed, in the user's words ("不是 PDF 文件" for
    // a file that is no PDF at all); empty after a success.
    Q_INVOKABLE QString openRefusal() const;
    // Waits for the survey of the opened file, when one is still to be applied,
    // and applies it: a tree that turned out unsound is rebuilt and its pages
    // read again, the real page sizes replace the first page's, and the
    // annotations, fields and outline are loaded (the fields a slice of
    // pages at a time, whose rest is read at once here). Runs by itself once
    // the survey is done; whatever edits, saves or changes pages calls it first.
    // A stamping of the pages running beside the window (a watermark, a
    // header/footer) is waited for first, the window painted meanwhile.
    Q_INVOKABLE void settleOpen();
    // Whether the survey of the opened file, or the check of its pages for
    // watermarks and headers/footers of their own, has yet to be applied.
    bool surveyPending() const { return bool(m_pageSurvey); }
    // The survey is read and waits to be applied (for the engine to be free).
    bool surveyRead() const;
    bool probingStamps() const { return m_stampProbePending; }
    // Whether pictures of fields read from the file (signed signatures, image
    // buttons) are still being drawn. GUI thread.
    bool drawingFieldPictures() const { return m_fieldPictures->busy(); }
    // Loads the file again after it was replaced on disk, or after a save as
    // hands the document to its new path.
    Q_INVOKABLE void reopenDocument();
    // Whether the text opens the document (tested on a separate engine document).
    Q_INVOKABLE bool authOpenPWD(const QString &open);
    // Whether the text is the edit (owner) password. Stores nothing.
    Q_INVOKABLE bool authEditPWD(const QString &edit);
    // Whether editing is allowed without asking for the edit password.
    Q_INVOKABLE bool editPermissiOnlyCheck();
    // Removes the open (1) or the edit (2) password from the file on disk.
    Q_INVOKABLE bool clearPWD(int clearType);

    // ---- Life cycle and pages ----

    // Drops the engine pages and the engine document, and gives up an
    // openDocumentLater still running; does nothing more when none is open.
    Q_INVOKABLE void closeDocument();
    Q_INVOKABLE int getPageCount();
    // The page count as last counted or reloaded, 0 once closed, read without
    // the engine lock: the page items paint with it on the scene graph's thread
    // while a render holds the lock. Any thread.
    int loadedPageCount() const { return m_loadedPageCount.load(std::memory_order_acquire); }
    // The size of a page in points, (-1, -1) when unknown or nothing is open.
    // Also called on the render worker thread; it only reads the size table.
    Q_INVOKABLE QSizeF getPageSize(int pageIndex) const;
    // Every page's width and height in points, in one list: w0, h0, w1, h1...;
    // 0 for a page without size. What the page list lays out, in one call
    // instead of one a page.
    Q_INVOKABLE QVariantList pageSizeTable() const;
    // Width of the widest page and height of the tallest, in points.
    Q_INVOKABLE float getMaxWidth();
    Q_INVOKABLE float getMaxHeight();
    // The rotation the rotate operation recorded for a page since loading, else 0.
    Q_INVOKABLE int getPageRotate(int pageNumber);
    // Loads every page of the engine document and records its size.
    void reloadPages();
    // What reloadPages reads of a document: its page count and every page's
    // size, and, when asked for, which pages carry annotations or widgets
    // (as annotatedPagesLocked reads them).
    struct PageExtents
    {
        int count = 0;
        QVector<float> widths;
        QVector<float> heights;
        QVector<int> measured;
        QByteArray marks;
    };
    // Reads them with ctx, which the caller may use on `document` (the engine
    // lock held for the open document, or a document not yet shown).
    static PageExtents measurePages(fz_context *ctx, fz_document *document, bool marks);
    // The loaded engine page of an index (loaded now when its entry is empty),
    // null outside the page list. It stays valid until the pages are reloaded or
    // the document closes; use it under engineMutex().
    fz_page *cachedPage(int pageIndex);

    // ---- Outline ----

    // A newly built outline tree; empty when the document has none.
    Q_INVOKABLE QList<std::shared_ptr<KyPdfOutlineModel::OutlineItem>> kyGetOutline();
    // The document's outline model, built on first use.
    Q_INVOKABLE KyPdfOutlineModel *outlineModel();

    // ---- Unsaved changes, edit guard and per-page queries ----

    Q_INVOKABLE bool haveSignData();
    // Asks once per document for the edit password of a protected file.
    Q_INVOKABLE bool editPermissionCheck();
    // True (after a warning box) when the document is signed: the edit stops.
    Q_INVOKABLE bool realFileEditCheck();
    // True (after "文件是只读的，请另存为") when the document's own file is one the
    // user may not write: saves, page operations and password changes of it
    // stop before they start.
    Q_INVOKABLE bool readOnlyFileCheck();
    Q_INVOKABLE QObjectList getSignDataWithPage(int pageNumber);
    Q_INVOKABLE QObjectList getFormDataWithPage(int pageNumber);
    // Replies of an annotation: type 0 all, 1 those not marked deleted.
    Q_INVOKABLE QObjectList getRepliesSignDataWithAnnotNum(qlonglong annotNum, int type);
    // Forgets the edit objects (and their replies) of a page just deleted.
    void updateSignDataAfterPageDelete(int pageIndex);
    Q_INVOKABLE bool haveHeaderFooter();
    Q_INVOKABLE bool havePrviousHeaderFooter();
    // A file the program generated in its temporary folders and never saved.
    Q_INVOKABLE bool isFileCreatFromClipBoard();
    // The document's private cache folder (mode 0700), created when missing; below
    // "tmpFile" instead of "reader" for temporary files. Empty when unavailable.
    QString makeTempDir(bool forTempFiles = false);
    // Forgets the outline model and removes the document's cache folder.
    Q_INVOKABLE void clearImgCache();
    Q_INVOKABLE QColor hexColorToRgba(const QString &hexColor, float alpha);
    Q_INVOKABLE void deleteFile(const QString &filePath);

    // ---- Small operations ----

    Q_INVOKABLE bool isEncrypted() const { return m_encrypted; }
    Q_INVOKABLE QString openPassword() const { return m_openPWD; }
    Q_INVOKABLE QString editPassword() const { return m_editPWD; }
    Q_INVOKABLE void copyTextToClipboard(const QString &text);
    // Relays a zoom command of the menu bar to the reader's bottom bar.
    Q_INVOKABLE void setZoomType(int type);
    Q_INVOKABLE void readerScaleToFitWidth();
    Q_INVOKABLE void setHaveWaterMark(bool haveWater);
    Q_INVOKABLE bool haveWaterMark() const { return m_haveWaterMark; }
    Q_INVOKABLE void setHaveHeaderFooter(bool haveHeader);
    // After a watermark was applied or removed: fresh renders and form models.
    Q_INVOKABLE void confirmAfterAddWater();
    Q_INVOKABLE bool havePrviousWater();
    Q_INVOKABLE bool haveOrinWaterOrNewWater();
    // Display size of a picture about to be placed: a fifth of the table width.
    Q_INVOKABLE QSizeF getImageShowSize(const QUrl &picUrl, double tableViewWidth);

    // ---- Rendering and the page-image cache (the render worker calls these) ----

    Q_INVOKABLE QImage renderPageToImage(int pageNumber, double scale = 1.0, bool isThumb = false,
                                         float width = 0, float height = 0, float pdfX = 0, float pdfY = 0,
                                         float pdfWidth = 0, float pdfHeight = 0);
    Q_INVOKABLE QString saveImageToFile(const QImage &image, int pageNum, float scale, bool isThumb,
                                        float width, float height, float pdfX, float pdfY);
    Q_INVOKABLE QImage getCachedPageImage(int pageNumber, float scale, bool isThumb, float width,
                                          float height, float pdfX, float pdfY, float pdfWidth,
                                          float pdfHeight);
    Q_INVOKABLE QString getImageCachePath(int pageNum, float scale, bool isThum, float width,
                                          float height, float pdfX, float pdfY);
    // getCachedPageImage hands a new rendering out at once, writes its cache
    // file and takes its page text on threads of their own; this returns once
    // every such file is written and every such text stored.
    void waitForCacheWrites();
    // Changes whenever the page-image cache is cleared: a picture read from the
    // cache before is out of date.
    quint64 pageCacheGeneration() const;

    // ---- Page text and search ----

    // A copy of a page's text blocks, filled after the page's first rendering
    // (a text being taken is waited for); empty when the page has no text or
    // was not rendered yet. Safe from any thread.
    QList<text_line_record> pageText(int page) const;
    // Whether the page's text was extracted (possibly as an empty list).
    bool hasPageText(int page) const;
    // Forgets the text of every page (after the file was reloaded).
    void clearPageText();
    // Extracts a page's text when it has none yet, on the caller's context (a
    // clone off the GUI thread), from a recording of the page as the text
    // worker does. Takes the engine lock; any thread.
    void loadPageTextChars(fz_context *context, int page);
    // Starts a search of every page for the text, or, for the text searched
    // last, steps to the next hit. Returns at once: the pages are searched on
    // a thread of their own (see searching), and the first hit at or after
    // the page in view is located as soon as it is found.
    Q_INVOKABLE void search(const QString &text);
    // The next hit, wrapping after the last (which searchNotice then says).
    Q_INVOKABLE void nextSearchResult();
    // The previous hit, wrapping before the first.
    Q_INVOKABLE void previousSearchResult();
    // Forgets the search and stops the one still running.
    Q_INVOKABLE void clearSearch();

    // ---- Edit objects, annotations and saving ----

    // Writes the pending changes to the document's own file, or to the copy
    // that a failed signing was to write. The result code: 0 (or the edits'
    // result) when written, negative when nothing was.
    Q_INVOKABLE int saveDocument();
    // Writes the document to filePath (a local path or a file URL) and makes
    // that file the document's own; the original file stays as it was. The
    // document's own file is a plain save; a text that names no local file
    // writes nothing (-1).
    Q_INVOKABLE int saveDocumentAs(const QString &filePath);
    // The save a close or a quit asks for: saveDocument, or, when another
    // program changed the document's file, Save As there and then (the box
    // that says so, then the save dialog), so that the close goes on once the
    // document is saved. kSaveDeclined when the user took neither.
    int saveForClosing();
    static constexpr int kSaveDeclined = -11;
    Q_INVOKABLE bool resetPWD(const QString &openPWD, const QString &editPWD);
    Q_INVOKABLE void insertSignData(int pageNumber, KySignData *signData);
    Q_INVOKABLE int addPicData(int pageNumber, const QUrl &picUrl, const QPointF &pointInView,
                               const QSizeF &viewSize);
    Q_INVOKABLE int addTextData(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView);
    // Makes the default font of new text one installed here (the format panel
    // shows it before any box is made).
    Q_INVOKABLE void resolveTextFont();
    Q_INVOKABLE int addAnnotData(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView);
    Q_INVOKABLE int addFreeTextAnnot(int pageNumber, const QSizeF &viewSize, const QPointF &pointInView);
    Q_INVOKABLE int addAnnotRectData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                     const QPointF &endPointInView, bool shiftPressed);
    Q_INVOKABLE int addCropData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                const QPointF &endPointInView);
    Q_INVOKABLE int addAnnotCircleData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                       const QPointF &endPointInView, bool shiftPressed);
    Q_INVOKABLE int addAnnotLineData(int pageNumber, const QSizeF &viewSize, const QPointF &startPointInView,
                                     const QPointF &endPointInView, bool shiftPressed, int arrowType);
    Q_INVOKABLE void clearAllSignData();
    Q_INVOKABLE void removeCropData();
    Q_INVOKABLE void removeSignData(KySignData *signData);
    Q_INVOKABLE void deleteSignData(KySignData *signData);
    Q_INVOKABLE KySignData *createSignData();
    Q_INVOKABLE void selectSignData(KySignData *signData);
    Q_INVOKABLE void selectReplySignData(KySignData *signData);
    Q_INVOKABLE bool haveSelectedReplySignData(KySignData *signData);
    Q_INVOKABLE void replyAnnot(KySignData *signData, const QString &content);
    Q_INVOKABLE void deleteReplyAnnot(KySignData *signData);
    Q_INVOKABLE void finishAddAnnot();
    Q_INVOKABLE void eraserLine(const QPointF &point, int page);
    Q_INVOKABLE QRectF calculateArrowBoundingRect(const QPointF &startP, const QPointF &endP, float lineWidth);
    // Turns the file's annotations into edit objects.
    // Loads the annotations of the pages marks names (KY_PAGE_MARKUP), read
    // from the document when marks is empty.
    void loadAnnotsFromPdf(const QByteArray &marks = QByteArray());
    // The same for the annotations of one page. A page that carries more than
    // the window makes items of gets none: its image shows them as drawn.
    void loadPageAnnots(int page);
    // The page's annotations are too many to edit: the page's image shows
    // them as they are drawn, and they are not loaded as edit objects.
    Q_INVOKABLE bool annotsShownAsDrawn(int page) const { return m_annotsShownAsDrawn.contains(page); }

    // ---- Edit-object store, tools, replies and highlight: internal operations ----

    // Removes a new object from its page, or marks a loaded annotation for
    // deletion at the next save; then the selection is cancelled.
    void deleteOrMarkSignData(KySignData *signData);
    // Files a reply under the object number or temporary key of its annotation;
    // a loaded reply (same kind and number) is filed once.
    void insertReplySignData(qlonglong key, KySignData *reply);
    // Moves the replies filed under a new annotation's temporary key to the
    // object number the save gave it.
    void updateReplyAnnotNum(qlonglong tmpAnnotNum, int realAnnotNum);
    // Turns the pending strokes into one ink object on currentDrawPage. The
    // tool changing, the draw page changing and every save (aboutToSave) do.
    void finishDrawPath();
    // Whether strokes drawn with the drawing tool wait to become their ink
    // object: they are an unsaved change like any edit object.
    bool hasPendingStrokes() const;
    // With the highlight tool: highlights the selected characters of a page, or
    // removes the identical highlight that is already there.
    void toggleHighlightFromSelection(int page, const QList<QPair<QChar, QRectF>> &chars);

    // ---- Forms, decorations and page operations ----

    Q_INVOKABLE void updatePageRotate(int startPage, int endPage, int type, int rotate);
    Q_INVOKABLE void addFormData(int pageNumber, const QSize &viewSize, const QPointF &pointInView);
    Q_INVOKABLE void clickFormData(KyFormModel *formModel);
    Q_INVOKABLE void updateEditFormData(KyFormModel *formModel);
    Q_INVOKABLE void updateEditRadioFormData(const QString &objId, const QString &value,
                                             const QString &oldFieldName, const QString &newFieldName);
    Q_INVOKABLE QString getFormatHeadeFootString(const QString &string, int page);
    // The six texts of the header/footer settings as the stamp will write them
    // on the page (0-based): for each, x and baseline (page points, y down) and
    // its runs of one font, each with text, family and x from the text's start.
    Q_INVOKABLE QVariantList headerFooterPreview(int page);
    // Stamps the header/footer on the pages its settings select, and waits
    // for it (applyHeaderFooter stamps beside the window).
    Q_INVOKABLE void updateHeaderFooterToDocument();
    // Stamps the watermark on the page (from 0), or on every page for -1 and
    // for a picture, replacing the window's earlier preview; an empty
    // watermark removes the stamped one. Waits for it (previewWaterMark and
    // applyWaterMark stamp beside the window).
    Q_INVOKABLE void updateWaterMarkToDocument(int pageNum);
    Q_INVOKABLE void cropPage(int startPage, int endPage, int pageType, float xScale, float yScale,
                              float widthScale, float heightScale);
    Q_INVOKABLE void clearWaterMark();
    Q_INVOKABLE void clearHeaderFooter();
    Q_INVOKABLE float getWaterTextWidth();
    Q_INVOKABLE float getWaterFontHeight();
    Q_INVOKABLE void deletePage(int startPage, int endPage);
    Q_INVOKABLE void addBlankPage(int pageNum, int type, const QSize &pageSize);
    Q_INVOKABLE int insertDocToCurrentDoc(const QUrl &srcDocUrl, int insert_at);
    Q_INVOKABLE int guardHeaderBeforeInSetWindow();
    // Writes a compressed copy and waits for it (see forms/kydocument_compress.cpp).
    int compressDoc(const QUrl &saveDocUrl, float quality);
    Q_INVOKABLE QString formatFormString(KyFormModel *formModel, const QString &value);
    Q_INVOKABLE QObjectList dealFormData();
    Q_INVOKABLE void selectFormByObjId(const QString &objId);
    Q_INVOKABLE QString getFormFieldName(int type, int subType);
    Q_INVOKABLE QString verifyFieldName(int type, int subType, const QString &fieldName);
    Q_INVOKABLE QVariantList getRadioOpts(const QString &fieldName);
    Q_INVOKABLE QString currentFormAddNewOpt(const QString &name);
    Q_INVOKABLE void currentFormRemoveOpt(const QString &name, const QString &objId);
    Q_INVOKABLE void currentFormSelectOpt(const QString &name, const QString &objId);
    Q_INVOKABLE void deleteFormDataById(const QString &objId);
    Q_INVOKABLE void copyFormData(const QString &objId, const QRectF &viewRect, const QSizeF &viewSize);
    // Rebuilds the per-page form models from the widgets of the file.
    // Loads the fields of the pages marks names (KY_PAGE_WIDGETS), read from
    // the document when marks is empty. Every field is read on return; a
    // reading going on a slice at a time (loadFormsInSlices) is given up.
    void loadFormsFromPdf(const QByteArray &marks = QByteArray());
    // Whether the fields of the file are still being read a few pages at a
    // time, between the window's events (formsLoaded tells the end). GUI thread.
    bool loadingForms() const { return m_formLoad.has_value(); }
    // Reads the fields that a reading a slice at a time has left, now: for
    // what needs every field of the document (a radio group, a unique name).
    void finishFormLoad();

    // ---- Page operations: their shared steps and the password-aware insertion ----
    // (forms/kydocument_pageops.cpp and the forms/kydocument_page*.cpp files)

    // Inserts every page of a PDF file at index insertAt, opening the file with
    // password when it needs one. 1 on success; -1 (with pageOperationFailed)
    // when the file is not local, cannot be read, refuses the password, or the
    // index is out of range. The open document is unchanged on failure.
    Q_INVOKABLE int insertDocWithPassword(const QUrl &srcDocUrl, int insertAt, const QString &password);
    // Whether a PDF file needs an open password: 1 yes, 0 no, -1 not a readable PDF.
    Q_INVOKABLE int sourceDocNeedsPassword(const QUrl &srcDocUrl);
    // Whether password opens the PDF file (always true for a file without one).
    Q_INVOKABLE bool sourceDocPasswordAccepted(const QUrl &srcDocUrl, const QString &password);

    // ---- Placing pictures and signature images (signing/kydocument_pictures.cpp) ----
    // Checks a picture chosen to be placed (a file URL or a local path, any
    // characters): {status: 0 ready, 1 the file cannot be read, 2 not a picture
    // that decodes; url: its file URL; size: its size at a fifth of viewWidth,
    // scaled down to fit viewHeight}. Only the path is ever logged.
    Q_INVOKABLE QVariantMap preparePicture(const QVariant &picture, double viewWidth, double viewHeight);

    // ---- Property accessors ----

    bool isOpened() const { return m_isOpened; }
    bool haveOpenPWD() const { return m_haveOpenPWD; }
    bool haveEditPWD() const { return m_haveEditPWD; }
    bool deleteOriginWater() const { return m_deleteOriginWater; }
    QString filePath() const { return m_filePath; }
    // Plain assignment; the registry uses it when a file moves to a new path.
    // GUI thread.
    void setFilePath(const QString &filePath);
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int currentPage);
    // The zoom and the tool are those of the window that acts on the document
    // (KyViewState): each window's view keeps its own, and the one the user
    // last used gives them to the document and follows their changes.
    float renderScale() const { return m_renderScale; }
    // Rounds to two decimals and clamps to 0.1 .. 10; keeps the old value in lastScale.
    void setRenderScale(float scale);
    // A zoom as the document and the windows' views keep it: rounded to two
    // decimals and clamped to 0.1 .. 10.
    static float roundedScale(float scale);
    float lastScale() const { return m_lastScale; }
    void setLastScale(float scale);
    KySignType::ReaderState readerType() const { return KySignType::ReaderState(m_readerType); }
    void setReaderType(KySignType::ReaderState readerType);
    // Takes the tool of the window whose view now acts on the document
    // (KyViewState), without what a change of tool does to the document.
    void showReaderType(KySignType::ReaderState readerType);
    QString fillColor() const { return m_fillColor; }
    void setFillColor(const QString &fillColor);
    QString borderColor() const { return m_borderColor; }
    void setBorderColor(const QString &borderColor);
    QString shapeFillColor() const { return m_shapeFillColor; }
    void setShapeFillColor(const QString &shapeFillColor);
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha);
    float annotDrawAlpha() const { return m_annotDrawAlpha; }
    void setAnnotDrawAlpha(float annotDrawAlpha);
    float annotHighlightAlpha() const { return m_annotHighlightAlpha; }
    void setAnnotHighlightAlpha(float annotHighlightAlpha);
    float annotShapeAlpha() const { return m_annotShapeAlpha; }
    void setAnnotShapeAlpha(float annotShapeAlpha);
    int thickness() const { return m_thickness; }
    void setThickness(int thickness);
    int straightLineType() const { return m_straightLineType; }
    void setStraightLineType(int straightLineType);
    QVariantList authorFilters() const { return m_authorFilters; }
    void setAuthorFilters(const QVariantList &authorFilters);
    QVariantList annotTypeFilters() const { return m_annotTypeFilters; }
    void setAnnotTypeFilters(const QVariantList &annotTypeFilters);
    QVariantList drawPaths() const { return m_drawPaths; }
    void setDrawPaths(const QVariantList &drawPaths);
    QVariantList currentPath() const { return m_currentPath; }
    void setCurrentPath(const QVariantList &currentPath);
    int currentDrawPage() const { return m_currentDrawPage; }
    void setCurrentDrawPage(int currentDrawPage);
    int textFontSize() const { return m_textFontSize; }
    void setTextFontSize(int textFontSize);
    QString textColor() const { return m_textColor; }
    void setTextColor(const QString &textColor);
    int textAlign() const { return m_textAlign; }
    void setTextAlign(int textAlign);
    QString textFontName() const { return m_textFontName; }
    void setTextFontName(const QString &textFontName);
    QString textFontPath() const { return m_textFontPath; }
    void setTextFontPath(const QString &textFontPath);
    int textDegree() const { return m_textDegree; }
    void setTextDegree(int textDegree);
    bool textBold() const { return m_textBold; }
    void setTextBold(bool textBold);
    bool textItalic() const { return m_textItalic; }
    void setTextItalic(bool textItalic);
    bool textUnderLine() const { return m_textUnderLine; }
    void setTextUnderLine(bool textUnderLine);
    // The four settings models are made on first read, with the document as parent.
    KyHeaderFooterSetModel *headerFooterSetModel();
    void setHeaderFooterSetModel(KyHeaderFooterSetModel *headerFooterSetModel);
    KyHeaderFooterSetModel *previousHeaderFooterSetModel();
    void setPreviousHeaderFooterSetModel(KyHeaderFooterSetModel *model);
    KyWaterMarkModel *waterMarkModel();
    void setWaterMarkModel(KyWaterMarkModel *waterMarkModel);
    KyWaterMarkModel *previousWaterMarkModel();
    void setPreviousWaterMarkModel(KyWaterMarkModel *model);
    QString selectedText() const { return m_selectedText; }
    void setSelectedText(const QString &selectedText);
    // Whether the file came with a watermark; finishes the probe when it still runs.
    bool haveOriginWater() const;
    void setHaveOriginWater(bool haveOriginWater);
    bool showToolBar() const { return m_showToolBar; }
    void setShowToolBar(bool value);
    bool showEdgeBar() const { return m_showEdgeBar; }
    void setShowEdgeBar(bool value);
    bool showThumbnail() const { return m_showThumbnail; }
    void setShowThumbnail(bool value);
    bool showOutline() const { return m_showOutline; }
    void setShowOutline(bool value);
    bool showBookmark() const { return m_showBookmark; }
    void setShowBookmark(bool value);
    bool showFormList() const { return m_showFormList; }
    void setShowFormList(bool value);
    bool showLeftBar() const { return m_showLeftBar; }
    void setShowLeftBar(bool value);
    bool showRightBar() const { return m_showRightBar; }
    void setShowRightBar(bool value);
    float fitWithScale() const { return m_fitWithScale; }
    void setFitWithScale(float fitWithScale);
    // Whether the file came with a header or footer; the same.
    bool haveOriginHeader() const;
    void setHaveOriginHeader(bool haveOriginHeader);
    bool isReal() const { return m_isReal; }
    void setIsReal(bool isReal);
    KyFormModel *selectFormModel() const { return m_selectFormModel; }
    void setSelectFormModel(KyFormModel *formModel);

    // ---- Read access for the views and for tests ----

    int searchIndex() const { return m_searchIndex; }
    QList<search_hit_record> searchHits() const { return m_searchHits; }

    // ---- The search under way (kydocument_search.cpp) ----
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchStateChanged FINAL)
    Q_PROPERTY(int searchedPages READ searchedPages NOTIFY searchStateChanged FINAL)
    Q_PROPERTY(int searchPageCount READ searchPageCount NOTIFY searchStateChanged FINAL)
    Q_PROPERTY(QString searchNotice READ searchNotice NOTIFY searchStateChanged FINAL)
    // Whether the pages are being searched.
    bool isSearching() const { return m_searchWalk || m_searchWaitsForOpen; }
    // How many pages the running search has searched, of searchPageCount.
    int searchedPages() const { return m_searchedPages; }
    int searchPageCount() const;
    // What the last search has to tell the user ("未找到匹配项目", no more
    // hits); empty when nothing. The search bar shows it.
    QString searchNotice() const { return m_searchNotice; }
    QString saveAsPath() const { return m_saveAsPath; }
    QString tempFilePath() const { return m_tempFilePath; }

signals:
    // An openDocumentLater of url finished with openDocument's result.
    void openFinished(const QUrl &url, int result);
    // The survey of an opened file was applied (settleOpen): page sizes,
    // annotations and the outline are those of the file; its fields are
    // being read (loadingForms), those of short forms already are.
    void openSettled();
    // The fields read a few pages at a time after an open are all read (the
    // pages were announced with signDataChanged as they were read).
    void formsLoaded();
    // A page operation was refused or failed; the text is for the user.
    void pageOperationFailed(const QString &message);

signals:
    // Declared as the notify signal of the open state; never emitted.
    void documentOpened(bool success);
    void saveChanged();
    void signDataChanged(int pageNumber);
    void errorOccurred(const QString &errorMessage);
    void readerTypeChanged(KySignType::ReaderState readerType);
    void fillColorChanged(const QString &fillColor);
    void borderColorChanged(const QString &borderColor);
    void alphaChanged(float alpha);
    void annotDrawAlphaChanged(float alpha);
    void thicknessChanged(int thickness);
    void currentPageChanged(int page);
    void addAnnotFinished();
    void allSignDataCancled();
    void selectSignDataChanged(KySignData *data);
    // Emitted by QML views only: a message among the views of one document.
    void annotListSelectSignData(KySignData *data);
    void renderScaleChanged(float newRenderScale);
    void fitWidthChanged();
    void straightLineTypeChanged(int newStraightLineType);
    void authorFiltersChanged();
    void annotTypeFiltersChanged();
    void annotFilterChanged();
    void drawPathsChanged();
    void currentPathChanged();
    void currentDrawPageChanged();
    void textFontSizeChanged();
    void textColorChanged();
    void textAlignChanged();
    void textFontNameChanged();
    void textFontPathChanged();
    void textDegreeChanged();
    void textBoldChanged();
    void textItalicChanged();
    void textUnderLineChanged();
    void headerFooterSetModelChanged();
    void waterMarkModelChanged();
    void previousWaterMarkModelChanged();
    void previousHeaderFooterSetModelChanged();
    void pageCountChanged();
    void pageRotateChanged();
    void deletePageClick();
    void cropPageFinished();
    void pwdSet();
    void unSelectText();
    void isSelectText(int page, bool isSelect);
    void selectedTextChanged();
    void searchResultLocated(int page, const QRectF &rect);
    void searchCleared();
    // searching, searchedPages or searchNotice changed.
    void searchStateChanged();
    void haveOriginWaterChanged();
    void haveOriginHeaderChanged();
    void showToolBarChanged(bool value);
    void showEdgeBarChanged(bool value);
    void showThumbnailChanged(bool value);
    void showOutlineChanged(bool value);
    void showBookmarkChanged(bool value);
    void showLeftBarChanged(bool value);
    void showRightBarChanged(bool value);
    void zoomTypeChanged(int type);
    void fitWithScaleChanged(float fitScale);
    void lastScaleChanged();
    void annotHighlightAlphaChanged();
    void annotShapeAlphaChanged();
    void shapeFillColorChanged();
    void pasteContentToFocusTextInput(const QString &content);
    void copySelectText();
    void cutSelectText();
    void formDataIsOnFocus(KyFormModel *formModel);
    void showFormListChanged(bool value);
    void isRealChanged();
    void selectFormModelChanged();
    void showSelectFormProperty();
    void deleFormData();
    void formDataChanged();
    void newFormCreate();
    // Why renameFormField gave the field another name than the one asked for.
    void fieldNameNote(const QString &text);

private:
    // Shows at most one side panel and announces every flag that changed.
    void showSidePanel(bool thumbnail, bool outline, bool formList);
    // The bytes of a file for the engine: a small file read into memory, a
    // large one kept open and read as needed. Null (with a warning) on failure.
    // The document's own file is what the document is from now on: what it
    // is now is kept, for a save to tell whether another program wrote it.
    ky_document_bytes *readFileIntoEngine(const QString &path);
    // Whether another program wrote or replaced the document's file since the
    // document read it (signing/kydocument_filechange.cpp).
    bool fileChangedElsewhere();
    // When it did: says so, offering Save As (opened through the window when
    // the user takes it), and answers true: nothing is to be written over it.
    bool refuseChangedFile();
    // Whether the document can still read all of its bytes as they were: a
    // large file is read as pages need it, so one that another program wrote
    // in place cannot; the file of a small one is in memory, and a replaced
    // one is still read through the descriptor opened on it.
    bool bytesIntact();
    // The box that says another program changed the file, with "另存为", and
    // then the save dialog: the file chosen, or "" when the user took
    // neither (signing/kydocument_offeredsave.cpp).
    QString askWhereToSaveElsewhere();
    // A page operation made on the document while its file is another
    // program's: asks where to save the document, and saves it there.
    void offerPageChangeElsewhere();
    // A new protection for the document's file (resetPWD, clearPWD): the
    // encryption as write options take it (1 none, 5 AES-256), who may do
    // what, the passwords, and what the document knows once the file has it.
    struct NewProtection
    {
        int encrypt = 0;
        int permissions = 0;
        QByteArray owner;
        QByteArray user;
        // A password is lifted rather than set.
        bool lifting = false;
        std::function<void()> adopt;
    };
    // Whether the document's file may be written again for a new protection,
    // the user told why not when it may not. *elsewhere says that another
    // program has the file now: the result goes where the user says instead.
    bool mayRewriteForProtection(bool *elsewhere);
    // Writes the document, its pending edits with it, with the protection, in
    // one write: to its own file, or where the user says when another program
    // has the file (elsewhere; `declined` is what they are told when they name
    // none). The file at the name is at every moment either what it was or the
    // finished, protected result. False, the user told why, on failure.
    bool writeProtected(NewProtection protection, bool elsewhere, const QString &declined);
    // A protection set or lifted while another program has the file: asks
    // where to save the document, saves it there with the new protection, and
    // answers whether the document's own file is now that one.
    // `declined` says what the user is told when they take neither.
    bool saveElsewhereBeforeProtecting(const QString &declined);
    // The protection the save under way writes the file with; unset outside
    // writeProtected.
    std::optional<NewProtection> m_newProtection;
    // What a write to target must find there: the identity of the document's
    // file when target is that file, else null (nothing to guard).
    rv_file_identity *fileGuard(const QString &target);
    // Whether target names the document's own file: the same path, or the
    // same file under another name. A file that is gone is its own path only.
    bool isOwnFile(const QString &target) const;
    // Whether the folder of the document's file is gone (moved or deleted):
    // no save can write beside the file's name any more.
    bool fileFolderGone() const;
    // The digest of the whole file goes into m_fileIdentity: that of a large
    // file, taken beside the window once it was read (waited for when still
    // being taken), or that of a small one's bytes in memory, taken once its
    // time changed. A time that alone changed is renewed there. Without
    // `wait` (under the engine lock) nothing is waited for or taken.
    void startWholeDigest();
    void takeWholeDigest(bool wait = true);
    // Whether the file is the one read, of its size, and its time changed.
    bool timeAloneChanged() const;
    // Drops the loaded pages; call under engineMutex(), on the GUI thread
    // or with the calling thread's context.
    void dropCachedPagesLocked();
    void dropCachedPagesLocked(fz_context *ctx);
    // Which pages carry annotations (KY_PAGE_MARKUP, KY_PAGE_WIDGETS), read from
    // the page objects without loading a page; every page is marked when the
    // tree cannot be read that way. Call under engineMutex().
    QByteArray annotatedPagesLocked(int count);
    // The measured page count and largest page become the document's, with
    // as many empty page entries; call under engineMutex().
    void takePageCountLocked(const PageExtents &extents);
    // The measured sizes become the page size table; takes its lock.
    void takePageSizes(const PageExtents &extents);
    // Counts the pages when the cached count is 0; call under engineMutex().
    int countPagesLocked();
    // Bounded work off the GUI thread: the same with the context of the calling
    // thread (a clone on the render worker).
    int countPagesLocked(fz_context *context);
    // Puts a freshly opened engine document in place of the current one.
    void replaceEngineDocument(fz_document *document, ky_document_bytes *bytes);
    // The file's watermark and header/footer probes, after loading. The probe
    // reads every page's content on a thread and an engine document of its
    // own (KyStampProbe), begun once page 1 had its time; asking for its
    // result first waits for it.
    void probeOriginDecorations();
    void startStampProbe(quint64 run, bool now = false);
    void applyStampProbe(quint64 run);
    void finishStampProbe();
    // After a save as: announces the move to the recent-files store and records
    // the new file there.
    void announceSaveAs(const QString &target);
    static QObject *recentFilesStore();
    static void recordOpenedFile(QObject *store, const QString &fileUrl);
    // The largest page extent over all pages (width when wide is true),
    // measured once and kept until the pages change.
    float computeMaxExtent(bool wide);
    // The engine's authentication code of a password, tested on a separate engine
    // document made from the same bytes, so the open one keeps its keys. -1 on error.
    int testPassword(const QString &password);

    QMap<int, QList<QPair<QChar, QRectF>>> m_selectedChars;
    QString m_lastSearchText;
    QList<search_hit_record> m_searchHits;
    int m_searchIndex = -1;
    // Starts the walk over the pages for m_lastSearchText.
    void startSearchWalk();
    // Takes what the walk with this number found since last time. GUI thread.
    void takeSearchBatch(quint64 walk);
    // Gives the running walk up, waiting for the page in hand at most.
    void stopSearchWalk();
    // Makes a hit current and announces it; a notice of the search goes.
    void locateSearchHit(int index);
    void setSearchNotice(const QString &text);
    std::unique_ptr<KySearchWalk> m_searchWalk;
    // Set while a search waits for the survey of the file just opened.
    QMetaObject::Connection m_searchWaitsForOpen;
    // Numbers the walks, so that a batch announced by one given up is dropped.
    quint64 m_searchWalkSerial = 0;
    int m_searchedPages = 0;
    // The page in view when the search began.
    int m_searchFromPage = 0;
    QString m_searchNotice;
    fz_document *m_engineDocument = nullptr;
    QMap<int, QList<text_line_record>> m_pageText;
    fz_context *m_engineContext = nullptr;
    int m_pageCount = 0;
    // Written under m_engineMutex where the pages are counted or reloaded and
    // where the document closes; read by loadedPageCount from any thread.
    std::atomic<int> m_loadedPageCount{0};
    bool m_encrypted = false;
    QString m_openPWD;
    QString m_editPWD;
    bool m_haveEditPWD = false;
    bool m_haveOpenPWD = false;
    bool m_isOpened = false;
    bool m_isReal = false;
    // Written on the GUI thread under m_filePathLock, read there freely; other
    // threads (the page-cache folder of makeTempDir) read it under the lock.
    QString m_filePath;
    // What the document's file was when the document last read or wrote it.
    rv_file_identity m_fileIdentity{};
    std::shared_ptr<KyWholeDigest> m_wholeDigest;
    mutable QMutex m_filePathLock;
    int m_currentPage = 0;
    float m_renderScale = 1.0f;
    float m_lastScale = 1.0f;
    float m_fitWithScale = 1.0f;
    QMutex m_documentMutex;
    // The target of the save under way, set only while a save as runs.
    QString m_saveAsPath;
    // Where the copy that a failed signing was to write goes: the next save
    // writes there, never over the document's own file. Empty when the
    // signing was to write the document's own file, or none failed.
    QString m_signingTarget;
    QHash<int, QList<QSharedPointer<KySignData>>> m_signDataByPage;
    QHash<qint64, QList<QSharedPointer<KySignData>>> m_repliesByAnnotNum;
    // The pages whose annotations were too many to load as edit objects.
    QSet<int> m_annotsShownAsDrawn;
    QMap<int, QList<QSharedPointer<KyFormModel>>> m_formsByPage;
    QMap<QString, QSharedPointer<KyFormModel>> m_editedForms;
    QHash<int, int> m_pageRotations;
    QHash<int, QSizeF> m_pageSizes;
    // The largest page extents, 0 until measured: under the engine lock.
    float m_maxWidth = 0;
    float m_maxHeight = 0;
    QList<fz_page *> m_pageCache;
    KyPdfOutlineModel *m_outlineModel = nullptr;
    KyFormModel *m_selectFormModel = nullptr;
    KyHeaderFooterSetModel *m_headerFooterSetModel = nullptr;
    KyHeaderFooterSetModel *m_previousHeaderFooterSetModel = nullptr;
    KyWaterMarkModel *m_waterMarkModel = nullptr;
    KyWaterMarkModel *m_previousWaterMarkModel = nullptr;
    bool m_haveWaterMark = false;
    bool m_haveOriginWater = false;
    bool m_haveOriginHeader = false;
    // The stamp probe of the open file: waiting to begin (no probe yet) or
    // running, until its result is applied; and the run that result belongs to.
    bool m_stampProbePending = false;
    std::shared_ptr<KyStampProbe> m_stampProbe;
    quint64 m_stampProbeRun = 0;
    bool m_deleteOriginHeader = false;
    bool m_formsWritten = false;
    bool m_deleteOriginWater = false;
    bool m_pagesDeleted = false;
    // The running page operation's change cannot go to the document's file,
    // which another program changed: it is offered for Save As once made.
    bool m_pageChangeElsewhere = false;
    bool m_pagesCropped = false;
    bool m_pagesAdded = false;
    // The engine document's unsaved changes are a page operation that can be
    // made again on the file: a failed save reads the file again instead of
    // keeping a copy of the whole document in memory.
    bool m_changesRedoable = false;
    // How many times reopenDocument read the document whole from its file.
    quint64 m_wholeReads = 0;
    QVariantMap m_pendingBlankPage;
    int m_readerType = KySignType::Normal;
    QString m_fillColor;
    QString m_borderColor;
    QString m_shapeFillColor;
    float m_alpha = 1.0f;
    float m_annotDrawAlpha = 0.5f;
    float m_annotHighlightAlpha = 1.0f;
    float m_annotShapeAlpha = 1.0f;
    int m_thickness = 5;
    int m_straightLineType = 0;
    QVariantList m_authorFilters;
    QVariantList m_annotTypeFilters;
    QVariantList m_drawPaths;
    QVariantList m_currentPath;
    int m_currentDrawPage = -1;
    int m_textFontSize = 14;
    QString m_textColor = QStringLiteral("#000000");
    int m_textAlign = 0;
    QString m_textFontName;
    QString m_textFontPath = QStringLiteral("qrc:/icons/resources/PingFangSCRegular.ttf");
    int m_textDegree = 0;
    bool m_textBold = false;
    bool m_textItalic = false;
    bool m_textUnderLine = false;
    QString m_selectedText;
    bool m_showToolBar = true;
    bool m_showEdgeBar = true;
    bool m_showThumbnail = false;
    bool m_showOutline = false;
    bool m_showFormList = false;
    bool m_showBookmark = false;
    bool m_showLeftBar = true;
    bool m_showRightBar = true;

    // Beside the members above: the engine lock, the file's bytes that the open
    // engine document reads from (kept for password tests), whether the document
    // was closed, and a pending temporary copy to reload from.
    mutable QMutex m_engineMutex;
    // Guards pageSizes, which the render worker reads; true while they are valid.
    mutable QReadWriteLock m_pageSizesLock;
    bool m_hasPageSizes = false;
    ky_document_bytes *m_engineBytes = nullptr;
    bool m_closed = false;
    QString m_openRefusal;
    QString m_tempFilePath;
    // Guards pageText, which the render worker writes and the views read; held
    // only to copy or store a page's list, never around engine work.
    mutable QMutex m_pageTextMutex;
    // Writes new renderings into the page-image cache.
    const std::unique_ptr<KyPageCacheWriter> m_cacheWriter;

    // ---- Edit-object store, tools, replies and highlight ----

    // Stores an object created by a tool, returns the reader to Normal keeping
    // the new object selected, and announces it (pictures quietly).
    void placeToolObject(int pageNumber, KySignData *signData);
    // The rectangle and ellipse tools: a shape over a rectangle in view pixels.
    int placeShape(KySignType::Type type, int pageNumber, const QSizeF &viewSize, const QRectF &inView);
    // The default font of new text as one installed here; the defaults follow it.
    KyFontCopy::TextFont installedTextFont();
    // The store's entry of an object wherever it sits, so that storing it again
    // shares ownership instead of owning it twice.
    QSharedPointer<KySignData> storedPointer(KySignData *signData) const;
    // Stores the annotations loaded from the file for one page, and the replies
    // among them under the object number they answer, at once: an annotation
    // already stored is not stored again (and the copy goes), nothing is
    // selected or deselected, and the page is announced once.
    void storeLoadedSignData(int page, const QList<KySignData *> &items,
                             const QList<QPair<qint64, KySignData *>> &replies);
    // The annotation kinds of the selected objects that a style property applies to.
    template <typename Apply>
    void restyleSelected(std::initializer_list<int> kinds, Apply apply);

    // Passwords: the permissions the open file grants, as write options take
    // them (every permission when the file grants all or is not encrypted).
    int filePermissions();

    // Opening: every page takes the first page's size until the survey of the
    // whole file is applied.
    void estimatePages(int count, const QSizeF &first);
    // Takes the surveyed sizes; whether any differs from what the pages had.
    bool takeSurveyedSizes(const QVector<float> &widths, const QVector<float> &heights,
                           const QVector<int> &measured);
    // Forgets a survey or a stamp probe not applied yet (the document is
    // replaced or closed).
    void dropPageSurvey();
    // Opening: puts what was read and opened of path in place once the
    // password is checked; openDocument's result.
    int openTaken(const QString &path, const QString &filePWD, bool surveyLater, KyDocumentPreload::Taken &taken);
    // Gives up an openDocumentLater still running.
    void cancelOpenLater();
    // The read of the running openDocumentLater, 0 when none runs.
    quint64 m_openTicket = 0;
    // The survey of the open file while it is not applied; GUI thread.
    std::shared_ptr<KyPageSurvey> m_pageSurvey;

    // Outline: the model is read again on its next request.
    bool m_outlineStale = true;
    // An outline read with the document before it was opened here (the file
    // of the command line), used by the next reading of the outline.
    std::shared_ptr<ky_outline_entry> m_readOutline;
    int m_readOutlineCount = 0;

    // Page-image cache folders: the locks that keep this process's folders
    // from the start-up clean-up of other instances, by folder. Under
    // m_filePathLock: the render worker and the scene graph add to it too.
    QHash<QString, std::shared_ptr<QLockFile>> m_cacheFolderHolds;

    // ---- Form fields: writing, loading and design (forms/kydocument_form*.cpp) ----
public:
    // Writes every edited, added and deleted form field into the engine document,
    // before the document is written to its file. Each written model takes the
    // object number of its widget, so writing twice makes no second widget. True
    // when an unsigned signature field with a picture was written (the save then
    // signs it). Takes the engine lock itself: call it without holding it.
    bool writeFormsToPdf();
    // Whether writeFormsToPdf removed a widget (the save then collects garbage).
    bool formFieldDeleted() const { return m_formFieldDeleted; }
    // The fields recorded for the next save, in page and list order.
    QList<QSharedPointer<KyFormModel>> editedFormsInOrder() const;
    // writeFormsToPdf's writing into any engine document with ctx, changing
    // nothing of this document's own: the written models and their widgets'
    // numbers go to numbered, *deleted becomes true when a widget was removed.
    // Call under the lock of that document.
    bool writeFormsInto(fz_context *ctx, fz_document *document,
                        QList<QPair<QSharedPointer<KyFormModel>, int>> *numbered, bool *deleted) const;
    // Gives the field the name, or a replacement when another field bears it
    // (radio groups keep theirs: their buttons share one); an empty name or one
    // with a period is refused. Returns the name given; fieldNameNote says why
    // it is not the one asked for.
    Q_INVOKABLE QString renameFormField(KyFormModel *formModel, const QString &fieldName);
    // The widget with the object number on the page, borrowed from the page the
    // document keeps loaded; null when none. Call under engineMutex().
    pdf_annot *findWidgetByObjNum(int objNum, int page);
    // A check box's or radio button's own drawing of its on or off state,
    // pixels in size; a null image when its widget in the file has none for
    // that state (or is not in the file yet). Takes the engine lock itself.
    QImage formStateAppearance(const KyFormModel *form, bool on, const QSize &pixels);
    // Whether the field's widget has a drawing of its own for either state.
    bool formHasStateAppearance(const KyFormModel *form);
    // A push button's own drawing (/AP /N), as the page shows it, pixels in
    // size; a null image when its widget in the file has none. Takes the
    // engine lock itself.
    QImage formOwnLook(const KyFormModel *form, const QSize &pixels);
    bool formHasOwnLook(const KyFormModel *form);
    // How far (degrees clockwise) the page shows the field's contents turned:
    // a page turned by /Rotate turns them with it unless the widget's /MK /R
    // turns them back. 0 for a field not in the file yet.
    Q_INVOKABLE int formContentTurn(KyFormModel *form);

private:
    // cachedPage() for a caller that holds engineMutex().
    fz_page *cachedPageLocked(int pageIndex);
    // The field's widget in the file drawn by `draw` for the window to show:
    // `draw` runs under the engine lock with the widget and a premultiplied
    // RGBA image, pixels in size, and returns 1 when it drew. A null image
    // when the widget is not in the file, the size is empty or beyond 4096
    // pixels, or nothing was drawn. Takes the engine lock itself.
    QImage drawnFormWidget(const KyFormModel *form, const QSize &pixels,
                           const std::function<int(pdf_annot *widget, QImage &image)> &draw);
    // The field model with the objId on any page, or null.
    QSharedPointer<KyFormModel> formByObjId(const QString &objId) const;
    // Every field model of the document, in page and list order; the fields
    // of a reading going on a slice at a time are read first.
    QList<QSharedPointer<KyFormModel>> allForms();
    // verifyFieldName, not counting the field `except`.
    QString uniqueFieldName(int type, int subType, const QString &fieldName, const KyFormModel *except);
    // Makes a field model for a page: the document as parent, the page's size, a new objId.
    QSharedPointer<KyFormModel> newFormModel(int page);
    // The models of one page read from its widgets, under engineMutex().
    QList<QSharedPointer<KyFormModel>> readPageFormsLocked(int page, bool *scriptsOn);
    // A text field's alignment, format and displayed value from its record
    // and its widget on the open page; turns the engine's scripts on (once)
    // only for a format that needs them.
    void readTextFormat(KyFormModel *form, const field_info &info, fz_page *page, bool *scriptsOn);
    // Under the engine lock: the button's state, from its widget on the open
    // page, when its group moves in unison.
    void readUnisonState(KyFormModel *form, fz_page *page);
    // Asks the field picture worker to draw a signed signature field or an
    // image button into a picture file for the views; the form takes the
    // file once it is written. Under engineMutex().
    void queueFieldPicture(const QSharedPointer<KyFormModel> &form);
    // Draws a field's picture: the widget is recorded under the engine lock and
    // drawn without it. True when the file was written. Field picture worker's thread.
    bool drawFieldPicture(const KyFieldPictureWorker::Request &request);
    // Gives the pictures drawn so far to their fields, unless the fields were
    // read again meanwhile. GUI thread.
    void applyFieldPictures();
    // Waits for the pictures asked for so far and gives them to their fields,
    // for what writes the fields back (an image button's picture). GUI thread.
    void finishFieldPictures();
    // Counts the readings of the fields: a picture asked for by an earlier one
    // is not drawn, nor given to a field.
    std::atomic<quint64> m_fieldPictureRun { 0 };

    // Reading the fields a few pages at a time (forms/kydocument_formload.cpp).
    // What is left of a reading: the pages marked as carrying widgets, the next
    // page to read, and whether a format turned the engine's scripts on.
    struct FormLoad
    {
        QByteArray marks;
        int pages = 0;
        int next = 0;
        bool scriptsOn = false;
        quint64 serial = 0;
    };
    // Starts a reading of every page's fields, giving up one going on.
    void beginFormLoad(const QByteArray &surveyed);
    // Reads the fields of the file a slice of pages at a time, the first now
    // and the others from the event loop, so that the window answers between
    // them; the pages are announced as they are read, formsLoaded at the end.
    void loadFormsInSlices(const QByteArray &surveyed);
    // Reads the next slice of pages of the reading `serial`, unless another
    // one replaced it, and schedules the slice after it.
    void continueFormLoad(quint64 serial);
    // Reads pages of the reading going on, each under the engine lock and
    // announced after it, until budgetNs of this thread's processor time is
    // spent (all of them when negative), at least one page. False, reading
    // nothing, when waitForEngine is false and the engine is busy.
    bool readFormSlice(qint64 budgetNs, bool waitForEngine);
    // The models read from a page replace those of the page, apart from fields
    // added or edited since the last save.
    void storePageForms(int page, QList<QSharedPointer<KyFormModel>> loaded);
    // Ends the reading: the selection goes if its field went, formsLoaded.
    void endFormLoad();
    // Gives up a reading going on, as the document's fields are dropped.
    void stopFormLoad() { m_formLoad.reset(); }
    std::optional<FormLoad> m_formLoad;
    quint64 m_formLoadSerial = 0;

    bool m_formFieldDeleted = false;

    // ---- Page operations: shared steps (forms/kydocument_pageops.cpp) ----
    // Puts pending edits on disk before a page operation that saves; false, with
    // pageOperationFailed, when that save failed and the operation must stop.
    bool savePendingBeforePageOperation();
    // Writes a page operation's change to the file; a failure leaves the change
    // in the open document, still unsaved, and tells the user. `redo` makes the
    // change again on the document as its file holds it (taking the engine
    // lock; false when it cannot), so the save keeps no copy of the whole
    // document to go back to.
    // True when the save read the document whole from its file again: its
    // pages, sizes and fields are then fresh, and refreshAfterPageChange has
    // nothing to add.
    bool saveAfterPageOperation(const std::function<bool()> &redo);
    // Drops the loaded pages before the page tree changes, so no engine page
    // object outlives its place in the tree. Takes the engine lock.
    void dropPagesBeforePageChange();
    // After the pages changed: page count, sizes, loaded pages, renderings, page
    // text and form fields are taken from the document again.
    void refreshAfterPageChange();
    // Moves the per-page tables (edit objects, form fields, recorded rotations)
    // of the pages from index `from` on by `delta` pages.
    void shiftPageTables(int from, int delta);
    // After pages first .. from - 1 went and the pages from `from` on moved by
    // delta: the current page follows its page (or takes the nearest one left)
    // among the count pages now there; emits pageCountChanged, and then
    // currentPageChanged when its number changed.
    void movePlaceAcrossPageChange(int first, int from, int delta, int count);
    // The open document's page count, counted again when the cached one is stale.
    int freshPageCount();
    // Deletes the pages first .. last of the file itself in one pass through
    // qpdf, off the window's thread, when the engine holds no change the file
    // lacks; the document is then read again from the file. False, with
    // nothing changed, when that cannot be done (the engine then deletes and
    // saves).
    bool deletePagesInFile(int first, int last, int count);
public:
    // True while a page operation (a deletion, an insertion, a rotation)
    // changes the document and writes its file, from the change to the
    // reading of the pages again; the window keeps painting meanwhile, and
    // of the user's input takes only the closing of tabs and windows, which
    // wait for the operation to end.
    Q_PROPERTY(bool pageOperationRunning READ isPageOperationRunning NOTIFY pageOperationRunningChanged FINAL)
    // What the running page operation does, for the user ("正在删除页面…").
    Q_PROPERTY(QString pageOperationText READ pageOperationText NOTIFY pageOperationRunningChanged FINAL)
    bool isPageOperationRunning() const { return m_pageOperationRunning; }
    QString pageOperationText() const { return m_pageOperationText; }
signals:
    void pageOperationRunningChanged();
private:
    // Marks a page operation running for as long as it lives.
    class PageOperationMark
    {
    public:
        PageOperationMark(KyDocument *document, const QString &text);
        ~PageOperationMark();
        PageOperationMark(const PageOperationMark &) = delete;
        PageOperationMark &operator=(const PageOperationMark &) = delete;

    private:
        KyDocument *const m_document;
        const bool m_was;
    };
    bool m_pageOperationRunning = false;
    QString m_pageOperationText;

    // ---- The compressed copy, written beside the window (forms/kydocument_compress.cpp) ----
    Q_PROPERTY(bool compressing READ isCompressing NOTIFY compressingChanged FINAL)
public:
    // compressDoc's copy, written on a thread of its own: returns at once, true
    // when the copy is being written (a busy cursor shows meanwhile, and the
    // window answers); compressFinished follows, then a box says how it went.
    // False, the user told why, when no copy can be made, or one is being
    // written already. A document whose tab closes meanwhile is kept until
    // its copy is written (KyMupdfManager); one deleted gives the copy up,
    // and nothing is written then. GUI thread.
    Q_INVOKABLE bool compressDocLater(const QUrl &saveDocUrl, float quality);
    bool isCompressing() const { return bool(m_compression); }
signals:
    void compressingChanged();
    // compressDocLater's copy ended with compressDoc's result: 0 written, 1
    // not smaller (nothing written), -1 failed.
    void compressFinished(int result);
private:
    bool prepareCompression(const QUrl &saveDocUrl, float quality, KyCompressionRun::Job *job, QString *failure);
    // The document as the user sees it, pending edits written in, as the bytes
    // of a PDF file (kept encrypted as the document is): the edits are written
    // into a second engine document read from the open one's snapshot, so the
    // open document, its file, its pending edits and their undo stay as they
    // were. Writes beside the window, which keeps painting. False when it
    // cannot; *failure then holds what the user is told (empty when told).
    bool writeCopyWithEdits(QByteArray *bytes, QString *failure);
    // An unsigned signature field with a picture waits among the edited
    // fields: only a save signs it, so no copy holds it signed without one.
    bool signaturesWaitingForSave() const;
    int compressionResult(const KyCompressionRun::Outcome &outcome, const KyCompressionRun::Job &job,
                          QString *failure);
    // Stops the copy being written and forgets it; nothing is written.
    void giveUpCompression();
    std::shared_ptr<KyCompressionRun> m_compression;

    // ---- The file being written by a save (signing/kydocument_save.cpp) ----
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged FINAL)
public:
    // True while a save writes the file beside the window, which keeps
    // painting and takes no input but the closing of tabs and windows, which
    // waits for the file to be written.
    bool isSaving() const { return m_saving; }
signals:
    void savingChanged();
private:
    void setSaving(bool saving);
    bool m_saving = false;

    // ---- Bounded page text: memory stays flat however many pages are read ----
public:
    // Extracts the text of a page that has none (never extracted, or let go to
    // keep the bound), then emits pageTextLoaded. Takes the engine lock; any
    // thread (the render worker runs it for the page items).
    void ensurePageText(int page);
    // At most this many pages keep their text; the least recently used goes first.
    static constexpr int kPageTextLimit = 48;
    // A number that changes whenever the page's text is let go (0 while it
    // never was): a request for the text made before it changed may have been
    // answered by text that is gone again. Any thread.
    quint64 pageTextDropSerial(int page) const;
signals:
    // A page's text became available after ensurePageText.
    void pageTextLoaded(int page);
    // A save is about to collect what it writes: an editor still holding typed
    // text (a focused form field or note) stores it now, and the strokes of
    // the drawing in progress become their ink object. Emitted on the GUI
    // thread before any lock is taken.
    void aboutToSave();
    // Something the next save writes changed without the page's items being
    // made again (typing into a field or a note, a stroke drawn): whoever
    // shows whether there is something to save asks haveSignData again.
    void editsChanged();
private:
    // The pages in m_pageText, least recently used first. Under m_pageTextMutex.
    mutable QList<int> m_pageTextRecency;
    // Marks a page used; lets the oldest texts go beyond the bound. Under m_pageTextMutex.
    void touchPageText(int page) const;
    // When texts were let go: each page's last drop, and the last drop of all of
    // them, numbered by m_pageTextDrops. Under m_pageTextMutex.
    mutable QHash<int, quint64> m_pageTextDropped;
    mutable quint64 m_allPageTextDropped = 0;
    mutable quint64 m_pageTextDrops = 0;

    // ---- Saving, save as, the temporary copy, passwords and loading annotations ----
    // (signing/kydocument_save*.cpp, kydocument_passwords.cpp, kydocument_annotload.cpp)
public:
    // Writes the engine document unchanged to a temporary working copy and
    // reloads from it.
    Q_INVOKABLE void saveToTempCopy();
    // "#RRGGBB" as 0xFFRRGGBB, "#AARRGGBB" with its alpha; 0 for any other text.
    static quint32 hexColorToArgb(const QString &hexColor);
    // An engine colour of 1 (gray), 3 (RGB) or 4 (CMYK) components as "#RRGGBB";
    // the empty text for any other count.
    static QString annotColorToHex(const float *components, int count);

private:
    struct SaveRun;
    // The save to m_saveAsPath, or to the document's own file when it is empty.
    int writeSave();
    // Writes every pending edit object and reply into the engine document;
    // call under engineMutex().
    void writePendingEditsLocked(SaveRun &run, const QList<int> &pages,
                                 const QHash<int, QList<QSharedPointer<KySignData>>> &items);
    // Writes the engine document to the file (or the save-as target) and reloads
    // it; on failure puts the unchanged file back into the engine. The save's
    // result code.
    int commitSave(SaveRun &run);
    // Puts the engine document back after a failed save: from `before` (the
    // document as it was, when it held changes the file does not have), else
    // from the unchanged file. The pending edit objects stay.
    void restoreFromFile(const QByteArray &before);
    // Moves the document to its save-as target and reads it from there.
    void followSaveAsTarget(const QString &target);
    // Inserts the queued blank page into the engine document with the engine
    // context ctx; call under engineMutex(). True when a page was inserted.
    bool insertPendingBlankPageLocked(fz_context *ctx);
    // After a failed save: the engine document and the form fields' object
    // numbers as they were before it; the pending edits stay.
    void restoreAfterFailedSave(SaveRun &run);
    // After the file was written: removes the temporary copy, empties the
    // pending edits, reloads and announces the save. With the run of a save
    // that appended to the file, only what it changed is read again.
    void finishSave(bool saveAs, const QString &target, bool addedPage, const SaveRun *run = nullptr);
    // A save as of a document without changes: the file is copied as it is.
    // The save's result code.
    int copyUnchangedFile();
    // True when what the run changed is all a reload must read: annotations,
    // text boxes, pictures and form fields, appended to the file or to a copy
    // of it.
    bool canReloadInPart(const SaveRun &run);
    // Reads the appended file into a new engine document and reloads only the
    // given pages, and the form fields when the save wrote fields
    // (signing/kydocument_savereload.cpp). False, with nothing changed, when
    // the file cannot be read again.
    bool reloadChangedParts(const QSet<int> &changedPages);
    // The pages an appending save as wrote, read again in part once the
    // document has moved to its target (reopenDocument). GUI thread only.
    std::optional<QSet<int>> m_reloadInPartOnMove;

    // ---- Signing signature fields at save (signing/kydocument_signsave.cpp) ----
    Q_PROPERTY(bool signing READ isSigning NOTIFY signingChanged FINAL)
public:
    // True while a save signs fields and exchanges with the timestamp
    // authority; the views show a busy state meanwhile.
    bool isSigning() const { return m_signing; }
signals:
    void signingChanged();
private:
    // Signs every filled, unsigned signature field that the form writer has
    // just written, with the configured identity and timestamp authority, and
    // writes the file (appending to it where the engine can), then reloads.
    // The engine lock is held from the first signature to the written file; the
    // work runs off the GUI thread, which keeps painting. 0 saved; -9 the file
    // was not replaced or the signing failed (the file is untouched, the box
    // says why, the pending edits stay); -10 the save-as target was not written.
    int saveWithSignatures(SaveRun &run);
    bool m_signing = false;

    // ---- Filling forms (forms/kydocument_formfill.cpp) ----
public:
    // Gives an unsigned signature field the signature picture (a local path or
    // file URL), asks where to save the signed document and saves it, which
    // signs the field. The save's result; -1 when nothing was saved (not
    // allowed, no picture, or the dialog was cancelled).
    Q_INVOKABLE int signFormField(KyFormModel *formModel, const QString &picture);
private:
    // Marks a field filled and records it for the next save, under its objId.
    void recordFilledForm(const QSharedPointer<KyFormModel> &form);

    // ---- Watermarks and headers/footers (forms/kydocument_watermark.cpp,
    // kydocument_headerfooter.cpp, kydocument_decorationedit.cpp) ----
public:
    // Starts the changes of a watermark or header/footer window: what follows
    // until finishDecorationEdit can be taken back by cancelDecorationEdit.
    // Does nothing when one is under way. False when the engine cannot record.
    Q_INVOKABLE bool beginDecorationEdit();
    // Takes back every change to the pages since beginDecorationEdit (previews,
    // stamps, removals, a replaced header/footer) and the flags that went with
    // them; other unsaved changes of the document stay.
    Q_INVOKABLE void cancelDecorationEdit();
    // Keeps what the window did and ends its recording.
    Q_INVOKABLE void finishDecorationEdit();
    // Whether a window's changes are being recorded.
    Q_INVOKABLE bool decorationEditOpen() const { return m_stampSession != nullptr; }
    // The local path of a picture chosen for a watermark (a file URL or a local
    // path); empty, after a message box, when it is not a picture that can be read.
    Q_INVOKABLE QString waterImagePath(const QUrl &url);

signals:
    // A watermark or header/footer changed what the pages show: renderings the
    // views still hold are out of date.
    void pagesRestamped();
    // A window's recording began or ended (decorationEditOpen()).
    void decorationEditChanged();

private:
    // Removes the watermark (or header/footer) blocks of every page and waits
    // for it; the number of pages that failed.
    int removeStampsFromAllPages(bool watermark);
    // Fresh renderings, page text and form models after the pages changed.
    void afterDecorationChange();
    // The page indexes the header/footer settings select.
    QList<int> headerFooterPages(int pageCount);
    // Ends the recording when the engine document goes away; under engineMutex().
    void dropDecorationEditLocked();
    // Takes back what the window's recording holds (its previews) and ends
    // it, for a change that is for good; false when nothing was recorded.
    bool takeBackDecorationEdit();
    // The job of updateWaterMarkToDocument (null when nothing is to change),
    // and of the header/footer's stamp or removal.
    std::shared_ptr<KyDecorationJob> waterMarkJob(int pageNum);
    std::shared_ptr<KyDecorationJob> headerFooterJob();
    std::shared_ptr<KyDecorationJob> removeStampsJob(bool watermark, std::function<void(int failed)> then);
    // Waits for the survey of the opened file alone (see settleOpen).
    void settleSurvey();
    // Applies the survey once the engine is free, never waiting for it.
    void settleSurveyWhenFree(const std::weak_ptr<KyPageSurvey> &survey);

    rv_stamp_session *m_stampSession = nullptr;
    // The flags as they stood when the recording began, for cancelling.
    bool m_editHaveWaterMark = false;
    bool m_editDeleteOriginWater = false;
    bool m_editDeleteOriginHeader = false;
    // A window's changes were kept: the objects they left unreferenced wait for
    // the save's garbage collection.
    bool m_decorationGarbage = false;
    KyWaterMarkModel *m_editWaterModel = nullptr;
    KyHeaderFooterSetModel *m_editHeaderModel = nullptr;

    // ---- Stamping the pages beside the window (forms/kydocument_decorationrun.cpp) ----
    Q_PROPERTY(bool decorating READ isDecorating NOTIFY decoratingChanged FINAL)
    Q_PROPERTY(int decoratedPages READ decoratedPages NOTIFY decorationProgressChanged FINAL)
    Q_PROPERTY(int decorationPageCount READ decorationPageCount NOTIFY decorationProgressChanged FINAL)
    Q_PROPERTY(QString decorationTitle READ decorationTitle NOTIFY decorationProgressChanged FINAL)
public:
    // The watermark window's preview of the page (from 0; every page for a
    // picture), as updateWaterMarkToDocument stamps it, beside the window:
    // returns at once, and the pages are drawn again once it is done. A
    // preview still running is stopped, the next one taking it back.
    Q_INVOKABLE void previewWaterMark(int page);
    // The watermark window's "确定": stamps every page beside the window,
    // then keeps the window's changes (finishDecorationEdit). Returns at once;
    // the window answers meanwhile with a busy cursor, and decorationFinished
    // follows.
    Q_INVOKABLE void applyWaterMark();
    // The header/footer window's "确定", as applyWaterMark.
    Q_INVOKABLE void applyHeaderFooter();
    // The watermark window's "删除水印": clearWaterMark with the pages cleared
    // beside the window; returns at once.
    Q_INVOKABLE void clearWaterMarkLater();
    // Whether pages are being stamped, or wait for it.
    bool isDecorating() const { return m_decorationRun != nullptr || !m_pendingDecorations.isEmpty(); }
    // Pages of the stamping in hand done so far, and its pages.
    int decoratedPages() const { return m_decoratedPages; }
    int decorationPageCount() const;
    // What is being done to the pages, in the user's words ("正在添加水印").
    QString decorationTitle() const;
signals:
    void decoratingChanged();
    void decorationProgressChanged();
    // A stamp or removal that runs beside the window has changed every page it was to.
    void decorationFinished();

private:
    // Runs the job beside the window once those before it are over; a
    // preview still running or waiting is dropped when the job takes back
    // earlier changes anyway.
    void queueDecoration(std::shared_ptr<KyDecorationJob> job);
    void startNextDecoration();
    // Takes the progress of the run in hand; at its end, runs the job's
    // finish and starts the next.
    void takeDecorationProgress(quint64 serial);
    // Runs the job on this thread and waits for it.
    void runDecorationNow(const std::shared_ptr<KyDecorationJob> &job);
    // Changes the job's pages from .. to - 1 (positions in job.pages), as one
    // step of the recording when there is one. Engine lock held; any thread,
    // with its own context.
    bool decorationBite(fz_context *ctx, KyDecorationJob &job, int from, int to);
    void releaseDecorationJob(KyDecorationJob &job);
    // Stops the stamping in hand after its bite and drops the waiting jobs;
    // nothing of theirs is finished. The pages keep what was done.
    void stopDecorations(bool announce);
    // Stops the previews, running or waiting.
    void stopDecorationPreviews();
    // Waits for every job, running or waiting, to be over, the window
    // painted and taking no input meanwhile.
    void settleDecorations();
    void setDecorationCursor(bool busy);

    std::shared_ptr<KyDecorationRun> m_decorationRun;
    std::shared_ptr<KyDecorationJob> m_runningDecoration;
    QList<std::shared_ptr<KyDecorationJob>> m_pendingDecorations;
    quint64 m_decorationSerial = 0;
    int m_decoratedPages = 0;
    bool m_decorationCursor = false;

    // ---- Page text taken off the render thread (kydocument_text.cpp) ----
    // Stores the text the text worker took from a page's rendering, unless the
    // texts were cleared since the ticket was taken; frees it. Text worker's thread.
    void storeRecordedPageText(int page, ky_page_text *text, quint64 ticket);
    // What clearPageText changes: a text taken from a rendering made before
    // belongs to the old pages. Any thread.
    quint64 pageTextTicket() const;
    // Last of the members, so that its thread ends before the page texts it
    // stores into go.
    const std::unique_ptr<KyPageTextWorker> m_textWorker = std::make_unique<KyPageTextWorker>(
        [this](int page, ky_page_text *text, quint64 ticket) { storeRecordedPageText(page, text, ticket); });
    // Draws the pictures of fields read from the file (kydocument_formio.cpp).
    const std::unique_ptr<KyFieldPictureWorker> m_fieldPictures = std::make_unique<KyFieldPictureWorker>(
        [this](const KyFieldPictureWorker::Request &request) { return drawFieldPicture(request); },
        [this] { QMetaObject::invokeMethod(this, [this] { applyFieldPictures(); }, Qt::QueuedConnection); });
};

#endif
