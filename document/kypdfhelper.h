#ifndef KYPDFHELPER_H
#define KYPDFHELPER_H

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Work on files from anywhere (thumbnails, the open-password probe and the
// page sizes with Qt PDF, the printed pages with the engine) runs in
// quillo-pdf-helper, a short-lived process beside the program that limits its
// own memory and processor time and is ended when it overruns its time. A file
// that makes the drawing crash, hang or allocate gigabytes costs a failed
// helper, never the program. Safe to call from any thread; blocks.
namespace KyPdfHelper {

// How long one helper run may take, in milliseconds, by default.
constexpr int kTimeoutMs = 15000;
// The address space a helper may take, in bytes: every run.
constexpr qint64 kMemoryLimit = qint64(2) << 30;
// Processor seconds a helper may use, by default.
constexpr int kCpuSeconds = 10;

// The limits of a helper run for a file from anywhere.
struct Limits {
    int timeoutMs = kTimeoutMs;
    int cpuSeconds = kCpuSeconds;
};
// What drawing a page of a file from anywhere is held to: thumbnails and the
// preview's pages (the page sizes and the password probe keep the defaults).
// Tests lower them.
Limits thumbnailLimits();
void setThumbnailLimits(const Limits &limits);

// Exit codes of the helper.
enum Exit { Done = 0, Failed = 1, Usage = 2, WrongPassword = 3 };

// The helper's path: $QUILLO_PDF_HELPER when set (tests), else beside the
// application binary.
QString program();

// Page `page` of a PDF file fitted into a box of width x height pixels (height
// 0 or less fits by width), drawn with annotations; *fitted is its size. Null
// when the file cannot be drawn or the helper failed.
QImage drawPage(const QString &path, int page, int width, int height, QSize *fitted = nullptr);

// Helper's exit code for the password probe: Done when pwd opens the file (or
// it needs none), WrongPassword when it does not, Failed otherwise.
int probePassword(const QString &path, const QString &pwd);

// ---- Printing: page sizes and full-size page images ----

// The most pixels a printed page image may have (about A4 at 600 dots per
// inch); larger requests are refused, so the caller lowers the resolution.
constexpr qint64 kMaxPrintPixels = qint64(36) * 1000 * 1000;
// The longest side of a printed page image, in pixels.
constexpr int kMaxPrintSide = 16384;

// The size in points of every page of a PDF file opened with password (empty
// for none), empty when it cannot be read (also when the password is wrong).
QList<QSizeF> pageSizes(const QString &path, const QString &password = QString());

// Polled while a page is drawn for printing; true ends the helper at once.
using Cancelled = std::function<bool()>;

// How long drawing a page for printing may take.
enum class PrintTime {
    // The thumbnail limits: the preview, which draws on the GUI thread.
    Bounded,
    // As long as it needs, within the memory bound: the user's own print job,
    // which runs on a thread of its own and which the user can cancel.
    AsNeeded,
};

// Page `page` drawn for printing on white, as the window shows it (its
// annotations, and its form fields with their values and signature pictures,
// those marked for printing), stretched to exactly `size` pixels (the caller
// keeps the aspect ratio). Null when the size is out of
// bounds, the file cannot be drawn, the helper failed or was cancelled.
QImage renderPage(const QString &path, int page, const QSize &size, const QString &password = QString(),
                  PrintTime time = PrintTime::Bounded, const Cancelled &cancelled = Cancelled());

// A page being drawn for printing as renderPage draws it, in a helper started
// when the PrintPage is made: a print job draws its next page while it paints
// this one on the printer. The helper writes the page's pixels into a file in
// memory, so it never waits for the program to read them. A page not taken
// has its helper ended. One thread.
class PrintPage
{
public:
    PrintPage(const QString &path, int page, const QSize &size, const QString &password = QString(),
              PrintTime time = PrintTime::Bounded);
    ~PrintPage();
    PrintPage(const PrintPage &) = delete;
    PrintPage &operator=(const PrintPage &) = delete;

    // Waits for the page; renderPage's answer. Once: null afterwards.
    QImage take(const Cancelled &cancelled = Cancelled());

private:
    struct Helper;
    std::unique_ptr<Helper> m_helper;
};

// Runs inside the helper: parses the arguments, applies the limits and does the
// work, writing results to standard output. Returns the exit code.
int helperMain(const QStringList &arguments);

} // namespace KyPdfHelper

#endif
