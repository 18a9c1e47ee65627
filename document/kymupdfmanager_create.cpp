// KyMupdfManager: new documents written from nothing, from plain text and from
// pictures. GUI thread only, on the base engine context; each document is made,
// saved through a temporary file beside the target and dropped within the call.
#include "kymupdfmanager.h"

#include "kyfileurl.h"
#include "kytextfont.h"
#include "kytextlayout.h"
#include "ky_context.h"
#include "rv_content.h"
#include "rv_page_io.h"
#include "rv_page_ops.h"
#include "rv_text_measure.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcCreate, "quillo.create")

namespace {

// A4 as the blank document has it (32-bit floats of 595.2765 x 841.89105).
const fz_rect kBlankA4 = { 0.0f, 0.0f, 595.2765f, 841.89105f };
const fz_rect kTextPage = { 0.0f, 0.0f, float(KyTextLayout::kPageWidth), float(KyTextLayout::kPageHeight) };

// A local path or file URL as the engine takes it; empty for empty text.
QByteArray enginePath(const QString &pathOrUrl)
{
    return pathOrUrl.isEmpty() ? QByteArray() : QFile::encodeName(KyFileUrl::toLocalPath(pathOrUrl));
}

pdf_document *newDocument(fz_context *ctx)
{
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
        doc = pdf_create_document(ctx);
    fz_catch(ctx)
        qCWarning(lcCreate) << "cannot create a document:" << fz_caught_message(ctx);
    return doc;
}

// Saves and drops the document; 0 when the file was written, else -1.
int saveAndDrop(fz_context *ctx, pdf_document *doc, const QByteArray &path, bool compress)
{
    pdf_write_options options;
    memset(&options, 0, sizeof options);
    options.do_compress = compress ? 1 : 0;
    const int result = rv_save_document_atomic(ctx, doc, path.constData(), &options) == 0 ? 0 : -1;
    pdf_drop_document(ctx, doc);
    return result;
}

// Width of single characters in the font text documents are drawn in, asked of
// the engine once per character.
class TextMeasure
{
public:
    TextMeasure(fz_context *ctx, const QByteArray &fontPath)
        : m_ctx(ctx)
    {
        if (fontPath.isEmpty())
            return;
        fz_font *font = nullptr;
        fz_var(font);
        fz_try(ctx)
            font = fz_new_font_from_file(ctx, nullptr, fontPath.constData(), 0, 0);
        fz_catch(ctx)
            qCWarning(lcCreate) << "cannot load the text font:" << fz_caught_message(ctx);
        m_font = font;
    }
    ~TextMeasure() { fz_drop_font(m_ctx, m_font); }
    TextMeasure(const TextMeasure &) = delete;
    TextMeasure &operator=(const TextMeasure &) = delete;

    bool hasFont() const { return m_font != nullptr; }

    double advance(char32_t c)
    {
        const auto known = m_widths.constFind(c);
        if (known != m_widths.constEnd())
            return known.value();
        const double width = m_font ? fontAdvance(int(c)) : builtinAdvance(c);
        m_widths.insert(c, width);
        return width;
    }

private:
    double fontAdvance(int c)
    {
        float width = 0;
        fz_var(width);
        fz_try(m_ctx)
            width = fz_advance_glyph(m_ctx, m_font, fz_encode_character(m_ctx, m_font, c), 0);
        fz_catch(m_ctx)
            width = 1.0f;
        return double(width) * KyTextLayout::kFontSize;
    }
    double builtinAdvance(char32_t c)
    {
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        return get_text_width(m_ctx, int(KyTextLayout::kFontSize), utf8.constData());
    }

    fz_context *m_ctx;
    fz_font *m_font = nullptr;
    QHash<char32_t, double> m_widths;
};

// Writes the lines of one page; 0, or -1.
int writeTextPage(fz_context *ctx, pdf_document *doc, int page, const QList<text_layout_line> &lines,
                  const char *fontPath)
{
    if (rv_insert_blank_pages(ctx, doc, kTextPage, 0, page, 1) != 0)
        return -1;
    if (lines.isEmpty())
        return 0;
    std::vector<QByteArray> utf8;
    std::vector<const char *> texts;
    std::vector<fz_point> points;
    utf8.reserve(size_t(lines.size()));
    for (const text_layout_line &line : lines) {
        utf8.push_back(line.text.toUtf8());
        points.push_back(fz_make_point(float(line.origin.x()), float(line.origin.y())));
    }
    for (const QByteArray &text : utf8)
        texts.push_back(text.constData());
    const fz_point centre = fz_make_point(297.5f, 421.0f);
    return rv_add_text(ctx, doc, points.data(), page, texts.data(), int(texts.size()), centre, 0,
                       float(KyTextLayout::kFontSize), fontPath, 1, 0.0f, 1, 0, 0);
}

// The largest picture placed, in pixels: its pixels are decoded once.
constexpr qint64 kMaxPicturePixels = 256LL * 1024 * 1024;
// The largest page side other readers accept (200 inches).
constexpr float kMaxPageSide = 14400.0f;

// Puts the picture file on a new page of its size at index (a point a pixel,
// scaled down to the largest page other readers accept); 0, or -2.
int addPicturePage(fz_context *ctx, pdf_document *doc, const char *path, int index)
{
    fz_image *image = nullptr;
    int width = 0;
    int height = 0;
    fz_var(height);
    fz_var(image);
    fz_var(width);
    fz_try(ctx)
    {
        image = fz_new_image_from_file(ctx, path);
        width = image->w;
        height = image->h;
    }
    fz_catch(ctx)
    {
        fprintf(stderr, "imgToPDF: %s: %s\n", path, fz_caught_message(ctx));
    }
    int result = -2;
    if (image && width > 0 && height > 0 && qint64(width) * height <= kMaxPicturePixels) {
        const float scale = qMin(1.0f, kMaxPageSide / float(qMax(width, height)));
        const fz_rect box = fz_make_rect(0, 0, float(width) * scale, float(height) * scale);
        if (rv_insert_blank_pages(ctx, doc, box, 0, index, 1) == 0
            && rv_add_image(ctx, doc, box, index, 0, 0.0f, nullptr, image, 0, 1) >= 0)
            result = 0;
    }
    fz_drop_image(ctx, image);
    return result;
}

} // namespace

