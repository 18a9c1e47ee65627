import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// The home page: the files opened lately. Double-clicking one asks the window
// to open it (selectFiles).
Rectangle {
    id: root
    property string title: "主页"
    property bool selected: false
    signal selectFiles(var filePaths)

    color: KyTheme.white

    function updateFiles() {
        recentModel.clear()
        if (typeof KyFileStorageManager.getAllFiles !== "function")
            return
        for (const record of KyFileStorageManager.getAllFiles())
            recentModel.append({ filePath: record.filePath, fileName: record.fileName,
                                 openTime: record.openTime })
    }

    Component.onCompleted: updateFiles()

    ListModel { id: recentModel }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Text {
            text: "最近"
            font.pixelSize: 28
            font.bold: true
            color: KyTheme.title
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: recentModel.count > 0
            clip: true
            model: recentModel
            delegate: Rectangle {
                id: row
                required property string filePath
                required property string fileName
                required property string openTime
                width: ListView.view.width
                height: 60
                color: rowHover.hovered ? KyTheme.background : KyTheme.white
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.fileName
                    font.pixelSize: 14
                    color: KyTheme.title
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.openTime
                    font.pixelSize: 14
                    color: KyTheme.second
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: KyTheme.border
                }
                HoverHandler { id: rowHover }
                TapHandler {
                    onDoubleTapped: root.selectFiles([row.filePath])
                }
            }
        }

        Item {
            visible: recentModel.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 16
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 120
                    sourceSize: Qt.size(120, 120)
                    source: "qrc:/qml/icons/pdf_file.svg"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "暂无数据"
                    font.pixelSize: 16
                    color: KyTheme.second
                }
            }
        }
    }
}
