#ifndef KYSTAMPPROBE_H
#define KYSTAMPPROBE_H

#include "kyenginejob.h"

#include <memory>

// Whether an opened file's pages hold watermarks or headers/footers of their
// own, read from every page's content. The probe runs on a thread and an
// engine document of its own, read from the same bytes, so it never holds the
// engine lock of the document the window shows; it finds every page once by
// its object number and lets go of what it parsed as it goes, so a document of
// any length costs a bounded amount of memory and a time linear in its pages.
// What take() gives are the KY_STAMP_WATERMARK and KY_STAMP_HEADER_FOOTER bits
// of what the pages hold.
class KyStampProbe : public KyEngineJob<int>
{
public:
    // Starts probing a document read from bytes (the probe keeps bytes of its
    // own), authenticated with password; or, when reading the file again costs
    // too much, the shown document, under its lock (see KyEngineJobBase). Null
    // when no thread could start. Dropping the probe stops it between its
    // steps and waits for its thread; whenDone() calls back on that thread,
    // take() waits on the caller's.
    static std::shared_ptr<KyStampProbe> start(ky_document_bytes *bytes, const QByteArray &magic,
                                               const QByteArray &password, Shown shown = Shown());

private:
    KyStampProbe() = default;
    static int probe(fz_context *ctx, fz_document *document, KyEngineJobBase &job);
};

#endif
