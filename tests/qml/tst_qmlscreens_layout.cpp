#include "quillotest.h"

#include "clippedtext.h"
#include "kyappsettings.h"
#include "kydocument.h"
#include "kymupdfmanager.h"
#include "kysigntype.h"
#include "kyusermodel.h"
#include "mainwindowharness.h"
#include "mainwindowtab.h"
#include "outsidetools.h"
#include "quickitems.h"
#include "screengrab.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>

// Every window and popup of the program, shown on a small laptop screen and on
// a large one, lets the user read each of its texts whole: nothing is elided,
// nothing is cut by the edge of what holds it, and no tooltip hides the button
// it explains. With QUILLO_SCREENSHOT_DIR set, each view is kept there as a PNG
// (scripts/screenshots.sh), named layout-<screen>-<view>.
class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void textsFit_data();
    void textsFit();
    void comboListsFit_data();
    void comboListsFit();
    void tooltipsLeaveTheirButtonsFree_data();
    void tooltipsLeaveTheirButtonsFree();

private:
    // The windows a view shows; the main window is always looked at too.
    using Opener = std::function<QList<QQuickWindow *>(LayoutTest *)>;
    static QHash<QString, Opener> &views();
    // One row per screen and view; menus only where asked for.
    static void addRows(bool withMenus);

    void resizeMainWindow(const QSize &size);
    QObject *menuBar() const { return m_window->property("menuBar").value<QObject *>(); }
    // Opens the menu bar's menu at index with a click on its title.
    QObject *openMenu(int index);
    // Opens the submenu of the entry of `menu` with the title, by hovering the entry.
    QObject *openSubMenu(QObject *menu, const QString &title);
    QQuickWindow *openWindowFile(const QString &file, const QVariantMap &properties = {});
    QQuickWindow *openPageOperation(const char *function, const QVariant &argument = QVariant());
    void selectTab(int index);
    void closeEverything();
    QStringList faultsOf(const QList<QQuickWindow *> &windows) const;

    QTemporaryDir m_dir;
    MainWindowHarness *m_harness = nullptr;
    QQuickWindow *m_window = nullptr;
    KyDocument *m_doc = nullptr;
    QObject *m_ops = nullptr;
    QList<QObject *> m_made;
    // The kinds of button whose tooltip a hover showed, and how often each was
    // hovered, over the screens so far.
    QSet<QString> m_hoverChecked;
    QHash<QString, int> m_hoverTries;
};

static const QList<QSize> kScreens { QSize(1366, 768), QSize(1600, 1000) };

void LayoutTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    // A file of an everyday name, and one with an open password.
    const QString plain = m_dir.filePath(QStringLiteral("采购合同 2026 最终版.pdf"));
    QVERIFY(QuilloTest::makePdf(plain, 3));
    const QString locked = m_dir.filePath(QStringLiteral("年度预算审批表.pdf"));
    QVERIFY(OutsideTools::encryptPdf(plain, locked, "user", "owner"));

    m_harness = new MainWindowHarness;
    QVERIFY(m_harness->loadMainWindow(KyMupdfManager::instance()));
    m_window = qobject_cast<QQuickWindow *>(m_harness->engine()->rootObjects().constLast());
    QVERIFY(m_window);
    QMetaObject::invokeMethod(m_window, "openFile", Q_ARG(QVariant, QUrl::fromLocalFile(locked).toString()), Q_ARG(QVariant, "user"),
                              Q_ARG(QVariant, false), Q_ARG(QVariant, QString()));
    m_doc = MainWindowTab::open(m_window, plain);
    QVERIFY(m_doc && m_doc->isOpened());
    QVERIFY(KyMupdfManager::instance()->getDocWithFileUrl(QUrl::fromLocalFile(locked)));

    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/KyPageOperations.qml")));
    m_ops = component.createWithInitialProperties({ { "document", QVariant::fromValue(m_doc) },
                                                    { "hostWindow", QVariant::fromValue(m_window) },
                                                    { "reportsFailures", false } });
    QVERIFY2(m_ops, qPrintable(component.errorString()));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void LayoutTest::cleanupTestCase()
{
    delete m_ops;
    QTest::qWait(300);
    delete m_harness;
}

