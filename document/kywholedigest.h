#ifndef KYWHOLEDIGEST_H
#define KYWHOLEDIGEST_H

#include "rv_file_identity.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <memory>

// The digest of a document's whole file, taken on a pool thread once the
// document has read it: a save then tells a file another program only touched
// (a backup or sync program that sets its time) from one it wrote. A large
// file is read as pages need it, so that what it held at the open can only be
// known this way; the file is read through a descriptor of its own, and the
// digest is kept only when the file kept its time and size throughout.
class KyWholeDigest
{
public:
    // Starts taking the digest of the file at `path`, which `identity` describes.
    static std::shared_ptr<KyWholeDigest> start(const QString &path, const rv_file_identity &identity);

    // Waits for the digest (the windows keep painting meanwhile) and puts it
    // into *identity when it is of the file *identity describes. GUI thread.
    void applyTo(rv_file_identity *identity);
    // Whether the digest was taken, or found not to be had.
    bool isDone();
    // The digest is no longer wanted (the document read its file again, or
    // closed): the reading stops at its next step.
    void stop();

private:
    KyWholeDigest(const QString &path, const rv_file_identity &identity);
    void take();
    void wait();

    const QString m_path;
    rv_file_identity m_identity;
    QMutex m_lock;
    QWaitCondition m_finished;
    bool m_done = false;
    int m_stop = 0;
};

#endif
