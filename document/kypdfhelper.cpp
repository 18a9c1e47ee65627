#include "kypdfhelper.h"

#include "kypdfthumbnail.h"
#include "kyplatform_files.h"
#include "ky_print_page.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPdfHelper, "quillo.pdfhelper")

namespace KyPdfHelper {

namespace {

// The largest thumbnail box, in pixels a side.
constexpr int kMaxSide = 4096;

std::atomic<int> g_timeoutMs {kTimeoutMs};
std::atomic<int> g_cpuSeconds {kCpuSeconds};

// How long a run may take and what ends it early.
struct Budget {
    // Milliseconds, 0 for no limit.
    int timeoutMs = 0;
    // Processor seconds the helper sets itself, 0 for no limit.
    int cpuSeconds = 0;
    Cancelled cancelled;
};

// The budget of a quick run for a file from anywhere.
Budget untrustedBudget(const Limits &limits = Limits())
{
    return {limits.timeoutMs, limits.cpuSeconds, Cancelled()};
}

// How often a run without a time limit looks whether it was cancelled.
constexpr int kPollMs = 100;

bool finishWithin(QProcess &helper, const Budget &budget)
{
    if (budget.timeoutMs > 0 && !budget.cancelled)
        return helper.waitForFinished(budget.timeoutMs);
    QElapsedTimer clock;
    clock.start();
    while (!helper.waitForFinished(kPollMs)) {
        if (helper.state() == QProcess::NotRunning)
            return true;
        if (budget.cancelled && budget.cancelled()) {
            qCDebug(lcPdfHelper) << "helper cancelled; ended";
            return false;
        }
        if (budget.timeoutMs > 0 && clock.elapsed() >= budget.timeoutMs)
            return false;
    }
    return true;
}

bool run(const QStringList &arguments, const QByteArray &input, QByteArray *output, int *exitCode,
         const Budget &budget = untrustedBudget())
{
    QProcess helper;
    helper.setProgram(program());
    helper.setArguments(QStringList{QStringLiteral("--cpu-seconds"), QString::number(budget.cpuSeconds)} + arguments);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QIODevice::ReadWrite);
    if (!helper.waitForStarted(kTimeoutMs)) {
        qCWarning(lcPdfHelper) << "helper not started:" << helper.program() << helper.errorString();
        return false;
    }
    helper.write(input);
    helper.closeWriteChannel();
    if (!finishWithin(helper, budget)) {
        if (!budget.cancelled || !budget.cancelled())
            qCWarning(lcPdfHelper) << "helper overran its time; ended";
        helper.kill();
        helper.waitForFinished();
        return false;
    }
    *output = helper.readAllStandardOutput();
    *exitCode = helper.exitCode();
    return helper.exitStatus() == QProcess::NormalExit;
}

void applyLimits(int cpuSeconds)
{
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer reserves terabytes of shadow memory; its builds
    // rely on the time limits alone.
    const rlimit memory {rlim_t(kMemoryLimit), rlim_t(kMemoryLimit)};
    setrlimit(RLIMIT_AS, &memory);
#endif
    if (cpuSeconds > 0) {
        const rlimit cpu {rlim_t(cpuSeconds), rlim_t(cpuSeconds)};
        setrlimit(RLIMIT_CPU, &cpu);
    }
}

// Opens the file in Qt PDF through a descriptor checked to be a regular file,
// so that a FIFO or a device never reaches the PDF library.
QPdfDocument::Error load(QPdfDocument &pdf, const QString &path)
{
    QString why;
    const int fd = KyPlatform::openRegularFile(path, KyPlatform::kMaxDocumentBytes, &why);
    if (fd < 0) {
        std::fprintf(stderr, "quillo-pdf-helper: %s\n", qPrintable(why));
        return QPdfDocument::Error::FileNotFound;
    }
    const QPdfDocument::Error error = pdf.load(QStringLiteral("/proc/self/fd/%1").arg(fd));
    ::close(fd);
    return error;
}

int drawInHelper(const QString &path, int page, int width, int height)
{
    QPdfDocument pdf;
    if (load(pdf, path) != QPdfDocument::Error::None || page < 0 || page >= pdf.pageCount())
        return Failed;
    const QSizeF points = pdf.pagePointSize(page);
    if (points.width() <= 0 || points.height() <= 0)
        return Failed;
    const QSize fitted = KyPdfThumbnail::fitPage(points, width, height);
    if (fitted.isEmpty() || fitted.width() > kMaxSide || fitted.height() > kMaxSide)
        return Failed;
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage image = pdf.render(page, fitted, options);
    if (image.isNull())
        return Failed;
    QImage thumb(fitted, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    {
        QPainter painter(&thumb);
        painter.drawImage(QPoint(0, 0), image);
    }
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly) || !thumb.save(&out, "PNG"))
        return Failed;
    return Done;
}

