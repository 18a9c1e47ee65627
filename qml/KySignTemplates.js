.pragma library

// The template list of a getSignTmpl reply, largest "sort" first, as plain
// entries {imgUrl, tmplId, sort}; entries without an address or id are left out.
function entries(data) {
    const list = data && Array.isArray(data.signTmpls) ? data.signTmpls : []
    const out = []
    for (const entry of list) {
        if (!entry || !entry.imgUrl || entry.tmplId === undefined || entry.tmplId === null)
            continue
        out.push({ imgUrl: String(entry.imgUrl), tmplId: String(entry.tmplId), sort: Number(entry.sort) || 0 })
    }
    out.sort((a, b) => b.sort - a.sort)
    return out
}

// Refills a ListModel with the entries.
function fill(model, list) {
    model.clear()
    for (const entry of list)
        model.append(entry)
}
