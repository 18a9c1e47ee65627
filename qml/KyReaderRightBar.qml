import QtQuick
import QtQuick.Controls.Basic
import KyPdf 1.0
import "customComponents"

// The right bar of a tab: the switches of the editing tools (edit, annotations,
// forms) and the panels they open. The tools arrive with the editing features;
// until then their switches show disabled.
Rectangle {
    id: bar
    property var document: null
    property bool editingToolsAvailable: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    property bool editSelected: false
    property bool annotSelected: false
    property bool formSelected: false

    signal editClick()
    signal annotClick()
    signal formClick()
    signal goToLocation(int page, var location, int zoom)

    width: 48 + (formPanel.visible ? formPanel.width : 0) + (annotPanel.visible ? annotPanel.width : 0)
           + (textOptionPanel.visible ? textOptionPanel.width : 0)
    color: KyTheme.white
    border.color: KyTheme.readerRightBarBorder

    function hide(isHide) {
        annotPanel.visible = !isHide && annotSelected
        formPanel.visible = !isHide && formSelected
    }
    onAnnotSelectedChanged: annotPanel.visible = annotSelected
    function showTextOptionView() {
        textOptionPanel.active = true
        textOptionPanel.visible = true
    }
    function hideTextOptionView() {
        textOptionPanel.visible = false
    }
    function deSelectAnnotBtn() { annotSelected = false }
    function deSelectEditBtn() { editSelected = false }
    function deSelectFormBtn() { formSelected = false }

    Column {
        anchors.right: parent.right
        width: 48
        topPadding: 10
        spacing: 6
        Repeater {
            model: [
                { name: "editBtn", text: "编辑", icon: "reader_edit" },
                { name: "annotBtn", text: "注释", icon: "reader_annot" },
                { name: "formBtn", text: "表单", icon: "reader_form" }
            ]
            delegate: KyReaderToolBarBtn {
                required property var modelData
                required property int index
                objectName: modelData.name
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 40; btnInset: 8
                btnText: modelData.text; btnDes: modelData.text
                btnEnable: (bar.editingToolsAvailable || index === 2) && bar.live
                isSelect: index === 0 ? bar.editSelected : index === 1 ? bar.annotSelected : bar.formSelected
                imgSource: "qrc:/qml/icons/" + modelData.icon + ".svg"
                onClicked: {
                    if (!bar.document.editPermissionCheck())
                        return
                    if (index !== 1 && bar.document.realFileEditCheck())
                        return
                    bar.editSelected = index === 0
                    bar.annotSelected = index === 1
                    bar.formSelected = index === 2
                    if (index === 0)
                        bar.editClick()
                    else if (index === 1)
                        bar.annotClick()
                    else
                        bar.formClick()
                }
            }
        }
    }

    // The annotation list, the form list and the text options come here.
    Loader {
        id: annotPanel
        objectName: "annotListPanel"
        width: 280
        height: parent.height
        visible: false
        active: visible
        sourceComponent: KyAnnotListView {
            document: bar.document
        }
    }
    Loader {
        id: formPanel
        objectName: "formDesignPanel"
        width: 260
        height: parent.height
        visible: false
        active: visible
        sourceComponent: KyFormListView {
            document: bar.document
            onGoToLocation: (page, location, zoom) => bar.goToLocation(page, location, zoom)
        }
    }
    // Kept for the life of the tab once the text options were first shown.
    Loader {
        id: textOptionPanel
        objectName: "textOptionPanel"
        x: (annotPanel.visible ? annotPanel.width : 0) + (formPanel.visible ? formPanel.width : 0)
        width: 240
        height: parent.height
        visible: false
        active: false
        sourceComponent: KyTextOptionView {
            document: bar.document
            onCloseClicked: textOptionPanel.visible = false
        }
    }
    Rectangle {
        visible: annotPanel.visible || textOptionPanel.visible
        x: 0
        width: 1
        height: parent.height
        color: KyTheme.readerRightBarBorder
    }
    // A selected text object brings up its format panel while editing.
    Connections {
        target: bar.live ? bar.document : null
        function onSelectSignDataChanged(data) {
            if (data && (data.signType === KySignType.TextData || data.signType === KySignType.AnnotFreeTextData)
                    && bar.editingToolsAvailable) {
                bar.showTextOptionView()
                // A panel made just now missed the signal.
                if (textOptionPanel.item)
                    textOptionPanel.item.follow(data)
            }
        }
    }
}
