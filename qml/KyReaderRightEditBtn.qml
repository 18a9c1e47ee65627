import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The icon button of a tab's right bar (edit, annotate, forms): the brand
// colour while hovered or selected, the selected icon while selected, a
// tooltip after half a second and an optional shortcut.
Rectangle {
    id: control
    property string btnText: ""
    property string btnDes: ""
    property string shortCut: ""
    property string imgSource: ""
    property string selectImgSource: ""
    property bool isSelect: false
    // Faded and deaf while the tools it opens cannot be used.
    property bool btnEnable: true
    signal clicked()

    width: 40
    height: 40
    radius: 4
    opacity: btnEnable ? 1 : 0.25
    color: btnEnable && (hover.hovered || isSelect) ? KyTheme.brandColor : KyTheme.white
    Accessible.role: Accessible.Button
    Accessible.name: btnText

    Image {
        objectName: "rightEditBtnIcon"
        anchors.centerIn: parent
        width: 24
        height: 24
        source: control.isSelect && control.selectImgSource !== "" ? control.selectImgSource : control.imgSource
        sourceSize: Qt.size(48, 48)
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
        sequences: control.shortCut !== "" ? [control.shortCut] : []
        enabled: control.shortCut !== "" && control.btnEnable && control.visible
        onActivated: control.clicked()
    }

    KyLazyToolTip {
        hovered: hover.hovered
        text: control.btnDes
    }
}
