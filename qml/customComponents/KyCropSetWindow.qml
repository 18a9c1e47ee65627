import QtQuick
import QtQuick.Controls.Basic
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
                    Canvas {
                        id: frame
                        objectName: "cropFrame"
                        anchors.fill: parent
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = KyTheme.brandColor
                            ctx.lineWidth = 1
                            ctx.setLineDash([3, 3])
                            ctx.strokeRect(root.leftMargin + 0.5, root.topMargin + 0.5,
                                           width - root.leftMargin - root.rightMargin - 1,
                                           height - root.topMargin - root.bottomMargin - 1)
                        }
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Repeater {
                    model: [{ text: "首页", to: () => 0 },
                            { text: "上一页", to: () => Math.max(root.previewPage - 1, 0) },
                            { text: "下一页", to: () => Math.min(root.previewPage + 1, root.pageCount - 1) },
                            { text: "末页", to: () => root.pageCount - 1 }]
                    KyDialogButton {
                        required property var modelData
                        implicitWidth: 56
                        text: modelData.text
                        onClicked: root.previewPage = modelData.to()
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

    onLeftMarginChanged: frame.requestPaint()
    onRightMarginChanged: frame.requestPaint()
    onTopMarginChanged: frame.requestPaint()
    onBottomMarginChanged: frame.requestPaint()
}
