.pragma library

// The font sizes offered by the text settings.
const sizes = ["8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"]

// The size list holding size (as a whole number), appended when missing.
function listWith(list, size) {
    const wanted = String(Math.round(Number(size)))
    if (isNaN(Number(wanted)) || list.indexOf(wanted) >= 0)
        return list
    return list.concat([wanted])
}
