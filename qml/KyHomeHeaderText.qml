import QtQuick
import KyPdf 1.0

// A column title of the home page's file table.
Text {
    height: parent ? parent.height : 40
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 14
    color: KyTheme.title
    elide: Text.ElideRight
}
