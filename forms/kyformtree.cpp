/*
 * Turns the fields of a document into a tree of new models in one pass over each page. Fields
 * become direct children of their page node, while radio buttons are gathered by field name into a
 * group node. QObject parents follow the same shape, so deleting a page node frees everything
 * below it.
 */
#include "kyformtree.h"

#include "kyformmodel.h"

#include <QHash>

namespace KyFormTree {

namespace {

KyFormModel *buttonNode(const KyFormModel &button, QObject *parent)
{
    auto *node = new KyFormModel(parent);
    node->setType(KyFormModel::RadioButton);
    node->setFieldName(button.fieldName());
    node->setIsSelect(button.isSelect());
    node->setValue(button.value());
    node->setPage(button.page());
    node->setRectInPDF(button.rectInPDF());
    node->setObjNum(button.objNum());
    node->setObjId(button.objId());
    return node;
}

// Copies a chosen set of properties; one not listed here keeps its default in the node.
KyFormModel *fieldNode(const KyFormModel &field, QObject *parent)
{
    auto *node = new KyFormModel(parent);
    node->setType(field.type());
    node->setFieldName(field.fieldName());
    node->setValue(field.value());
    node->setPage(field.page());
    node->setRectInPDF(field.rectInPDF());
    node->setOpts(field.opts());
    node->setSubType(field.subType());
    node->setMultiLine(field.multiLine());
    node->setFormatValue(field.formatValue());
    node->setMultiSelect(field.multiSelect());
    node->setObjNum(field.objNum());
    node->setIsSign(field.isSign());
    node->setMaxLen(field.maxLen());
    node->setTxFormat(field.txFormat());
    node->setObjId(field.objId());
    node->setAligment(field.aligment());
    node->setJsStr(field.jsStr());
    node->setTextColor(field.textColor());
    return node;
}

} // namespace

QObjectList build(const QMap<int, QList<QSharedPointer<KyFormModel>>> &formsByPage, QObject *owner)
{
    QObjectList pages;
    for (auto page = formsByPage.cbegin(); page != formsByPage.cend(); ++page) {
        auto *pageNode = new KyFormModel(owner);
        pageNode->setPage(page.key());
        pageNode->setExpand(true);
        QObjectList children;
        QHash<QString, KyFormModel *> groups;
        for (const auto &field : page.value()) {
            // Tested before grouping, so a group whose buttons are all deleted gets no node. The
            // page keeps its node even when nothing is left on it.
            if (field->hasDelete())
                continue;
            if (field->type() != KyFormModel::RadioButton) {
                children.append(fieldNode(*field, pageNode));
                continue;
            }
            // The hash is made anew for each page: buttons named "size" on pages 1 and 2 give two
            // groups. The first button met fixes the group's place among the children.
            KyFormModel *group = groups.value(field->fieldName());
            if (!group) {
                group = new KyFormModel(pageNode);
                group->setType(KyFormModel::RadioGroupNode);
                group->setFieldName(field->fieldName());
                groups.insert(field->fieldName(), group);
                children.append(group);
            }
            group->setChildren(group->children() << buttonNode(*field, group));
        }
        pageNode->setChildren(children);
        pages.append(pageNode);
    }
    return pages;
}

} // namespace KyFormTree
