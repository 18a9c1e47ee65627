#ifndef KY_SIGN_SAVE_H
#define KY_SIGN_SAVE_H

// Signing the signature fields of a save: every field is signed inside the
// engine (see ky_signature.h) and the engine's errors become a result, so the
// document can report them and put itself back. The caller holds the
// document's engine lock, and writes the document afterwards with
// ky_save_write, during which the engine completes the signatures.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;

// One field to sign: its page (from 0), the object number of its widget and
// the picture of its appearance (UTF-8 path, null for none).
typedef struct ky_sign_field
{
	int page;
	int xref;
	const char *picture;
} ky_sign_field;

// Who signs and how: the identity file and its password, the entries Reason
// and Name/Location/ContactInfo of the value, the timestamp authority (an
// empty host asks for no timestamp) and the document's password. Texts are
// UTF-8 and never null.
typedef struct ky_sign_request
{
	const char *identity;
	const char *identity_password;
	const char *reason;
	const char *organisation;
	const char *tsa_host;
	int tsa_port;
	const char *tsa_path;
	const char *doc_password;
} ky_sign_request;

// Signs the fields in order. A field whose widget is not on its page is
// skipped ("未获取到表单对象" on standard error). Returns the number of fields
// signed, or -1 when the engine raised an error (a wrong identity password, an
// identity that does not open, a document password that does not
// authenticate, a picture that cannot be read...), with its message in error.
// After -1 the document holds a partial signing and must be read again.
int ky_sign_fields(fz_context *ctx, fz_document *doc, const ky_sign_field *fields, int count,
                   const ky_sign_request *request, char *error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
