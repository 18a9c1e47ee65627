import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0

// The form fields of one page over its image: a field item per field, and the
// click that places a new field while a form tool is on.
Item {
    id: formLayer
    property var document: null
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property int page: -1
    readonly property bool live: document !== null && document !== undefined
    readonly property int tool: live ? toolState.readerType : KySignType.Normal
    readonly property bool placing: tool >= KySignType.FormAddText && tool <= KySignType.FormAddList
    property var forms: []

    function rebuild() {
        if (!live || page < 0) {
            forms = []
            return
        }
        forms = document.getFormDataWithPage(page).filter(form => form && !form.hasDelete)
    }

    Component.onCompleted: rebuild()
    onPageChanged: rebuild()

    Connections {
        target: formLayer.live ? formLayer.document : null
        function onSignDataChanged(pageNumber) {
            if (pageNumber === formLayer.page || pageNumber === 0)
                formLayer.rebuild()
        }
        function onDeleFormData() { formLayer.rebuild() }
    }

    // Places a field with the tool that is on; in design mode a click on the
    // paper drops the selection.
    MouseArea {
        objectName: "formPlaceArea"
        anchors.fill: parent
        enabled: formLayer.placing || formLayer.tool === KySignType.FormEdit
        // While placing, the outline of the field follows the pointer instead (KyToolCursor).
        cursorShape: formLayer.placing ? Qt.BlankCursor : Qt.ArrowCursor
        onClicked: (mouse) => {
            if (!formLayer.placing) {
                formLayer.document.selectFormModel = null
                return
            }
            // The field is placed with this window's tool.
            if (formLayer.viewState)
                formLayer.viewState.act()
            formLayer.document.addFormData(formLayer.page, Qt.size(formLayer.width, formLayer.height), Qt.point(mouse.x, mouse.y))
        }
    }

    // While a save signs fields and waits for the timestamp authority.
    Rectangle {
        objectName: "signingBusy"
        z: 2
        anchors.centerIn: parent
        width: busyRow.implicitWidth + 32
        height: busyRow.implicitHeight + 20
        radius: 6
        color: KyTheme.white
        border.color: KyTheme.formSelected
        visible: formLayer.live && formLayer.document.signing && formLayer.page === formLayer.document.currentPage
        Row {
            id: busyRow
            anchors.centerIn: parent
            spacing: 10
            BusyIndicator {
                running: parent.parent.visible
                width: 28
                height: 28
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "正在签名…"
                font.pixelSize: 14
            }
        }
    }

    Repeater {
        model: formLayer.forms
        delegate: KyFormItemBase {
            required property var modelData
            formModel: modelData
            document: formLayer.document
            viewState: formLayer.viewState
            overlaySize: Qt.size(formLayer.width, formLayer.height)
        }
    }
}
