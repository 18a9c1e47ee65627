#include "realxwindow.h"

#include "realxserver.h"

#include <QMargins>
#include <QRect>
#include <QTest>
#include <QWindow>

namespace RealXWindow {

bool maximise(const RealXServer &x, QWindow *window)
{
    const auto maximised = [window] { return window->width() >= 1500 && window->height() >= 900; };
    for (int attempt = 0; attempt < 3 && !maximised(); ++attempt) {
        QRect frame;
        QMargins margins;
        for (int still = 0, i = 0; still < 3 && i < 50; ++i) {
            QTest::qWait(100);
            still = window->frameGeometry() == frame && window->frameMargins() == margins ? still + 1 : 0;
            frame = window->frameGeometry();
            margins = window->frameMargins();
        }
        if (!x.click(QPoint(frame.center().x(), frame.top() + margins.top() / 2), 2))
            return false;
        for (int i = 0; i < 30 && !maximised(); ++i)
            QTest::qWait(100);
    }
    return maximised();
}

} // namespace RealXWindow
