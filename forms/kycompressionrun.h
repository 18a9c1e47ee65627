#ifndef KYCOMPRESSIONRUN_H
#define KYCOMPRESSIONRUN_H

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

// Writes a document's compressed copy from the bytes of its file, on a
// thread of the program's pool when started, with an engine context of its
// own: the window goes on meanwhile, and the document that asked for it may
// go before it ends. A run given up stops between two pages and writes
// nothing; the copy is written through a temporary file and a rename, so the
// target is either the whole copy or as it was.
class KyCompressionRun
{
public:
    // All the run needs, taken from the document on its thread beforehand.
    struct Job
    {
        QByteArray bytes;
        QByteArray sourcePath;
        QByteArray targetPath;
        QByteArray password;
        // The password the user last gave for the file, tried when the file
        // asks for one that `password` is not.
        QByteArray remembered;
        float quality = 0.5f;
        // The size of the document's file, which the copy must be smaller
        // than: the bytes hold more than the file when the document's unsaved
        // edits were written into them. The bytes' own size when not known.
        qint64 fileSize = -1;
        qint64 sizeToBeat() const { return fileSize > 0 ? fileSize : bytes.size(); }
    };
    // The engine's result (0 written, 1 not smaller, -5 no password known
    // opens the file, -6 given up, else -1) and the writer's reason.
    struct Outcome
    {
        int result = -1;
        int errorNumber = 0;
        QString message;
    };
    using Done = std::function<void(const Outcome &)>;

    // Writes the copy on the calling thread; stop, when given, is looked at
    // between two pages. Any thread.
    static Outcome run(const Job &job, const std::atomic<bool> *stop = nullptr);

    // Starts the run on the pool; done is called through receiver's event
    // queue, unless the run was given up first.
    static std::shared_ptr<KyCompressionRun> start(Job job, QObject *receiver, Done done);

    // Stops the run at its next page and drops its answer; returns at once.
    // The receiver's thread.
    void giveUp();

private:
    KyCompressionRun() = default;
    void finish(const Outcome &outcome);

    std::atomic<bool> m_stop { false };
    QMutex m_mutex;
    // Null once given up. Under m_mutex.
    QObject *m_receiver = nullptr;
    Done m_done;
};

#endif
