import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The icon button of every reader bar: hover and selected look, a tooltip after
// half a second and an optional shortcut that works while the button is enabled.
Rectangle {
    id: control
    property string btnText: ""
    property string btnDes: ""
    property bool btnEnable: true
    property int btnInset: 6
    property int btnRadius: -1
    property string btnColor: ""
    property string shortCut: ""
    // Other keys that do the same (Ctrl++ beside Ctrl+=).
    property var moreShortCuts: []
    property string imgSource: ""
    property string subimgSource: ""
    property bool isSelect: false
    signal clicked()

    width: 36
    height: 36
    opacity: btnEnable ? 1 : 0.25
    radius: btnRadius >= 0 ? btnRadius : (isSelect ? 4 : 6)
    color: btnEnable && (hover.hovered || isSelect) ? KyTheme.readerButtonHover
                                                    : (btnColor !== "" ? btnColor : KyTheme.white)
    Accessible.role: Accessible.Button
    Accessible.name: btnText

    Image {
        visible: control.subimgSource === ""
        anchors.fill: parent
        anchors.margins: control.btnInset
        source: control.imgSource
        sourceSize: Qt.size(width * 2, height * 2)
        fillMode: Image.PreserveAspectFit
    }
    Row {
        visible: control.subimgSource !== ""
        anchors.centerIn: parent
        Image {
            width: 24
            height: 24
            source: control.subimgSource !== "" ? control.imgSource : ""
            sourceSize: Qt.size(48, 48)
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            source: control.subimgSource
            sourceSize: Qt.size(16, 16)
        }
    }

    HoverHandler {
        id: hover
        cursorShape: control.btnEnable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: control.btnEnable
        onTapped: control.clicked()
    }
    Shortcut {
        sequences: control.shortCut !== "" ? [control.shortCut].concat(control.moreShortCuts) : []
        enabled: control.shortCut !== "" && control.btnEnable && control.visible
        onActivated: control.clicked()
    }

    KyLazyToolTip {
        hovered: hover.hovered
        text: control.btnDes
    }
}
