import QtQuick
import QtQuick.Shapes
import KyPdf 1.0

// The small drop-down arrow of form fields, just right of its parent.
Item {
    id: root
    width: 20
    height: 20
    signal clicked()

    anchors.left: parent ? parent.right : undefined
    anchors.leftMargin: 5
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Shape {
        anchors.fill: parent
        ShapePath {
            fillColor: KyTheme.triangle
            strokeColor: KyTheme.triangle
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width / 2; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    TapHandler {
        onTapped: root.clicked()
    }
}