void LayoutTest::closeEverything()
{
    // Open menus and popups of the main window go with Escape, as for a user.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_window, Qt::Key_Escape);
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window != m_window && window->isVisible())
            window->close();
    }
    qDeleteAll(m_made);
    m_made.clear();
    m_doc->setReaderType(KySignType::Normal);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}

void LayoutTest::cleanup()
{
    closeEverything();
    KyAppSettings::instance()->user()->clear();
}

void LayoutTest::resizeMainWindow(const QSize &size)
{
    m_window->setWidth(size.width());
    m_window->setHeight(size.height());
    QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(size));
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window, QuilloTest::kPatientWaitMs));
}

void LayoutTest::selectTab(int index)
{
    QMetaObject::invokeMethod(m_window, "updateSelection", Q_ARG(QVariant, index));
    QTest::qWait(100);
}

QObject *LayoutTest::openMenu(int index)
{
    QQuickItem *title = nullptr;
    QMetaObject::invokeMethod(menuBar(), "refreshStates", Q_ARG(QVariant, true));
    QMetaObject::invokeMethod(menuBar(), "itemAt", Q_RETURN_ARG(QQuickItem *, title), Q_ARG(int, index));
    if (!title)
        return nullptr;
    const QPoint centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    QObject *menu = title->property("menu").value<QObject *>();
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre, 800);
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 1000))
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre, 800);
    if (!QTest::qWaitFor([menu] { return menu->property("opened").toBool(); }, 2000))
        return nullptr;
    return menu;
}

QObject *LayoutTest::openSubMenu(QObject *menu, const QString &title)
{
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        QObject *sub = item ? item->property("subMenu").value<QObject *>() : nullptr;
        if (!sub || item->property("text").toString() != title)
            continue;
        // Resting on the entry opens its submenu; a click does too.
        const QPoint on = item->mapToScene(QPointF(20, item->height() / 2)).toPoint();
        QTest::mouseMove(m_window, on);
        if (!QTest::qWaitFor([sub] { return sub->property("opened").toBool(); }, 1000))
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, on, 100);
        if (QTest::qWaitFor([sub] { return sub->property("opened").toBool(); }, 2000))
            return sub;
    }
    return nullptr;
}

QQuickWindow *LayoutTest::openWindowFile(const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(m_harness->engine(), QUrl(QStringLiteral("qrc:/qml/") + file));
    if (!component.isReady()) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    QVariantMap given = properties;
    given.insert(QStringLiteral("transientParent"), QVariant::fromValue<QObject *>(m_window));
    QObject *made = component.createWithInitialProperties(given);
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        qWarning().noquote() << file << component.errorString();
        delete made;
        return nullptr;
    }
    m_made.append(window);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs))
        return nullptr;
    QTest::qWait(100);
    return window;
}

QQuickWindow *LayoutTest::openPageOperation(const char *function, const QVariant &argument)
{
    QVariant made;
    if (argument.isValid())
        QMetaObject::invokeMethod(m_ops, function, Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, argument));
    else
        QMetaObject::invokeMethod(m_ops, function, Q_RETURN_ARG(QVariant, made));
    auto *window = qobject_cast<QQuickWindow *>(made.value<QObject *>());
    if (!window || !QTest::qWaitForWindowExposed(window, QuilloTest::kPatientWaitMs))
        return nullptr;
    QTest::qWait(100);
    return window;
}

QStringList LayoutTest::faultsOf(const QList<QQuickWindow *> &windows) const
{
    QStringList faults;
    QList<QQuickWindow *> all = windows;
    if (!all.contains(m_window))
        all.prepend(m_window);
    for (QQuickWindow *window : all) {
        const QString title = window->title();
        for (const QString &fault : ClippedText::find(window))
            faults.append(QStringLiteral("[%1] %2").arg(title, fault));
    }
    return faults;
}

