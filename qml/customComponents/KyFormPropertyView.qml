import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The settings of the selected form field: its name and what its kind offers.
// Every change goes into the field and is recorded for the next save.
Flickable {
    id: view
    property var document: null
    readonly property var formModel: document ? document.selectFormModel : null
    readonly property bool live: formModel !== null && formModel !== undefined
    readonly property int kind: live ? formModel.type : 0
    readonly property bool isDate: kind === 2 && live && formModel.subType === 3
    readonly property bool isImage: kind === 7 && live && formModel.subType === 1
    readonly property string kindName: !live ? "" : kind === 1 ? "单选钮组" : isDate ? "日期" : kind === 2 ? "文本"
                                      : kind === 3 ? "下拉框" : kind === 4 ? "列表框" : kind === 5 ? "多选框"
                                      : kind === 6 ? "签名" : isImage ? "图像" : ""

    readonly property var textFormats: [
        { text: "文本", subType: 0, format: "" },
        { text: "日期类型(2025/01/26)", subType: 3, format: "yyyy/MM/dd" },
        { text: "日期类型(2025-01-26)", subType: 3, format: "yyyy-MM-dd" },
        { text: "日期类型(2025年1月26日)", subType: 3, format: "yyyy年MM月dd日" },
        { text: "身份证", subType: -2, format: "" },
        { text: "手机号码", subType: -1, format: "" },
        { text: "数字", subType: 1, format: "" }
    ]
    readonly property var dateFormats: [
        { text: "例: 2025/09/30", subType: 3, format: "yyyy/MM/dd" },
        { text: "例: 2025-09-30", subType: 3, format: "yyyy-MM-dd" },
        { text: "例: 2025年9月30日", subType: 3, format: "yyyy年M月dd日" }
    ]

    contentHeight: column.implicitHeight + 24
    clip: true

    function record() {
        if (live)
            document.updateEditFormData(formModel)
    }

    function formatIndex(list) {
        if (!live)
            return 0
        for (let i = 0; i < list.length; ++i) {
            const entry = list[i]
            const sameDate = entry.subType === 3 && formModel.subType === 3
                             && (entry.format === formModel.txFormat
                                 || (entry.format.indexOf("年") >= 0 && formModel.txFormat.indexOf("年") >= 0))
            if (sameDate || (entry.subType !== 3 && entry.subType === formModel.subType))
                return i
        }
        return 0
    }

    function applyFormat(entry) {
        formModel.subType = entry.subType
        formModel.txFormat = entry.format
        if (entry.subType !== 0)
            formModel.multiLine = 0
        record()
    }

    Column {
        id: column
        x: 12
        y: 12
        width: view.width - 24
        spacing: 10
        visible: view.kindName !== ""

        Row {
            spacing: 8
            Rectangle {
                width: 24
                height: 24
                radius: 4
                color: KyTheme.selectBackground
                Text {
                    anchors.centerIn: parent
                    text: view.kindName.charAt(0)
                    color: KyTheme.brandColor
                    font.pixelSize: 13
                }
            }
            Text {
                objectName: "formKindName"
                text: view.kindName
                font.pixelSize: 15
                font.bold: true
                color: KyTheme.title
            }
        }

        Text { text: "名称"; color: KyTheme.second; font.pixelSize: 12 }
        TextField {
            id: nameField
            // The field whose name is being typed, and the name typed so far:
            // the rename goes to that field, even when another one was
            // selected (a new one placed) before the typing was finished.
            property var renamed: null
            property string typed: ""

            objectName: "formNameField"
            width: parent.width
            // Always the selected field's name; typing changes it only until
            // the rename is done.
            text: view.live ? view.formModel.fieldName : ""
            placeholderText: view.kind === 1 ? "单选钮组" : view.isDate ? "日期" : view.kind === 2 ? "文本"
                           : view.kind === 5 ? "多选框" : view.isImage ? "图像" : "签名"
            selectByMouse: true
            onTextEdited: {
                renamed = view.formModel
                typed = text
                nameNote.text = ""
            }
            onEditingFinished: commit()

            // A name that another field bears is replaced by a free one; the
            // box then shows the name the field took.
            function commit() {
                const field = renamed ? renamed : view.live ? view.formModel : null
                const name = renamed ? typed : text
                renamed = null
                if (field && view.document && name !== field.fieldName)
                    view.document.renameFormField(field, name)
                text = Qt.binding(function() { return view.live ? view.formModel.fieldName : "" })
            }

            Connections {
                target: view
                function onFormModelChanged() {
                    if (nameField.renamed && nameField.renamed !== view.formModel)
                        nameField.commit()
                    else
                        nameNote.text = ""
                }
            }
        }

        // Why the name typed was refused or replaced.
        Text {
            id: nameNote
            objectName: "formNameNote"
            width: parent.width
            visible: text !== ""
            wrapMode: Text.Wrap
            color: KyTheme.error
            font.pixelSize: 12

            Connections {
                target: view.document
                function onFieldNameNote(message) { nameNote.text = message }
            }
        }

        // Format of text and date fields.
        Text { visible: view.kind === 2; text: "格式"; color: KyTheme.second; font.pixelSize: 12 }
        ComboBox {
            id: formatBox
            objectName: "formFormatBox"
            visible: view.kind === 2
            width: parent.width
            readonly property var entries: view.isDate ? view.dateFormats : view.textFormats
            model: entries.map(entry => entry.text)
            currentIndex: view.formatIndex(entries)
            onActivated: (index) => view.applyFormat(entries[index])
        }

        // Alignment of text and date fields.
        Text { visible: view.kind === 2; text: "对齐"; color: KyTheme.second; font.pixelSize: 12 }
        Row {
            visible: view.kind === 2
            spacing: 6
            Repeater {
                model: ["左对齐", "居中对齐", "右对齐"]
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    width: 64
                    height: 26
                    radius: 4
                    border.color: view.live && view.formModel.aligment === index ? KyTheme.brandColor : KyTheme.border
                    color: view.live && view.formModel.aligment === index ? KyTheme.selectBackground : KyTheme.white
                    Text {
                        anchors.centerIn: parent
                        text: parent.modelData
                        font.pixelSize: 12
                    }
                    TapHandler {
                        onTapped: {
                            view.formModel.aligment = index
                            view.record()
                        }
                    }
                }
            }
        }

        Row {
            visible: view.kind === 2 && !view.isDate && view.live && view.formModel.subType === 0
            spacing: 8
            Text { text: "多行文本"; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            Switch {
                checked: view.live && view.formModel.multiLine === 1
                onToggled: {
                    view.formModel.multiLine = checked ? 1 : 0
                    view.record()
                }
            }
        }

        // Text colour of text and date fields.
        Row {
            visible: view.kind === 2
            spacing: 8
            Text { text: "颜色"; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            Repeater {
                model: ["#000000", "#FF0000", "#1890FF", "#52C41A"]
                delegate: Rectangle {
                    required property string modelData
                    width: 20
                    height: 20
                    radius: 3
                    color: modelData
                    border.width: view.live && Qt.colorEqual(view.formModel.textColor, modelData) ? 2 : 1
                    border.color: view.live && Qt.colorEqual(view.formModel.textColor, modelData)
                                  ? KyTheme.brandColor : KyTheme.border
                    TapHandler {
                        onTapped: {
                            view.formModel.textColor = parent.modelData
                            view.record()
                        }
                    }
                }
            }
        }

        // Check boxes: the state they start in.
        Row {
            visible: view.kind === 5
            spacing: 8
            Text { text: "默认为选中"; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            Switch {
                checked: view.live && view.formModel.isSelect === 1
                onToggled: {
                    view.formModel.isSelect = checked ? 1 : 0
                    view.record()
                }
            }
        }

        // Border colour of image buttons: transparent means no border.
        Row {
            visible: view.isImage
            spacing: 8
            Text { text: "边框颜色"; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
            Repeater {
                model: ["transparent", "#000000", "#1890FF", "#FF0000"]
                delegate: Rectangle {
                    required property string modelData
                    width: 20
                    height: 20
                    radius: 3
                    color: modelData
                    border.width: 1
                    border.color: KyTheme.border
                    Text {
                        anchors.centerIn: parent
                        visible: parent.modelData === "transparent"
                        text: "∅"
                        font.pixelSize: 12
                        color: KyTheme.noColorMark
                    }
                    TapHandler {
                        onTapped: {
                            view.formModel.borderWidth = parent.modelData === "transparent" ? 0 : 1
                            view.formModel.borderColor = parent.modelData
                            view.record()
                        }
                    }
                }
            }
        }

        // Options of radio groups and choice fields.
        Text {
            visible: view.kind === 1 || view.kind === 3 || view.kind === 4
            text: "选项"
            color: KyTheme.second
            font.pixelSize: 12
        }
        Dynamicview {
            visible: view.kind === 1 || view.kind === 3 || view.kind === 4
            width: parent.width
            document: view.document
            formModel: view.kind === 1 || view.kind === 3 || view.kind === 4 ? view.formModel : null
        }

        // Tooltip of signature, text, date and image fields.
        Text {
            visible: view.kind === 6 || view.kind === 2 || view.isImage
            text: "提示文字"
            color: KyTheme.second
            font.pixelSize: 12
        }
        TextField {
            visible: view.kind === 6 || view.kind === 2 || view.isImage
            width: parent.width
            text: view.live ? view.formModel.tips : ""
            placeholderText: view.kind === 6 ? "请手写签名" : view.isDate ? "请输入日期"
                           : view.isImage ? "请输入图像" : "请输入文本"
            selectByMouse: true
            onTextEdited: {
                view.formModel.tips = text
                view.record()
            }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: view.kindName === ""
        text: "未选中表单域"
        color: KyTheme.second
        font.pixelSize: 13
    }
}
