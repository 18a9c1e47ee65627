import QtQuick
import KyPdf 1.0

// A radio button field over its page, drawn as its form draws it: the
// widget's own appearance for the state shown, or, for a widget without one,
// our dot while it is on. Outside design
// mode a click, once the edit permission is given, gives it the focus and
// switches it on; the other buttons of its group (same field name, on every
// page) go off, but for those drawn for the same state in a group that moves
// in unison, and the group is recorded for the next save.
Item {
    id: radio
    property var formModel: null
    property var document: null
    property real renderScale: 1
    property bool design: false

    readonly property bool live: formModel !== null && formModel !== undefined
                                 && document !== null && document !== undefined
    readonly property bool on: live && formModel.isSelect === 1
    readonly property bool drawsItself: look.drawsItself

    function choose() {
        const form = formModel
        if (form.isSelect !== 1) {
            const pages = document.getPageCount()
            for (let page = 0; page < pages; ++page) {
                const forms = document.getFormDataWithPage(page)
                for (let i = 0; i < forms.length; ++i) {
                    const other = forms[i]
                    if (other !== form && other.type === 1 && other.fieldName === form.fieldName)
                        other.isSelect = other.inUnisonWith(form) ? 1 : 0
                }
            }
            form.isSelect = 1
            document.updateEditFormData(form)
        }
        form.isOnFocus = true
        document.formDataIsOnFocus(form)
    }

    // Another field took the focus.
    Connections {
        target: radio.live ? radio.document : null
        function onFormDataIsOnFocus(other) {
            if (other !== radio.formModel && radio.live)
                radio.formModel.isOnFocus = false
        }
    }

    KyFormStateItem {
        id: look
        objectName: "formStateLook"
        anchors.fill: parent
        document: radio.live ? radio.document : null
        formModel: radio.live ? radio.formModel : null
        on: radio.on
        visible: drawsItself
    }

    Rectangle {
        objectName: "formRadioDot"
        anchors.centerIn: parent
        width: parent.width * 0.5
        height: parent.height * 0.5
        radius: width / 2
        visible: radio.on && !radio.drawsItself
        color: KyTheme.black
    }

    // A read-only button takes no click: the pointer is as over the page.
    MouseArea {
        objectName: "formFillArea"
        anchors.fill: parent
        visible: !radio.design
        enabled: !(radio.live && radio.formModel.readOnly)
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (radio.live && !radio.formModel.readOnly && radio.document.editPermissionCheck())
                radio.choose()
        }
    }
}
