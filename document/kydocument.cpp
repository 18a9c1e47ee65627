/*
 * Sets a document up, tears it down, and answers small requests about zoom, clipboard, watermarks
 * and picture size. Construction only wires callbacks: a cache write that fails surfaces as
 * errorOccurred, and aboutToSave turns pending strokes into an object. The zoom calls keep no
 * state here; they pass the request on as signals. The watermark checks read the settings models
 * and change no page.
 */
#include "kydocument.h"

#include "imagerenderworker.h"

#include "kyformmodel.h"
#include "kypagecachewriter.h"
#include "kysearchwalk.h"
#include "kysigndata.h"
#include "kywatermarkmodel.h"
#include "kywholedigest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcDocument, "quillo.document")

KyDocument::KyDocument(fz_context *engineContext, QObject *parent)
    : QObject(parent)
    , m_engineContext(engineContext)
    , m_textFontName(QSysInfo::productType() == QLatin1String("windows") ? QStringLiteral("华文宋体")
                                                                         : QStringLiteral("STSong"))
    , m_cacheWriter(std::make_unique<KyPageCacheWriter>(
          [this](const QString &) { emit errorOccurred(QStringLiteral("保存图像失败")); }))
{
    // Strokes drawn are held apart until the tool changes, so that one
    // drawing becomes one ink annotation; whatever writes the document takes
    // them first, as it takes the text still in an editor.
    connect(this, &KyDocument::aboutToSave, this, &KyDocument::finishDrawPath);
}

KyDocument::~KyDocument()
{
    qCDebug(lcDocument) << "~KyDocument!!!";
    // Comes first because a render job may be using this object on the worker's thread: queued
    // jobs lose their serial and the running one is waited for, before anything it reads is
    // closed.
    ImageRenderWorker::forgetDocument(this);
    giveUpCompression();
    stopDecorations(false);
    dropPageSurvey();
    closeDocument();
    // Nobody waits for the digest of the file any more.
    if (m_wholeDigest)
        m_wholeDigest->stop();
}

void KyDocument::copyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

void KyDocument::setZoomType(int type)
{
    emit zoomTypeChanged(type);
}

void KyDocument::readerScaleToFitWidth()
{
    emit fitWidthChanged();
}

void KyDocument::setHaveWaterMark(bool haveWater)
{
    m_haveWaterMark = haveWater;
}

void KyDocument::setHaveHeaderFooter(bool)
{
    // Whether a header/footer exists is read from the header/footer texts.
}

void KyDocument::confirmAfterAddWater()
{
    afterDecorationChange();
}

bool KyDocument::havePrviousWater()
{
    // Read from the member, since the accessor would create the model merely to answer this
    // question.
    const KyWaterMarkModel *previous = m_previousWaterMarkModel;
    if (!previous)
        return false;
    // Content counts only when it matches the chosen kind, 1 for text and 2 for a picture, so text
    // left behind after switching to a picture is ignored.
    if (!previous->textContent().isEmpty() && previous->textOrPic() == 1)
        return true;
    return !previous->imagePath().isEmpty() && previous->textOrPic() == 2;
}

bool KyDocument::haveOrinWaterOrNewWater()
{
    if (haveOriginWater())
        return true;
    // The accessor makes the model on first use, so no null check is needed. Unlike
    // havePrviousWater, either content counts whatever the kind.
    const KyWaterMarkModel *current = waterMarkModel();
    return !current->textContent().isEmpty() || !current->imagePath().isEmpty();
}

QSizeF KyDocument::getImageShowSize(const QUrl &picUrl, double tableViewWidth)
{
    const QString path = picUrl.isLocalFile() ? picUrl.toLocalFile() : picUrl.toString();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid()) {
        qCWarning(lcDocument) << "无法加载图片:" << path;
        return QSizeF(-1, -1);
    }
    // A QSize of zero width or height still passes isValid, and a zero width would be divided by
    // below.
    if (size.width() < 1 || size.height() < 1)
        return QSizeF(-1, -1);
    const double width = tableViewWidth / 5;
    // Keeps the picture's proportions: a 400 x 300 picture in a table 1000 wide gives 200 x 150.
    return QSizeF(width, width / size.width() * size.height());
}
