#ifndef KY_ENCRYPT_DICT_H
#define KY_ENCRYPT_DICT_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

// Makes the document's encryption dictionary what the file holds again.
//
// The engine's repair of an encrypted file forgets every object it has read,
// and reads them again decrypted with each one's key: the encryption
// dictionary as well, though its strings are never encrypted. Its /O and /U
// then hold what no password opens, and a file written with its encryption
// kept could not be opened by anyone. Call it before the document is written:
// it first reads every object of an encrypted document, so that a repair the
// write would start comes now. A dictionary that is as the file holds it is
// left alone. Returns 1 when the
// dictionary was read again, 0 when there was nothing to do, -1 when it could
// not be read (the document is left as it was).
int ky_encrypt_dict_restore(fz_context *ctx, pdf_document *doc);

#ifdef __cplusplus
}
#endif

#endif
