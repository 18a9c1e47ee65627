import QtQuick
import KyPdf 1.0
import "customComponents"

// Opens the page-operation windows for one document and tells the user when
// an operation failed. The tool bar, the thumbnail panel and the menus reach
// the page operations through here, so each checks the same gates first.
QtObject {
    id: root
    property var document: null
    // The window the page-operation windows belong to.
    property var hostWindow: null
    // Whether this helper shows the document's page-operation failures (one
    // helper per document does).
    property bool reportsFailures: true
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // The last window opened, for tests and screenshots.
    property var lastWindow: null

    // The gates of every change to the document: someone signed in (when a
    // web service is configured, there is someone to sign in with), allowed
    // to edit, the document not signed, and its file one the user may write.
    function allowed() {
        if (!live || !document.isOpened)
            return false
        if (!KyAppSettings.passSignInGate())
            return false
        return document.editPermissionCheck() && !document.realFileEditCheck() && !document.readOnlyFileCheck()
    }

    function openWindow(file, properties) {
        const component = Qt.createComponent("customComponents/" + file)
        if (component.status !== Component.Ready) {
            console.warn("Error loading component: " + component.errorString())
            return null
        }
        properties.document = document
        if (hostWindow)
            properties.transientParent = hostWindow
        const window = component.createObject(null, properties)
        if (!window)
            return null
        window.closing.connect(() => window.destroy())
        window.show()
        lastWindow = window
        return window
    }

    function openRotate() {
        if (!allowed())
            return null
        document.readerType = KySignType.Normal
        return openWindow("KyRotatePageWindow.qml", {})
    }

    function openDelete() {
        if (!allowed())
            return null
        document.readerType = KySignType.Normal
        return openWindow("KyDeletePageWindow.qml", {})
    }

    // The crop window for a crop frame drawn on a page, or for the whole
    // current page when there is none.
    function openCrop(cropItem) {
        if (!allowed())
            return null
        return openWindow("KyCropSetWindow.qml", { cropItem: cropItem || null })
    }

    function openBlankPage() {
        if (!allowed())
            return null
        return openWindow("KyInsertPage.qml", { type: 2 })
    }

    // Asks for a PDF file and opens the insert window for it; a file that
    // cannot be read, or that needs an open password, is refused at once.
    function openInsertFromFile() {
        if (!allowed())
            return null
        const chosen = KyFileHelper.getOpenFileName("选择文件", "PDF 文件 (*.pdf)")
        return chosen === "" ? null : openInsertFile(chosen)
    }

    function openInsertFile(filePath) {
        const state = document.sourceDocNeedsPassword(filePath)
        if (state < 0) {
            messageBox.critical("提示", "无法读取该文件，文件可能已损坏")
            return null
        }
        if (state === 1) {
            messageBox.critical("提示", "暂不支持插入加密文件")
            return null
        }
        return openWindow("KyInsertPage.qml", { type: 0, filePath: filePath })
    }

    function openCompress() {
        if (!live || !document.isOpened)
            return null
        return openWindow("KySaveSmallerFile.qml", {})
    }

    // The thumbnail panel's button: a blank page after the current one.
    function addBlankAfterCurrent() {
        if (allowed())
            document.addBlankPage(document.currentPage, 1, Qt.size(0, 0))
    }

    // The menu's quarter turns of the current page.
    function rotateCurrent(angle) {
        if (allowed())
            document.updatePageRotate(document.currentPage, document.currentPage, 0, angle)
    }

    property Connections failures: Connections {
        target: root.reportsFailures && root.live ? root.document : null
        function onPageOperationFailed(message) {
            messageBox.critical("提示", message)
        }
    }
}
