import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The tooltip of the reader's icon buttons: their description after half a
// second of hovering, dark grey on light grey in a thin black frame.
ToolTip {
    id: tip
    property string description: ""

    delay: 500
    text: description
    contentItem: Text {
        text: tip.description
        font.pixelSize: 13
        color: KyTheme.readerTooltipText
    }
    background: Rectangle {
        color: KyTheme.readerTooltipBackground
        border.color: KyTheme.black
        border.width: 1
    }
}
