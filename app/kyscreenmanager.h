#ifndef KYSCREENMANAGER_H
#define KYSCREENMANAGER_H

#include <QObject>
#include <QMargins>
#include <QPoint>
#include <QQuickWindow>
#include <QRect>
#include <QVariantList>

// The screens a window can move to, and moving it there. Keeps no state.
// GUI thread only.
class KyScreenManager : public QObject
{
    Q_OBJECT
public:
    explicit KyScreenManager(QObject *parent = nullptr);
    ~KyScreenManager() override;

    // One entry {screenName, geometry} per screen other than the one the window
    // is on, in the application's screen order; empty for a null window.
    Q_INVOKABLE QVariantList getScreens(QQuickWindow *window) const;
    // Centres the window on the first screen named screenName (exact match).
    // A null window, an empty name or an unknown one leaves it where it is.
    Q_INVOKABLE void moveToScreen(QQuickWindow *window, const QString &screenName) const;

    // Keeps a window within the available area of its screen, title bar and
    // borders included: one larger than it shrinks to fit (not below its
    // minimum size) and is centred there; one that fits stays as it is. A
    // window not shown yet has no frame: it is fitted with the frame it will
    // likely get, and again once the window system has framed it.
    Q_INVOKABLE void fitToScreen(QQuickWindow *window) const;
    // The frame around a window: `known` once the window system has told it;
    // before that, on a platform that decorates windows, a title bar and
    // borders of the usual size.
    static QMargins expectedFrameMargins(const QMargins &known, bool decorated);
    // The frame geometry fitToScreen gives a window whose frame is `frame`.
    static QRect fittedGeometry(const QRect &available, const QRect &frame, const QSize &minimum);

    // Where a window of the given size lands when centred on screenGeometry;
    // each half is an integer division, as the window system expects.
    static QPoint centredPosition(const QRect &screenGeometry, int width, int height);
};

#endif
