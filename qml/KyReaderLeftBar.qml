import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The left bar of a tab: the switches of the thumbnail and outline panels, the
// open panel and the strip that closes it.
Rectangle {
    id: bar
    property var document: null
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // The document keeps the three panels exclusive, and announces only the flag
    // that was set: all three are read again on each announcement.
    property bool showThumbnail: false
    property bool showOutline: false
    property bool showFormList: false
    readonly property bool panelShown: showThumbnail || showOutline || showFormList

    signal goToLocation(int page, var location, int zoom)

    width: panelShown ? 48 + 240 + 20 : 48
    color: KyTheme.white

    function readPanels() {
        showThumbnail = live && document.showThumbnail
        showOutline = live && document.showOutline
        showFormList = live && document.showFormList
    }

    onDocumentChanged: readPanels()
    Component.onCompleted: readPanels()

    Connections {
        target: bar.live ? bar.document : null
        function onShowThumbnailChanged() { bar.readPanels() }
        function onShowOutlineChanged() { bar.readPanels() }
        function onShowFormListChanged() { bar.readPanels() }
    }

    function scrollToPage(page) {
        if (thumbnailLoader.item)
            thumbnailLoader.item.scrollToPage(page)
    }

    function closePanel() {
        if (!live)
            return
        document.showThumbnail = false
        document.showOutline = false
        document.showFormList = false
    }

    Column {
        id: buttons
        width: 48
        topPadding: 10
        spacing: 10
        KyReaderToolBarBtn {
            objectName: "thumbnailBtn"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30; height: 30; btnInset: 3
            btnText: "缩略图"; btnDes: "缩略图"
            isSelect: bar.showThumbnail
            imgSource: "qrc:/qml/icons/reader_thumbnail.svg"
            onClicked: if (bar.live) bar.document.showThumbnail = !isSelect
        }
        KyReaderToolBarBtn {
            objectName: "outlineBtn"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 30; height: 30; btnInset: 3
            btnText: "目录"; btnDes: "目录"
            isSelect: bar.showOutline
            imgSource: "qrc:/qml/icons/reader_bookmark.svg"
            onClicked: if (bar.live) bar.document.showOutline = !isSelect
        }
    }

    Rectangle {
        x: 47
        width: 1
        height: parent.height
        color: KyTheme.dividers
    }

    Item {
        id: panelArea
        x: 48
        width: 240
        height: parent.height
        visible: bar.panelShown

        Loader {
            id: thumbnailLoader
            anchors.fill: parent
            // Made on first use, then kept: it remembers its place in the list.
            active: bar.showThumbnail || item !== null
            visible: bar.showThumbnail
            sourceComponent: KyPDFThumbnail {
                document: bar.document
                onPageSelected: (page) => bar.goToLocation(page, Qt.point(0, 0), 0)
                onCloseClicked: bar.document.showThumbnail = false
            }
        }
        Loader {
            id: outlineLoader
            anchors.fill: parent
            active: bar.showOutline || item !== null
            visible: bar.showOutline
            sourceComponent: KyPDFBookView {
                document: bar.document
                onBookSelected: (page, x, y) => bar.goToLocation(page, Qt.point(x, y), 0)
                onCloseClicked: bar.document.showOutline = false
            }
        }
        // The form list of the form designer comes here.
        Item {
            id: formListPanel
            objectName: "formListPanel"
            anchors.fill: parent
            visible: bar.showFormList
        }
    }

    KyHideStrip {
        id: hideStrip
        objectName: "leftHideStrip"
        x: 48 + 240
        height: parent.height
        visible: bar.panelShown
        onTapped: bar.closePanel()
    }
}