QHash<QString, LayoutTest::Opener> &LayoutTest::views()
{
    static QHash<QString, Opener> table;
    if (!table.isEmpty())
        return table;
    const auto window = [](const QString &file, QVariantMap properties = {}) {
        return [file, properties](LayoutTest *t) -> QList<QQuickWindow *> {
            QVariantMap given = properties;
            given.insert(QStringLiteral("document"), QVariant::fromValue(t->m_doc));
            QQuickWindow *made = t->openWindowFile(file, given);
            return made ? QList<QQuickWindow *>{ made } : QList<QQuickWindow *>{ nullptr };
        };
    };
    const auto pageOperation = [](const char *function, QVariant argument = QVariant()) {
        return [function, argument](LayoutTest *t) -> QList<QQuickWindow *> {
            return { t->openPageOperation(function, argument) };
        };
    };
    table.insert(QStringLiteral("home"), [](LayoutTest *t) -> QList<QQuickWindow *> {
        t->selectTab(0);
        return {};
    });
    table.insert(QStringLiteral("reader"), [](LayoutTest *t) -> QList<QQuickWindow *> {
        t->selectTab(2);
        return {};
    });
    const QStringList menus { "program", "file", "edit", "view", "sign", "window", "help" };
    for (int i = 0; i < menus.size(); ++i) {
        table.insert(QStringLiteral("menu-") + menus.at(i), [i](LayoutTest *t) -> QList<QQuickWindow *> {
            t->selectTab(2);
            if (!t->openMenu(i))
                return { nullptr };
            return {};
        });
    }
    table.insert(QStringLiteral("menu-file-insert"), [](LayoutTest *t) -> QList<QQuickWindow *> {
        t->selectTab(2);
        QObject *file = t->openMenu(1);
        if (!file || !t->openSubMenu(file, QStringLiteral("插入页面")))
            return { nullptr };
        return {};
    });
    // A crop frame drawn on the first page with the mouse.
    table.insert(QStringLiteral("crop-frame"), [](LayoutTest *t) -> QList<QQuickWindow *> {
        t->selectTab(2);
        t->m_doc->setReaderType(KySignType::EditCrop);
        QTest::qWait(300);
        QList<QQuickItem *> all;
        QuickItems::collect(t->m_window->contentItem(), &all);
        for (QQuickItem *layer : all) {
            if (layer->objectName() != QStringLiteral("pageEditLayer") || !layer->isVisible())
                continue;
            const QPoint from = layer->mapToScene(QPointF(layer->width() * 0.2, layer->height() * 0.1)).toPoint();
            const QPoint to = layer->mapToScene(QPointF(layer->width() * 0.7, layer->height() * 0.3)).toPoint();
            QTest::mousePress(t->m_window, Qt::LeftButton, Qt::NoModifier, from);
            for (int step = 1; step <= 4; ++step)
                QTest::mouseMove(t->m_window, from + (to - from) * step / 4);
            QTest::mouseRelease(t->m_window, Qt::LeftButton, Qt::NoModifier, to);
            if (QTest::qWaitFor([t] { return !t->m_doc->getSignDataWithPage(0).isEmpty(); }, 2000))
                return {};
            break;
        }
        return { nullptr };
    });
    table.insert(QStringLiteral("watermark"), window(QStringLiteral("KyWaterSetWindow.qml")));
    table.insert(QStringLiteral("header-footer"), window(QStringLiteral("KyHeaderFooterSetWindow.qml")));
    table.insert(QStringLiteral("about"), window(QStringLiteral("KyAboutApplication.qml")));
    table.insert(QStringLiteral("preferences"), window(QStringLiteral("KyPreferences.qml")));
    table.insert(QStringLiteral("preferences-signatures"), window(QStringLiteral("KyPreferences.qml"),
                                                                  { { "leftIndex", 1 } }));
    table.insert(QStringLiteral("login"), window(QStringLiteral("KyCommonLogin.qml")));
    table.insert(QStringLiteral("add-signature"), window(QStringLiteral("KyAddSign.qml")));
    table.insert(QStringLiteral("password"), window(QStringLiteral("KyPasswordSetWindow.qml")));
    table.insert(QStringLiteral("crop"), pageOperation("openCrop", QVariant::fromValue<QObject *>(nullptr)));
    table.insert(QStringLiteral("rotate"), pageOperation("openRotate"));
    table.insert(QStringLiteral("delete"), pageOperation("openDelete"));
    table.insert(QStringLiteral("blank-page"), pageOperation("openBlankPage"));
    table.insert(QStringLiteral("compress"), pageOperation("openCompress"));
    return table;
}

void LayoutTest::addRows(bool withMenus)
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("view");
    QStringList names = views().keys();
    names.sort();
    for (const QSize &screen : kScreens) {
        for (const QString &name : names) {
            if (!withMenus && name.startsWith(QStringLiteral("menu-")))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3").arg(screen.width()).arg(screen.height()).arg(name)))
                << screen << name;
        }
    }
}

