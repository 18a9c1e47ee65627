import QtQuick
import QtQuick.Dialogs
import KyPdf 1.0
import "KyFileText.js" as FileText

// Asks where to save a document and saves it there; the document then follows
// the new file.
FileDialog {
    id: dialog
    objectName: "saveAsDialog"
    property QtObject document: null

    title: "另存为"
    fileMode: FileDialog.SaveFile
    nameFilters: ["PDF 文件 (*.pdf)"]
    defaultSuffix: "pdf"

    // Opens the dialog for the document of a file URL, proposing its name.
    function saveAs(filePath) {
        document = KyMupdfManager.getDocWithFileUrl(filePath)
        if (!document)
            return
        currentFolder = FileText.folderUrl(filePath)
        selectedFile = filePath
        open()
    }

    onAccepted: {
        if (document)
            document.saveDocumentAs(String(selectedFile))
        document = null
    }
    onRejected: document = null
}
