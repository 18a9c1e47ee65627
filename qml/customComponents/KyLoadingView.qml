import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The dark "please wait" label shown over a window during long work.
Popup {
    id: root
    property string title: ""

    height: 44
    width: metrics.advanceWidth + 32
    modal: false
    focus: false
    padding: 0
    closePolicy: Popup.NoAutoClose

    function show(title) {
        root.title = title
        // Kept centred while the parent is still taking its size.
        x = Qt.binding(() => parent ? (parent.width - width) / 2 : 0)
        y = Qt.binding(() => parent ? (parent.height * 0.8 - height) / 2 : 0)
        open()
    }

    function hide() {
        close()
    }

    TextMetrics {
        id: metrics
        font.pixelSize: 14
        text: root.title
    }

    background: Rectangle {
        radius: 12
        color: KyTheme.black
        opacity: 0.65
    }

    contentItem: Text {
        text: root.title
        color: KyTheme.white
        font.pixelSize: 14
        font.weight: 400
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
