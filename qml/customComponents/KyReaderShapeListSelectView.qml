import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The shape list of the annotation bar: line, arrow, rectangle and ellipse.
Popup {
    id: list
    objectName: "shapeList"

    signal shapeChosen(int tool)

    readonly property var shapes: [
        { name: "lineShape", text: "直线", tool: KySignType.AnnotLine },
        { name: "arrowShape", text: "箭头", tool: KySignType.AnnotArrowLine },
        { name: "rectShape", text: "矩形", tool: KySignType.AnnotRect },
        { name: "circleShape", text: "椭圆形", tool: KySignType.AnnotCircle }
    ]

    width: 120
    padding: 4
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    contentItem: Column {
        width: list.availableWidth
        Repeater {
            model: list.shapes
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.name
                width: parent.width
                height: 30
                radius: 4
                color: hover.hovered ? KyTheme.menuHover : KyTheme.white
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 10
                    spacing: 8
                    Canvas {
                        width: 16
                        height: 16
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = KyTheme.title
                            ctx.fillStyle = KyTheme.title
                            ctx.lineWidth = 1.5
                            ctx.beginPath()
                            switch (modelData.tool) {
                            case KySignType.AnnotRect:
                                ctx.rect(2, 3, 12, 10)
                                break
                            case KySignType.AnnotCircle:
                                ctx.ellipse(1, 3, 14, 10)
                                break
                            default:
                                ctx.moveTo(2, 14)
                                ctx.lineTo(14, 2)
                            }
                            ctx.stroke()
                            if (modelData.tool === KySignType.AnnotArrowLine) {
                                ctx.beginPath()
                                ctx.moveTo(14, 2)
                                ctx.lineTo(8, 3)
                                ctx.lineTo(13, 8)
                                ctx.closePath()
                                ctx.fill()
                            }
                        }
                    }
                    Text { text: modelData.text; font.pixelSize: 13; color: KyTheme.title }
                }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        list.shapeChosen(modelData.tool)
                        list.close()
                    }
                }
            }
        }
    }
}
