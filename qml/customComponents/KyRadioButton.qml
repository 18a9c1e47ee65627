import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A radio button drawn in the brand colour.
RadioButton {
    id: control
    leftPadding: 0
    property string normalColor: KyTheme.radioNormal
    property string selectColor: KyTheme.brandColor
    property string highlightColor: KyTheme.brandColor

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 8
        color: KyTheme.white
        border.color: control.checked ? control.selectColor : control.normalColor

        Rectangle {
            width: 7.78
            height: 7.78
            radius: width / 2
            anchors.centerIn: parent
            visible: control.checked
            color: control.pressed ? control.highlightColor : control.selectColor
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        opacity: control.enabled ? 1.0 : 0.3
        color: control.pressed ? control.highlightColor : KyTheme.title
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