void LayoutTest::textsFit_data()
{
    addRows(true);
}

void LayoutTest::textsFit()
{
    QFETCH(QSize, screen);
    QFETCH(QString, view);
    resizeMainWindow(screen);
    const QList<QQuickWindow *> windows = views().value(view)(this);
    QVERIFY2(!windows.contains(nullptr), qPrintable(view + " did not open"));
    QTest::qWait(150);
    const QString shot = QStringLiteral("layout-%1x%2-%3").arg(screen.width()).arg(screen.height()).arg(view);
    for (int i = 0; i < windows.size(); ++i)
        ScreenGrab::grab(windows.at(i), i == 0 ? shot : shot + QString::number(i), 0);
    if (windows.isEmpty())
        ScreenGrab::grab(m_window, shot, 0);
    const QStringList faults = faultsOf(windows);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void LayoutTest::comboListsFit_data()
{
    // A menu holds no choice box.
    addRows(false);
}

void LayoutTest::comboListsFit()
{
    QFETCH(QSize, screen);
    QFETCH(QString, view);
    resizeMainWindow(screen);
    QList<QQuickWindow *> windows = views().value(view)(this);
    QVERIFY2(!windows.contains(nullptr), qPrintable(view + " did not open"));
    if (windows.isEmpty())
        windows.append(m_window);
    QStringList faults;
    for (QQuickWindow *window : windows) {
        QList<QQuickItem *> all;
        QuickItems::collect(window->contentItem(), &all);
        for (QQuickItem *box : all) {
            if (!box->inherits("QQuickComboBox") || !box->isVisible() || !box->isEnabled())
                continue;
            QObject *popup = box->property("popup").value<QObject *>();
            if (!popup)
                continue;
            QMetaObject::invokeMethod(popup, "open");
            if (!QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, 2000)) {
                faults.append(box->objectName() + QStringLiteral(": its list did not open"));
                continue;
            }
            QTest::qWait(50);
            for (const QString &fault : ClippedText::find(window))
                faults.append(QStringLiteral("[%1 list of %2] %3").arg(window->title(), box->objectName(), fault));
            QMetaObject::invokeMethod(popup, "close");
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void LayoutTest::tooltipsLeaveTheirButtonsFree_data()
{
    QTest::addColumn<QSize>("screen");
    for (const QSize &screen : kScreens)
        QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()))) << screen;
}

// The kind of button an item is, for its hover check: its QML component, or
// for an item declared inline with a tooltip of its own, that item.
static QString buttonKind(const QQuickItem *button)
{
    QString type = QString::fromLatin1(button->metaObject()->className());
    const int qmlSuffix = type.indexOf(QLatin1String("_QML"));
    if (qmlSuffix > 0)
        return type.left(qmlSuffix);
    return type + QLatin1Char(' ') + button->objectName();
}

// The popup of a tooltip: a lazy one's once made, the window's shared one for
// an attached one.
static QObject *popupOf(QObject *tip)
{
    if (tip->objectName() == QLatin1String("lazyToolTip"))
        return tip->property("item").value<QObject *>();
    if (tip->inherits("QQuickToolTipAttached"))
        return tip->property("toolTip").value<QObject *>();
    return tip;
}

// Whether the tooltip is open over the item it explains (a closing one fades
// out for a while after it is no longer visible).
static bool toolTipShown(QObject *tip, QQuickItem *button)
{
    QObject *popup = popupOf(tip);
    if (!popup || !popup->property("visible").toBool())
        return false;
    const auto *over = popup->property("parent").value<QQuickItem *>();
    return over == button || over == tip;
}

// Shows a tooltip at once (its delay set aside) or hides it again, without
// touching the bindings that show it on a hover. A lazy tooltip is made first.
static void showToolTip(QObject *tip, bool show)
{
    if (tip->objectName() == QLatin1String("lazyToolTip")) {
        tip->setProperty("active", true);
        tip = tip->property("item").value<QObject *>();
        if (!tip)
            return;
    }
    if (show) {
        const QVariant delay = tip->property("delay");
        tip->setProperty("delay", 0);
        tip->setProperty("visible", true);
        tip->setProperty("delay", delay);
    } else {
        tip->setProperty("visible", false);
    }
}

