import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import KyPdf 1.0

// A month calendar in a popup (weeks start on Monday). Clicking a day emits
// dateClicked with it and closes the popup.
Popup {
    id: root
    width: 320
    height: 350
    modal: true
    dim: true
    padding: 0

    property int displayYear: new Date().getFullYear()
    property int displayMonth: new Date().getMonth()    // 0 = January
    property date selectedDate: new Date()
    readonly property var calendarLocale: Qt.locale("zh_CN")

    signal dateClicked(var date)

    function showMonth(year, month) {
        const first = new Date(year, month, 1)
        displayYear = first.getFullYear()
        displayMonth = first.getMonth()
    }
    function previousMonth() { showMonth(displayYear, displayMonth - 1) }
    function nextMonth() { showMonth(displayYear, displayMonth + 1) }
    function previousYear() { showMonth(displayYear - 1, displayMonth) }
    function nextYear() { showMonth(displayYear + 1, displayMonth) }

    // Selects date and shows its month.
    function setDate(date) {
        selectedDate = date
        showMonth(date.getFullYear(), date.getMonth())
    }

    // Opens just below control's left edge, kept inside the popup's parent.
    function openNear(control) {
        if (!control || !parent)
            return
        const below = control.mapToItem(parent, 0, control.height)
        const above = control.mapToItem(parent, 0, 0)
        let px = below.x
        let py = below.y
        if (px + width > parent.width)
            px = parent.width - width
        if (py + height > parent.height)
            py = above.y - height
        if (px < 0)
            px = 0
        x = px
        y = py
        open()
    }

    function sameDay(a, b) {
        return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
                && a.getDate() === b.getDate()
    }

    background: Rectangle {
        color: KyTheme.white
        border.width: 1
        border.color: KyTheme.black
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            color: KyTheme.calendarHeader
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 0
                Item { Layout.fillWidth: true }
                KyCalendarHeaderButton { objectName: "previousYear"; text: "<"; onClicked: root.previousYear() }
                Text {
                    objectName: "yearText"
                    text: root.displayYear
                    color: KyTheme.white
                    font.pixelSize: 14
                }
                KyCalendarHeaderButton { objectName: "nextYear"; text: ">"; onClicked: root.nextYear() }
                Item { Layout.preferredWidth: 20 }
                KyCalendarHeaderButton { objectName: "previousMonth"; text: "<"; onClicked: root.previousMonth() }
                Text {
                    objectName: "monthText"
                    text: root.displayMonth + 1
                    color: KyTheme.white
                    font.pixelSize: 14
                }
                KyCalendarHeaderButton { objectName: "nextMonth"; text: ">"; onClicked: root.nextMonth() }
                Item { Layout.fillWidth: true }
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            locale: root.calendarLocale
            background: Rectangle {
                color: KyTheme.calendarHeader
                border.color: KyTheme.black
            }
            delegate: Text {
                required property string shortName
                text: shortName
                color: KyTheme.white
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        MonthGrid {
            id: grid
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            year: root.displayYear
            month: root.displayMonth
            locale: root.calendarLocale
            delegate: Rectangle {
                id: cell
                required property var model
                readonly property bool inMonth: model.month === grid.month
                color: model.today ? KyTheme.calendarToday
                     : root.sameDay(model.date, root.selectedDate) ? KyTheme.calendarSelected
                     : KyTheme.calendarHeader
                border.width: 1
                border.color: KyTheme.black
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    color: KyTheme.transparent
                    border.width: 1
                    border.color: KyTheme.white
                    visible: cellHover.hovered
                }
                Text {
                    anchors.centerIn: parent
                    text: cell.model.day
                    font.pixelSize: 12
                    color: cell.inMonth ? KyTheme.white : Qt.rgba(0, 0, 0, 0.5)
                }
                HoverHandler { id: cellHover }
            }
            onClicked: (date) => {
                root.selectedDate = date
                root.dateClicked(date)
                root.close()
            }
        }
    }
}
