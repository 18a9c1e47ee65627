import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// Filling a text field, a signature field or a push button outside design
// mode: typing into text and date fields, giving an image button or a
// signature field a picture. Every action first asks the document's edit
// permission. Lies over the field item's face. (Radio buttons, check boxes,
// combo and list boxes fill themselves.)
Item {
    id: controls
    property var formModel: null
    property var document: null
    property real renderScale: 1

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property int kind: live ? formModel.type : 0
    // A field whose flags make it read-only takes no typing and no picture.
    readonly property bool readOnly: live && formModel.readOnly
    // A multi-line text field is typed into with an editor whose Return
    // breaks the line; a single-line one with an editor whose Return ends it.
    readonly property bool multiLine: live && kind === 2 && formModel.multiLine !== 0
    readonly property Item editor: editorLoader.item
    readonly property bool editing: editor !== null && editor.activeFocus
    readonly property real editorPixelSize: Math.max(1, (live ? formModel.fontSizeInPDF : 12) * renderScale)
    readonly property int editorAlignment: !live ? Text.AlignLeft : formModel.aligment === 1 ? Text.AlignHCenter
                                         : formModel.aligment === 2 ? Text.AlignRight : Text.AlignLeft
    readonly property int maxLength: live && formModel.maxLen > 0 ? formModel.maxLen : 32767

    // Another field took the focus.
    Connections {
        target: controls.live ? controls.document : null
        function onFormDataIsOnFocus(other) {
            if (other !== controls.formModel && controls.live)
                controls.formModel.isOnFocus = false
        }
    }

    function allowed() {
        return live && document.editPermissionCheck()
    }

    // A field stored as it is typed: without a format (and, when single-line,
    // without a script); the others are formatted when the typing ends.
    readonly property bool storedWhileTyping: live && formModel.txFormat === ""
                                              && (formModel.multiLine || formModel.jsStr === "")

    // Every change of the text: stored at once where the field takes it so,
    // and in any case the document counts as changed from the first key on.
    function textTyped() {
        if (!live || readOnly || editor === null)
            return
        if (storedWhileTyping)
            formModel.value = editor.text
        document.updateEditFormData(formModel)
    }

    // A save while the editor still has the text (Ctrl+S with the focus here).
    Connections {
        target: controls.live && controls.kind === 2 ? controls.document : null
        function onAboutToSave() {
            if (controls.editing)
                controls.commitText()
        }
    }

    // What the field keeps when the typing ends.
    function commitText() {
        if (!live || readOnly || editor === null)
            return
        const text = editor.text
        if (text === formModel.value)
            return
        if (formModel.subType === 3) {
            const filtered = text.replace(/[^\u4e00-\u9fa5A-Za-z0-9\s.,!?;:'"()\[\]\/-]/g, "")
            if (filtered === "") {
                formModel.value = ""
                formModel.formatValue = ""
                document.updateEditFormData(formModel)
                return
            }
            const shown = KyDateHelper.parseAndFormatDate(filtered, formModel.txFormat, formModel.value)
            if (shown === "") {
                messageBox.warning("错误", "无效日期/时间: 请确保日期/时间值有效。域\"" + formModel.fieldName
                                   + "\"应该匹配格式:" + formModel.txFormat)
                editor.text = formModel.value
                return
            }
            formModel.value = filtered
            formModel.formatValue = shown
            document.updateEditFormData(formModel)
            return
        }
        if (storedWhileTyping) {
            formModel.value = text
            document.updateEditFormData(formModel)
            return
        }
        document.formatFormString(formModel, text)
        editor.text = formModel.value
    }

    // The field's date for the picker: the one it holds, else today. Noon keeps
    // the day whatever the time zone does to the conversion.
    function fieldDate() {
        const iso = formModel.value === "" ? "" : KyDateHelper.parseAndFormatDate(formModel.value, "yyyy-MM-dd", "")
        const parts = iso.split("-")
        if (parts.length === 3)
            return new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2]), 12)
        const today = new Date()
        return new Date(today.getFullYear(), today.getMonth(), today.getDate(), 12)
    }

    // A date picked for a date field, written in the field's format.
    function takePickedDate(date) {
        if (!live || readOnly || editor === null)
            return
        const day = new Date(date.getFullYear(), date.getMonth(), date.getDate(), 12)
        const text = KyDateHelper.formatDate(day, formModel.txFormat)
        if (text === "")
            return
        formModel.value = text
        formModel.formatValue = text
        editor.text = text
        document.updateEditFormData(formModel)
        document.signDataChanged(formModel.page)
    }

    // The signature picture: the chooser of signature templates where a web
    // service keeps them, else a picture file. Signed out, the sign-in comes
    // first, as for every signing.
    function chooseSignature() {
        if (!KyAppSettings.serviceConfigured()) {
            document.clickFormData(formModel)
            return
        }
        if (!KyAppSettings.passSignInGate())
            return
        const component = Qt.createComponent("../KySelectSignView.qml")
        const popup = component.createObject(controls.Window.window.contentItem)
        popup.selectSign.connect(function(savePath) {
            popup.close()
            controls.document.signFormField(controls.formModel, savePath)
        })
        popup.closed.connect(function() { popup.destroy() })
        popup.x = (popup.parent.width - popup.width) / 2
        popup.y = (popup.parent.height - popup.height) / 2
        popup.open()
    }

    // Text and date fields: the editor shows while the field has the focus.
    Rectangle {
        anchors.fill: parent
        visible: controls.editing
        color: KyTheme.white
        border.color: KyTheme.formSelected
        border.width: 1
    }
    // The editor, over the field's face while it has the focus: a line editor
    // for single-line fields, a text editor for multi-line ones.
    Loader {
        id: editorLoader
        anchors.fill: parent
        anchors.margins: 2
        visible: controls.editing
        sourceComponent: controls.multiLine ? multiLineEditor : lineEditor
    }

    Component {
        id: lineEditor
        TextInput {
            objectName: "formFillEditor"
            enabled: controls.kind === 2 && !controls.readOnly
            text: controls.live ? controls.formModel.value : ""
            color: controls.live ? controls.formModel.textColor : KyTheme.black
            font.pixelSize: controls.editorPixelSize
            verticalAlignment: TextInput.AlignVCenter
            horizontalAlignment: controls.editorAlignment
            maximumLength: controls.maxLength
            clip: true
            selectByMouse: true
            // What a single-line field of each kind takes; text on its way to a
            // match (a lone "-" of a number) is let through while typing.
            validator: RegularExpressionValidator {
                regularExpression: !controls.live ? /.*/
                    : controls.formModel.subType === 1 ? /^(-?\d+(\.\d*)?|\.\d+)$/
                    : controls.formModel.subType === 2 ? /^(\d+(\.\d*)?|\.\d+)$/
                    : controls.formModel.subType === 4 ? /^[0-9: apmAPM]*$/
                    : controls.formModel.subType === -1 ? /^\d{11}$/
                    : controls.formModel.subType === -2 ? /^(\d{15}|\d{17}[\dXx])$/
                    : /.*/
            }
            onTextEdited: controls.textTyped()
            onEditingFinished: controls.commitText()
            onActiveFocusChanged: {
                if (!activeFocus)
                    controls.commitText()
            }
            Keys.onEscapePressed: controls.cancelTyping()
        }
    }

    Component {
        id: multiLineEditor
        TextEdit {
            objectName: "formFillEditor"
            enabled: controls.kind === 2 && !controls.readOnly
            text: controls.live ? controls.formModel.value : ""
            color: controls.live ? controls.formModel.textColor : KyTheme.black
            font.pixelSize: controls.editorPixelSize
            // Lines start at the top of the field, as the field draws them.
            verticalAlignment: TextEdit.AlignTop
            horizontalAlignment: controls.editorAlignment
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            clip: true
            selectByMouse: true
            // Return and Enter break the line (the editor's own keys); the
            // typing ends with a click elsewhere or Escape.
            onTextChanged: {
                if (!activeFocus)
                    return
                if (length > controls.maxLength) {
                    // Typed or pasted past the field's maximum length: the
                    // excess just put in goes again.
                    const end = cursorPosition
                    remove(Math.max(0, end - (length - controls.maxLength)), end)
                    return
                }
                controls.textTyped()
            }
            onActiveFocusChanged: {
                if (!activeFocus)
                    controls.commitText()
            }
            Keys.onEscapePressed: controls.cancelTyping()
        }
    }

    // Escape: the typing is dropped and the field keeps what it had.
    function cancelTyping() {
        if (editor === null)
            return
        editor.text = formModel.value
        editor.focus = false
    }

    // A date field with the focus: the small triangle beside it opens the date picker.
    KyTriangleButton {
        id: dateButton
        objectName: "formFillDateButton"
        visible: controls.editing && controls.live && controls.formModel.subType === 3
        onClicked: {
            datePicker.active = true
            datePicker.item.setDate(controls.fieldDate())
            datePicker.item.openNear(dateButton)
        }
    }

    // Made when it is first opened: every field of a long form has these
    // controls, and a calendar for each would hold the window as a page of
    // them is shown.
    Loader {
        id: datePicker
        active: false
        sourceComponent: KyDatePicker {
            objectName: "formFillDatePicker"
            parent: controls.Window.window ? controls.Window.window.contentItem : controls
            onDateClicked: (date) => controls.takePickedDate(date)
        }
    }

    MouseArea {
        objectName: "formFillArea"
        anchors.fill: parent
        visible: !controls.editing
        // Over a read-only field the pointer is as over the page, and the
        // click goes to the field item below, as one on the page would.
        enabled: !controls.readOnly
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (!controls.live)
                return
            const form = controls.formModel
            if (mouse.button === Qt.RightButton) {
                if (controls.kind === 7 && form.subType === 1 && form.haveImg === 1) {
                    imageMenu.active = true
                    imageMenu.item.popup()
                }
                return
            }
            if (controls.readOnly || !controls.allowed())
                return
            switch (controls.kind) {
            case 2: {
                // The focus moves here without rebuilding the page's fields,
                // which would take the editor away. The caret goes where the
                // click landed, as in any editor: the text stays as it is.
                form.isOnFocus = true
                controls.document.formDataIsOnFocus(form)
                const editor = controls.editor
                if (editor === null)
                    break
                editor.text = form.value
                editor.forceActiveFocus()
                const inEditor = controls.mapToItem(editor, mouse.x, mouse.y)
                editor.cursorPosition = editor.positionAt(inEditor.x, inEditor.y)
                break
            }
            case 6:
                if (form.isSign === 0)
                    controls.chooseSignature()
                break
            case 7:
                controls.document.clickFormData(form)
                break
            }
        }
    }

    // Made when an image button is first clicked with the right button.
    Loader {
        id: imageMenu
        active: false
        sourceComponent: Menu {
            parent: controls
            MenuItem {
                text: "清除图像"
                onTriggered: {
                    controls.formModel.imgPath = ""
                    controls.formModel.haveImg = 0
                    controls.document.updateEditFormData(controls.formModel)
                }
            }
        }
    }
}
