import QtQuick
import KyPdf 1.0

// The narrow strip beside a side panel that hides it (and, on the right bar,
// brings it back): grey, darker under the pointer, with an arrow that points
// the way the panel goes.
Rectangle {
    id: strip
    // The arrow's turn in degrees: 180 points left, 0 right.
    property real arrowRotation: 180
    signal tapped()

    width: KyTheme.readerHideStripWidth
    color: stripHover.hovered ? KyTheme.readerHideStripHover : KyTheme.readerHideStrip
    border.color: KyTheme.readerHideStripBorder
    Image {
        anchors.centerIn: parent
        width: 14
        height: 14
        rotation: strip.arrowRotation
        source: "qrc:/qml/icons/reader_bar_arrow.svg"
        sourceSize: Qt.size(28, 28)
    }
    HoverHandler { id: stripHover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: strip.tapped() }
}
