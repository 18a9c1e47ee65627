#ifndef PYHELPERS_H
#define PYHELPERS_H

// Python the pikepdf checks share, joined to a script's own text as a string
// literal: inherited(node, key) reads a field's key from the node or the
// nearest parent that holds it, as readers of forms do (32 levels at most, for
// a damaged tree that loops).
#define QUILLO_PY_INHERITED                                                                                  \
    "def inherited(node, key):\n"                                                                            \
    "    for _ in range(32):\n"                                                                              \
    "        if node is None:\n"                                                                             \
    "            return None\n"                                                                              \
    "        if key in node:\n"                                                                              \
    "            return node[key]\n"                                                                         \
    "        node = node.get('/Parent')\n"                                                                   \
    "    return None\n"

#endif