// The password the program sends on standard input (empty for none).
void takePassword(QPdfDocument &pdf)
{
    QFile in;
    if (in.open(stdin, QIODevice::ReadOnly))
        pdf.setPassword(QString::fromUtf8(in.read(4096)));
}

int probeInHelper(const QString &path)
{
    QPdfDocument pdf;
    takePassword(pdf);
    const QPdfDocument::Error error = load(pdf, path);
    if (error == QPdfDocument::Error::IncorrectPassword)
        return WrongPassword;
    return error == QPdfDocument::Error::None ? Done : Failed;
}

// One line "width height" in points per page.
int sizesInHelper(const QString &path)
{
    QPdfDocument pdf;
    takePassword(pdf);
    if (load(pdf, path) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return Failed;
    QByteArray lines;
    for (int i = 0; i < pdf.pageCount(); ++i) {
        const QSizeF points = pdf.pagePointSize(i);
        lines += QByteArray::number(points.width(), 'f', 3) + ' ' + QByteArray::number(points.height(), 'f', 3) + '\n';
    }
    return std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout) == size_t(lines.size()) ? Done : Failed;
}

bool printSizeAllowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPrintSide && height <= kMaxPrintSide
           && qint64(width) * height <= kMaxPrintPixels;
}

// A printed page's header: "QPR2", then its width and height (native 32-bit
// integers).
constexpr qint64 kPageHeaderBytes = 4 + 2 * qint64(sizeof(qint32));

// The page as its header, then the rows of pixels without padding, four bytes
// a pixel (blue, green, red, 255). The page is drawn by the engine the window
// draws with, so that the form fields' values and the signature pictures
// print as they show on the screen: Qt PDF leaves out every form field of the
// page.
int renderInHelper(const QString &path, int page, int width, int height)
{
    if (!printSizeAllowed(width, height) || page < 0)
        return Failed;
    QFile in;
    QByteArray password;
    if (in.open(stdin, QIODevice::ReadOnly))
        password = in.read(4096);
    QString why;
    const int fd = KyPlatform::openRegularFile(path, KyPlatform::kMaxDocumentBytes, &why);
    if (fd < 0) {
        std::fprintf(stderr, "quillo-pdf-helper: %s\n", qPrintable(why));
        return Failed;
    }
    const QByteArray opened = QStringLiteral("/proc/self/fd/%1").arg(fd).toLocal8Bit();
    const qint32 header[2] = {width, height};
    const auto outcome = [fd](int drawn) {
        ::close(fd);
        if (drawn == KY_PRINT_PAGE_WRONG_PASSWORD)
            return int(WrongPassword);
        return drawn == KY_PRINT_PAGE_OK ? int(Done) : int(Failed);
    };
    // Given a file (the program's file in memory), the page is drawn straight
    // into it, with no copy of its pixels; through a pipe, row by row.
    const qint64 bytes = kPageHeaderBytes + qint64(width) * height * 4;
    struct stat given {};
    if (::fstat(STDOUT_FILENO, &given) == 0 && S_ISREG(given.st_mode) && ::ftruncate(STDOUT_FILENO, bytes) == 0) {
        // Its pages taken at once, not one fault at a time.
        void *mapped =
            ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, STDOUT_FILENO, 0);
        if (mapped != MAP_FAILED) {
            auto *file = static_cast<unsigned char *>(mapped);
            const int drawn = ky_print_page_draw_into(opened.constData(), password.constData(), page, width, height,
                                                      file + kPageHeaderBytes);
            if (drawn == KY_PRINT_PAGE_OK) {
                std::memcpy(file, "QPR2", 4);
                std::memcpy(file + 4, header, sizeof header);
            }
            ::munmap(mapped, size_t(bytes));
            // A page that cannot be drawn writes nothing.
            if (drawn != KY_PRINT_PAGE_OK && ::ftruncate(STDOUT_FILENO, 0) != 0)
                return outcome(KY_PRINT_PAGE_FAILED);
            return outcome(drawn);
        }
        if (::ftruncate(STDOUT_FILENO, 0) != 0)
            return outcome(KY_PRINT_PAGE_FAILED);
    }
    // The header goes out only once the page has been drawn: a page that
    // cannot be drawn writes nothing.
    struct Output {
        const qint32 *header;
        bool started = false;
    } output {header};
    const auto row = [](void *opaque, const unsigned char *pixels, size_t bytes) -> int {
        auto *out = static_cast<Output *>(opaque);
        if (!out->started) {
            out->started = true;
            if (std::fwrite("QPR2", 1, 4, stdout) != 4 || std::fwrite(out->header, 2 * sizeof(qint32), 1, stdout) != 1)
                return 0;
        }
        return std::fwrite(pixels, 1, bytes, stdout) == bytes ? 1 : 0;
    };
    const int drawn = outcome(
        ky_print_page_draw(opened.constData(), password.constData(), page, width, height, row, &output));
    return drawn == Done && std::fflush(stdout) != 0 ? int(Failed) : drawn;
}

