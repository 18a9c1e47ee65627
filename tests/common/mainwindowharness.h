#ifndef MAINWINDOWHARNESS_H
#define MAINWINDOWHARNESS_H

#include "kymessagebox.h"
#include "kyscreenmanager.h"
#include "kyupdatemanager.h"

class QQmlApplicationEngine;
class KyWindowManager;

// The QML engine with what start-up gives the main window: the registered
// types and singletons, the context objects and the thumbnail provider.
// Singletons serve one engine per process, so a test executable makes one
// harness and shares it. Any warning of the engine fails the test (see
// qmlwarnings.h).
class MainWindowHarness
{
public:
    MainWindowHarness();
    ~MainWindowHarness();

    // Loads one main window whose document registry is docManager.
    bool loadMainWindow(QObject *docManager);

    QQmlApplicationEngine *engine() const { return m_engine; }
    KyWindowManager *windows() const { return m_windows; }

private:
    KyUpdateManager m_updateManager;
    KyScreenManager m_screenManager;
    KyMessageBox m_messageBox;
    QQmlApplicationEngine *m_engine = nullptr;
    KyWindowManager *m_windows = nullptr;
};

#endif
