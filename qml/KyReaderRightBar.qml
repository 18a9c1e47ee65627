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
    // This window's zoom and tool for the document; without a window's
    // view, the document's own.
    property KyViewState viewState: null
    readonly property var toolState: viewState ? viewState : document
    property bool editingToolsAvailable: false
    readonly property bool live: document !== null && document !== undefined
                                 && typeof document.getPageCount === "function"
    property bool editSelected: false
    property bool annotSelected: false
    property bool formSelected: false
    // The strip beside the panels shows while the annotation or form button is
    // selected; it hides and brings back their panel.
    readonly property bool stripShown: annotSelected || formSelected
    readonly property real panelsWidth: (annotPanel.visible ? annotPanel.width : 0)
                                        + (formPanel.visible ? formPanel.width : 0)
                                        + (textOptionPanel.visible ? textOptionPanel.width : 0)
    // The kinds of edit object whose selection opens the annotation list.
    readonly property var annotationKinds: [KySignType.AnnotData, KySignType.AnnotRectData,
        KySignType.AnnotCircleData, KySignType.AnnotFreeTextData, KySignType.AnnotLineData,
        KySignType.AnnotArrowLineData, KySignType.AnnotCloudData, KySignType.AnnotDuobianData,
        KySignType.AnnotLinesData, KySignType.AnnotDrawData, KySignType.AnnotHighlightData]

    // The tools that place annotations, and the eraser, which takes them away.
    readonly property var annotationTools: [KySignType.Annoting, KySignType.AnnotHighLight, KySignType.AnnotDraw,
        KySignType.AnnotErase, KySignType.AnnotRect, KySignType.AnnotCircle, KySignType.AnnotFreeText,
        KySignType.AnnotLine, KySignType.AnnotArrowLine]

    signal editClick()
    signal annotClick()
    signal formClick()
    signal goToLocation(int page, var location, int zoom)

    width: 48 + (stripShown ? hideStrip.width : 0) + panelsWidth
    color: KyTheme.white
    border.color: KyTheme.readerRightBarBorder

    function hide(isHide) {
        annotPanel.visible = !isHide && annotSelected
        formPanel.visible = !isHide && formSelected
    }
    onAnnotSelectedChanged: annotPanel.visible = annotSelected
    onFormSelectedChanged: {
        if (!formSelected)
            formPanel.visible = false
    }
    // The text options take the annotation list's place, whose button is
    // released (the form designer keeps its list: its bar ends it).
    function showTextOptionView() {
        annotSelected = false
        textOptionPanel.active = true
        textOptionPanel.visible = true
    }
    function hideTextOptionView() {
        textOptionPanel.visible = false
    }
    function deSelectAnnotBtn() { annotSelected = false }
    function deSelectEditBtn() { editSelected = false }
    function deSelectFormBtn() { formSelected = false }

    // A button of the bar: edit (0), annotations (1) or forms (2), after the
    // edit password and, but for annotations, the signed-document refusal.
    // The bar shows one panel at a time: the annotation and form lists close
    // the text options.
    function clickButton(index) {
        if (!live || !document.editPermissionCheck())
            return
        if (index !== 1 && document.realFileEditCheck())
            return
        if (index === 1) {
            showAnnotationList()
            return
        }
        editSelected = index === 0
        annotSelected = false
        formSelected = index === 2
        if (index === 0) {
            hide(true)
            editClick()
        } else {
            textOptionPanel.visible = false
            formClick()
        }
    }

    // The annotation button's work once the edit password was asked for.
    function showAnnotationList() {
        editSelected = false
        annotSelected = true
        formSelected = false
        textOptionPanel.visible = false
        annotPanel.visible = true
        annotClick()
    }

    // The strip: the open panel goes, a hidden one comes back.
    function toggleSelectedPanel() {
        if (annotSelected)
            annotPanel.visible = !annotPanel.visible
        else if (formSelected)
            formPanel.visible = !formPanel.visible
    }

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
            delegate: KyReaderRightEditBtn {
                required property var modelData
                required property int index
                objectName: modelData.name
                anchors.horizontalCenter: parent.horizontalCenter
                btnText: modelData.text
                btnDes: modelData.text
                btnEnable: (bar.editingToolsAvailable || index === 2) && bar.live
                isSelect: index === 0 ? bar.editSelected : index === 1 ? bar.annotSelected : bar.formSelected
                imgSource: "qrc:/qml/icons/" + modelData.icon + ".svg"
                selectImgSource: "qrc:/qml/icons/" + modelData.icon + "_select.svg"
                onClicked: bar.clickButton(index)
            }
        }
    }

    KyHideStrip {
        id: hideStrip
        objectName: "rightHideStrip"
        height: parent.height
        visible: bar.stripShown
        arrowRotation: annotPanel.visible || formPanel.visible ? 0 : 180
        onTapped: bar.toggleSelectedPanel()
    }

    // The annotation list, the form list and the text options come here.
    Loader {
        id: annotPanel
        objectName: "annotListPanel"
        x: bar.stripShown ? hideStrip.width : 0
        width: KyTheme.annotListPanelWidth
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
        x: bar.stripShown ? hideStrip.width : 0
        width: KyTheme.formListPanelWidth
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
        x: (bar.stripShown ? hideStrip.width : 0) + (annotPanel.visible ? annotPanel.width : 0)
           + (formPanel.visible ? formPanel.width : 0)
        width: KyTheme.textOptionPanelWidth
        height: parent.height
        visible: false
        active: false
        sourceComponent: KyTextOptionView {
            document: bar.document
            onCloseClicked: textOptionPanel.visible = false
        }
    }
    Rectangle {
        visible: (annotPanel.visible || textOptionPanel.visible) && !bar.stripShown
        x: 0
        width: 1
        height: parent.height
        color: KyTheme.readerRightBarBorder
    }
    Connections {
        target: bar.live ? bar.document : null
        // A selected text object brings up its format panel while editing; a
        // selected annotation opens the annotation list as its button would.
        function onSelectSignDataChanged(data) {
            if (!data || !bar.editingToolsAvailable)
                return
            if (data.signType === KySignType.TextData || data.signType === KySignType.AnnotFreeTextData) {
                bar.showTextOptionView()
                // A panel made just now missed the signal.
                if (textOptionPanel.item)
                    textOptionPanel.item.follow(data)
            }
            if (bar.annotationKinds.indexOf(data.signType) >= 0
                    && bar.toolState.readerType !== KySignType.FormEdit
                    && !(bar.annotSelected && annotPanel.visible))
                bar.clickButton(1)
        }
    }
    Connections {
        target: bar.live ? bar.toolState : null
        // The text tool brings up the text options, and an annotation tool
        // the annotation list, which the annotation it places would open: the
        // page view narrows now, while the user chooses the tool, not under
        // the pointer that has just placed a note there (the note and its
        // pop-up would slide away from the place the user is about to click).
        function onReaderTypeChanged(type) {
            if (!bar.editingToolsAvailable)
                return
            if (type === KySignType.EditText)
                bar.showTextOptionView()
            else if (bar.annotationTools.indexOf(type) >= 0 && !(bar.annotSelected && annotPanel.visible))
                bar.showAnnotationList()
        }
    }
}
