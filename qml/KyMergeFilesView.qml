import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"
import "KyFileText.js" as FileText

// The page of a merge tab ("合并文件"): the files collected for merging, as a
// grid of first-page pictures or as a list, in merge order. Files are added
// from a file dialog or the clipboard, reordered by dragging and removed with
// their delete button; "合并" hands the list to the window.
Rectangle {
    id: root
    objectName: "mergeFilesView"
    // The window's list of entries (filePath, fileName, fileSize, fileTime).
    property var fileMergeModel
    // The merge target's URL text.
    property string tempFilePath: ""
    property bool gridMode: true
    property int selectedIndex: -1
    property int draggedIndex: -1
    property int thumbSize: 200
    readonly property int fileCount: fileMergeModel ? fileMergeModel.count : 0

    signal cancelClick()
    signal addFromFile()
    signal addFromClipboard()
    signal mergeFile(var filePaths, string tempFilePath)

    color: KyTheme.background

    function filePaths() {
        const paths = []
        for (let i = 0; i < fileCount; ++i)
            paths.push(fileMergeModel.get(i).filePath)
        return paths
    }

    function removeAt(index) {
        if (index < 0 || index >= fileCount)
            return
        fileMergeModel.remove(index)
        if (selectedIndex > index || selectedIndex >= fileCount)
            selectedIndex = Math.min(selectedIndex - 1, fileCount - 1)
        if (selectedIndex < 0 && fileCount > 0)
            selectedIndex = 0
    }

    // Moves the dragged file to the position under the pointer.
    function dragTo(view, item, x, y) {
        const point = item.mapToItem(view.contentItem, x, y)
        const to = view.indexAt(point.x, point.y)
        if (draggedIndex < 0 || to < 0 || to === draggedIndex)
            return
        fileMergeModel.move(draggedIndex, to, 1)
        draggedIndex = to
        selectedIndex = to
    }

    function thumbSource(filePath) {
        return "image://pdfthumb/" + encodeURIComponent(FileText.localPath(filePath)) + "?width=320&height=320"
    }

    // --- The bar --------------------------------------------------------------

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: KyTheme.white

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "合并文件"
            font.pixelSize: 16
            font.bold: true
            color: KyTheme.title
        }

        Row {
            anchors.centerIn: parent
            spacing: 8
            KyDialogButton {
                objectName: "gridModeButton"
                text: "网格"
                width: 56
                primary: root.gridMode
                onClicked: root.gridMode = true
            }
            KyDialogButton {
                objectName: "listModeButton"
                text: "列表"
                width: 56
                primary: !root.gridMode
                onClicked: root.gridMode = false
            }
            Slider {
                objectName: "thumbSlider"
                visible: root.gridMode
                width: 120
                height: 32
                from: 64
                to: 320
                value: root.thumbSize
                onMoved: root.thumbSize = value
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            KyDialogButton {
                id: addButton
                objectName: "addFilesButton"
                text: "添加文件..."
                width: 96
                onClicked: addMenu.open()
                KyPopMenu {
                    id: addMenu
                    y: addButton.height + 4
                    width: 128
                    menuModel: [
                        { text: "添加文件...", action: () => root.addFromFile() },
                        { text: "从剪贴板添加...", action: () => root.addFromClipboard() }
                    ]
                }
            }
            KyDialogButton {
                objectName: "closeMergeButton"
                text: "关闭"
                // Closes the tab as its close button does, during the merge
                // too, which the tab takes with it.
                readonly property bool closesWhileBusy: true
                onClicked: root.cancelClick()
            }
            KyDialogButton {
                objectName: "mergeButton"
                text: "合并"
                primary: true
                enabled: root.fileCount > 1
                opacity: enabled ? 1.0 : 0.5
                onClicked: root.mergeFile(root.filePaths(), root.tempFilePath)
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: KyTheme.border
        }
    }

    Text {
        objectName: "mergeEmptyText"
        anchors.centerIn: parent
        visible: root.fileCount === 0
        text: "请添加文件"
        font.pixelSize: 16
        color: KyTheme.homeEmptyText
    }

    // --- The grid ---------------------------------------------------------------

    GridView {
        id: grid
        objectName: "mergeGrid"
        visible: root.gridMode && root.fileCount > 0
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 24
        clip: true
        cellWidth: root.thumbSize + 24
        cellHeight: root.thumbSize + 24 + 40
        model: root.fileMergeModel
        delegate: Item {
            id: cell
            required property int index
            required property string filePath
            required property string fileName
            required property string fileSize
            required property string fileTime
            width: grid.cellWidth
            height: grid.cellHeight

            Rectangle {
                id: frame
                x: 12
                y: 12
                width: root.thumbSize
                height: root.thumbSize
                radius: 4
                color: KyTheme.white
                border.width: root.selectedIndex === cell.index ? 2 : 1
                border.color: root.selectedIndex === cell.index ? KyTheme.brandColor : KyTheme.border
                opacity: root.draggedIndex === cell.index ? 0.6 : 1.0
                Image {
                    anchors.fill: parent
                    anchors.margins: 6
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    source: root.thumbSource(cell.filePath)
                }
            }
            Text {
                anchors.top: frame.bottom
                anchors.topMargin: 6
                anchors.horizontalCenter: frame.horizontalCenter
                width: frame.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                text: (cell.index + 1) + ". " + cell.fileName
                font.pixelSize: 13
                color: KyTheme.title
            }
            MouseArea {
                id: cellArea
                anchors.fill: frame
                hoverEnabled: true
                onPressed: {
                    root.selectedIndex = cell.index
                    root.draggedIndex = cell.index
                }
                onPositionChanged: (mouse) => {
                    if (pressed)
                        root.dragTo(grid, cellArea, mouse.x, mouse.y)
                }
                onReleased: root.draggedIndex = -1
                onCanceled: root.draggedIndex = -1
                ToolTip.visible: containsMouse && !pressed
                ToolTip.delay: 600
                ToolTip.text: "名称：" + cell.fileName + "\n大小：" + cell.fileSize + "\n日期：" + cell.fileTime
            }
            KyMergeDeleteButton {
                anchors.top: frame.top
                anchors.right: frame.right
                anchors.margins: -8
                visible: cellArea.containsMouse || hovered || root.selectedIndex === cell.index
                onClicked: root.removeAt(cell.index)
            }
        }
    }

    // --- The list ---------------------------------------------------------------

    Rectangle {
        id: listHeader
        visible: !root.gridMode && root.fileCount > 0
        anchors.top: bar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        height: 36
        color: KyTheme.tableHeader
        Row {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 48
            Repeater {
                model: [["名称", 0.5], ["日期", 0.3], ["大小", 0.2]]
                delegate: Text {
                    required property var modelData
                    width: parent.width * modelData[1]
                    height: listHeader.height
                    text: modelData[0]
                    font.pixelSize: 14
                    color: KyTheme.second
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "mergeList"
        visible: !root.gridMode && root.fileCount > 0
        anchors.top: listHeader.bottom
        anchors.bottom: parent.bottom
        anchors.left: listHeader.left
        anchors.right: listHeader.right
        anchors.bottomMargin: 24
        clip: true
        model: root.fileMergeModel
        delegate: KyMergeFileCell {
            id: row
            required property int index
            required property string fileName
            required property string fileSize
            required property string fileTime
            width: list.width
            nameText: fileName
            timeText: fileTime
            sizeText: fileSize
            selected: root.selectedIndex === index
            dragging: root.draggedIndex === index
            onDeleteClicked: root.removeAt(index)
            MouseArea {
                id: rowArea
                anchors.fill: parent
                anchors.rightMargin: 48
                onPressed: {
                    root.selectedIndex = row.index
                    root.draggedIndex = row.index
                }
                onPositionChanged: (mouse) => {
                    if (pressed)
                        root.dragTo(list, rowArea, mouse.x, mouse.y)
                }
                onReleased: root.draggedIndex = -1
                onCanceled: root.draggedIndex = -1
            }
        }
    }
}