int KyMupdfManager::emptyToPDF(const QString &outPutPath)
{
    const QByteArray path = enginePath(outPutPath);
    fz_context *ctx = baseContext();
    pdf_document *doc = ctx && !path.isEmpty() ? newDocument(ctx) : nullptr;
    if (!doc)
        return -1;
    if (rv_insert_blank_pages(ctx, doc, kBlankA4, 0, 0, 1) != 0) {
        pdf_drop_document(ctx, doc);
        return -1;
    }
    return saveAndDrop(ctx, doc, path, true);
}

int KyMupdfManager::textToPDF(const QString &content, const QString &outPutPath)
{
    if (outPutPath.isEmpty()) {
        qCDebug(lcCreate) << "路径空!!!";
        return -1;
    }
    if (content.isEmpty()) {
        qCDebug(lcCreate) << "文本内容空!!!";
        return -1;
    }
    const QByteArray path = enginePath(outPutPath);
    fz_context *ctx = baseContext();
    if (!ctx || path.isEmpty())
        return -1;

    // The system font is cut down once to the text's characters; measuring and
    // the writer of every page then work on that small file.
    QByteArray fontPath;
    QTemporaryDir fontFolder;
    const KyTextFont::Choice font = KyTextFont::systemTextFont();
    if (!font.path.isEmpty() && fontFolder.isValid()) {
        const QByteArray subset = QFile::encodeName(fontFolder.filePath(QStringLiteral("text-font.otf")));
        const QByteArray text = content.toUtf8();
        if (rv_subset_font_to_file(ctx, QFile::encodeName(font.path).constData(), text.constData(),
                                   subset.constData(), font.faceIndex) == 1)
            fontPath = subset;
        else
            qCWarning(lcCreate) << "cannot subset" << font.path << ": text documents use the built-in fonts";
    }

    TextMeasure measure(ctx, fontPath);
    if (!measure.hasFont())
        fontPath.clear();
    const KyTextLayout::Result layout
        = KyTextLayout::layout(content, [&measure](char32_t c) { return measure.advance(c); });

    pdf_document *doc = newDocument(ctx);
    if (!doc)
        return -1;
    // Text without a visible character still gives a page, so that the
    // document opens everywhere.
    const int pages = qMax(1, layout.pageCount);
    int next = 0;
    for (int page = 0; page < pages; ++page) {
        QList<text_layout_line> lines;
        while (next < layout.lines.size() && layout.lines.at(next).page == page)
            lines.append(layout.lines.at(next++));
        if (writeTextPage(ctx, doc, page, lines, fontPath.isEmpty() ? nullptr : fontPath.constData()) != 0) {
            qCWarning(lcCreate) << "cannot write page" << page + 1 << "of the text document";
            pdf_drop_document(ctx, doc);
            return -1;
        }
    }
    return saveAndDrop(ctx, doc, path, false);
}

int KyMupdfManager::imgToPDF(const QStringList &imgPaths, const QString &outPutPath)
{
    if (imgPaths.isEmpty()) {
        qCDebug(lcCreate) << "路径空!!!";
        return -1;
    }
    const QByteArray path = enginePath(outPutPath);
    fz_context *ctx = baseContext();
    pdf_document *doc = ctx && !path.isEmpty() ? newDocument(ctx) : nullptr;
    if (!doc)
        return -1;
    for (int i = 0; i < imgPaths.size(); ++i) {
        const QByteArray picture = enginePath(imgPaths.at(i));
        if (picture.isEmpty() || addPicturePage(ctx, doc, picture.constData(), i) != 0) {
            qCDebug(lcCreate) << "图片加载失败" << imgPaths.at(i);
            pdf_drop_document(ctx, doc);
            return -2;
        }
    }
    return saveAndDrop(ctx, doc, path, true);
}
