#ifndef KYVIEWSTATE_H
#define KYVIEWSTATE_H

#include "kysigntype.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

class KyDocument;


// What one window's view of a document holds for itself: its zoom and its
// tool. Two windows may show one document; its pages, objects and fields are
// the document's and every window shows them, but each zooms and chooses its
// tool on its own.
//
// The document keeps one zoom and one tool of its own, which the engine-side
// code and the tool actions read. They are those of the acting view: the view
// of the window the user last pressed, wheeled or typed in (or activated). A
// view that becomes the acting one gives the document its zoom and tool; while
// it acts it follows whatever the document is told (a tool that returns to
// reading once it has placed its object, a zoom set from code) and passes its
// own changes on to the document. A view that does not act keeps its values to
// itself, and the document's changes do not reach it.
//
// GUI thread only.
class KyViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KyDocument *document READ document WRITE setDocument NOTIFY documentChanged FINAL)
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged FINAL)
    Q_PROPERTY(float renderScale READ renderScale WRITE setRenderScale NOTIFY renderScaleChanged FINAL)
    Q_PROPERTY(float lastScale READ lastScale NOTIFY renderScaleChanged FINAL)
    Q_PROPERTY(float fitWithScale READ fitWithScale WRITE setFitWithScale NOTIFY fitWithScaleChanged FINAL)
    Q_PROPERTY(KySignType::ReaderState readerType READ readerType WRITE setReaderType NOTIFY readerTypeChanged FINAL)
    Q_PROPERTY(bool acting READ isActing NOTIFY actingChanged FINAL)

public:
    explicit KyViewState(QObject *parent = nullptr);
    ~KyViewState() override;

    KyDocument *document() const { return m_document; }
    void setDocument(KyDocument *document);
    // The window the view is shown in: a press, a wheel turn or a key there
    // makes the view the acting one, and so does the window's activation.
    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);

    float renderScale() const { return m_renderScale; }
    // Rounds to two decimals and clamps to 0.1 .. 10, as the document does.
    void setRenderScale(float scale);
    float lastScale() const { return m_lastScale; }
    float fitWithScale() const { return m_fitWithScale; }
    void setFitWithScale(float scale);
    KySignType::ReaderState readerType() const { return m_readerType; }
    // A tool chosen in this view: the view acts, and the document changes
    // its tool with all that goes with it.
    void setReaderType(KySignType::ReaderState readerType);

    bool isActing() const;
    // Makes this the view the document acts for, handing it this view's zoom and tool.
    Q_INVOKABLE void act();

    // The view of the document that acts now, null when it has none.
    static KyViewState *actingView(const KyDocument *document);

signals:
    void documentChanged();
    void windowChanged();
    void renderScaleChanged(float scale);
    void fitWithScaleChanged(float scale);
    void readerTypeChanged(KySignType::ReaderState readerType);
    void actingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leaveDocument();
    void followDocumentScale();
    void followDocumentFit();
    void followDocumentTool();
    void storeScale(float scale);

    QPointer<KyDocument> m_document;
    QPointer<QWindow> m_window;
    float m_renderScale = 1.0f;
    float m_lastScale = 1.0f;
    float m_fitWithScale = 1.0f;
    KySignType::ReaderState m_readerType = KySignType::Normal;
};

#endif // KYVIEWSTATE_H
