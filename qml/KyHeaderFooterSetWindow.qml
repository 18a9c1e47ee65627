import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Window
import KyPdf 1.0
import "customComponents"

// The header and footer settings of a document ("页眉和页脚设置"): six texts
// with page-number and date tokens, their font, colour and margins, and the
// pages they go on. The top and bottom of the chosen page show the result as
// it is typed; "确定" stamps the pages, "取消" leaves them as they were.
KyScreenFitWindow {
    id: root
    property var document: null
    readonly property int pageCount: document ? document.getPageCount() : 0
    readonly property var model: document ? document.headerFooterSetModel : null
    // The page the preview shows, from 1.
    property int previewPage: 1
    property bool closedByCode: false
    // The text field that last had the focus receives inserted tokens.
    property var activeField: null
    // Bumped on every change of the settings, so the preview texts are read again.
    property int revision: 0

    readonly property size pageSize: document && pageCount > 0 ? document.getPageSize(previewPage - 1)
                                                                : Qt.size(1, 1)
    readonly property real stripScale: stripWidth / Math.max(1, pageSize.width)
    readonly property int stripWidth: 712
    readonly property int stripHeight: 56
    readonly property var fontSizes: [8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72]
    readonly property var pageFormats: ["1", "第 1/页数页", "1／页数", "第 1 页", "第 1 页，共 页数 页"]
    readonly property var dateFormats: ["yyyy年mm月dd日", "yyyy-mm-dd", "yyyy/mm/dd", "yy/mm/dd", "yy-mm-dd"]

    title: "页眉和页脚设置"
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: KyTheme.white
    designSize: Qt.size(784, 617)

    Component.onCompleted: {
        if (!document)
            return
        if (document.haveHeaderFooter())
            document.previousHeaderFooterSetModel = model.deepCopy()
        document.beginDecorationEdit()
        let sizes = fontSizes.slice()
        if (sizes.indexOf(model.fontSize) < 0) {
            sizes.push(model.fontSize)
            sizes.sort(function(a, b) { return a - b })
        }
        sizeBox.model = sizes
        sizeBox.currentIndex = sizes.indexOf(model.fontSize)
        model.pageNumberFormat = pageFormats[0]
        model.dateFormat = dateFormats[0]
        allRadio.checked = model.pageRangeType === 0
        rangeRadio.checked = model.pageRangeType !== 0
        activeField = leftHeader
    }

    // The six texts as the stamp will write them on the previewed page.
    readonly property var stamped: revision >= 0 && document && model ? document.headerFooterPreview(previewPage - 1)
                                                                      : []

    // Whether the settings put a header/footer on the previewed page.
    readonly property bool pageTaken: {
        if (!model)
            return false
        const type = model.applicableType
        return type === 0 || (type === 1 && previewPage % 2 === 1) || (type === 2 && previewPage % 2 === 0)
    }

    function missingPage(number) {
        messageBox.information("", "本文档中没有页码为\"" + number + "\"的页面")
    }

    // Refuses a range outside the document, putting the nearest page back.
    function checkRangeField(field, isFirst) {
        const number = parseInt(field.text)
        if (isNaN(number))
            return true
        if (number > pageCount) {
            missingPage(number)
            field.text = String(pageCount)
        } else if (number <= 0) {
            missingPage(number)
            field.text = "1"
        } else {
            return true
        }
        if (isFirst)
            model.firstPage = parseInt(field.text)
        else
            model.secondPage = parseInt(field.text)
        return false
    }

    function confirm() {
        if (model.pageRangeType === 1) {
            if (model.firstPage > model.secondPage) {
                messageBox.information("", "请输入正确的页面范围")
                return
            }
            if (model.secondPage > pageCount) {
                missingPage(model.secondPage)
                toField.text = String(pageCount)
                model.secondPage = pageCount
                return
            }
            if (model.firstPage <= 0) {
                missingPage(model.firstPage)
                fromField.text = "1"
                model.firstPage = 1
                return
            }
        }
        // Stamped beside the main window, which answers meanwhile; the
        // window's changes are kept once it is done.
        document.applyHeaderFooter()
        closedByCode = true
        close()
    }

    function cancel() {
        if (!document)
            return
        document.cancelDecorationEdit()
        document.previousHeaderFooterSetModel = null
    }

    function insertToken(format) {
        if (!activeField || !format)
            return
        activeField.text = activeField.text + "<<" + format + ">>"
        activeField.commit()
    }

    onClosing: {
        if (!closedByCode)
            cancel()
    }

    Connections {
        target: root.model
        function onLeftHeaderTextChanged() { root.revision++ }
        function onCenterHeaderTextChanged() { root.revision++ }
        function onRightHeaderTextChanged() { root.revision++ }
        function onLeftFooterTextChanged() { root.revision++ }
        function onCenterFooterTextChanged() { root.revision++ }
        function onRightFooterTextChanged() { root.revision++ }
        function onStartPageChanged() { root.revision++ }
        function onFontSizeChanged() { root.revision++ }
        function onLeftMarginChanged() { root.revision++ }
        function onRightMarginChanged() { root.revision++ }
        function onTopMarginChanged() { root.revision++ }
        function onBottomMarginChanged() { root.revision++ }
    }

    component Label: Text {
        font.pixelSize: 13
        color: enabled ? KyTheme.title : KyTheme.disable
        verticalAlignment: Text.AlignVCenter
    }

    component Group: Rectangle {
        property string caption
        default property alias content: inner.data
        color: KyTheme.white
        border.width: 1
        border.color: KyTheme.border
        radius: 2
        Text {
            x: 10
            y: -height / 2
            leftPadding: 4
            rightPadding: 4
            text: parent.caption
            font.pixelSize: 13
            color: KyTheme.second
            Rectangle {
                anchors.fill: parent
                z: -1
                color: KyTheme.white
            }
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: 12
            anchors.topMargin: 14
        }
    }

    // One of the six texts, bound to its model property.
    component HeaderField: KyTextField {
        id: field
        property string key
        function commit() { root.model[key] = text }
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 32
        text: root.model ? root.model[key] : ""
        onTextEdited: commit()
        onActiveFocusChanged: if (activeFocus) root.activeField = field
    }

    ColumnLayout {
        x: 24
        y: 20
        width: root.designSize.width - 48
        spacing: 16

        RowLayout {
            spacing: 16
            Group {
                caption: "字体"
                Layout.preferredWidth: 280
                Layout.preferredHeight: 64
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    KyComboBox {
                        objectName: "fontBox"
                        Layout.preferredWidth: 120
                        Layout.preferredHeight: 32
                        model: ["宋体"]
                        onActivated: root.model.fontName = "Song"
                    }
                    KyComboBox {
                        id: sizeBox
                        objectName: "sizeBox"
                        Layout.preferredWidth: 90
                        Layout.preferredHeight: 32
                        editable: true
                        validator: IntValidator { bottom: 1; top: 100 }
                        onActivated: root.model.fontSize = parseInt(currentText)
                        onAccepted: {
                            const size = parseInt(editText)
                            if (size >= 1 && size <= 100) {
                                commitEditText(String(size))
                                root.model.fontSize = size
                            }
                        }
                    }
                    KyColorSelectButton {
                        objectName: "colorButton"
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        m_defaltColor: root.model ? root.model.fontColor : KyTheme.black
                        m_isForm: true
                        // Choosing the marked colour again unmarks it: the text keeps its colour.
                        onFillColorSelect: (c) => {
                            if (c !== "" && root.model)
                                root.model.fontColor = c
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            Group {
                caption: "页边距"
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                RowLayout {
                    anchors.fill: parent
                    spacing: 6
                    Label { text: "左：" }
                    KySpinBox {
                        leftPadding: 0
                        rightPadding: 20
                        objectName: "leftMarginBox"
                        implicitWidth: 64
                        implicitHeight: 32
                        from: 0
                        to: 1000
                        value: root.model ? root.model.leftMargin : 0
                        onValueModified: root.model.leftMargin = value
                    }
                    Label { text: "右：" }
                    KySpinBox {
                        leftPadding: 0
                        rightPadding: 20
                        objectName: "rightMarginBox"
                        implicitWidth: 64
                        implicitHeight: 32
                        from: 0
                        to: 100
                        value: root.model ? root.model.rightMargin : 0
                        onValueModified: root.model.rightMargin = value
                    }
                    Label { text: "上：" }
                    KySpinBox {
                        leftPadding: 0
                        rightPadding: 20
                        objectName: "topMarginBox"
                        implicitWidth: 64
                        implicitHeight: 32
                        from: 0
                        to: 100
                        value: root.model ? root.model.topMargin : 0
                        onValueModified: root.model.topMargin = value
                    }
                    Label { text: "下：" }
                    KySpinBox {
                        leftPadding: 0
                        rightPadding: 20
                        objectName: "bottomMarginBox"
                        implicitWidth: 64
                        implicitHeight: 32
                        from: 0
                        to: 100
                        value: root.model ? root.model.bottomMargin : 0
                        onValueModified: root.model.bottomMargin = value
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 12
            rowSpacing: 4
            Label { text: "左侧页眉文本" }
            Label { text: "中间页眉文本" }
            Label { text: "右侧页眉文本" }
            HeaderField { id: leftHeader; objectName: "leftHeaderField"; key: "leftHeaderText" }
            HeaderField { objectName: "centerHeaderField"; key: "centerHeaderText" }
            HeaderField { objectName: "rightHeaderField"; key: "rightHeaderText" }
            Label { text: "左侧页脚文本"; Layout.topMargin: 6 }
            Label { text: "中间页脚文本"; Layout.topMargin: 6 }
            Label { text: "右侧页脚文本"; Layout.topMargin: 6 }
            HeaderField { objectName: "leftFooterField"; key: "leftFooterText" }
            HeaderField { objectName: "centerFooterField"; key: "centerFooterText" }
            HeaderField { objectName: "rightFooterField"; key: "rightFooterText" }
        }

        RowLayout {
            spacing: 8
            Label { text: "页码格式:" }
            KyComboBox {
                id: pageFormatBox
                objectName: "pageFormatBox"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 32
                model: root.pageFormats
                onActivated: root.model.pageNumberFormat = currentText
            }
            Label { text: "起始页码"; Layout.leftMargin: 4 }
            KySpinBox {
                leftPadding: 0
                rightPadding: 20
                objectName: "startPageBox"
                implicitWidth: 64
                implicitHeight: 32
                from: 1
                to: Math.max(1, root.pageCount)
                value: root.model ? Math.max(1, root.model.startPage) : 1
                onValueModified: root.model.startPage = value
            }
            KyDialogButton {
                objectName: "insertPageButton"
                text: "插入页码"
                implicitWidth: 72
                onClicked: root.insertToken(root.model.pageNumberFormat)
            }
            Label { text: "日期格式:"; Layout.leftMargin: 8 }
            KyComboBox {
                id: dateFormatBox
                objectName: "dateFormatBox"
                Layout.preferredWidth: dateFormatBox.fittingWidth
                Layout.minimumWidth: dateFormatBox.fittingWidth
                Layout.preferredHeight: 32
                model: root.dateFormats
                onActivated: root.model.dateFormat = currentText
            }
            KyDialogButton {
                objectName: "insertDateButton"
                text: "插入日期"
                implicitWidth: 72
                onClicked: root.insertToken(root.model.dateFormat)
            }
        }

        Group {
            caption: "预览"
            Layout.fillWidth: true
            Layout.preferredHeight: 2 * root.stripHeight + 66
            Column {
                anchors.fill: parent
                spacing: 6
                Row {
                    spacing: 6
                    Label { text: "预览页面"; height: 28 }
                    KySpinBox {
                        leftPadding: 0
                        rightPadding: 20
                        objectName: "previewPageBox"
                        width: 76
                        height: 28
                        from: 1
                        to: Math.max(1, root.pageCount)
                        value: root.previewPage
                        onValueModified: root.previewPage = value
                    }
                    Label { text: " / " + root.pageCount; height: 28 }
                }
                Repeater {
                    model: [true, false]
                    delegate: Item {
                        id: strip
                        required property bool modelData
                        readonly property bool isHeader: modelData
                        objectName: isHeader ? "headerStrip" : "footerStrip"
                        width: root.stripWidth
                        height: root.stripHeight
                        clip: true
                        Rectangle {
                            anchors.fill: parent
                            color: KyTheme.background
                        }
                        PdfImageItem {
                            id: page
                            width: root.stripWidth
                            height: Math.round(root.pageSize.height * root.stripScale)
                            y: strip.isHeader ? 0 : root.stripHeight - height
                            isThumb: true
                            document: root.document
                            pageNumber: root.previewPage - 1
                            fillColor: KyTheme.white
                        }
                        Item {
                            id: marks
                            anchors.fill: parent
                            visible: root.pageTaken
                            readonly property real s: root.stripScale
                            readonly property real leftX: root.model ? root.model.leftMargin * s : 0
                            readonly property real rightX: root.model ? width - root.model.rightMargin * s : width
                            // The header stands on the top-margin line; the footer hangs below
                            // the bottom-margin line.
                            readonly property real lineY: !root.model ? 0
                                : strip.isHeader ? root.model.topMargin * s
                                            : height - root.model.bottomMargin * s
                            // The bottom strip shows the page's lowest part.
                            readonly property real pageY: strip.isHeader ? 0 : height - root.pageSize.height * s
                            Shape {
                                anchors.fill: parent
                                ShapePath {
                                    strokeColor: KyTheme.second
                                    strokeWidth: 1
                                    strokeStyle: ShapePath.DashLine
                                    dashPattern: [3, 3]
                                    fillColor: KyTheme.transparent
                                    startX: 0
                                    startY: marks.lineY
                                    PathLine { x: marks.width; y: marks.lineY }
                                    PathMove { x: marks.leftX; y: 0 }
                                    PathLine { x: marks.leftX; y: marks.height }
                                    PathMove { x: marks.rightX; y: 0 }
                                    PathLine { x: marks.rightX; y: marks.height }
                                }
                            }
                            // The texts as the stamp writes them: in its fonts,
                            // at its size, where it puts them.
                            Repeater {
                                model: 3
                                delegate: Item {
                                    id: placed
                                    required property int index
                                    readonly property var entry: root.stamped.length === 6
                                        ? root.stamped[(strip.isHeader ? 0 : 3) + index] : null
                                    readonly property string text: entry
                                        ? entry.runs.map(function(run) { return run.text }).join("") : ""
                                    objectName: (strip.isHeader ? "headerText" : "footerText") + index
                                    x: entry ? entry.x * marks.s : 0
                                    y: entry ? marks.pageY + entry.baseline * marks.s : 0
                                    Repeater {
                                        model: placed.entry ? placed.entry.runs : []
                                        delegate: Text {
                                            required property var modelData
                                            objectName: "stampRun"
                                            text: modelData.text
                                            font.family: modelData.family !== "" ? modelData.family : "Courier"
                                            font.pixelSize: root.model ? Math.max(1, root.model.fontSize) : 1
                                            color: root.model ? root.model.fontColor : KyTheme.black
                                            // Drawn at the page's size and scaled with the
                                            // page, so that it keeps the stamp's proportions.
                                            scale: marks.s
                                            transformOrigin: Item.TopLeft
                                            x: modelData.x * marks.s
                                            y: -baselineOffset * marks.s
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            ButtonGroup { id: rangeGroup }
            Label { text: "页面范围:" }
            KyRadioButton {
                id: allRadio
                objectName: "allRadio"
                text: "所有页面"
                ButtonGroup.group: rangeGroup
                onCheckedChanged: if (checked && root.model) root.model.pageRangeType = 0
            }
            KyRadioButton {
                id: rangeRadio
                objectName: "rangeRadio"
                text: ""
                ButtonGroup.group: rangeGroup
                onCheckedChanged: if (checked && root.model) root.model.pageRangeType = 1
            }
            Label { text: "从"; enabled: rangeRadio.checked }
            KyTextField {
                id: fromField
                objectName: "fromField"
                Layout.preferredWidth: 56
                Layout.preferredHeight: 32
                enabled: rangeRadio.checked
                validator: RegularExpressionValidator { regularExpression: /-?[0-9]*/ }
                text: root.model ? String(root.model.firstPage) : "1"
                onTextEdited: if (text !== "" && text !== "-") root.model.firstPage = parseInt(text)
                onEditingFinished: root.checkRangeField(fromField, true)
            }
            Label { text: "到"; enabled: rangeRadio.checked }
            KyTextField {
                id: toField
                objectName: "toField"
                Layout.preferredWidth: 56
                Layout.preferredHeight: 32
                enabled: rangeRadio.checked
                validator: RegularExpressionValidator { regularExpression: /-?[0-9]*/ }
                text: root.model ? String(root.model.secondPage) : "1"
                onTextEdited: if (text !== "" && text !== "-") root.model.secondPage = parseInt(text)
                onEditingFinished: root.checkRangeField(toField, false)
            }
            Label { text: "/ " + root.pageCount; enabled: rangeRadio.checked }
            Label { text: "适用于: "; Layout.leftMargin: 24 }
            KyComboBox {
                objectName: "applicableBox"
                Layout.preferredWidth: 110
                Layout.preferredHeight: 32
                model: ["所有页", "奇数页", "偶数页"]
                currentIndex: root.model ? Math.max(0, Math.min(2, root.model.applicableType)) : 0
                onActivated: root.model.applicableType = currentIndex
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 12
        KyDialogButton {
            objectName: "cancelButton"
            text: "取消"
            onClicked: {
                root.cancel()
                root.closedByCode = true
                root.close()
            }
        }
        KyDialogButton {
            objectName: "okButton"
            primary: true
            text: "确定"
            onClicked: root.confirm()
        }
    }
}
