import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// One document tab: the toolbar, the bars of the editing tools, the left bar
// (thumbnails and outline), the page view with the search box over its top
// right corner, the right bar and the bottom bar with zoom and page navigation.
Rectangle {
    id: root
    property var document: null
    property bool pageToolsAvailable: true
    property bool editingToolsAvailable: true
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    readonly property alias pageView: pageView
    readonly property alias searchView: searchView
    readonly property alias bottomBar: bottomBar
    readonly property alias leftBar: leftBar
    // Whether the side bars are shown. The page view is laid out by these, not
    // by the bars' visibility, which stays false while the tab is hidden: a
    // tab made hidden and then shown would fit its pages to the width twice.
    readonly property bool leftBarShown: live && document.showLeftBar
    readonly property bool rightBarShown: live && document.showRightBar

    signal printFile()

    // This window's zoom and tool for the document: a second window of the
    // same document has its own.
    readonly property KyViewState viewState: KyViewState {
        document: root.live ? root.document : null
        window: root.Window.window
    }

    // Tells the user when a page operation on this tab's document failed.
    property KyPageOperations pageOperations: KyPageOperations {
        document: root.document
        hostWindow: root.Window.window
    }

    color: KyTheme.border

    function addSignFromMenuBar() {
        startAddSign()
    }

    // ---- The editing bars: annotation bar and edit bar take turns ----
    // The bars are made once the shown tab has its first page drawn, after
    // the frame that shows it, so that making them never holds up the page.
    // Whatever needs one sooner has it made at once; a bar made late takes up
    // the document's state as it finds it.
    property bool barsWanted: false
    property bool pageArrived: false
    function makeBars() {
        annotBar.asynchronous = false
        editBar.asynchronous = false
        barsWanted = true
    }
    Connections {
        target: root.pageArrived && !root.barsWanted && root.visible ? root.Window.window : null
        function onAfterAnimating() {
            root.barsWanted = true
        }
    }
    Connections {
        target: root.pageArrived ? null : pageView
        function onPageArrived() {
            root.pageArrived = true
        }
    }
    // A bar made while one of the tools is already chosen.
    function barMade(bar) {
        if (live && viewState.readerType !== KySignType.Normal)
            bar.followReaderType(viewState.readerType)
    }
    // The signature tool: the edit bar comes up and its chooser opens.
    function startAddSign() {
        if (!live || !editingToolsAvailable)
            return
        showEditBar()
        if (editBar.item && editBar.item.selectedIndex !== 0)
            editBar.item.clickTool(0)
    }
    function showEditBar() {
        makeBars()
        if (formBar.visible)
            endFormDesign()
        if (editBar.item)
            editBar.item.shown = true
    }
    // A signature image chosen in the chooser waits under the pointer for a click on a page.
    function placeSignImage(signUrl) {
        root.viewState.readerType = KySignType.InsertSign
        pictureDialog.hold(signUrl)
    }
    // Escape lets go of a picture or signature waiting under the pointer:
    // nothing is placed, the tool is off and the pointer is the usual one.
    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.live && (root.viewState.readerType === KySignType.InsertSign
                                               || root.viewState.readerType === KySignType.EditImage)
        onActivated: root.viewState.readerType = KySignType.Normal
    }

    // Design mode of forms: the form tool bar and the form list.
    // The annotation bar and the form bar show one at a time.
    function showAnnotBar() {
        makeBars()
        if (formBar.visible)
            endFormDesign()
        if (annotBar.item)
            annotBar.item.shown = true
    }
    function beginFormDesign() {
        makeBars()
        if (annotBar.item)
            annotBar.item.shown = false
        if (editBar.item)
            editBar.item.shown = false
        formBar.visible = true
        root.viewState.readerType = KySignType.FormEdit
        rightBar.hide(false)
    }
    function endFormDesign() {
        formBar.visible = false
        rightBar.deSelectFormBtn()
        rightBar.hide(true)
        if (live && root.viewState.readerType >= KySignType.FormEdit)
            root.viewState.readerType = KySignType.Normal
    }

    function fitInitialWidth() {
        if (!live)
            return
        // Before the tab is laid out, the width change fits it.
        if (pageView.width > 0)
            pageView.scaleToWidth(pageView.width, pageView.height)
    }

    // Gives the keyboard to the page view (the tab is being shown).
    function takeFocus() {
        pageView.forceActiveFocus()
    }

    Component.onCompleted: {
        if (visible)
            takeFocus()
        fitInitialWidth()
    }

    Connections {
        target: root.viewState
        // A tool chosen before the bars were made.
        function onReaderTypeChanged() {
            if (root.live)
                root.makeBars()
        }
    }
    Connections {
        target: root.live ? root.document : null
        // An object selected before the bars were made.
        function onSelectSignDataChanged(data) {
            if (annotBar.item)
                return
            root.makeBars()
            if (annotBar.item)
                annotBar.item.followSelection(data)
        }
        function onAnnotListSelectSignData(data) {
            // The list asks for the page of the annotation chosen in it (in
            // the window whose list it is).
            if (data && root.viewState.acting && data.pageNumber !== pageView.m_currentPage)
                pageView.goToLocation(data.pageNumber, Qt.point(0, data.rectInPDF.y), 0)
        }
    }

    KyPictureDialog {
        id: pictureDialog
        objectName: "pictureDialog"
        document: root.document
        viewState: root.viewState
        pageView: root.pageView
    }

    Column {
        anchors.fill: parent
        spacing: 1

        KyReaderToolBar {
            id: toolBar
            width: parent.width
            visible: root.live && root.document.showToolBar
            document: root.document
            viewState: root.viewState
            pageToolsAvailable: root.pageToolsAvailable
            editingToolsAvailable: root.editingToolsAvailable
            searchShown: searchView.shown
            onSaved: pageView.reload()
            onPrintClicked: root.printFile()
            onSearchClicked: searchView.shown ? searchView.hideSearch() : searchView.showSearch()
            onSignatureClicked: root.startAddSign()
        }

        // The annotation bar, the edit bar and the form-adding bar of the
        // editing tools come here, at most one at a time.
        Loader {
            id: annotBar
            objectName: "annotBar"
            width: parent.width
            height: 48
            visible: root.editingToolsAvailable && item !== null && item.shown
            active: root.barsWanted
            asynchronous: true
            source: "KyAnnotBar.qml"
            onLoaded: {
                item.document = Qt.binding(() => root.document)
                item.viewState = root.viewState
                item.pageView = pageView
                root.barMade(item)
            }
        }
        // A bar that goes lets go of its button on the right bar (and of the
        // annotation list there).
        Connections {
            target: annotBar.item
            function onShownChanged() {
                if (annotBar.item.shown && editBar.item)
                    editBar.item.shown = false
                if (!annotBar.item.shown)
                    rightBar.deSelectAnnotBtn()
            }
        }
        Loader {
            id: editBar
            objectName: "editBar"
            width: parent.width
            height: 48
            visible: root.editingToolsAvailable && item !== null && item.shown
            active: root.barsWanted
            asynchronous: true
            sourceComponent: KyEditBar {
                document: root.document
                viewState: root.viewState
                pageView: root.pageView
                onShownChanged: {
                    if (shown && annotBar.item)
                        annotBar.item.shown = false
                    if (!shown)
                        rightBar.deSelectEditBtn()
                }
                onInsertPicClicked: pictureDialog.open()
                onInsertSign: (signUrl) => root.placeSignImage(signUrl)
                onCloseClicked: rightBar.deSelectEditBtn()
            }
            onLoaded: root.barMade(item)
        }
        Loader {
            id: formBar
            objectName: "formBar"
            width: parent.width
            height: 48
            visible: false
            active: visible
            sourceComponent: KyFormAddBar {
                document: root.document
                viewState: root.viewState
                onClosed: root.endFormDesign()
            }
        }

        Item {
            width: parent.width
            clip: true
            height: root.height - bottomBar.height - 1
                    - (toolBar.visible ? toolBar.height + 1 : 0)
                    - (annotBar.visible || editBar.visible || formBar.visible ? 49 : 0)

            KyReaderLeftBar {
                id: leftBar
                height: parent.height
                visible: root.leftBarShown
                document: root.document
                onGoToLocation: (page, location, zoom) => pageView.goToLocation(page, location, zoom)
            }

            KyPDFNewReaderView {
                id: pageView
                objectName: "pageView"
                anchors.left: root.leftBarShown ? leftBar.right : parent.left
                anchors.right: root.rightBarShown ? rightBar.left : parent.right
                anchors.leftMargin: root.leftBarShown ? 1 : 0
                // The search bar above takes its room from the page view.
                y: searchView.coveredHeight
                height: parent.height - y
                document: root.document
                viewState: root.viewState
                onPageChanged: (page) => leftBar.scrollToPage(page)
                onCropSettingsRequested: (cropData) => root.pageOperations.openCrop(cropData)
            }

            KyReaderSearchView {
                id: searchView
                objectName: "searchView"
                x: pageView.x
                width: pageView.width
                document: root.document
                onClosed: pageView.forceActiveFocus()
            }

            // Made only while the pages are stamped.
            Loader {
                x: pageView.x
                width: pageView.width
                anchors.bottom: parent.bottom
                active: !!root.document && root.document.decorating === true
                sourceComponent: KyStampProgress {
                    objectName: "stampProgress"
                    document: root.document
                }
            }

            // Made only while a compressed copy of the document is written.
            Loader {
                x: pageView.x
                width: pageView.width
                anchors.bottom: parent.bottom
                active: !!root.document && root.document.compressing === true
                sourceComponent: KyBusyStrip {
                    objectName: "compressProgress"
                    running: true
                    text: "正在压缩文件，生成缩小大小的副本…"
                }
            }

            // Made only while a save writes the file, once it takes a while:
            // a quick save shows nothing.
            Loader {
                id: saveProgress
                readonly property bool saving: !!root.document && root.document.saving === true
                x: pageView.x
                width: pageView.width
                anchors.bottom: parent.bottom
                active: false
                onSavingChanged: {
                    active = false
                    if (saving)
                        saveProgressDelay.restart()
                    else
                        saveProgressDelay.stop()
                }
                sourceComponent: KyBusyStrip {
                    objectName: "saveProgress"
                    running: true
                    text: "正在保存文件…"
                }
            }
            Timer {
                id: saveProgressDelay
                interval: 300
                onTriggered: saveProgress.active = saveProgress.saving
            }

            // Made only while a page operation runs.
            Loader {
                x: pageView.x
                width: pageView.width
                anchors.bottom: parent.bottom
                active: !!root.document && root.document.pageOperationRunning === true
                sourceComponent: KyPageOpProgress {
                    objectName: "pageOperationProgress"
                    document: root.document
                }
            }

            KyReaderRightBar {
                id: rightBar
                objectName: "rightBar"
                anchors.right: parent.right
                height: parent.height
                visible: root.rightBarShown
                document: root.document
                viewState: root.viewState
                editingToolsAvailable: root.editingToolsAvailable
                onGoToLocation: (page, location, zoom) => pageView.goToLocation(page, location, zoom)
                onAnnotClick: root.showAnnotBar()
                onEditClick: root.showEditBar()
                onFormClick: root.beginFormDesign()
            }
        }

        KyReaderBottomBar {
            id: bottomBar
            width: parent.width
            document: root.document
            viewState: root.viewState
            currentPage: pageView.m_currentPage
            onFirstPageClicked: pageView.goToLocation(0, Qt.point(0, 0), 0)
            onLastPageClicked: pageView.goToLocation(pageView.m_currentPage - 1, Qt.point(0, 0), 0)
            onNextPageClicked: pageView.goToLocation(pageView.m_currentPage + 1, Qt.point(0, 0), 0)
            onFinalPageClicked: pageView.goToLocation(pageView.pageCount - 1, Qt.point(0, 0), 0)
            onZoomInClicked: pageView.zoomOut()
            onZoomOutClicked: pageView.zoomIn()
            onWidthFitClicked: pageView.scaleToWidth(pageView.width, pageView.height)
            onHeightFitClicked: pageView.scaleToPage(pageView.width, pageView.height)
            onRealSizeClicked: root.viewState.renderScale = 1.0
            onZoomEntryChosen: (scale) => { root.viewState.renderScale = scale }
        }
    }
}
