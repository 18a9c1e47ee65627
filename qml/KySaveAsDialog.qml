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

    // Opens the dialog for the document of a file URL, proposing its name;
    // a document the program made in its temporary folder is proposed on the
    // desktop instead.
    function saveAs(filePath) {
        document = KyMupdfManager.getDocWithFileUrl(filePath)
        if (!document)
            return
        const proposed = FileText.canonical(KyFileHelper.adjustSavePath(filePath))
        console.log("filePath:", filePath, proposed)
        currentFolder = FileText.folderUrl(proposed)
        selectedFile = proposed
        open()
    }

    onAccepted: {
        if (document)
            document.saveDocumentAs(String(selectedFile))
        document = null
    }
    onRejected: document = null
}
