/*
 * Checks an owner password by recomputing, from a copy of the file's encryption values, what the
 * right password would have produced. The engine document is unwrapped to a PDF, its values are
 * read into a crypt_values, and the revision then picks one of two paths. Up to revision 4 the
 * candidate decrypts O into a user password, which is tested against U; revisions 5 and 6 hash the
 * candidate with a salt from O and the U string and compare with the start of O. The values must
 * be read first, since that step also bounds the key length the fixed buffers rely on.
 */
#include "ky_owner_password.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <string.h>

/* The standard security handler's password padding (ISO 32000-1, 7.6.3.3). */
static const unsigned char password_padding[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a,
};

/* Snapshot filled by read_crypt_values and only read by the checks. Revisions 2 to 4 use just the
   first 32 bytes of o and at most 32 of u; revisions 5 and 6 use 40 bytes of o and all 48 of u. */
typedef struct crypt_values
{
    int revision;
    int key_length; /* bytes */
    int permissions;
    int encrypt_metadata;
    unsigned char o[48];
    unsigned char u[48];
    unsigned char id[256];
    size_t id_len;
} crypt_values;

/* Converts UTF-8 to PDFDocEncoding, dropping characters it cannot represent. */
static size_t docenc_from_utf8(unsigned char *out, size_t size, const char *utf8)
{
    size_t n = 0;
    while (*utf8 && n + 1 < size) {
        int rune, byte, found = -1;
        /* Advances by a whole character, so the two UTF-8 bytes c3 a9 become the single byte e9. */
        utf8 += fz_chartorune(&rune, utf8);
        for (byte = 0; byte < 256; byte++) {
            if (fz_unicode_from_pdf_doc_encoding[byte] == rune && (rune == 0 || byte != 0)) {
                found = byte;
                break;
            }
        }
        if (found > 0)
            out[n++] = (unsigned char)found;
    }
    out[n] = 0;
    return n;
}

/* Makes exactly 32 bytes: a 5-byte password is followed by the first 27 padding bytes, an empty
   one gives the padding alone, and anything past 32 bytes is ignored. */
static void pad_password(unsigned char padded[32], const unsigned char *pw, size_t len)
{
    if (len > 32)
        len = 32;
    memcpy(padded, pw, len);
    memcpy(padded + len, password_padding, 32 - len);
}

/* From revision 3 on, the key digest is hashed 50 more times over its first
 * key-length bytes. */
static void strengthen_key(const crypt_values *cv, unsigned char digest[16])
{
    fz_md5 md5;
    int i;
    if (cv->revision < 3)
        return;
    for (i = 0; i < 50; i++) {
        fz_md5_init(&md5);
        /* Only key_length bytes go in although 16 come out, so a 5-byte key feeds back 5 bytes
           each time. The length must not exceed the 16-byte digest. */
        fz_md5_update(&md5, digest, cv->key_length);
        fz_md5_final(&md5, digest);
    }
}

/* RC4 of data in place with the key whose bytes are XORed with round. */
static void arc4_round(const unsigned char *key, int n, int round, unsigned char *data, size_t len)
{
    unsigned char xkey[16];
    fz_arc4 arc4;
    int j;
    /* Round 0 leaves the key as it is; in round 19 (0x13) a key byte 0x3a becomes 0x29. n must fit
       the 16 bytes of xkey. */
    for (j = 0; j < n; j++)
        xkey[j] = key[j] ^ round;
    fz_arc4_init(&arc4, xkey, n);
    fz_arc4_encrypt(&arc4, data, data, len);
}

/* Algorithm 2: the file key from a user password (revisions 2 to 4). */
static void file_key_from_user_password(const crypt_values *cv, const unsigned char *pw, size_t len,
                                        unsigned char key[16])
{
    unsigned char padded[32], digest[16], p[4];
    fz_md5 md5;

    pad_password(padded, pw, len);
    /* The permissions are hashed as four bytes, lowest first, whatever the machine's byte order:
       -4 gives fc ff ff ff. */
    p[0] = cv->permissions & 0xff;
    p[1] = (cv->permissions >> 8) & 0xff;
    p[2] = (cv->permissions >> 16) & 0xff;
    p[3] = (cv->permissions >> 24) & 0xff;
    fz_md5_init(&md5);
    fz_md5_update(&md5, padded, 32);
    fz_md5_update(&md5, cv->o, 32);
    fz_md5_update(&md5, p, 4);
    fz_md5_update(&md5, cv->id, cv->id_len);
    if (cv->revision >= 4 && !cv->encrypt_metadata) {
        static const unsigned char no_metadata[4] = {0xff, 0xff, 0xff, 0xff};
        fz_md5_update(&md5, no_metadata, 4);
    }
    fz_md5_final(&md5, digest);
    strengthen_key(cv, digest);
    /* All 16 bytes are handed over, but callers use only the first key_length of them as the RC4
       key. */
    memcpy(key, digest, 16);
}

