#ifndef KY_FIELD_INFO_FORMAT_H
#define KY_FIELD_INFO_FORMAT_H

// How a text field's format travels between the form model and the format
// scripts in the file. The model writes date patterns with M for months, m for
// minutes and EEEE/E for weekday names; the scripts use m for months, M for
// minutes and dddd/ddd for weekday names. Plain C, no engine; the texts returned
// are released with free().

#ifdef __cplusplus
extern "C" {
#endif

// The model's format text as the format script wants it: M and m trade places,
// a run of four or more E becomes dddd and a shorter run ddd. Null for null.
char *ky_format_text_to_script(const char *model_format);

// The arguments of a format script as the model keeps them: for a date format
// (text_format 3) m and M trade places, dddd becomes EEEE and ddd E, and the
// quotes of the script literal are removed; other formats keep their text. Null
// for null.
char *ky_format_text_from_script(int text_format, const char *args);

// The model's subtype of a text field read back: the engine's format kind
// (0 none, 1 number, 2 special, 3 date, 4 time), except that a field without a
// known kind whose format takes two arguments is a percent field (2) and one
// whose format takes six is a number field (1). *percent_sign tells whether the
// shown value ends in a percent sign: only for percent fields, never for the
// special formats (zip codes, phone numbers).
int ky_text_field_sub_type(int text_format, const char *args, int *percent_sign);

// The number of comma-separated parts of the arguments, empty parts skipped.
int ky_format_args_count(const char *args);

#ifdef __cplusplus
}
#endif

#endif
