#ifndef KYSTARTUP_H
#define KYSTARTUP_H

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QQmlApplicationEngine;
class QQmlComponent;
class QQmlEngine;
class KyUpdateManager;

// The steps of start-up that main() runs in order, kept here so tests run them too.
namespace KyStartup {

// Application version, organisation and default locale.
void setIdentity();

// Registers the QML types of "KyPdf" 1.0, then the singletons (each created
// right before its registration) and the uncreatable profile type of "App" 1.0.
void registerQmlTypes(KyUpdateManager *updateManager);

// The files of an argument list (element 0 is the program itself) to open, as
// canonical file URLs in argument order: files whose content is a PDF's (see
// KyCommandLineFiles). "varnel://" arguments are skipped.
QList<QUrl> filesToAnnounce(const QStringList &arguments);

// Emits fileOpened on the engine manager for each file of the argument list
// to open; the others are named, each with its reason, in one message box
// once the event loop runs.
void announceFiles(const QStringList &arguments);

// The application's QML engine, set by main() as soon as it exists.
void setQmlEngine(QQmlApplicationEngine *engine);
QQmlApplicationEngine *qmlEngine();

// Work to do when the event loop has ended, before the engine manager closes the
// documents (the render worker stops here, so no job runs while they close).
void addShutdownStep(std::function<void()> step);
// Runs the shutdown steps in the order they were added, then closes all documents.
void shutdown();

// Where the main window's QML lives.
inline constexpr const char *kMainQml = "qrc:/qml/Main.qml";
// The main window to load: kMainQml, or the file named by QUILLO_MAIN_QML, which
// tests use to check how start-up ends when the window cannot be made.
QUrl mainQmlUrl();

// Starts loading the main window's types on the engine's loader thread and
// returns at once. Loading the window (QQmlApplicationEngine::load of
// mainQmlUrl()) then waits only for what is left; the component is let go after it.
std::unique_ptr<QQmlComponent> beginLoadingWindow(QQmlEngine *engine);

// Lays out a line of the window's first texts at the sizes it uses most, so that
// the fonts for them (the Chinese ones through the fallback search) are found
// and their glyphs measured. Font caches are each thread's own: call it on the
// GUI thread, while the window's types load.
void prepareWindowText();

} // namespace KyStartup

#endif
