import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The thumbnail panel: every page as a small rendering, the current one framed,
// with the tools that add, rotate and delete pages.
Rectangle {
    id: panel
    property var document: null
    property bool pageToolsAvailable: true
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    readonly property alias currentPage: list.currentPage
    readonly property ListView listView: list

    signal pageSelected(int pageNumber)
    signal closeClicked()

    width: 240
    color: KyTheme.white

    function pageCount() {
        return live && document.isOpened ? document.getPageCount() : 0
    }

    function scrollToPage(page) {
        if (!visible || page === list.currentPage)
            return
        list.positionViewAtIndex(page, ListView.Beginning)
        list.currentPage = page
    }

    // The page tools' windows and gates; the reader reports the failures.
    property KyPageOperations pageOperations: KyPageOperations {
        document: panel.document
        hostWindow: panel.Window.window
        reportsFailures: false
    }

    onVisibleChanged: {
        if (visible && live) {
            const page = document.currentPage
            list.currentPage = -1
            scrollToPage(page)
        }
    }

    Connections {
        target: panel.live ? panel.document : null
        function onPageCountChanged() { list.model = panel.pageCount() }
        // Turned or cropped pages change their sizes.
        function onPageRotateChanged() {
            list.model = 0
            list.model = panel.pageCount()
        }
    }

    Item {
        id: header
        width: parent.width
        height: 94

        Text {
            id: title
            x: 16
            y: 20
            text: "缩略图"
            font.pixelSize: 13
            color: KyTheme.title
        }
        Image {
            objectName: "thumbnailClose"
            x: parent.width - 20 - width
            y: 20
            width: 16
            height: 16
            source: "qrc:/qml/icons/edit-clear.svg"
            sourceSize: Qt.size(32, 32)
            Accessible.name: "关闭"
            Accessible.description: "关闭"
            TapHandler { onTapped: panel.closeClicked() }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Rectangle {
            id: line
            x: 16
            anchors.top: title.bottom
            anchors.topMargin: 4
            width: parent.width - 32
            height: 1
            color: KyTheme.border
        }
        Row {
            id: tools
            x: 20
            anchors.top: line.bottom
            anchors.topMargin: 8
            spacing: 16
            KyReaderToolBarBtn {
                objectName: "thumbAddBtn"
                width: 20; height: 20; btnInset: 0
                btnText: "添加"; btnDes: "添加空白页"
                btnEnable: panel.pageToolsAvailable
                imgSource: "qrc:/qml/icons/reader_thumb_add.svg"
                onClicked: panel.pageOperations.addBlankAfterCurrent()
            }
            KyReaderToolBarBtn {
                objectName: "thumbRotateBtn"
                width: 20; height: 20; btnInset: 0
                btnText: "旋转"; btnDes: "旋转当前页"
                btnEnable: panel.pageToolsAvailable
                imgSource: "qrc:/qml/icons/reader_thumb_rotate.svg"
                onClicked: panel.pageOperations.openRotate()
            }
            KyReaderToolBarBtn {
                objectName: "thumbDeleteBtn"
                width: 20; height: 20; btnInset: 0
                btnText: "删除"; btnDes: "删除当前页"
                btnEnable: panel.pageToolsAvailable && list.count > 1
                imgSource: "qrc:/qml/icons/reader_thumb_delete.svg"
                onClicked: panel.pageOperations.openDelete()
            }
        }
        Rectangle {
            x: 16
            anchors.top: tools.bottom
            anchors.topMargin: 2
            width: parent.width - 32
            height: 1
            color: KyTheme.border
        }
    }

    ListView {
        id: list
        objectName: "thumbnailList"
        property int currentPage: 0
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: panel.pageCount()
        cacheBuffer: 200
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        delegate: Rectangle {
            id: cell
            required property int index
            readonly property size pageSize: panel.live ? panel.document.getPageSize(index) : Qt.size(1, 1)
            readonly property real thumbWidth: list.width * 0.67
            readonly property real thumbHeight: pageSize.width > 0 ? thumbWidth * pageSize.height / pageSize.width : 0
            objectName: "thumbRow" + index
            width: list.width
            height: thumbHeight + 44
            color: KyTheme.white

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                width: cell.thumbWidth + 12
                height: cell.thumbHeight + 12
                color: cell.index === list.currentPage ? KyTheme.border : KyTheme.white
                border.width: 2
                border.color: KyTheme.border

                PdfImageItem {
                    anchors.centerIn: parent
                    width: cell.thumbWidth
                    height: cell.thumbHeight
                    isThumb: true
                    document: panel.document
                    pageNumber: cell.index
                    fillColor: "white"
                }
            }
            Text {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                width: parent.width
                height: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: cell.index + 1
                font.pixelSize: 12
                color: KyTheme.black
            }
            TapHandler {
                onTapped: {
                    list.currentPage = cell.index
                    panel.pageSelected(cell.index)
                }
            }
        }
    }
}
