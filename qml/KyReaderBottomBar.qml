import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The bottom bar of a tab: the side-bar switches at both ends and, centred, the
// zoom buttons, the zoom list and the page buttons.
Rectangle {
    id: bar
    property var document: null
    // This window's zoom, and its page view's current page.
    property KyViewState viewState: null
    property int currentPage: 0
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // The scale as the zoom list shows it, without "%".
    property string zoomText: "100"
    // The document's page count, read again whenever it announces a change.
    property int pageCount: 0

    signal firstPageClicked()
    signal lastPageClicked()
    signal nextPageClicked()
    signal finalPageClicked()
    signal zoomInClicked()
    signal zoomOutClicked()
    signal widthFitClicked()
    signal heightFitClicked()
    signal realSizeClicked()
    // An entry of the zoom list was chosen: the new scale (fit width is -1).
    signal zoomEntryChosen(real scale)

    readonly property var zoomEntries: [
        { text: "50%", scale: 0.5 }, { text: "75%", scale: 0.75 }, { text: "100%", scale: 1.0 },
        { text: "125%", scale: 1.25 }, { text: "150%", scale: 1.5 }, { text: "200%", scale: 2.0 },
        { text: "实际大小", scale: 1.0 }, { text: "适合宽度", scale: -1 }
    ]
    readonly property int fitWidthEntry: 7

    color: KyTheme.white
    height: 48

    function updatePageBtn() {
        const count = live && document.isOpened ? document.getPageCount() : 0
        pageCount = count
        const page = live ? currentPage : 0
        const single = count <= 1
        firstBtn.btnEnable = !single && page > 0
        previousBtn.btnEnable = !single && page > 0
        nextBtn.btnEnable = !single && page < count - 1
        finalBtn.btnEnable = !single && page < count - 1
    }

    // The zoom text of a scale: one decimal of the percentage, without ".0".
    function percentText(scale) {
        let text = (Math.round(scale * 1000) / 10).toFixed(1)
        if (text.endsWith(".0"))
            text = text.slice(0, -2)
        return text
    }

    function updateZoom(scale) {
        zoomText = percentText(scale)
        const exact = [50, 75, 100, 125, 150, 200].indexOf(Number(zoomText))
        if (exact >= 0)
            zoomList.currentIndex = exact
        else if (live && viewState && Math.abs(viewState.fitWithScale - scale) <= 0.01)
            zoomList.currentIndex = fitWidthEntry
        else
            zoomList.currentIndex = -1
    }

    Component.onCompleted: {
        updatePageBtn()
        if (live && viewState)
            updateZoom(viewState.renderScale)
        zoomList.currentIndex = fitWidthEntry
    }

    onCurrentPageChanged: updatePageBtn()
    Connections {
        target: bar.live ? bar.viewState : null
        function onRenderScaleChanged(scale) { bar.updateZoom(bar.viewState.renderScale) }
    }
    Connections {
        target: bar.live ? bar.document : null
        function onPageCountChanged() { bar.updatePageBtn() }
        function onDocumentOpened() { bar.updatePageBtn() }
        // The menu bar's zoom commands: 0 real size, 1 fit page, 2 larger, 3
        // smaller; they zoom the window they were given in.
        function onZoomTypeChanged(type) {
            if (bar.viewState && !bar.viewState.acting)
                return
            if (type === 0)
                bar.realSizeClicked()
            else if (type === 1)
                bar.heightFitClicked()
            else if (type === 2)
                bar.zoomOutClicked()
            else if (type === 3)
                bar.zoomInClicked()
        }
    }

    KyReaderToolBarBtn {
        objectName: "leftBarBtn"
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool shown: bar.live && bar.document.showLeftBar
        btnText: "左边栏"
        btnDes: shown ? "隐藏边栏" : "左边栏"
        imgSource: shown ? "qrc:/qml/icons/reader_sideLeft_expand.svg" : "qrc:/qml/icons/reader_sideLeft.svg"
        onClicked: if (bar.live) bar.document.showLeftBar = !bar.document.showLeftBar
    }

    Row {
        anchors.centerIn: parent
        spacing: 6

        KyReaderToolBarBtn {
            objectName: "fitBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "撑满"; btnDes: "撑满"
            imgSource: "qrc:/qml/icons/reader_fit.svg"
            onClicked: bar.widthFitClicked()
        }
        KyReaderToolBarBtn {
            id: zoomOutBtn
            objectName: "zoomOutBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "缩小"; btnDes: "缩小"; shortCut: "Ctrl+-"
            btnEnable: bar.zoomText !== "10"
            imgSource: "qrc:/qml/icons/reader_minus.svg"
            onClicked: bar.zoomInClicked()
        }
        ComboBox {
            id: zoomList
            objectName: "zoomList"
            width: 103
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            model: bar.zoomEntries.map(entry => entry.text)
            displayText: bar.zoomText + "%"
            font.pixelSize: 13
            focusPolicy: Qt.NoFocus
            onActivated: (index) => {
                const entry = bar.zoomEntries[index]
                if (entry.scale < 0) {
                    if (bar.live)
                        bar.document.readerScaleToFitWidth()
                } else {
                    bar.zoomEntryChosen(entry.scale)
                }
            }
            background: Rectangle {
                radius: 4
                border.color: KyTheme.border
                color: KyTheme.white
            }
        }
        KyReaderToolBarBtn {
            id: zoomInBtn
            objectName: "zoomInBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "放大"; btnDes: "放大"; shortCut: "Ctrl+="
            moreShortCuts: ["Ctrl++"]
            btnEnable: bar.zoomText !== "1000"
            imgSource: "qrc:/qml/icons/reader_plus.svg"
            onClicked: bar.zoomOutClicked()
        }
        Rectangle {
            width: 2
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            color: KyTheme.barLine
        }
        KyReaderToolBarBtn {
            id: firstBtn
            objectName: "firstPageBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "第一页"; btnDes: "第一页"
            imgSource: "qrc:/qml/icons/reader_firstpage.svg"
            onClicked: bar.firstPageClicked()
        }
        KyReaderToolBarBtn {
            id: previousBtn
            objectName: "previousPageBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "上一页"; btnDes: "上一页"
            imgSource: "qrc:/qml/icons/reader_lastpage.svg"
            onClicked: bar.lastPageClicked()
        }
        Text {
            objectName: "pageNumberText"
            anchors.verticalCenter: parent.verticalCenter
            width: 72
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: KyTheme.title
            text: bar.live && bar.document.isOpened && bar.pageCount > 0
                  ? (bar.document.currentPage + 1) + " / " + bar.pageCount : ""
        }
        KyReaderToolBarBtn {
            id: nextBtn
            objectName: "nextPageBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "下一页"; btnDes: "下一页"
            imgSource: "qrc:/qml/icons/reader_nextpage.svg"
            onClicked: bar.nextPageClicked()
        }
        KyReaderToolBarBtn {
            id: finalBtn
            objectName: "finalPageBtn"
            width: 32; height: 32; btnInset: 4
            anchors.verticalCenter: parent.verticalCenter
            btnText: "最后一页"; btnDes: "最后一页"
            imgSource: "qrc:/qml/icons/reader_finalpage.svg"
            onClicked: bar.finalPageClicked()
        }
    }

    KyReaderToolBarBtn {
        objectName: "rightBarBtn"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool shown: bar.live && bar.document.showRightBar
        btnText: "右边栏"
        btnDes: shown ? "隐藏边栏" : "右边栏"
        imgSource: shown ? "qrc:/qml/icons/reader_sideRight_expand.svg" : "qrc:/qml/icons/reader_sideRight.svg"
        onClicked: if (bar.live) bar.document.showRightBar = !bar.document.showRightBar
    }
}
