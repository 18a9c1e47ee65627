import QtQuick
import QtQuick.Controls
import KyPdf 1.0

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 1280
    height: 800
    visible: true
    title: "Quillo"
    color: KyTheme.windowBackground

    ListModel {
        id: tabModel
        objectName: "tabModel"
    }

    Connections {
        target: KyMupdfManager
        function onFileOpened(filePath) {
            console.log("open requested:", filePath)
        }
    }

    Label {
        anchors.centerIn: parent
        text: "Quillo"
        color: KyTheme.textColor
        font.pixelSize: 24
    }
}
