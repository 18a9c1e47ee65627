/*
 * Construction and destruction add nothing to what QQuickWindow does itself.
 */
#include "kywindow.h"

KyWindow::KyWindow()
    : QQuickWindow()
{
}

KyWindow::~KyWindow() = default;
