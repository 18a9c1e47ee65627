#ifndef KY_OWNER_PASSWORD_H
#define KY_OWNER_PASSWORD_H

// Tests whether a text is the owner (edit) password of an encrypted PDF with the
// standard security handler, revisions 2 to 6, from the values the file
// publishes: the encryption dictionary's revision, key length, permissions, O
// and U strings and the trailer's first ID. It never touches the document's
// decryption keys, so a wrong guess cannot damage an open document. An empty
// owner password matches the empty text.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct pdf_document pdf_document;

// -1 for a document without encryption (or not a PDF), 1 when password (UTF-8,
// null counts as empty) is the owner password, else 0.
int rv_check_owner_password(fz_context *ctx, pdf_document *doc, const char *password);

// The same for an engine document of any kind.
int ky_owner_password_check(fz_context *ctx, fz_document *doc, const char *password);

#ifdef __cplusplus
}
#endif

#endif
