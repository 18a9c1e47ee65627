import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Pdf
import KyPdf 1.0

// One document tab. Until the reader views with their tools are in place, the
// pages are shown read-only in a scrolling column.
Rectangle {
    id: root
    property var document: null
    signal printFile()

    color: KyTheme.background

    function addSignFromMenuBar() {
    }

    PdfDocument {
        id: pdf
        source: root.document && root.document.filePath
                ? "file://" + root.document.filePath.replace(/%/g, "%25").replace(/#/g, "%23")
                : ""
        password: root.document && root.document.openPWD ? root.document.openPWD : ""
    }

    PdfMultiPageView {
        anchors.fill: parent
        document: pdf
    }
}
