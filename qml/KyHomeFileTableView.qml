import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The file table of the home page: in "最近" every record with a strip of the
// starred files above, in "收藏" the starred records only; a details panel for
// the selection with the open and remove buttons. Removing forgets records and
// thumbnails, never files.
Rectangle {
    id: table
    // 0 "最近", 1 "收藏".
    property int tabIndex: 0
    property bool allSelected: true
    // The selected row numbers, ascending.
    property var indexArray: []
    readonly property alias rowModel: rowModel
    readonly property alias starredModel: starredModel
    readonly property alias listView: list

    signal openFileFromFilePath(var filePaths)

    color: KyTheme.white

    // An image source of the thumbnail provider for a record, "" without a file.
    function thumbSource(pdfFilePath, size) {
        if (!pdfFilePath)
            return ""
        return "image://pdfthumb/" + encodeURIComponent(pdfFilePath) + "?width=" + size + "&height=" + size
               + "&v=" + Date.now()
    }

    function loadAllFiles() {
        allSelected = true
        indexArray = []
        rowModel.clear()
        for (const record of KyFileStorageManager.getAllFiles()) {
            if (tabIndex === 0 || record.starred)
                rowModel.append(record)
        }
        if (tabIndex === 0)
            loadStarredFiles()
        else
            starredModel.clear()
        updateSelectionState()
    }

    // The keys of the rows, in row order.
    function rowKeys() {
        const keys = []
        for (let i = 0; i < rowModel.count; ++i)
            keys.push(rowModel.get(i).filePath)
        return keys
    }

    function loadStarredFiles() {
        starredModel.clear()
        for (const record of KyFileStorageManager.getAllFiles()) {
            if (record.starred)
                starredModel.append(record)
        }
    }

    function updateSelectionState() {
        const selected = []
        for (let i = 0; i < rowModel.count; ++i) {
            if (rowModel.get(i).selected)
                selected.push(i)
        }
        indexArray = selected
        allSelected = selected.length === rowModel.count
    }

    function selectOnly(row) {
        for (let i = 0; i < rowModel.count; ++i)
            rowModel.setProperty(i, "selected", i === row)
        updateSelectionState()
    }

    function toggleRow(row) {
        rowModel.setProperty(row, "selected", !rowModel.get(row).selected)
        updateSelectionState()
    }

    function toggleAll() {
        const select = !allSelected || rowModel.count === 0
        for (let i = 0; i < rowModel.count; ++i)
            rowModel.setProperty(i, "selected", select)
        updateSelectionState()
    }

    function clearSelection() {
        for (let i = 0; i < rowModel.count; ++i)
            rowModel.setProperty(i, "selected", false)
        updateSelectionState()
    }

    function saveStar(filePath, starred) {
        KyFileStorageManager.saveFileRecord(filePath, "", "", false, starred, "",
                                            KyFileStorageManager.FileRecordTypeUpdateStarredStatus)
    }

    function toggleRowStar(row) {
        const record = rowModel.get(row)
        const starred = !record.starred
        rowModel.setProperty(row, "starred", starred)
        saveStar(record.filePath, starred)
        if (tabIndex === 0)
            loadStarredFiles()
        else
            loadAllFiles()
    }

    function openSelected() {
        const filePaths = []
        for (const row of indexArray) {
            filePaths.push(rowModel.get(row).filePath)
            console.log("filePaths:", filePaths)
        }
        if (filePaths.length > 0)
            openFileFromFilePath(filePaths)
        clearSelection()
    }

    function removeSelected() {
        if (messageBox.question("", "确定要从”最近“面板删除?") !== 0)
            return
        const filePaths = indexArray.map(row => rowModel.get(row).filePath)
        KyFileStorageManager.deleteFileRecord(filePaths)
        KyFileHelper.removeThumbnailsForFiles(filePaths)
        loadAllFiles()
    }

    function openFolder(record) {
        if (KyFileHelper.pathExists(record.filePath))
            KyFileHelper.openLocalPath(record.folderPath)
    }

    onTabIndexChanged: {
        loadAllFiles()
        Qt.callLater(() => { if (list) list.positionViewAtBeginning() })
    }
    Component.onCompleted: loadAllFiles()

    ListModel { id: rowModel }
    ListModel { id: starredModel }

    Timer {
        id: clickTimer
        interval: 100
        property int row: -1
        onTriggered: table.selectOnly(row)
    }

    ListView {
        id: list
        objectName: "fileList"
        anchors.left: parent.left
        anchors.right: details.visible ? details.left : parent.right
        height: parent.height
        clip: true
        model: rowModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        header: Column {
            width: list.width

            Item {
                visible: table.tabIndex === 0 && starredModel.count > 0
                width: parent.width
                height: visible ? 76 + 150 : 0
                Text {
                    x: 24
                    y: 16
                    text: "已收藏"
                    font.pixelSize: 28
                    font.bold: true
                    color: KyTheme.title
                }
                ListView {
                    id: strip
                    objectName: "starredStrip"
                    x: 24
                    y: 76
                    width: parent.width - 24 - 28
                    height: 150
                    orientation: ListView.Horizontal
                    spacing: 16
                    clip: true
                    model: starredModel
                    delegate: Item {
                        id: card
                        required property int index
                        required property string filePath
                        required property string pdfFilePath
                        required property string baseName
                        required property bool starred
                        width: 120
                        height: 150
                        Rectangle {
                            id: cardBox
                            width: 120
                            height: 128
                            radius: 4
                            color: cardHover.hovered ? KyTheme.homeCardHover : KyTheme.background
                            KyHomeThumbnail {
                                anchors.fill: parent
                                anchors.leftMargin: 4
                                anchors.rightMargin: 4
                                anchors.topMargin: 6
                                anchors.bottomMargin: 6
                                source: table.thumbSource(card.pdfFilePath, 120)
                            }
                            Image {
                                objectName: "cardStar"
                                visible: cardHover.hovered
                                anchors.top: parent.top
                                anchors.right: parent.right
                                anchors.margins: 8
                                width: 22
                                height: 22
                                sourceSize: Qt.size(44, 44)
                                source: card.starred ? "qrc:/qml/icons/file_starred.svg"
                                                     : "qrc:/qml/icons/file_unstarred.svg"
                                TapHandler {
                                    onTapped: {
                                        table.saveStar(card.filePath, !card.starred)
                                        table.loadAllFiles()
                                    }
                                }
                            }
                        }
                        Text {
                            anchors.top: cardBox.bottom
                            width: parent.width
                            height: 22
                            text: card.baseName
                            font.pixelSize: 14
                            color: KyTheme.title
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideMiddle
                        }
                        HoverHandler { id: cardHover }
                        TapHandler {
                            onDoubleTapped: {
                                table.openFileFromFilePath([card.filePath])
                                table.clearSelection()
                            }
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: 76
                Text {
                    objectName: "listTitle"
                    x: 24
                    y: 16
                    text: table.tabIndex === 0 ? "最近" : "已收藏"
                    font.pixelSize: 28
                    font.bold: true
                    color: KyTheme.title
                }
            }

            // The column header.
            Item {
                visible: rowModel.count > 0
                width: parent.width
                height: visible ? 40 : 0
                Rectangle {
                    x: 24
                    width: parent.width - 24 - 28
                    height: 40
                    Row {
                        anchors.fill: parent
                        Item {
                            width: 84
                            height: parent.height
                            Image {
                                objectName: "selectAll"
                                anchors.right: parent.right
                                anchors.rightMargin: 24
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                sourceSize: Qt.size(44, 44)
                                source: table.allSelected && rowModel.count > 0 ? "qrc:/qml/icons/item_checked.svg"
                                                                               : "qrc:/qml/icons/item_uncheck.svg"
                                TapHandler { onTapped: table.toggleAll() }
                            }
                        }
                        KyHomeHeaderText { width: 92; text: "缩略图"; horizontalAlignment: Text.AlignHCenter }
                        KyHomeHeaderText {
                            width: Math.max(100, parent.width - 84 - 92 - 60 - 92 - 133)
                            leftPadding: 16
                            text: "文件名"
                        }
                        KyHomeHeaderText { width: 60; text: "收藏"; horizontalAlignment: Text.AlignHCenter }
                        KyHomeHeaderText { width: 92; text: "日期"; horizontalAlignment: Text.AlignRight }
                        KyHomeHeaderText {
                            width: 133
                            leftPadding: 16
                            rightPadding: 36
                            text: "大小"
                            horizontalAlignment: Text.AlignRight
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: KyTheme.border
                    }
                }
            }

            // The empty state.
            Item {
                visible: rowModel.count === 0
                width: parent.width
                height: visible ? 650 : 0
                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 120
                        height: 120
                        sourceSize: Qt.size(240, 240)
                        source: "qrc:/qml/icons/logo.svg"
                    }
                    Text {
                        objectName: "emptyText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "暂无数据"
                        font.pixelSize: 16
                        color: KyTheme.homeEmptyText
                    }
                }
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string filePath
            required property string pdfFilePath
            required property string baseName
            required property string openTime
            required property string sizeText
            required property bool starred
            required property bool selected
            objectName: "fileRow" + index
            width: list.width
            height: 60

            Rectangle {
                x: 24
                width: parent.width - 24 - 28
                height: parent.height
                color: row.selected ? KyTheme.selectBackground : (rowHover.hovered ? KyTheme.background : KyTheme.white)

                Row {
                    anchors.fill: parent
                    Item {
                        width: 84
                        height: parent.height
                        Image {
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            sourceSize: Qt.size(44, 44)
                            objectName: "rowCheck"
                            source: row.selected ? "qrc:/qml/icons/item_checked.svg" : "qrc:/qml/icons/item_uncheck.svg"
                            // A mouse area, not a tap handler: it takes the click for
                            // itself, so the row's own click (which selects that row
                            // alone) never follows and the boxes add to the selection.
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -6
                                onClicked: table.toggleRow(row.index)
                            }
                        }
                    }
                    Item {
                        width: 92
                        height: parent.height
                        KyHomeThumbnail {
                            objectName: "listThumb"
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            source: table.thumbSource(row.pdfFilePath, 52)
                        }
                    }
                    Text {
                        width: Math.max(100, parent.width - 84 - 92 - 60 - 92 - 133)
                        height: parent.height
                        leftPadding: 16
                        verticalAlignment: Text.AlignVCenter
                        text: row.baseName
                        font.pixelSize: 14
                        color: KyTheme.title
                        elide: Text.ElideRight
                    }
                    Item {
                        width: 60
                        height: parent.height
                        Image {
                            objectName: "rowStar"
                            anchors.centerIn: parent
                            visible: rowHover.hovered || row.selected || row.starred
                            width: 22
                            height: 22
                            sourceSize: Qt.size(44, 44)
                            source: row.starred ? "qrc:/qml/icons/file_starred.svg" : "qrc:/qml/icons/file_unstarred.svg"
                            TapHandler { onTapped: table.toggleRowStar(row.index) }
                        }
                    }
                    Text {
                        width: 92
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignRight
                        text: KyUtil.formatDate(row.openTime)
                        font.pixelSize: 14
                        color: KyTheme.second
                        elide: Text.ElideRight
                    }
                    Text {
                        width: 133
                        height: parent.height
                        leftPadding: 16
                        rightPadding: 36
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignRight
                        text: row.sizeText
                        font.pixelSize: 14
                        color: KyTheme.second
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: KyTheme.border
                }
            }
            HoverHandler { id: rowHover }
            TapHandler {
                onSingleTapped: {
                    clickTimer.row = row.index
                    if (!clickTimer.running)
                        clickTimer.start()
                }
                onDoubleTapped: {
                    clickTimer.stop()
                    table.openFileFromFilePath([row.filePath])
                    table.clearSelection()
                }
            }
        }
    }

    // The details of the selection, with the open and remove buttons.
    Rectangle {
        id: details
        objectName: "detailsPanel"
        visible: table.indexArray.length > 0
        anchors.right: parent.right
        width: visible ? 280 + 32 : 0
        height: parent.height
        color: KyTheme.white
        readonly property var record: table.indexArray.length === 1 ? rowModel.get(table.indexArray[0]) : null

        Rectangle {
            width: 1
            height: parent.height
            color: KyTheme.dividers
        }

        Column {
            x: 16
            y: 32
            width: 280
            spacing: 12

            Rectangle {
                visible: details.record !== null
                width: parent.width
                height: 248
                radius: 4
                color: KyTheme.background
                KyHomeThumbnail {
                    objectName: "detailsThumb"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    source: details.record ? table.thumbSource(details.record.pdfFilePath, 248) : ""
                }
            }
            Text {
                visible: details.record !== null
                width: parent.width
                text: details.record ? details.record.baseName : ""
                font.pixelSize: 13
                color: KyTheme.title
                elide: Text.ElideMiddle
            }
            Text {
                id: folderText
                objectName: "folderPath"
                visible: details.record !== null
                width: parent.width
                text: details.record ? details.record.folderPath : ""
                font.pixelSize: 12
                font.underline: true
                color: folderHover.hovered ? KyTheme.brandColor : KyTheme.second
                elide: Text.ElideMiddle
                HoverHandler { id: folderHover; cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: table.openFolder(details.record) }
            }
            Item { width: 1; height: 8 }

            KyHomeDetailsButton {
                objectName: "openButton"
                width: parent.width
                icon: "qrc:/qml/icons/file_open.svg"
                text: "打开文件" + (table.indexArray.length > 1 ? "（" + table.indexArray.length + "个已选定）" : "")
                onClicked: table.openSelected()
            }
            KyHomeDetailsButton {
                objectName: "removeButton"
                width: parent.width
                icon: "qrc:/qml/icons/file_delete.svg"
                text: "从“最近”面板删除"
                onClicked: table.removeSelected()
            }
        }
    }
}
