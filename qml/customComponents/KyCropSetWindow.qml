import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import KyPdf 1.0

// "裁剪设置": the crop frame over a preview of a page, its four margins, and
// the pages it applies to. The margins are in preview units; the document
// receives the frame as fractions of the page's displayed size.
KyPageOpWindow {
    id: root
    // The crop frame drawn on the page (a KySignData of the crop kind), or null.
    property var cropItem: null
    property int previewPage: 0
    property int cropType: 1
    property alias pageType: typeChoice.pageType
    property bool keepRatio: false
    readonly property size pageSize: document ? document.getPageSize(previewPage) : Qt.size(1, 1)
    // The preview fits a box of 300 by 300.
    readonly property real previewScale: pageSize.width > 0 && pageSize.height > 0
                                         ? Math.min(300 / pageSize.width, 300 / pageSize.height) : 1
    readonly property real previewWidth: Math.round(pageSize.width * previewScale)
    readonly property real previewHeight: Math.round(pageSize.height * previewScale)
    property alias leftMargin: leftBox.value
    property alias rightMargin: rightBox.value
    property alias topMargin: topBox.value
    property alias bottomMargin: bottomBox.value

    title: "裁剪设置"
    width: 760

    Component.onCompleted: {
        if (!document)
            return
        previewPage = cropItem ? cropItem.pageNumber : document.currentPage
        if (cropItem) {
            const rect = cropItem.rectInPDF
            leftBox.value = Math.round(rect.x * previewScale)
            topBox.value = Math.round(rect.y * previewScale)
            rightBox.value = Math.round(previewWidth - (rect.x + rect.width) * previewScale)
            bottomBox.value = Math.round(previewHeight - (rect.y + rect.height) * previewScale)
        }
    }

    // The preview buttons: first, previous, next and last page.
    function goToPreview(button) {
        const targets = [0, previewPage - 1, previewPage + 1, pageCount - 1]
        previewPage = Math.max(0, Math.min(targets[button], pageCount - 1))
    }

    // A margin change: with the ratio kept the other three follow; a change
    // that leaves no frame is taken back by one unit.
    function marginChanged(box) {
        if (keepRatio) {
            for (const other of [leftBox, rightBox, topBox, bottomBox]) {
                if (other !== box && other.value !== box.value)
                    other.value = box.value
            }
        }
        while (leftMargin + rightMargin >= previewWidth && box.value > 0)
            box.value -= 1
        while (topMargin + bottomMargin >= previewHeight && box.value > 0)
            box.value -= 1
    }

    function apply() {
        if (cropType === 1 && !range.validate())
            return false
        const x = leftMargin / previewWidth
        const y = topMargin / previewHeight
        const w = (previewWidth - leftMargin - rightMargin) / previewWidth
        const h = (previewHeight - topMargin - bottomMargin) / previewHeight
        if (cropType === 0)
            document.cropPage(0, pageCount - 1, pageType, x, y, w, h)
        else
            document.cropPage(range.startPage - 1, range.endPage - 1, pageType, x, y, w, h)
        return true
    }

    onAccepted: {
        if (apply())
            close()
    }

    Row {
        spacing: 24
        Column {
            spacing: 8
            Rectangle {
                width: 300
                height: 300
                color: KyTheme.background
                PdfImageItem {
                    id: preview
                    objectName: "cropPreview"
                    anchors.centerIn: parent
                    width: root.previewWidth
                    height: root.previewHeight
                    isThumb: true
                    document: root.document
                    pageNumber: root.previewPage
                    fillColor: "white"

                    // The crop frame, dashed in the brand colour.
                    Shape {
                        id: frame
                        objectName: "cropFrame"
                        readonly property real x0: root.leftMargin + 0.5
                        readonly property real y0: root.topMargin + 0.5
                        readonly property real x1: preview.width - root.rightMargin - 0.5
                        readonly property real y1: preview.height - root.bottomMargin - 0.5
                        anchors.fill: parent
                        ShapePath {
                            strokeColor: KyTheme.brandColor
                            strokeWidth: 1
                            strokeStyle: ShapePath.DashLine
                            dashPattern: [3, 3]
                            fillColor: KyTheme.transparent
                            startX: frame.x0
                            startY: frame.y0
                            PathLine { x: frame.x1; y: frame.y0 }
                            PathLine { x: frame.x1; y: frame.y1 }
                            PathLine { x: frame.x0; y: frame.y1 }
                            PathLine { x: frame.x0; y: frame.y0 }
                        }
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Repeater {
                    model: ["首页", "上一页", "下一页", "末页"]
                    KyDialogButton {
                        required property int index
                        required property string modelData
                        implicitWidth: 56
                        text: modelData
                        onClicked: root.goToPreview(index)
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: (root.previewPage + 1) + " / " + root.pageCount
                font.pixelSize: 12
                color: KyTheme.second
            }
        }
        Column {
            spacing: 10
            Text { text: "裁剪框距离页面边距"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
            Grid {
                columns: 4
                rowSpacing: 8
                columnSpacing: 8
                verticalItemAlignment: Grid.AlignVCenter
                Text { text: "左："; font.pixelSize: 14; color: KyTheme.title }
                KySpinBox {
                    id: leftBox; objectName: "leftMargin"; width: 90; value: 0; to: root.previewWidth
                    onValueChanged: root.marginChanged(leftBox)
                }
                Text { text: "右："; font.pixelSize: 14; color: KyTheme.title }
                KySpinBox {
                    id: rightBox; objectName: "rightMargin"; width: 90; value: 0; to: root.previewWidth
                    onValueChanged: root.marginChanged(rightBox)
                }
                Text { text: "上："; font.pixelSize: 14; color: KyTheme.title }
                KySpinBox {
                    id: topBox; objectName: "topMargin"; width: 90; value: 0; to: root.previewHeight
                    onValueChanged: root.marginChanged(topBox)
                }
                Text { text: "下："; font.pixelSize: 14; color: KyTheme.title }
                KySpinBox {
                    id: bottomBox; objectName: "bottomMargin"; width: 90; value: 0; to: root.previewHeight
                    onValueChanged: root.marginChanged(bottomBox)
                }
            }
            KyCheckBox {
                objectName: "keepRatio"
                text: "保持长宽比"
                height: 24
                font.pixelSize: 14
                checked: root.keepRatio
                onClicked: root.keepRatio = checked
            }
            Text { text: "页面范围"; font.pixelSize: 14; font.bold: true; color: KyTheme.title }
            KyRadioButton {
                objectName: "allPagesChoice"
                text: "所有页面"
                font.pixelSize: 14
                checked: root.cropType === 0
                onClicked: root.cropType = 0
            }
            Row {
                spacing: 8
                KyRadioButton {
                    objectName: "rangeChoice"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: root.cropType === 1
                    onClicked: root.cropType = 1
                }
                KyPageRangeRow {
                    id: range
                    enabled: root.cropType === 1
                    pageCount: root.pageCount
                    startPage: root.previewPage + 1
                    endPage: root.previewPage + 1
                }
            }
            KyPageTypeChoice {
                id: typeChoice
                spacing: 6
            }
        }
    }
}
