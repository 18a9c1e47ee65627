import QtQuick
import KyPdf 1.0

// Two rows of line style: row 0 solid or square-capped, row 1 dashed or round-capped.
Column {
    id: rows
    property int lineType: 0
    signal chosen(int lineType)

    spacing: 4
    Repeater {
        model: 2
        delegate: Rectangle {
            required property int index
            width: 180
            height: 24
            radius: 4
            color: rows.lineType === index ? KyTheme.selectBackground : KyTheme.white
            Canvas {
                anchors.fill: parent
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = KyTheme.title
                    ctx.lineWidth = 3
                    ctx.lineCap = index === 0 ? "square" : "round"
                    if (index === 1)
                        ctx.setLineDash([3, 2])
                    ctx.beginPath()
                    ctx.moveTo(12, height / 2)
                    ctx.lineTo(width - 12, height / 2)
                    ctx.stroke()
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: rows.chosen(index) }
        }
    }
}