// Reads size bytes at offset; false when the file holds fewer.
bool readAt(int fd, uchar *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size_t(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// The page renderInHelper wrote into the file fd, which must be of that size.
QImage readPrintedPage(int fd, const QSize &size)
{
    const qint64 row = qint64(size.width()) * 4;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != kPageHeaderBytes + row * size.height())
        return QImage();
    uchar header[kPageHeaderBytes];
    if (!readAt(fd, header, kPageHeaderBytes, 0) || std::memcmp(header, "QPR2", 4) != 0)
        return QImage();
    qint32 dimensions[2];
    std::memcpy(dimensions, header + 4, sizeof dimensions);
    if (dimensions[0] != size.width() || dimensions[1] != size.height())
        return QImage();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The painter of a PDF printer takes these pixels as they are; it
    // converts a 24-bit image, a third of a second for a page at 600 dots per
    // inch.
    QImage image(size, QImage::Format_RGB32);
#else
    QImage image(size, QImage::Format_RGBX8888);
#endif
    if (image.isNull() || image.bytesPerLine() != row
        || !readAt(fd, image.bits(), row * size.height(), off_t(kPageHeaderBytes)))
        return QImage();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return image;
#else
    return image.rgbSwapped();
#endif
}

} // namespace

Limits thumbnailLimits()
{
    return {g_timeoutMs.load(), g_cpuSeconds.load()};
}

void setThumbnailLimits(const Limits &limits)
{
    g_timeoutMs.store(std::max(1, limits.timeoutMs));
    g_cpuSeconds.store(std::max(1, limits.cpuSeconds));
}

QString program()
{
    const QString given = qEnvironmentVariable("QUILLO_PDF_HELPER");
    if (!given.isEmpty())
        return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillo-pdf-helper");
}

QImage drawPage(const QString &path, int page, int width, int height, QSize *fitted)
{
    if (width < 1 || width > kMaxSide || height > kMaxSide || page < 0)
        return QImage();
    QByteArray png;
    int code = Failed;
    const QStringList arguments {QStringLiteral("draw"), path, QString::number(page), QString::number(width),
                                 QString::number(height)};
    if (!run(arguments, QByteArray(), &png, &code, untrustedBudget(thumbnailLimits())) || code != Done)
        return QImage();
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "PNG");
    // Nothing larger than the box asked for is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > width || (height > 0 && size.height() > height))
        return QImage();
    const QImage image = reader.read();
    if (fitted && !image.isNull())
        *fitted = image.size();
    return image;
}

int probePassword(const QString &path, const QString &pwd)
{
    QByteArray ignored;
    int code = Failed;
    // The password goes through a pipe: arguments are visible to every user.
    if (!run({QStringLiteral("password"), path}, pwd.toUtf8(), &ignored, &code))
        return Failed;
    return code == Done || code == WrongPassword ? code : Failed;
}

QList<QSizeF> pageSizes(const QString &path, const QString &password)
{
    QByteArray text;
    int code = Failed;
    // Passwords go through a pipe: arguments are visible to every user.
    if (!run({QStringLiteral("sizes"), path}, password.toUtf8(), &text, &code) || code != Done)
        return {};
    QList<QSizeF> sizes;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const QSizeF points(parts.at(0).toDouble(), parts.at(1).toDouble());
        if (points.width() <= 0 || points.height() <= 0)
            return {};
        sizes.append(points);
    }
    return sizes;
}

