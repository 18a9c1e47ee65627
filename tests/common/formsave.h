#ifndef FORMSAVE_H
#define FORMSAVE_H

#include <QString>

class KyDocument;

// Saves a document's form fields into a file the way the document's save will:
// the fields are written into the engine document, which is then written whole
// through the engine's atomic save (garbage collected when a widget was
// removed). Stands in for the document's own save in the form tests.
namespace FormSave {

// False when the engine document could not be written.
bool saveForms(KyDocument &doc, const QString &path);

} // namespace FormSave

#endif
