#include "longdocuments.h"

#include "photopdf.h"
#include "quillotest.h"
#include "renderfixtures.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace LongDocuments {

namespace {

constexpr int kTextRepeats = 125;
constexpr int kPictures = 120;
// Large pictures at the end, which a compressed copy takes seconds to encode
// again: a copy being written is still being written when a close comes, even
// on a fast machine.
constexpr int kLargePictures = 20;

const char *const kWords[] = {"contract", "party", "clause", "signature", "witness", "payment",
                              "term", "notice", "delivery", "schedule", "annex", "liability"};

// A page of 56 lines of words and numbers, different for each kind.
QString textPage(int kind)
{
    QString page = QStringLiteral("%%MediaBox 0 0 595 842\n%%Font Helv Helvetica\n");
    for (int line = 0; line < 56; ++line) {
        QString text;
        for (int word = 0; word < 12; ++word)
            text += QString::fromLatin1(kWords[(kind * 7 + line * 5 + word) % 12]) + QLatin1Char(' ')
                    + QString::number(kind * 1000 + line * 13 + word) + QLatin1Char(' ');
        page += QStringLiteral("BT /Helv 8 Tf 36 %1 Td (%2) Tj ET\n").arg(800 - 14 * line).arg(text);
    }
    return page;
}

} // namespace

bool makeTextAndPictures(const QString &path, const QString &work)
{
    QDir folder(work);
    if (!folder.mkpath(QStringLiteral(".")))
        return false;
    const QString text = folder.filePath(QStringLiteral("text.pdf"));
    QStringList kinds;
    for (int kind = 0; kind < 8; ++kind)
        kinds << textPage(kind);
    if (!RenderFixtures::makePages(text, kinds))
        return false;
    QStringList arguments{QStringLiteral("--empty"), QStringLiteral("--pages")};
    for (int i = 0; i < kTextRepeats; ++i)
        arguments << text;
    // A picture of its own on each of these pages: a file each, which qpdf
    // copies apart.
    const auto addCopies = [&](const QString &name, bool (*make)(const QString &), int copies) {
        const QString original = folder.filePath(name + QStringLiteral(".pdf"));
        if (!make(original))
            return false;
        for (int i = 0; i < copies; ++i) {
            const QString copy = folder.filePath(QStringLiteral("%1%2.pdf").arg(name).arg(i));
            if (!QFile::exists(copy) && !QFile::copy(original, copy))
                return false;
            arguments << copy;
        }
        return true;
    };
    if (!addCopies(QStringLiteral("photo"), &PhotoPdf::make, kPictures)
        || !addCopies(QStringLiteral("large"), &PhotoPdf::makeLarge, kLargePictures))
        return false;
    arguments << QStringLiteral("--") << path;
    return QuilloTest::run(QStringLiteral("qpdf"), arguments) == 0 && QFile::exists(path);
}

} // namespace LongDocuments