QImage renderPage(const QString &path, int page, const QSize &size, const QString &password, PrintTime time,
                  const Cancelled &cancelled)
{
    return PrintPage(path, page, size, password, time).take(cancelled);
}

struct PrintPage::Helper {
    QProcess process;
    // The file in memory the helper writes the page into.
    int output = -1;
    QSize size;
    Budget budget;

    ~Helper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        if (output >= 0)
            ::close(output);
    }
};

PrintPage::PrintPage(const QString &path, int page, const QSize &size, const QString &password, PrintTime time)
{
    if (page < 0 || !printSizeAllowed(size.width(), size.height()))
        return;
    auto helper = std::make_unique<Helper>();
    helper->size = size;
    helper->budget = time == PrintTime::Bounded ? untrustedBudget(thumbnailLimits()) : Budget();
    // Closed in every program started but this page's helper.
    helper->output = KyPlatform::memoryFile("quillo-print-page");
    if (helper->output < 0) {
        qCWarning(lcPdfHelper) << "no memory file for a printed page:" << std::strerror(errno);
        return;
    }
    QProcess &process = helper->process;
    process.setProgram(program());
    process.setArguments({QStringLiteral("--cpu-seconds"), QString::number(helper->budget.cpuSeconds),
                          QStringLiteral("render"), path, QString::number(page), QString::number(size.width()),
                          QString::number(size.height())});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The page goes to the file: in the helper, just before it runs, the file
    // takes the place of its standard output.
    const int output = helper->output;
    process.setChildProcessModifier([output] { ::dup2(output, STDOUT_FILENO); });
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(kTimeoutMs)) {
        qCWarning(lcPdfHelper) << "helper not started:" << process.program() << process.errorString();
        return;
    }
    // The password goes through a pipe: arguments are visible to every user.
    process.write(password.toUtf8());
    process.closeWriteChannel();
    m_helper = std::move(helper);
}

PrintPage::~PrintPage() = default;

QImage PrintPage::take(const Cancelled &cancelled)
{
    const std::unique_ptr<Helper> helper = std::move(m_helper);
    if (!helper)
        return QImage();
    Budget budget = helper->budget;
    budget.cancelled = cancelled;
    if (!finishWithin(helper->process, budget)) {
        if (!cancelled || !cancelled())
            qCWarning(lcPdfHelper) << "helper overran its time; ended";
        return QImage();
    }
    if (helper->process.exitStatus() != QProcess::NormalExit || helper->process.exitCode() != Done)
        return QImage();
    return readPrintedPage(helper->output, helper->size);
}

int helperMain(const QStringList &given)
{
    // The program names the processor time a run may take before the command;
    // run by hand, the helper keeps the default.
    QStringList arguments = given;
    int cpuSeconds = kCpuSeconds;
    if (arguments.value(1) == QLatin1String("--cpu-seconds")) {
        bool ok = false;
        cpuSeconds = arguments.value(2).toInt(&ok);
        if (!ok || cpuSeconds < 0)
            cpuSeconds = kCpuSeconds;
        arguments.remove(1, 2);
    }
    applyLimits(cpuSeconds);
    const QString command = arguments.value(1);
    if (command == QLatin1String("draw") && arguments.size() == 6)
        return drawInHelper(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toInt(),
                            arguments.at(5).toInt());
    if (command == QLatin1String("sizes") && arguments.size() == 3)
        return sizesInHelper(arguments.at(2));
    if (command == QLatin1String("render") && arguments.size() == 6)
        return renderInHelper(arguments.at(2), arguments.at(3).toInt(), arguments.at(4).toInt(),
                              arguments.at(5).toInt());
    if (command == QLatin1String("password") && arguments.size() == 3)
        return probeInHelper(arguments.at(2));
    std::fprintf(stderr, "usage: quillo-pdf-helper [--cpu-seconds N] draw FILE PAGE WIDTH HEIGHT | render FILE PAGE WIDTH HEIGHT < PASSWORD | sizes FILE < PASSWORD | password FILE < PASSWORD\n");
    return Usage;
}

} // namespace KyPdfHelper
