#ifndef KYWINDOW_H
#define KYWINDOW_H

#include <QQuickWindow>

// The program's own top-level Quick window type: a plain QQuickWindow with no
// parent and no behaviour of its own. The application's windows are built from
// QML today; this is the type a window made from C++ takes.
class KyWindow : public QQuickWindow
{
    Q_OBJECT
public:
    KyWindow();
    ~KyWindow() override;
};

#endif
