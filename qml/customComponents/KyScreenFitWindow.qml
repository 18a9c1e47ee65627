import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

// A dialog window laid out at a fixed size that still fits a small screen: it
// opens at that size, or as tall as the screen it opens on allows, and what it
// holds, laid out at the full size, scrolls in what the window shows. (Every
// such window is narrower than the narrowest screen it is made for, 1024
// pixels: only its height gives way.)
Window {
    id: window

    // The size the window's content is laid out at.
    property size designSize: Qt.size(640, 480)
    default property alias content: body.data

    width: designSize.width
    height: designSize.height
    maximumWidth: designSize.width
    maximumHeight: designSize.height
    minimumWidth: designSize.width
    minimumHeight: Math.min(designSize.height, 240)

    onVisibleChanged: {
        if (visible && typeof screenManager !== "undefined" && screenManager)
            screenManager.fitToScreen(window)
    }

    Flickable {
        id: view
        objectName: "screenFitView"
        anchors.fill: parent
        contentWidth: window.designSize.width
        contentHeight: window.designSize.height
        interactive: contentHeight > height || contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            policy: view.contentWidth > view.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: body
            width: window.designSize.width
            height: window.designSize.height
        }
    }
}
