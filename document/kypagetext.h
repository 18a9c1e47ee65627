#ifndef KYPAGETEXT_H
#define KYPAGETEXT_H

#include "kytextrecords.h"

typedef struct ky_page_text ky_page_text;

namespace KyPageText {

// The page's text blocks and characters as records; fonts without a name in the
// engine are "Unknown".
QList<text_line_record> records(const ky_page_text *text);

} // namespace KyPageText

#endif