/* Algorithms 4, 5 and 6: whether the padded text is the user password. */
static int is_user_password(const crypt_values *cv, const unsigned char *pw, size_t len)
{
    unsigned char key[16], out[32];
    fz_arc4 arc4;
    int n = cv->key_length;

    file_key_from_user_password(cv, pw, len, key);
    if (cv->revision == 2) {
        fz_arc4_init(&arc4, key, n);
        fz_arc4_encrypt(&arc4, out, password_padding, 32);
        return memcmp(out, cv->u, 32) == 0;
    } else {
        unsigned char digest[16];
        fz_md5 md5;
        int i;
        fz_md5_init(&md5);
        fz_md5_update(&md5, password_padding, 32);
        fz_md5_update(&md5, cv->id, cv->id_len);
        fz_md5_final(&md5, digest);
        fz_arc4_init(&arc4, key, n);
        fz_arc4_encrypt(&arc4, out, digest, 16);
        /* Starts at 1 because the plain encryption just above already was round 0. */
        for (i = 1; i <= 19; i++)
            arc4_round(key, n, i, out, 16);
        /* From revision 3 on only the first 16 bytes of U are computed from the key; the rest is
           filler and must not be compared. */
        return memcmp(out, cv->u, 16) == 0;
    }
}

/* Algorithm 7: the owner password yields the user password, which must then
 * open the file (revisions 2 to 4). */
static int is_owner_password_r4(const crypt_values *cv, const unsigned char *pw, size_t len)
{
    unsigned char padded[32], digest[16], user[32];
    fz_md5 md5;
    fz_arc4 arc4;
    int i, n = cv->key_length;

    pad_password(padded, pw, len);
    fz_md5_init(&md5);
    fz_md5_update(&md5, padded, 32);
    fz_md5_final(&md5, digest);
    strengthen_key(cv, digest);
    if (cv->revision == 2) {
        fz_arc4_init(&arc4, digest, n);
        fz_arc4_encrypt(&arc4, user, cv->o, 32);
    } else {
        memcpy(user, cv->o, 32);
        /* Undoes the rounds in reverse order, 19 down to 0. RC4 encryption and decryption are the
           same operation, so arc4_round serves for both, and round 0 removes the layer made with
           the unmodified key. */
        for (i = 19; i >= 0; i--)
            arc4_round(digest, n, i, user, 32);
    }
    /* The recovered text is already padded to 32 bytes, so pad_password passes it through
       unchanged. */
    return is_user_password(cv, user, 32);
}

/* Algorithm 2.B of ISO 32000-2: the hardened hash of revision 6. */
static void hash_r6(const unsigned char *pw, size_t len, const unsigned char *salt, const unsigned char *udata,
                    unsigned char hash[32])
{
    /* Sized for the longest repeated unit: 127 password bytes, a 64-byte hash and the 48 bytes of
       U, 64 times over. The caller must therefore cap len at 127. */
    unsigned char k[64], block[64 * (127 + 64 + 48)], e[sizeof block];
    size_t klen = 32, block_len;
    fz_sha256 sha256;
    fz_sha512 sha512;
    fz_aes aes;
    int round, i, sum;

    fz_sha256_init(&sha256);
    fz_sha256_update(&sha256, pw, len);
    fz_sha256_update(&sha256, salt, 8);
    if (udata)
        fz_sha256_update(&sha256, udata, 48);
    fz_sha256_final(&sha256, k);

    for (round = 0;; round++) {
        size_t one = len + klen + (udata ? 48 : 0);
        unsigned char iv[16];
        for (i = 0; i < 64; i++) {
            unsigned char *at = block + i * one;
            memcpy(at, pw, len);
            memcpy(at + len, k, klen);
            if (udata)
                memcpy(at + len + klen, udata, 48);
        }
        /* Being a multiple of 64, the length is a whole number of 16-byte AES blocks, so no
           padding is needed. */
        block_len = one * 64;
        /* The first 16 bytes of k are the AES key and the next 16 the starting vector, copied
           because the CBC call updates it. */
        memcpy(iv, k + 16, 16);
        fz_aes_setkey_enc(&aes, k, 128);
        fz_aes_crypt_cbc(&aes, FZ_AES_ENCRYPT, block_len, iv, block, e);

        /* Stands for the first 16 bytes read as one big-endian number modulo 3. As 256 leaves
           remainder 1, the byte sum has the same remainder: 01 02 is 258, divisible by 3, and so
           is 1 + 2. */
        for (sum = 0, i = 0; i < 16; i++)
            sum += e[i];
        switch (sum % 3) {
        case 0:
            fz_sha256_init(&sha256);
            fz_sha256_update(&sha256, e, block_len);
            fz_sha256_final(&sha256, k);
            klen = 32;
            break;
        case 1:
            fz_sha384_init(&sha512);
            fz_sha384_update(&sha512, e, block_len);
            fz_sha384_final(&sha512, k);
            klen = 48;
            break;
        default:
            fz_sha512_init(&sha512);
            fz_sha512_update(&sha512, e, block_len);
            fz_sha512_final(&sha512, k);
            klen = 64;
            break;
        }
        /* At least 64 rounds run. At round 63 the last byte must be 32 or less to stop, and the
           bound grows by one each round, so the loop ends by round 286, where every byte value
           passes. */
        if (round >= 63 && e[block_len - 1] <= round - 31)
            break;
    }
    memcpy(hash, k, 32);
}

