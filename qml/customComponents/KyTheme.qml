pragma Singleton
import QtQuick

// The program's colours, by role. Every view takes its colours from here.
QtObject {
    // Brand and states
    readonly property color transparent: "transparent"
    readonly property color brandColor: "#1890FF"
    readonly property color selectBackground: "#E6F7FF"
    readonly property color brandHover: "#40A9FF"
    readonly property color brandDisable: "#94C8FF"
    readonly property color brandClick: "#096DD9"
    readonly property color success: "#52C41A"
    readonly property color warning: "#FAAD14"
    readonly property color error: "#FF4D4F"

    // Text, lines and surfaces
    readonly property color title: "#262626"
    readonly property color border: "#D9D9D9"
    readonly property color second: "#8C8C8C"
    readonly property color disable: "#BFBFBF"
    readonly property color disable2: "#DFDFDF"
    readonly property color dividers: "#F0F0F0"
    readonly property color background: "#F5F5F5"
    readonly property color tableHeader: "#FAFAFA"
    readonly property color btnBackground: "#EBEBEB"
    readonly property color formBackColor: "#c2d2fd"

    // Colours of particular controls
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    readonly property color tabBar: "#EEEEEE"
    readonly property color tooltipBackground: "#FFFFB4"
    readonly property color menuBackground: "#FAFAFA"
    readonly property color menuBorder: "#C6C6C6"
    readonly property color menuHover: "#E5E5E5"
    readonly property int menuMinWidth: 200
    readonly property color radioNormal: "#252525"
    readonly property color spinButton: "#f6f6f6"
    readonly property color spinButtonPressed: "#e4e4e4"
    readonly property color barLine: "#ECECEC"
    readonly property color shadow: "#40000000"
    readonly property color menuShadow: "#80000000"
    readonly property color overlay: "#A6000000"
    readonly property color triangle: "#8C8C8C"
    readonly property color dialogDim: "#66000000"
    readonly property color calendarHeader: "gray"
    readonly property color calendarToday: "orange"
    readonly property color calendarSelected: "darkCyan"
    readonly property color noColorMark: "red"

    // The reader's bars, panels and page list
    readonly property color readerButtonHover: "#D7D7D7"
    readonly property color readerTooltipText: "#4D4D4D"
    readonly property color readerTooltipBackground: "#F8F8F8"
    readonly property color readerSearchBackground: "#2b2b2b"
    readonly property color readerHideStrip: "#D6D6D6"
    readonly property color readerHideStripHover: "gray"
    readonly property color readerHideStripBorder: "#B8B8B8"
    readonly property color readerRightBarBorder: "#E4E4E4"
    readonly property color homeMenuCurrent: "#EBEBEB"
    readonly property color homeCardHover: "#EEEEEE"
    readonly property color homeEmptyText: "#999999"

    // Edit objects on the page: their handles, the note mark of an annotation
    // with contents, and the tools' cursor images
    readonly property int shapeHandleSize: 7
    readonly property int lineHandleSize: 13
    readonly property int noteMarkSize: 15
    readonly property int toolCursorSize: 24

    // The preview of a form field under the pointer while a form tool is on
    readonly property color formPlaceBorder: "#93ABBE"
    readonly property color formPlaceFill: "#D0DFEB"
    readonly property int formPlaceBorderWidth: 2
    readonly property size formPlaceLine: Qt.size(210, 29)
    readonly property size formPlaceBox: Qt.size(29, 29)
    readonly property size formPlaceTall: Qt.size(210, 64)

    // The right bar's panels
    readonly property int readerHideStripWidth: 20
    readonly property int annotListPanelWidth: 310
    readonly property int formListPanelWidth: 240
    readonly property int textOptionPanelWidth: 240

    // Form fields in design mode
    readonly property color formSelected: "#0700FF"
    // An unsigned signature field's tint: #E5EBFF over white paper, and
    // translucent, so that what is printed under the field stays readable.
    readonly property color formSignBackground: "#4097AFFF"
    readonly property color formLabelText: "#FFFFFF"
    readonly property color formGhost: "#400700FF"

    // The preferences window and the account page
    readonly property color errorClick: "#FF7875"
    readonly property color preferencesCurrent: "#EBEBEB"

    // The crop frame on a page
    readonly property color cropFrame: "#000000"
    readonly property int cropDash: 5
    readonly property int cropHandleSize: 7
    readonly property int cropMinWidth: 15
    readonly property int cropMinHeight: 5

    // Sizes of controls
    readonly property int dialogButtonWidth: 60
    readonly property int dialogButtonPadding: 10
    readonly property int comboTextPadding: 8
    readonly property int comboArrowSpace: 30
    // A list row's mark, spacing and margins beside its text.
    readonly property int comboListTextSpace: 48
}
