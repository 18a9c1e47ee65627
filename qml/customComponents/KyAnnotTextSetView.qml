import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "KyTextSizes.js" as KyTextSizes

// The settings of a selected free text: its font, size and colour.
Popup {
    id: view
    objectName: "annotTextSetView"

    property var signData: null
    property var sizeModel: KyTextSizes.sizes
    // Set while the controls are filled from the object, so nothing is written back.
    property bool filling: false

    function showFor(data) {
        signData = data
        filling = true
        sizeModel = KyTextSizes.listWith(sizeModel, data ? data.fontSizeInPDF : 12)
        if (data) {
            sizeBox.setCurrentText(String(Math.round(data.fontSizeInPDF)))
            colourButton.setSignDataTextColor(data.textColor !== "" ? data.textColor : "#000000")
        }
        filling = false
    }

    width: 300
    height: 52
    padding: 10
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        color: KyTheme.white
        radius: 6
        border.color: KyTheme.menuBorder
    }

    contentItem: Row {
        spacing: 10
        KyComboBox {
            objectName: "freeTextFont"
            width: 130
            height: 32
            font.pixelSize: 13
            model: ["Helvetica"]
            onActivated: {
                if (view.signData)
                    view.signData.fontName = currentText
            }
        }
        KyComboBox {
            id: sizeBox
            objectName: "freeTextSize"
            width: 80
            height: 32
            font.pixelSize: 13
            editable: true
            model: view.sizeModel
            validator: IntValidator { bottom: 1; top: 100 }
            onCurrentTextChanged: {
                if (!view.filling && view.signData && currentText !== "")
                    view.signData.fontSizeInPDF = Number(currentText)
            }
        }
        KyColorSelectButton {
            id: colourButton
            objectName: "freeTextColour"
            width: 32
            height: 32
            onFillColorSelect: (c) => {
                if (view.signData && c !== "")
                    view.signData.textColor = c
            }
        }
    }
}
