import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The toolbar at the top of a tab: save, print, search and star at the left,
// the annotation, signature and page tools in a centred group.
Rectangle {
    id: bar
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property bool pageToolsAvailable: false
    property bool editingToolsAvailable: false
    property bool searchShown: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // The file's key in the recent-files records.
    readonly property string fileKey: live ? KyFileHelper.getAbsolutePath(document.filePath) : ""
    property bool starred: false
    property bool canSave: false
    property bool multiPage: false

    signal saved()
    signal printClicked()
    signal searchClicked()
    // The signature tool was chosen: the tab opens its signature chooser.
    signal signatureClicked()

    height: 48
    color: KyTheme.white

    function refresh() {
        starred = fileKey !== "" && KyFileStorageManager.fileIsStarred(fileKey)
        canSave = live && document.haveSignData()
        multiPage = live && document.getPageCount() > 1
    }

    function save() {
        const result = document.saveDocument()
        if (result !== -9)
            saved()
    }

    // The signature tool: chooses a signature to place on a page.
    function signature() {
        if (!live || !document.editPermissionCheck() || document.realFileEditCheck())
            return
        toolState.readerType = KySignType.Normal
        signatureClicked()
    }

    function toggleTool(state) {
        if (!document.editPermissionCheck())
            return
        toolState.readerType = toolState.readerType === state ? KySignType.Normal : state
    }

    // The page tools' windows and gates; the reader reports the failures.
    property KyPageOperations pageOperations: KyPageOperations {
        document: bar.document
        hostWindow: bar.Window.window
        reportsFailures: false
    }

    // The menu asks for the deletion window through the document.
    Connections {
        target: bar.live ? bar.document : null
        function onDeletePageClick() { bar.pageOperations.openDelete() }
    }

    Component.onCompleted: refresh()
    onFileKeyChanged: refresh()

    Connections {
        target: bar.live ? bar.document : null
        function onSignDataChanged() { bar.refresh() }
        function onFormDataChanged() { bar.refresh() }
        function onEditsChanged() { bar.canSave = bar.live && bar.document.haveSignData() }
        function onPageCountChanged() { bar.refresh() }
    }
    Connections {
        target: KyFileStorageManager
        function onStarStatusChanged(filePath) {
            if (filePath === bar.fileKey)
                bar.refresh()
        }
    }

    Row {
        id: leftGroup
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        KyReaderToolBarBtn {
            objectName: "saveBtn"
            btnText: "保存"; btnDes: "保存文件"; shortCut: "Ctrl+S"
            btnEnable: bar.canSave
            imgSource: "qrc:/qml/icons/reader_save.svg"
            onClicked: bar.save()
        }
        KyReaderToolBarBtn {
            objectName: "printBtn"
            btnText: "打印"; btnDes: "打印文件"; shortCut: "Ctrl+P"
            btnEnable: bar.live
            imgSource: "qrc:/qml/icons/reader_printer.svg"
            onClicked: bar.printClicked()
        }
        KyReaderToolBarBtn {
            objectName: "searchBtn"
            btnText: "搜索"; btnDes: "搜索内容"; shortCut: "Ctrl+F"
            btnEnable: bar.live
            isSelect: bar.searchShown
            imgSource: "qrc:/qml/icons/reader_search.svg"
            onClicked: bar.searchClicked()
        }
        KyReaderToolBarBtn {
            id: starBtn
            objectName: "starBtn"
            btnText: "收藏"; btnDes: "收藏文件"
            btnEnable: bar.fileKey !== ""
            imgSource: bar.starred ? "qrc:/qml/icons/file_starred.svg" : "qrc:/qml/icons/reader_star.svg"
            onClicked: KyFileStorageManager.saveFileRecord(bar.fileKey, "", "", false, !bar.starred, "",
                                                           KyFileStorageManager.FileRecordTypeUpdateStarredStatus)
        }
    }

    Row {
        objectName: "toolGroup"
        x: Math.max(leftGroup.x + leftGroup.width + 16,
                    leftGroup.x + leftGroup.width + (bar.width - (leftGroup.x + leftGroup.width) - 550) / 2)
        width: 238
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        KyReaderToolBarBtn {
            objectName: "annotToolBtn"
            btnText: "注释"; btnDes: "注释"
            btnEnable: bar.editingToolsAvailable && bar.live
            isSelect: bar.live && bar.toolState.readerType === KySignType.Annoting
            imgSource: "qrc:/qml/icons/reader_comment.svg"
            onClicked: bar.toggleTool(KySignType.Annoting)
        }
        KyReaderToolBarBtn {
            objectName: "highlightToolBtn"
            btnText: "高亮"; btnDes: "荧光笔"
            btnEnable: bar.editingToolsAvailable && bar.live
            isSelect: bar.live && bar.toolState.readerType === KySignType.AnnotHighLight
            imgSource: "qrc:/qml/icons/reader_highlight.svg"
            onClicked: bar.toggleTool(KySignType.AnnotHighLight)
        }
        KyReaderToolBarBtn {
            objectName: "signatureBtn"
            btnText: "签名"; btnDes: "签名"
            btnEnable: bar.editingToolsAvailable && bar.live
            imgSource: "qrc:/qml/icons/reader_signature.svg"
            onClicked: bar.signature()
        }
        KyReaderToolBarBtn {
            objectName: "deletePageBtn"
            btnText: "删除页"; btnDes: "删除页"
            btnEnable: bar.pageToolsAvailable && bar.multiPage
            imgSource: "qrc:/qml/icons/reader_pagedelete.svg"
            onClicked: pageOperations.openDelete()
        }
        KyReaderToolBarBtn {
            objectName: "rotatePageBtn"
            btnText: "旋转"; btnDes: "旋转"
            btnEnable: bar.pageToolsAvailable && bar.live
            imgSource: "qrc:/qml/icons/reader_pagerotate.svg"
            onClicked: pageOperations.openRotate()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: KyTheme.dividers
    }
}
