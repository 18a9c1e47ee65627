import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The line-width pop-up of the annotation tools: a slider from 1 to 12 points,
// and the line style rows, which stay hidden.
Popup {
    id: view
    objectName: "annotThicknessView"

    property int thickness: 5
    // 0 solid (square caps), 1 dashed (round caps).
    property int lineType: 0

    signal thicknessMoved(int thickness)
    signal lineTypeChosen(int lineType)

    // Shows a width without reporting it.
    function showThickness(value) {
        widthControl.show(value)
        thickness = widthControl.value
    }

    width: 220
    padding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    contentItem: Column {
        width: view.availableWidth
        spacing: 6
        KyThicknessSlider {
            id: widthControl
            width: parent.width
            value: view.thickness
            onMoved: (value) => {
                view.thickness = value
                view.thicknessMoved(value)
            }
        }
        // The line style (KyReaderLineTypeSelectView) has its row here, hidden.
        KyReaderLineTypeSelectView {
            visible: false
            lineType: view.lineType
            onChosen: (type) => {
                view.lineType = type
                view.lineTypeChosen(type)
            }
        }
    }
}
