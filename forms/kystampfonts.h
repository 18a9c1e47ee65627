#ifndef KYSTAMPFONTS_H
#define KYSTAMPFONTS_H

#include <QString>

typedef struct fz_context fz_context;

// The fonts the stamps write text in (ASCII in Courier, every other character
// in the Adobe-GB1 Song font) as families Qt draws with, so that a preview
// shows the letters the page will have: the engine's own faces, added to the
// application's fonts on first use unless the system has that family already.
// GUI thread only.
class KyStampFonts
{
public:
    // The family of the font stamps write ASCII in (cjk false) or every other
    // character in (cjk true); empty when the engine has no such face.
    static QString family(fz_context *ctx, bool cjk);
};

#endif
