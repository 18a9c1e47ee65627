import QtQuick
import QtQuick.Window
import KyPdf 1.0

// Opens the watermark and header/footer windows of a document, for the edit
// bar and the menu bar alike. While one of them is open on a document its
// changes are being recorded: a second request on that document opens nothing,
// so that one recording and one cancel stay together. The windows belong to
// the host's window and are destroyed once closed.
QtObject {
    id: opener
    // The item whose window the windows stand over.
    property Item host: null

    // The watermark window of the document, or null.
    function showWatermark(doc) {
        if (!available(doc))
            return null
        doc.readerType = KySignType.Normal
        return open("KyWaterSetWindow.qml", doc)
    }

    // The header/footer window of the document, or null when the user keeps
    // the header/footer the document has.
    function showHeaderFooter(doc) {
        if (!available(doc))
            return null
        if (doc.guardHeaderBeforeInSetWindow() === 0)
            return null
        doc.readerType = KySignType.Normal
        const window = open("KyHeaderFooterSetWindow.qml", doc)
        // A header/footer the question took away comes back.
        if (!window)
            doc.cancelDecorationEdit()
        return window
    }

    function available(doc) {
        return doc !== null && doc !== undefined && typeof doc.decorationEditOpen === "function"
               && !doc.decorationEditOpen()
    }

    function open(file, doc) {
        const component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn("窗口不可用:", file, component.errorString())
            return null
        }
        const hostWindow = host ? host.Window.window : null
        const window = component.createObject(host, { document: doc, transientParent: hostWindow })
        if (!window)
            return null
        window.visibleChanged.connect(function () {
            if (!window.visible)
                window.destroy()
        })
        window.show()
        window.requestActivate()
        return window
    }
}
