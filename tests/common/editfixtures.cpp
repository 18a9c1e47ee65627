/*
 * Writes a plain PDF and an encrypted copy of it, sets the responder that answers modal dialogs,
 * and builds a reader item from QML inside a test's window. The responder outlives the call that
 * sets it, so a test has to clear it when done.
 */
#include "editfixtures.h"

#include "kydocument.h"
#include "kymodal.h"
#include "pdffixtures.h"
#include "quillotest.h"

#include <QDir>
#include <QInputDialog>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

bool EditFixtures::makeDocuments(const QString &folder, int pages, QString *plain, QString *editOnly)
{
    *plain = QDir(folder).filePath(QStringLiteral("plain.pdf"));
    *editOnly = QDir(folder).filePath(QStringLiteral("edit.pdf"));
    // The encrypted file is made from the plain one, so the plain one must be written first. Both
    // paths are filled in even when this fails.
    return QuilloTest::makePdf(*plain, pages)
        && PdfFixtures::encrypt(*plain, *editOnly, QString(), QStringLiteral("E"), 256, true);
}

void EditFixtures::answerEditPassword(const QString &typed, bool accept, int *prompts)
{
    // The text and the answer are copied, but the counter is held by pointer: it must live as long
    // as the responder.
    KyModal::setResponder([typed, accept, prompts](QDialog &dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            if (prompts)
                ++*prompts;
            input->setTextValue(typed);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        }
        // Any other dialog is accepted and not counted.
        return int(QDialog::Accepted);
    });
}

QQuickItem *EditFixtures::showReader(QQmlEngine *engine, QQuickWindow *window, KyDocument *document,
                                     const QSizeF &size)
{
    window->resize(size.toSize());
    window->show();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/KyReader.qml")));
    // Passing the document at creation lets the reader's bindings see it from their first
    // evaluation.
    auto *reader = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("document"), QVariant::fromValue(document)}}));
    if (!reader) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // This sets only the visual parent, not the owner, so the caller still has to delete the
    // reader.
    reader->setParentItem(window->contentItem());
    reader->setSize(size);
    return reader;
}
