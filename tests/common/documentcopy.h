#ifndef DOCUMENTCOPY_H
#define DOCUMENTCOPY_H

#include "ky_context.h"
#include "kydocument.h"

#include <QFile>
#include <QUrl>

#include <memory>

// Opens a copy of source made at copy, so that a test may save over it; null
// when the copy cannot be made or does not open without a password.
inline std::unique_ptr<KyDocument> openDocumentCopy(const QString &source, const QString &copy)
{
    if (!QFile::copy(source, copy))
        return nullptr;
    auto doc = std::make_unique<KyDocument>(baseContext(), nullptr);
    if (doc->openDocument(QUrl::fromLocalFile(copy), QString()) != 1)
        return nullptr;
    return doc;
}

#endif
