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
        thickness = Math.max(1, Math.min(12, Math.round(value)))
        slider.value = thickness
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
        Row {
            width: parent.width
            Text { text: "线条宽度"; font.pixelSize: 13; color: KyTheme.title; width: parent.width - 40 }
            Text {
                objectName: "thicknessLabel"
                text: Math.round(slider.value) + "点"
                font.pixelSize: 13
                color: KyTheme.title
            }
        }
        Slider {
            id: slider
            objectName: "thicknessSlider"
            width: parent.width
            from: 1
            to: 12
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: view.thickness
            onMoved: {
                view.thickness = Math.round(value)
                view.thicknessMoved(view.thickness)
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
