#ifndef KYFIELDPICTUREWORKER_H
#define KYFIELDPICTUREWORKER_H

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QWeakPointer>

#include <functional>
#include <thread>

class KyFormModel;

// Draws the pictures of the fields the views show as pictures (signed
// signatures, image buttons) on a thread of its own, one at a time in the
// order asked, so that reading a document's fields never draws on the
// window's thread. The drawing itself is the document's (it takes the engine
// lock for as long as it reads the widget); what was drawn waits in the
// worker until the document takes it.
class KyFieldPictureWorker
{
public:
    // One field's picture: the field on page with the object number, drawn
    // into the PNG file at path. run is the document's count of readings of
    // its fields when it was asked; form the model that shows it.
    struct Request
    {
        int page = -1;
        int objNum = 0;
        QString path;
        quint64 run = 0;
        QWeakPointer<KyFormModel> form;
    };
    // A request the worker is done with, and whether its file was written.
    struct Drawn
    {
        Request request;
        bool written = false;
    };
    // Draws a request's picture into its file; true when written. Worker's thread.
    using Draw = std::function<bool(const Request &request)>;
    // Tells that a picture is done and waits to be taken. Worker's thread.
    using Notify = std::function<void()>;

    KyFieldPictureWorker(Draw draw, Notify notify);
    // Drops what is queued and waits for the picture in hand.
    ~KyFieldPictureWorker();

    KyFieldPictureWorker(const KyFieldPictureWorker &) = delete;
    KyFieldPictureWorker &operator=(const KyFieldPictureWorker &) = delete;

    // Queues a picture. Any thread.
    void enqueue(const Request &request);
    // Forgets what is queued; the picture in hand is still delivered. Any thread.
    void dropQueued();
    // Whether a picture is queued or in hand. Any thread.
    bool busy() const;
    // Returns once nothing is queued or in hand: every picture asked for
    // before is done. Any thread but the worker's.
    void waitForIdle() const;
    // The pictures done since the last call, in the order asked. Any thread.
    QList<Drawn> takeDrawn();

private:
    void run();

    const Draw m_draw;
    const Notify m_notify;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QList<Request> m_queue;   // under m_mutex
    QList<Drawn> m_drawn;     // under m_mutex
    bool m_inHand = false;    // under m_mutex
    bool m_stopping = false;  // under m_mutex
    std::thread m_thread;
};

#endif
