import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Pdf
import KyPdf 1.0
import "KyFileText.js" as FileText

// One document tab. Until the reader views with their tools are in place, the
// pages are shown read-only in a scrolling column.
Rectangle {
    id: root
    property var document: null
    signal printFile()

    readonly property string localPath: document && document.filePath ? String(document.filePath) : ""

    color: KyTheme.background

    function addSignFromMenuBar() {
    }

    Loader {
        anchors.fill: parent
        active: root.localPath !== "" && root.visible
        sourceComponent: PdfMultiPageView {
            document: PdfDocument {
                source: FileText.canonical(root.localPath)
                password: root.document && root.document.openPWD ? root.document.openPWD : ""
            }
        }
    }
}
