import QtQuick
import KyPdf 1.0

// The tab's picture dialog: the chosen file is checked before it is held for
// placing, and a file that cannot be read or is not a picture is refused with a
// message. While a picture is held, it follows the pointer over the pages.
Item {
    id: chooser
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property var pageView: null

    // Holds a picture (or signature image) for placing; the reader state must
    // already be EditImage or InsertSign. False, with a message, when refused.
    function hold(file) {
        const result = document.preparePicture(file, pageView.width, pageView.height)
        if (result.status !== 0) {
            toolState.readerType = KySignType.Normal
            messageBox.warning("提示", result.status === 1 ? "无法读取所选的图片文件。"
                                                            : "所选文件不是可用的图片，无法插入。")
            return false
        }
        pageView.addPic(result.url)
        return true
    }

    // Asks for the picture in the program's file dialog and holds it.
    function open() {
        const chosen = KyFileHelper.getOpenFileName("选择 图片", "图片文件 (*.png *.jpg *.jpeg *.bmp)")
        if (chosen === "") {
            toolState.readerType = KySignType.Normal
            return
        }
        if (toolState.readerType !== KySignType.EditImage)
            toolState.readerType = KySignType.EditImage
        hold(chosen)
    }
}
