.pragma library

// What the annotation list shows: the listed items of a document, their groups
// and the labels of their kinds. Kinds 3 (note) to 13 (highlight) are listed.
const firstKind = 3
const lastKind = 13

const listLabels = {
    3: "附注", 4: "矩形", 5: "椭圆", 6: "文本", 7: "直线", 8: "箭头",
    9: "云朵", 10: "多边形", 11: "多线条", 12: "绘图", 13: "高亮"
}
const filterLabels = {
    3: "注释", 4: "矩形", 5: "椭圆", 6: "文本", 7: "直线", 8: "箭头",
    9: "云朵", 10: "多边形", 11: "连接的线条", 12: "铅笔", 13: "高亮"
}

function isAnnotation(item) {
    return item && !item.hasDelete && item.signType >= firstKind && item.signType <= lastKind
}

function contains(list, value) {
    for (let i = 0; i < list.length; ++i) {
        if (list[i] === value || String(list[i]) === String(value))
            return true
    }
    return false
}

// Every annotation of every page that is not deleted, in page order.
function annotations(document) {
    const items = []
    if (!document)
        return items
    const pages = document.getPageCount()
    for (let page = 0; page < pages; ++page) {
        const objects = document.getSignDataWithPage(page)
        for (let i = 0; i < objects.length; ++i) {
            if (isAnnotation(objects[i]))
                items.push(objects[i])
        }
    }
    return items
}

// The annotations that pass the document's author and kind filters.
function listedItems(document) {
    if (!document)
        return []
    const authors = document.authorFilters
    const kinds = document.annotTypeFilters
    return annotations(document).filter(item => (authors.length === 0 || contains(authors, item.author))
                                                && (kinds.length === 0 || contains(kinds, item.signType)))
}

// The group key and label of an item for a sort kind: 0 page, 1 author, 2 date, 3 kind.
function groupOf(item, sortKind) {
    switch (sortKind) {
    case 1:
        return { key: "a" + item.author, label: item.author !== "" ? item.author : "—" }
    case 2: {
        const day = String(item.editTime).split(" ")[0]
        return { key: "d" + day, label: day }
    }
    case 3:
        return { key: "k" + item.signType, label: listLabels[item.signType] }
    default:
        return { key: "p" + item.pageNumber, label: "第 " + (item.pageNumber + 1) + " 页" }
    }
}

// Groups in the order their first item is met: [{key, label, expanded, items}].
function groups(items, sortKind, expanded) {
    const result = []
    const byKey = {}
    for (let i = 0; i < items.length; ++i) {
        const g = groupOf(items[i], sortKind)
        if (byKey[g.key] === undefined) {
            byKey[g.key] = result.length
            result.push({ key: g.key, label: g.label, expanded: expanded, items: [] })
        }
        result[byKey[g.key]].items.push(items[i])
    }
    return result
}

// Whether two lists of groups hold the same groups, as open or closed, of the
// same items in the same order.
function sameGroups(a, b) {
    if (a.length !== b.length)
        return false
    for (let i = 0; i < a.length; ++i) {
        if (a[i].key !== b[i].key || a[i].label !== b[i].label || a[i].expanded !== b[i].expanded
                || a[i].items.length !== b[i].items.length)
            return false
        for (let j = 0; j < a[i].items.length; ++j) {
            if (a[i].items[j] !== b[i].items[j])
                return false
        }
    }
    return true
}

// The rows of a list of groups: each group's head ({group, index}), then,
// while it is open, its items ({item}).
function rows(groups) {
    const result = []
    for (let i = 0; i < groups.length; ++i) {
        result.push({ group: groups[i], index: i, item: null })
        if (!groups[i].expanded)
            continue
        for (let j = 0; j < groups[i].items.length; ++j)
            result.push({ group: null, index: -1, item: groups[i].items[j] })
    }
    return result
}

// The items whose author or content holds the text, ignoring case.
function search(items, text) {
    const wanted = String(text).toLowerCase()
    return items.filter(item => String(item.author).toLowerCase().indexOf(wanted) >= 0
                                || String(item.content).toLowerCase().indexOf(wanted) >= 0)
}

// The distinct non-empty authors and the distinct kinds of the annotations, in the order met.
function authorsAndKinds(document) {
    const authors = []
    const kinds = []
    const items = annotations(document)
    for (let i = 0; i < items.length; ++i) {
        if (items[i].author !== "" && authors.indexOf(items[i].author) < 0)
            authors.push(items[i].author)
        if (kinds.indexOf(items[i].signType) < 0)
            kinds.push(items[i].signType)
    }
    return { authors: authors, kinds: kinds }
}

// The replies of an item, without deleted ones.
function replies(document, item) {
    return document.getRepliesSignDataWithAnnotNum(item.annotNum !== 0 ? item.annotNum : item.tmpAnnotNum, 1)
}

// The time part of an edit time ("2024-01-02 10:11:12" -> "10:11:12").
function timeOf(editTime) {
    const parts = String(editTime).split(" ")
    return parts.length > 1 ? parts[1] : parts[0]
}
