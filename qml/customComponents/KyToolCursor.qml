import QtQuick
import KyPdf 1.0

// What follows the pointer over a page while a tool is chosen: the tool's own
// cursor image, 24 by 24 and centred on the pointer, or for the form tools the
// outline of the field that a click places, with its top left at the pointer.
// Reading, form design and placing a picture keep the system's arrow.
Item {
    id: cursor

    property int tool: KySignType.Normal
    // The image of the current tool (the page view's customCursor).
    property string source: ""
    // Whether the pointer is over the page, and where.
    property bool hovering: false
    property point at: Qt.point(0, 0)

    readonly property bool formTool: tool >= KySignType.FormAddText && tool <= KySignType.FormAddList
    readonly property bool toolShown: tool !== KySignType.Normal && tool !== KySignType.EditImage
                                      && tool !== KySignType.InsertSign && tool !== KySignType.FormEdit
    readonly property size formSize: {
        switch (tool) {
        case KySignType.FormAddRadio:
        case KySignType.FormAddCheckBox:
            return KyTheme.formPlaceBox
        case KySignType.FormAddList:
        case KySignType.FormAddImage:
            return KyTheme.formPlaceTall
        default:
            return KyTheme.formPlaceLine
        }
    }

    // The cursor image of a tool; empty for the tools that keep the previous one.
    function imageFor(type) {
        switch (type) {
        case KySignType.AnnotRect:
        case KySignType.AnnotCircle:
        case KySignType.AnnotLine:
        case KySignType.AnnotArrowLine:
        case KySignType.EditCrop:
            return "qrc:/qml/icons/cursor_shape.svg"
        case KySignType.Annoting:
            return "qrc:/qml/icons/reader_annot_annot.svg"
        case KySignType.AnnotDraw:
            return "qrc:/qml/icons/reader_annot_draw.svg"
        case KySignType.AnnotErase:
            return "qrc:/qml/icons/reader_annot_eraser.svg"
        case KySignType.EditText:
        case KySignType.AnnotFreeText:
            return "qrc:/qml/icons/cursor_text.svg"
        case KySignType.AnnotHighLight:
            return "qrc:/qml/icons/cursor_lighter.svg"
        default:
            return ""
        }
    }

    visible: hovering && toolShown
    width: formTool ? formSize.width : KyTheme.toolCursorSize
    height: formTool ? formSize.height : KyTheme.toolCursorSize
    x: formTool ? at.x : at.x - width / 2
    y: formTool ? at.y : at.y - height / 2

    Image {
        objectName: "toolCursorImage"
        anchors.fill: parent
        visible: !cursor.formTool
        source: cursor.source
        sourceSize: Qt.size(KyTheme.toolCursorSize * 2, KyTheme.toolCursorSize * 2)
    }
    Rectangle {
        objectName: "formPlacePreview"
        anchors.fill: parent
        visible: cursor.formTool
        color: KyTheme.formPlaceFill
        border.width: KyTheme.formPlaceBorderWidth
        border.color: KyTheme.formPlaceBorder
    }
}
