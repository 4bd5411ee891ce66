// Strings of the scene language: string expressions read from the token stream, their 16-bit code units
// (converted from the scene's character set, with escape sequences), the conversion back to 8-bit text
// for file names and messages, and the byte-string operations redone on code units.
#pragma once

#include <cstddef>
#include <cstdint>

// A string value is a counted block of these, ending in a zero unit, owned by whoever holds it.
using UCS2 = unsigned short;

// Each reader takes `pathname`: when set, backslashes in literals are plain characters (file names),
// otherwise they start escape sequences. Each returns a new counted block owned by the caller.
UCS2* Parse_String(bool pathname);
// The same string as 8-bit text ("C String"), freed with qvx_free.
char* Parse_C_String(bool pathname);
// True for a token that begins a string expression: a literal or a string function.
bool Is_String_Start(int token_id);

// The string functions, called with their keyword current.
UCS2* Parse_Str(bool pathname);
UCS2* Parse_VStr(bool pathname);
UCS2* Parse_Concat(bool pathname);
UCS2* Parse_Chr(bool pathname);
UCS2* Parse_Substr(bool pathname);
UCS2* Parse_Strupr(bool pathname);
UCS2* Parse_Strlwr(bool pathname);

// 8-bit text in the scene's character set to a new block of units.
UCS2* String_To_UCS2(const char* text, bool pathname);
// Units to new 8-bit text: one byte per unit.
char* UCS2_To_String(const UCS2* units);

// Decodes `length` bytes of UTF-8 into a new unterminated array ("Character Array") and sets `count`;
// null when an argument is null or zero. A sequence cut off by the end of the text gives one 0xFFFD and
// ends the decoding. The UCS2 form turns values above 0xFFFF into 0xFFFD.
UCS2* Convert_UTF8_To_UCS2(const unsigned char* text, size_t length, size_t* count);
uint32_t* Convert_UTF8_To_UCS4(const unsigned char* text, size_t length, size_t* count);

// The byte-string operations on units. UCS2_strcat enlarges `a` to hold `b` behind it and returns it.
UCS2* UCS2_strcat(UCS2* a, const UCS2* b);
size_t UCS2_strlen(const UCS2* s);
int UCS2_strcmp(const UCS2* a, const UCS2* b);
void UCS2_strcpy(UCS2* destination, const UCS2* source);
void UCS2_strncpy(UCS2* destination, const UCS2* source, size_t n);  // always adds the zero unit
// ASCII letters only change case; a unit of 128 or more gives one warning.
void UCS2_strupr(UCS2* s);
void UCS2_strlwr(UCS2* s);