void LayoutTest::tooltipsLeaveTheirButtonsFree()
{
    QFETCH(QSize, screen);
    resizeMainWindow(screen);
    selectTab(2);
    // Every item of the reader, its bars and the bars of the editing tools that
    // explains itself with a tooltip (attached, or one of its own) shows it. Where
    // a tooltip lies does not depend on the pointer, so each is shown by setting
    // it visible; the hover that shows it after its delay is checked once for
    // each kind of button.
    QStringList faults;
    int shown = 0;
    for (int tool : { int(KySignType::Normal), int(KySignType::EditText), int(KySignType::AnnotRect),
                      int(KySignType::FormEdit) }) {
        m_doc->setReaderType(KySignType::ReaderState(tool));
        QTest::qWait(200);
        QList<QQuickItem *> all;
        QuickItems::collect(m_window->contentItem(), &all);
        for (QQuickItem *button : all) {
            // A lazy tooltip's loader is looked at through the button it fills.
            if (!button->isVisible() || button->width() <= 0 || button->inherits("QQuickPopupItem")
                || button->objectName() == QLatin1String("lazyToolTip"))
                continue;
            QObject *tip = nullptr;
            for (QObject *child : button->children()) {
                // A tooltip of the reader's bars is made on the first hover.
                if ((child->inherits("QQuickToolTipAttached") || child->inherits("QQuickToolTip")
                     || child->objectName() == QLatin1String("lazyToolTip"))
                    && !child->property("text").toString().isEmpty())
                    tip = child;
            }
            const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            if (!tip || !QRectF(0, 0, m_window->width(), m_window->height()).contains(box.center()))
                continue;
            const QString kind = buttonKind(button);
            const auto shownOver = [tip, button] { return toolTipShown(tip, button); };
            // Under an X server a hover now and then goes unanswered: up to four
            // buttons of a kind on each screen are tried, and a kind counts as
            // a fault when no hover showed its tooltip on any screen.
            if (!m_hoverChecked.contains(kind) && m_hoverTries[kind]++ < 4 * (kScreens.indexOf(screen) + 1)) {
                QTest::mouseMove(m_window, QPoint(1, 1));
                QTest::qWait(20);
                QTest::mouseMove(m_window, box.center().toPoint());
                const bool hovered = QTest::qWaitFor(shownOver, 1500);
                if (hovered) {
                    m_hoverChecked.insert(kind);
                    ++shown;
                    faults.append(ClippedText::popupsOverTheirItem(m_window));
                }
                QTest::mouseMove(m_window, QPoint(1, 1));
                if (!QTest::qWaitFor([&] { return !shownOver(); }, 2000))
                    faults.append(kind + QStringLiteral(": its tooltip stayed after the pointer left"));
                if (hovered)
                    continue;
            }
            showToolTip(tip, true);
            if (!QTest::qWaitFor(shownOver, 1000)) {
                faults.append(kind + QStringLiteral(" \"") + tip->property("text").toString()
                              + QStringLiteral("\": its tooltip did not show"));
                continue;
            }
            ++shown;
            faults.append(ClippedText::popupsOverTheirItem(m_window));
            showToolTip(tip, false);
            QTRY_VERIFY(!shownOver());
        }
    }
    QTest::mouseMove(m_window, QPoint(1, 1));
    QStringList kinds(m_hoverChecked.cbegin(), m_hoverChecked.cend());
    kinds.sort();
    qInfo().noquote() << shown << "tooltips shown; shown by a hover on:" << kinds.join(QStringLiteral(", "));
    QVERIFY2(shown > 5, qPrintable(QString::number(shown)));
    if (screen == kScreens.constLast()) {
        // Under an X server (scripts/screenshots.sh) the pointer of the server
        // itself now and then takes a bar's hover away: there it is only said.
        const bool strict = QGuiApplication::platformName() == QLatin1String("offscreen");
        for (auto tried = m_hoverTries.cbegin(); tried != m_hoverTries.cend(); ++tried) {
            if (m_hoverChecked.contains(tried.key()))
                continue;
            if (strict)
                faults.append(tried.key() + QStringLiteral(": hovering showed no tooltip"));
            else
                qWarning().noquote() << tried.key() << "hovering showed no tooltip";
        }
    }
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QUILLO_TEST_MAIN(LayoutTest)
#include "tst_qmlscreens_layout.moc"
