import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// A pop-up list of the font families (the Chinese-capable ones first), each
// drawn in its own face; a click marks the family, reports it and closes.
Popup {
    id: popup
    objectName: "fontListView"

    property string selectedFamily: ""
    signal mselected(string family)

    readonly property var families: Object.keys(KyFontManager.chineseFonts)
                                    .concat(Object.keys(KyFontManager.systemFonts))

    width: 200
    height: 400
    padding: 4
    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    contentItem: ListView {
        clip: true
        model: popup.families
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property string modelData
            width: ListView.view.width
            height: 22
            color: popup.selectedFamily === modelData ? KyTheme.selectBackground
                                                      : (hover.hovered ? KyTheme.menuHover : KyTheme.white)
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 16
                text: modelData
                font.family: modelData
                font.pixelSize: 13
                elide: Text.ElideRight
                color: KyTheme.title
            }
            HoverHandler { id: hover }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    popup.selectedFamily = modelData
                    popup.mselected(modelData)
                    popup.close()
                }
            }
        }
    }
}
