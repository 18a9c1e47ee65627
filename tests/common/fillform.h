#ifndef FILLFORM_H
#define FILLFORM_H

#include <QString>

// A small form to fill in the journeys through the main window: written with
// the program's own field writers into a one-page document made by mutool.
namespace FillForm {

// Object numbers of the fields, and their rectangles in page points (top left origin).
struct Fields
{
    int name = 0;      // "name": single-line, empty, no format
    int amount = 0;    // "amount": number format, empty
    int signature = 0; // "sign": unsigned signature field
};

// Writes the form at path (replacing any file there); false on failure.
bool make(const QString &path, Fields *fields);

} // namespace FillForm

#endif