/* Owner validation of revisions 5 and 6: the hash of the password, the owner
 * validation salt and the whole U string equals the first 32 bytes of O. */
static int is_owner_password_r6(const crypt_values *cv, const unsigned char *pw, size_t len)
{
    unsigned char hash[32];
    /* Applies to both revisions, and keeps the block buffer of hash_r6 large enough. */
    if (len > 127)
        len = 127;
    if (cv->revision == 5) {
        fz_sha256 sha256;
        fz_sha256_init(&sha256);
        fz_sha256_update(&sha256, pw, len);
        /* O holds 32 hash bytes followed by the 8-byte validation salt, hence the offset. */
        fz_sha256_update(&sha256, cv->o + 32, 8);
        fz_sha256_update(&sha256, cv->u, 48);
        fz_sha256_final(&sha256, hash);
    } else {
        hash_r6(pw, len, cv->o + 32, cv->u, hash);
    }
    return memcmp(hash, cv->o, 32) == 0;
}

/* Reads what the probe needs; 0 on success, -1 when the file is not encrypted
 * or its handler is not one this probe knows. */
static int read_crypt_values(fz_context *ctx, pdf_document *doc, crypt_values *cv)
{
    pdf_crypt *crypt = doc->crypt;
    pdf_obj *id;
    const char *id_bytes;
    size_t id_len;

    if (!crypt)
        return -1;
    memset(cv, 0, sizeof *cv);
    cv->revision = pdf_crypt_revision(ctx, crypt);
    if (cv->revision < 2 || cv->revision > 6)
        return -1;
    /* The engine gives the length in bits, so 128 becomes 16 bytes. The range test below protects
       the 16-byte digests and keys; it is skipped for revisions 5 and 6, whose check does not use
       the length. */
    cv->key_length = cv->revision == 2 ? 5 : pdf_crypt_length(ctx, crypt) / 8;
    if (cv->revision <= 4 && (cv->key_length < 5 || cv->key_length > 16))
        return -1;
    cv->permissions = pdf_crypt_permissions(ctx, crypt);
    cv->encrypt_metadata = pdf_crypt_encrypt_metadata(ctx, crypt);
    memcpy(cv->o, pdf_crypt_owner_password(ctx, crypt), 48);
    memcpy(cv->u, pdf_crypt_user_password(ctx, crypt), 48);

    id = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(ID));
    /* Without an ID array the engine's accessors yield an empty string, so id_len is 0 and the
       hashes simply take no ID bytes. */
    id_bytes = pdf_to_str_buf(ctx, pdf_array_get(ctx, id, 0));
    id_len = pdf_to_str_len(ctx, pdf_array_get(ctx, id, 0));
    if (id_len > sizeof cv->id)
        id_len = sizeof cv->id;
    memcpy(cv->id, id_bytes, id_len);
    cv->id_len = id_len;
    return 0;
}

int rv_check_owner_password(fz_context *ctx, pdf_document *doc, const char *password)
{
    crypt_values cv;
    unsigned char converted[2048];
    size_t len;
    int found = -1;

    if (!ctx || !doc)
        return -1;
    fz_var(found);
    /* Engine errors stop here: a throw while reading the values turns into -1, the same answer as
       for an unencrypted file. */
    fz_try(ctx)
        found = read_crypt_values(ctx, doc, &cv);
    fz_catch(ctx)
        found = -1;
    if (found < 0)
        return -1;

    if (!password)
        password = "";
    /* Older revisions hash the password in PDFDocEncoding, newer ones its UTF-8 bytes, so the
       conversion belongs to this branch alone. */
    if (cv.revision <= 4) {
        len = docenc_from_utf8(converted, sizeof converted, password);
        return is_owner_password_r4(&cv, converted, len);
    }
    len = strlen(password);
    if (len > sizeof converted - 1)
        len = sizeof converted - 1;
    memcpy(converted, password, len);
    return is_owner_password_r6(&cv, converted, len);
}

int ky_owner_password_check(fz_context *ctx, fz_document *doc, const char *password)
{
    pdf_document *pdf = NULL;
    if (!ctx || !doc)
        return -1;
    fz_var(pdf);
    /* Yields null for a document that is not a PDF, which the last line reports as -1. */
    fz_try(ctx)
        pdf = pdf_specifics(ctx, doc);
    fz_catch(ctx)
        pdf = NULL;
    return pdf ? rv_check_owner_password(ctx, pdf, password) : -1;
}
