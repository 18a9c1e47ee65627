import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"
import "customComponents/KyTextSizes.js" as KyTextSizes
import "customComponents/KyFontList.js" as KyFontList

// The text format panel ("格式") of the right bar: font family, colour, size,
// bold, italic, underline, alignment and angle of the selected text box or
// free text, or of the document's defaults for new text when none is selected.
// Families and their font files come from the font manager.
Rectangle {
    id: root
    objectName: "textOptionView"

    property var document: null
    // The text object worked on; null: the document's defaults.
    property var m_signData: null
    property var sizeModel: KyTextSizes.sizes
    // Set while the controls are filled from the target, so nothing is written
    // back; from the start, so the family list's first entry is not taken for a choice.
    property bool refreshing: true
    property bool sizeReady: false

    signal closeClicked()

    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    // A free text is drawn by the engine in Helvetica: that is its only family.
    readonly property bool freeText: m_signData !== null && m_signData !== undefined
                                     && m_signData.signType === KySignType.AnnotFreeTextData
    readonly property var fontModel: freeText ? [{ displayText: "Helvetica", value: "Helvetica" }]
                                              : KyFontList.families(KyFontManager)

    // What the controls show and write: the object's properties or the document's.
    function targetFamily() { return m_signData ? m_signData.fontName : (live ? document.textFontName : "") }
    function targetColor() { return m_signData ? m_signData.textColor : (live ? document.textColor : "#000000") }
    function targetSize() { return m_signData ? m_signData.fontSizeInPDF : (live ? document.textFontSize : 12) }
    function targetBold() { return m_signData ? m_signData.bold : (live && document.textBold) }
    function targetItalic() { return m_signData ? m_signData.italic : (live && document.textItalic) }
    function targetUnderline() { return m_signData ? m_signData.underline : (live && document.textUnderLine) }
    function targetAlign() { return m_signData ? m_signData.align : (live ? document.textAlign : 0) }
    function targetDegree() { return m_signData ? m_signData.degree : (live ? document.textDegree : 0) }

    // The file of a family: its face for the bold and italic buttons, the
    // regular face when neither is on.
    function fileOf(family, bold, italic) {
        const file = KyFontManager.resolveFontFile(family, bold, italic)
        return file !== "" ? file : KyFontList.fileOf(KyFontManager, family)
    }

    function chooseFamily(family) {
        boldButton.enabled = KyFontManager.hasBold(family)
        italicButton.enabled = KyFontManager.hasItalic(family)
        if (refreshing || freeText)
            return
        const file = fileOf(family, targetBold(), targetItalic())
        if (m_signData) {
            m_signData.fontName = family
            m_signData.customFontPath = file
        } else if (live) {
            document.textFontName = family
            document.textFontPath = file
        }
    }

    function setColor(c) {
        if (m_signData)
            m_signData.textColor = c
        else if (live)
            document.textColor = c
    }

    function setSize(text) {
        const size = Number(text)
        if (!sizeReady || refreshing || isNaN(size) || size < 1 || size > 100)
            return
        if (m_signData)
            m_signData.fontSizeInPDF = size
        else if (live)
            document.textFontSize = size
    }

    // Bold or italic: the flag, then for an object the font file of that face.
    function setStyle(bold, on) {
        if (m_signData) {
            if (bold)
                m_signData.bold = on
            else
                m_signData.italic = on
            const file = fileOf(m_signData.fontName, m_signData.bold, m_signData.italic)
            console.debug("匹配的字体路径:", file)
            // A font of its own that the manager does not list keeps its file.
            if (file !== "")
                m_signData.customFontPath = file
        } else if (live) {
            if (bold)
                document.textBold = on
            else
                document.textItalic = on
            const file = fileOf(document.textFontName, document.textBold, document.textItalic)
            if (file !== "")
                document.textFontPath = file
        }
    }

    function setUnderline(on) {
        if (m_signData)
            m_signData.underline = on
        else if (live)
            document.textUnderLine = on
    }

    function setAlign(value) {
        if (m_signData)
            m_signData.align = value
        else if (live)
            document.textAlign = value
    }

    // The box shows the angle as a positive number; it is stored negated.
    function setAngle(shown) {
        if (refreshing || -shown === targetDegree())
            return
        if (m_signData)
            m_signData.degree = -shown
        else if (live)
            document.textDegree = -shown
    }

    function updateShowInfo() {
        refreshing = true
        // The defaults name an installed font before they are shown.
        if (!m_signData && live)
            document.resolveTextFont()
        familyBox.setCurrentText(targetFamily())
        colourButton.setSignDataTextColor(targetColor() !== "" ? targetColor() : "#000000")
        sizeModel = KyTextSizes.listWith(sizeModel, targetSize())
        sizeBox.setCurrentText(String(Math.round(targetSize())))
        angleBox.value = -targetDegree()
        refreshing = false
        const family = familyBox.entryValue(familyBox.currentIndex)
        boldButton.enabled = KyFontManager.hasBold(family)
        italicButton.enabled = KyFontManager.hasItalic(family)
    }

    function follow(data) {
        // The family list changes with the target: nothing is written back meanwhile.
        refreshing = true
        m_signData = data && (data.signType === KySignType.TextData || data.signType === KySignType.AnnotFreeTextData)
                     ? data : null
        updateShowInfo()
    }

    Component.onCompleted: {
        sizeModel = KyTextSizes.listWith(sizeModel, targetSize())
        sizeBox.setCurrentText(String(Math.round(targetSize())))
        sizeReady = true
        updateShowInfo()
    }

    Connections {
        target: root.live ? root.document : null
        function onSelectSignDataChanged(data) { root.follow(data) }
        function onAllSignDataCancled() { root.follow(null) }
    }
    Connections {
        target: root.m_signData
        function onDegreeChanged() {
            console.debug("root.m_signData.degree:", root.m_signData.degree)
            root.updateShowInfo()
        }
    }

    color: KyTheme.white

    component StyleButton: Rectangle {
        id: styleButton
        property string text: ""
        property string tip: ""
        property bool marked: false
        property bool bold: false
        property bool italic: false
        property bool underline: false
        signal tapped()
        width: 32
        height: 32
        radius: 4
        opacity: enabled ? 1 : 0.35
        color: marked ? KyTheme.selectBackground : (hover.hovered ? KyTheme.background : KyTheme.white)
        border.color: marked ? KyTheme.brandColor : KyTheme.border
        Text {
            anchors.centerIn: parent
            text: styleButton.text
            font.pixelSize: 14
            font.bold: styleButton.bold
            font.italic: styleButton.italic
            font.underline: styleButton.underline
            color: styleButton.marked ? KyTheme.brandColor : KyTheme.title
        }
        HoverHandler { id: hover }
        TapHandler { enabled: styleButton.enabled; onTapped: styleButton.tapped() }
        ToolTip.visible: hover.hovered && tip !== ""
        ToolTip.delay: 500
        ToolTip.text: tip
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Item {
            width: parent.width
            height: 29
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "格式"
                font.pixelSize: 13
                font.weight: Font.Medium
                color: KyTheme.title
            }
            KyReaderToolBarBtn {
                objectName: "textOptionClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                btnInset: 0
                btnText: "关闭"
                btnDes: "关闭"
                imgSource: "qrc:/qml/icons/edit-clear.svg"
                onClicked: root.closeClicked()
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: KyTheme.border }
        }

        Item {
            width: parent.width
            height: 32
            KyComboBox {
                id: familyBox
                objectName: "fontFamilyBox"
                width: 146
                height: 32
                font.pixelSize: 13
                fontMode: true
                textRole: "displayText"
                valueRole: "value"
                model: root.fontModel
                onCurrentIndexChanged: {
                    if (currentIndex >= 0)
                        root.chooseFamily(entryValue(currentIndex))
                }
            }
            KyColorSelectButton {
                id: colourButton
                objectName: "textColorButton"
                anchors.right: parent.right
                anchors.rightMargin: 14
                width: 32
                height: 32
                onFillColorSelect: (c) => {
                    if (c !== "")
                        root.setColor(c)
                }
            }
        }

        Row {
            height: 32
            spacing: 8
            KyComboBox {
                id: sizeBox
                objectName: "fontSizeBox"
                // Wide enough for two digits beside the box's arrow.
                width: 80
                height: 32
                font.pixelSize: 13
                editable: true
                model: root.sizeModel
                validator: IntValidator { bottom: 1; top: 100 }
                onCurrentTextChanged: root.setSize(currentText)
            }
            Item { width: 8; height: 1 }
            StyleButton {
                id: boldButton
                objectName: "boldButton"
                text: "B"
                bold: true
                tip: "粗体"
                marked: root.targetBold()
                onTapped: root.setStyle(true, !marked)
            }
            StyleButton {
                id: italicButton
                objectName: "italicButton"
                text: "I"
                italic: true
                tip: "斜体"
                marked: root.targetItalic()
                onTapped: root.setStyle(false, !marked)
            }
            StyleButton {
                objectName: "underlineButton"
                text: "U"
                underline: true
                tip: "下划线"
                marked: root.targetUnderline()
                onTapped: root.setUnderline(!marked)
            }
        }

        Row {
            height: 32
            spacing: 21
            Repeater {
                model: [{ tip: "左对齐", text: "≡←" }, { tip: "居中对齐", text: "≡" },
                        { tip: "右对齐", text: "→≡" }, { tip: "两端对齐", text: "☰" }]
                delegate: StyleButton {
                    required property var modelData
                    required property int index
                    objectName: "align" + index
                    text: modelData.text
                    tip: modelData.tip
                    marked: root.targetAlign() === index
                    onTapped: root.setAlign(index)
                }
            }
        }

        Row {
            height: 32
            spacing: 4
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "角度"
                font.pixelSize: 13
                color: KyTheme.title
            }
            KySpinBox {
                id: angleBox
                objectName: "angleBox"
                width: 80
                height: 32
                // The field takes the width beside the arrows.
                leftPadding: 0
                rightPadding: 20
                font.pixelSize: 13
                from: 0
                to: 359
                showDegree: true
                onValueChanged: root.setAngle(value)
            }
        }
    }
}
