import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The home page: the left menu ("最近", "收藏") and the table of recent or
// starred files. Opening is the window's work: the page hands the chosen keys
// on as selectFiles.
Rectangle {
    id: root
    property string title: "主页"
    property bool selected: false
    property alias currentIndex: menu.currentIndex
    property alias tabIndex: table.tabIndex
    readonly property alias fileTable: table

    signal selectFiles(var filePaths)

    color: KyTheme.white

    function updateFiles() {
        table.loadAllFiles()
    }

    ListView {
        id: menu
        objectName: "homeMenu"
        width: 216
        height: parent.height
        topMargin: 8
        interactive: false
        model: ["最近", "收藏"]
        delegate: Item {
            id: menuRow
            required property string modelData
            required property int index
            width: menu.width
            height: 49
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                radius: 8
                color: menu.currentIndex === menuRow.index ? KyTheme.homeMenuCurrent
                     : (rowHover.hovered ? KyTheme.background : KyTheme.transparent)
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: menuRow.modelData
                    font.pixelSize: 14
                    color: KyTheme.title
                }
            }
            HoverHandler { id: rowHover }
            TapHandler {
                onTapped: {
                    if (menu.currentIndex === menuRow.index)
                        return
                    menu.currentIndex = menuRow.index
                    table.tabIndex = menuRow.index
                }
            }
        }
    }

    Rectangle {
        x: menu.width
        width: 1
        height: parent.height
        color: KyTheme.dividers
    }

    KyHomeFileTableView {
        id: table
        objectName: "homeFileTable"
        x: menu.width + 1
        width: parent.width - x
        height: parent.height
        onOpenFileFromFilePath: (filePaths) => root.selectFiles(filePaths)
    }
}
