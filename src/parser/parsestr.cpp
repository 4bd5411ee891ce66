// Strings of the scene language: string expressions, the conversion of literals from the scene's
// character set into 16-bit code units, and back to 8-bit text.
#include "parser/parsestr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

constexpr int MAX_STRING_NESTING = 2000;  // string functions inside string functions
// Current depth, shared by all calls of Parse_String and changed only by String_Nesting.
int String_Depth = 0;

// The longest text one number of `str` gives, and one component of `vstr`.
constexpr size_t STR_TEXT_LIMIT = 255;
constexpr size_t VSTR_TEXT_LIMIT = 767;

// Digits after the point beyond this are zeros for every double, so they need not be formatted.
constexpr long long SIGNIFICANT_FRACTION_DIGITS = 1100;

// Stands in for a character that does not fit the target width or whose bytes are cut off.
constexpr UCS2 REPLACEMENT_UNIT = 0xFFFD;

// Continuation bytes that follow a first byte, and what is subtracted from the summed bytes of a sequence
// of that many continuation bytes.
constexpr int Continuation_Count(unsigned char first)
{
    // A byte below 0xC0 counts as a sequence of its own, so the decoder moves on by at least one
    // byte each time.
    return first < 0xC0 ? 0 : first < 0xE0 ? 1 : first < 0xF0 ? 2 : first < 0xF8 ? 3 : first < 0xFC ? 4 : 5;
}
// The marker bits of the bytes are not masked off but summed and removed in one subtraction. For
// two bytes that is (0xC0 << 6) + 0x80 = 0x3080. The longest sequences wrap around 32 bits, which
// is well defined for unsigned values and cancels out in the subtraction.
constexpr uint32_t gUTF8Offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// Returns uninitialised units that the caller owns; count must already include room for the
// terminating zero where one is wanted.
UCS2* New_Units(size_t count, const char* what)
{
    // Without this test the multiplication below could wrap and yield a block far too small.
    if (count > SIZE_MAX / sizeof(UCS2))
        MAError(what, SIZE_MAX);
    return static_cast<UCS2*>(qvx_malloc(count * sizeof(UCS2), __FILE__, __LINE__, what));
}

void Free_Units(UCS2* units)
{
    qvx_free(units, __FILE__, __LINE__);
}

// Copies exactly count units and adds the terminator itself, so the source may be a slice out of
// the middle of a string, as in Parse_Substr.
UCS2* Copy_Units(const UCS2* units, size_t count, const char* what)
{
    UCS2* copy = New_Units(count + 1, what);
    std::memcpy(copy, units, count * sizeof(UCS2));
    copy[count] = 0;
    return copy;
}

// The decoder shared by both widths: values above `largest` become 0xFFFD.
template <class Unit> Unit* Decode_UTF8(const unsigned char* text, size_t length, size_t* count, uint32_t largest)
{
    if (text == nullptr || length == 0 || count == nullptr)
        return nullptr;
    if (length > SIZE_MAX / sizeof(Unit))
        MAError("Character Array", SIZE_MAX);
    // One unit per byte is enough, since each sequence takes at least one byte and stores one
    // unit. The result carries no terminator; its length is returned through count.
    auto* units = static_cast<Unit*>(qvx_malloc(length * sizeof(Unit), __FILE__, __LINE__, "Character Array"));
    size_t stored = 0;
    for (size_t i = 0; i < length;) {
        const size_t extra = static_cast<size_t>(Continuation_Count(text[i]));
        if (extra >= length - i) {
            // The text ends inside the sequence: nothing past it is read.
            units[stored++] = REPLACEMENT_UNIT;
            break;
        }
        uint32_t value = 0;
        // For the bytes 0xC3 0xA9 the sum goes from 0xC3 to 0x30C0 + 0xA9 = 0x3169, and taking off
        // 0x3080 leaves 0xE9.
        for (size_t k = 0; k <= extra; k++) {
            if (k > 0)
                value <<= 6;
            value += text[i + k];
        }
        value -= gUTF8Offsets[extra];
        i += extra + 1;
        // With a 16-bit target, a character above 0xFFFF becomes a single replacement unit, not a
        // surrogate pair.
        units[stored++] = static_cast<Unit>(value > largest ? REPLACEMENT_UNIT : value);
    }
    *count = stored;
    // Gives back the space that multi-byte sequences left unused.
    return static_cast<Unit*>(qvx_realloc(units, stored * sizeof(Unit), __FILE__, __LINE__, "Character Array"));
}

// Returns 0 to 15, or -1 for anything that is not a hexadecimal digit.
int Hex_Digit(UCS2 unit)
{
    const unsigned byte = unit & 0xFFu;
    if (byte >= '0' && byte <= '9')
        return static_cast<int>(byte - '0');
    if (byte >= 'a' && byte <= 'f')
        return static_cast<int>(byte - 'a' + 10);
    if (byte >= 'A' && byte <= 'F')
        return static_cast<int>(byte - 'A' + 10);
    return -1;
}

// Replaces each escape sequence of `units` by the unit it stands for, in place; returns the new length.
size_t Translate_Escapes(UCS2* units, size_t length)
{
    // Working in place is possible because an escape is never shorter than the one unit that
    // replaces it, so the write position cannot overtake the read position.
    size_t out = 0;
    for (size_t i = 0; i < length; i++) {
        // A backslash as the very last unit has nothing to escape and is kept as it stands.
        if (units[i] != '\\' || i + 1 == length) {
            units[out++] = units[i];
            continue;
        }
        UCS2 unit;
        switch (units[++i]) {
        case '\\':
            unit = '\\';
            break;
        case '\'':
            unit = '\'';
            break;
        case 'a':
            unit = 7;
            break;
        case 'b':
            unit = 8;
            break;
        case 'f':
            unit = 12;
            break;
        case 'n':
            unit = 10;
            break;
        case 'r':
            unit = 13;
            break;
        case 't':
            unit = 9;
            break;
        case 'v':
            unit = 11;
            break;
        case 'u': {
            // At this point i stands on the 'u', so length - (i + 1) units follow it, and four are
            // needed. This keeps the digit loop inside the buffer.
            if (length - (i + 1) < 4)
                Error("Unexpected end of escape sequence in text string.");
            unsigned value = 0;
            for (size_t k = 1; k <= 4; k++) {
                const int digit = Hex_Digit(units[i + k]);
                if (digit < 0)
                    break;
                value = value * 16 + static_cast<unsigned>(digit);
            }
            i += 4;
            unit = static_cast<UCS2>(value);
            break;
        }
        default:
            Error("Illegal escape sequence in string.");
        }
        units[out++] = unit;
    }
    return out;
}

// The text of `printf("%<width>.<precision>f", value)`, where a negative width means zero padding and a
// negative precision the default, cut to its first `limit` characters. Built piecewise so that no width
// or precision makes it longer than it is kept.
std::string Format_Number(double value, long long width, long long precision, size_t limit)
{
    const bool finite = std::isfinite(value);
    const bool zero_padding = width < 0 && finite;  // the C library pads infinities with blanks
    // The arguments arrive as int and are widened to long long, so negating even the most negative
    // int cannot overflow.
    const unsigned long long field = width < 0 ? static_cast<unsigned long long>(-width) : width;

    if (precision < 0)
        precision = 6;
    unsigned long long trailing_zeros = 0;
    if (precision > SIGNIFICANT_FRACTION_DIGITS) {
        // Infinities and NaN have no fraction, so no zeros may be added after their text.
        if (finite)
            trailing_zeros = static_cast<unsigned long long>(precision - SIGNIFICANT_FRACTION_DIGITS);
        precision = SIGNIFICANT_FRACTION_DIGITS;
    }
    const int digits = static_cast<int>(precision);
    // The first snprintf only measures and the second writes. Precision is capped by now, which
    // bounds the size of this string.
    std::string core(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", digits, value)), '\0');
    std::snprintf(core.data(), core.size() + 1, "%.*f", digits, value);

    // The zeros not formatted still count towards the field width. Precision 2000, for example,
    // formats 1100 digits and leaves 900 zeros to be added.
    const unsigned long long length = core.size() + trailing_zeros;
    // Padding beyond the limit would be cut off anyway, so capping it here keeps a huge width from
    // allocating much memory.
    const size_t padding =
        field > length ? static_cast<size_t>(std::min<unsigned long long>(field - length, limit)) : 0;

    std::string text;
    if (zero_padding) {
        // Zeros go between the sign and the digits: -2.5 with width -8 and precision 2 has the
        // core "-2.50", needs three zeros and gives "-0002.50".
        const size_t sign = core[0] == '-' ? 1 : 0;
        text.assign(core, 0, sign);
        text.append(padding, '0');
        text.append(core, sign, std::string::npos);
    } else {
        text.assign(padding, ' ');
        text += core;
    }
    if (text.size() < limit)
        text.append(static_cast<size_t>(std::min<unsigned long long>(trailing_zeros, limit - text.size())), '0');
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The optional-comma separated float of a string function, truncated.
int Integer_Argument()
{
    Parse_Comma();
    return Truncate_To_Int(Parse_Float());
}

// Consumes the next token, which must be the given one.
void Require(int id)
{
    Get_Token();
    if (Token.Token_Id != id)
        Parse_Error(id);
}

void Warn_If_Not_Ascii(const UCS2* s, const char* function)
{
    // Stops at the first hit, so a string gives at most one warning however many such units it
    // holds.
    for (; *s != 0; s++) {
        if (*s >= 128) {
            Warning(0, "Non-ASCII charcater in string, %s may not work as expected.", function);
            return;
        }
    }
}

// Strings nested in string functions, counted so that no input exhausts the stack.
class String_Nesting
{
public:
    String_Nesting()
    {
        // The test comes before the increment, so a level that is refused is not counted.
        if (String_Depth > MAX_STRING_NESTING)
            Expectation_Error("string expression");
        String_Depth++;
    }
    ~String_Nesting() { String_Depth--; }
    String_Nesting(const String_Nesting&) = delete;
    String_Nesting& operator=(const String_Nesting&) = delete;
};

}  // namespace

// Each branch hands the caller a newly allocated, zero-terminated string that the caller must
// free. The string functions call back into this one for their arguments, which is how nesting
// arises. With pathname set, backslashes in literals are kept instead of starting escapes.
UCS2* Parse_String(bool pathname)
{
    String_Nesting nesting;
    Get_Token();
    switch (Token.Token_Id) {
    case STRING_LITERAL_TOKEN:
        return String_To_UCS2(Token.Token_String, pathname);
    case STR_TOKEN:
        return Parse_Str(pathname);
    case VSTR_TOKEN:
        return Parse_VStr(pathname);
    case CONCAT_TOKEN:
        return Parse_Concat(pathname);
    case CHR_TOKEN:
        return Parse_Chr(pathname);
    case SUBSTR_TOKEN:
        return Parse_Substr(pathname);
    case STRUPR_TOKEN:
        return Parse_Strupr(pathname);
    case STRLWR_TOKEN:
        return Parse_Strlwr(pathname);
    case STRING_ID_TOKEN: {
        // The identifier's own string must be copied, because callers free the result or change it
        // in place, as Parse_Strupr does.
        const auto* units = static_cast<const UCS2*>(Token.Data);
        return Copy_Units(units, UCS2_strlen(units), "UCS2 String");
    }
    default:
        Expectation_Error("string expression");
    }
}

// Judges by the token id alone and reads nothing. A new string function needs a case here as well
// as in Parse_String.
bool Is_String_Start(int id)
{
    switch (id) {
    case STRING_LITERAL_TOKEN:
    case STR_TOKEN:
    case VSTR_TOKEN:
    case CONCAT_TOKEN:
    case CHR_TOKEN:
    case SUBSTR_TOKEN:
    case STRUPR_TOKEN:
    case STRLWR_TOKEN:
        return true;
    default:
        return false;
    }
}

char* Parse_C_String(bool pathname)
{
    UCS2* units = Parse_String(pathname);
    char* text = UCS2_To_String(units);
    // The 8-bit text is a separate block, so the units can go; the caller owns the text.
    Free_Units(units);
    return text;
}

UCS2* Parse_Str(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    const double value = Parse_Float();
    // Width and precision are read in separate statements because C++ does not fix the order in
    // which the arguments of one call are evaluated.
    const int width = Integer_Argument();
    const int precision = Integer_Argument();
    Require(RIGHT_PAREN_TOKEN);
    return String_To_UCS2(Format_Number(value, width, precision, STR_TEXT_LIMIT).c_str(), pathname);
}

// A count of 3 with the vector <1,2>, separator "," , width 0 and precision 1 gives "1.0,2.0,0.0".
// The count is forced into 2 to 5, whatever the number of components in the vector.
UCS2* Parse_VStr(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    int count = Truncate_To_Int(Parse_Float());
    count = count < 2 ? 2 : (count > 5 ? 5 : count);
    Parse_Comma();
    EXPRESS vector;
    const int components = Parse_Unknown_Vector(vector, false, nullptr);
    // Components the vector did not supply are read as zero if the count asks for them.
    for (int i = components; i < EXPRESS_SIZE; i++)
        vector[i] = 0.0;
    Parse_Comma();
    UCS2* separator = Parse_String(pathname);
    const int width = Integer_Argument();
    const int precision = Integer_Argument();
    Require(RIGHT_PAREN_TOKEN);

    UCS2* result = String_To_UCS2(Format_Number(vector[0], width, precision, VSTR_TEXT_LIMIT).c_str(), pathname);
    for (int i = 1; i < count; i++) {
        // UCS2_strcat may move its first argument, so the returned pointer has to replace the old
        // one. The separator is only read, and is freed once after the loop.
        result = UCS2_strcat(result, separator);
        UCS2* component = String_To_UCS2(Format_Number(vector[i], width, precision, VSTR_TEXT_LIMIT).c_str(), pathname);
        result = UCS2_strcat(result, component);
        Free_Units(component);
    }
    Free_Units(separator);
    return result;
}

UCS2* Parse_Concat(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    // The first part never follows pathname rules, whatever the caller asked.
    UCS2* result = Parse_String(false);
    for (;;) {
        Get_Token();
        if (Token.Token_Id == RIGHT_PAREN_TOKEN)
            return result;
        // Commas between the parts are optional: a token that is not a comma is put back to start
        // the next part. After a comma another string must follow.
        if (Token.Token_Id != COMMA_TOKEN)
            Unget_Token();
        UCS2* next = Parse_String(pathname);
        result = UCS2_strcat(result, next);
        Free_Units(next);
    }
}

UCS2* Parse_Chr([[maybe_unused]] bool pathname)
{
    const int value = Truncate_To_Int(Parse_Float_Param());
    // Limits the value to what one 16-bit unit can hold. A value of 0 passes and gives an empty
    // string, since the unit is itself a terminator.
    if (value < 0 || value > 65535)
        Error("Value %d cannot be used in chr(...).", value);
    UCS2* result = New_Units(2, "temporary string");
    result[0] = static_cast<UCS2>(value);
    result[1] = 0;
    return result;
}

UCS2* Parse_Substr(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    UCS2* source = Parse_String(pathname);
    // Kept as long long so that the sum of start and length in the check cannot overflow.
    const long long start = Integer_Argument();
    const long long length = Integer_Argument();
    Require(RIGHT_PAREN_TOKEN);

    const size_t available = UCS2_strlen(source);
    // Positions count from 1. For "abcdef" with start 2 and length 3 the last position is 4,
    // within 6, and the copy from offset 1 gives "bcd". A length of 0 is allowed even with start
    // just past the end, and gives an empty string.
    if (start < 1 || length < 0 || start + length - 1 > static_cast<long long>(available))
        Error("Illegal parameters in substr.");
    UCS2* result = Copy_Units(source + (start - 1), static_cast<size_t>(length), "temporary string");
    Free_Units(source);
    return result;
}

UCS2* Parse_Strupr(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    UCS2* result = Parse_String(pathname);
    Require(RIGHT_PAREN_TOKEN);
    UCS2_strupr(result);
    return result;
}

UCS2* Parse_Strlwr(bool pathname)
{
    Require(LEFT_PAREN_TOKEN);
    UCS2* result = Parse_String(pathname);
    Require(RIGHT_PAREN_TOKEN);
    UCS2_strlwr(result);
    return result;
}

// Works in two stages: the bytes become units according to the encoding option, then escapes are
// translated unless the text is a pathname. The result is a new string owned by the caller, and
// the input is not changed.
UCS2* String_To_UCS2(const char* text, bool pathname)
{
    const size_t length = std::strlen(text);
    // Handled apart because the UTF-8 decoder returns null for zero length, which further down
    // counts as a failed conversion.
    if (length == 0) {
        UCS2* empty = New_Units(1, "UCS2 String");
        empty[0] = 0;
        return empty;
    }

    UCS2* units = nullptr;
    size_t count = 0;
    switch (opts.String_Encoding) {
    case 0: {
        units = New_Units(length, "Character Array");
        const bool replace = opts.Language_Version > 349;
        for (size_t i = 0; i < length; i++) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // One byte gives one unit in this encoding. From language version 350 on, bytes of 128
            // and above become blanks with a message each; for older versions they keep their
            // value as a unit.
            if (byte >= 128 && replace) {
                units[i] = ' ';
                PossibleError("Non-ASCII character has been replaced by space character.");
            } else {
                units[i] = byte;
            }
        }
        count = length;
        break;
    }
    case 1:
        units = Convert_UTF8_To_UCS2(reinterpret_cast<const unsigned char*>(text), length, &count);
        break;
    case 2:
        Error("Cannot convert system specific text format to Unicode.");
    default:
        Error("Unsupported text encoding format.");
    }
    if (units == nullptr)
        Error("Cannot convert text to UCS2 format.");

    // The decoded units have no terminator, hence the second block with one more unit. Translating
    // escapes can only shorten the text, so this size is enough.
    UCS2* result = New_Units(count + 1, "UCS2 String");
    std::memcpy(result, units, count * sizeof(UCS2));
    Free_Units(units);
    if (!pathname)
        count = Translate_Escapes(result, count);
    result[count] = 0;

    // A zero unit (from \u0000) ends the string there.
    const size_t kept = UCS2_strlen(result);
    return static_cast<UCS2*>(qvx_realloc(result, (kept + 1) * sizeof(UCS2), __FILE__, __LINE__, "UCS2 String"));
}

char* UCS2_To_String(const UCS2* units)
{
    const size_t length = UCS2_strlen(units);
    if (length == SIZE_MAX)
        MAError("C String", SIZE_MAX);
    auto* text = static_cast<char*>(qvx_malloc(length + 1, __FILE__, __LINE__, "C String"));
    // Older language versions keep the low byte of each unit, so 0x0141 becomes 0x41, an 'A'.
    // Later versions write a blank for any unit of 128 or more.
    const bool low_bytes = opts.Language_Version < 350;
    for (size_t i = 0; i < length; i++)
        text[i] = static_cast<char>(units[i] < 128 || low_bytes ? units[i] & 0xFF : ' ');
    text[length] = '\0';
    return text;
}

UCS2* Convert_UTF8_To_UCS2(const unsigned char* text, size_t length, size_t* count)
{
    return Decode_UTF8<UCS2>(text, length, count, 0xFFFF);
}

uint32_t* Convert_UTF8_To_UCS4(const unsigned char* text, size_t length, size_t* count)
{
    return Decode_UTF8<uint32_t>(text, length, count, UINT32_MAX);
}

// Takes over the first string, which must come from the same allocator and must not be used
// through the old pointer afterwards. The second is left to its owner and must not lie in the
// first, since the reallocation may release that block before the copy.
UCS2* UCS2_strcat(UCS2* a, const UCS2* b)
{
    const size_t length_a = UCS2_strlen(a);
    const size_t length_b = UCS2_strlen(b);
    // Written as a subtraction so that the test itself does not overflow; the 1 is the terminator.
    if (length_b > SIZE_MAX / sizeof(UCS2) - 1 - length_a)
        MAError("UCS2 String", SIZE_MAX);
    a = static_cast<UCS2*>(qvx_realloc(a, (length_a + length_b + 1) * sizeof(UCS2), __FILE__, __LINE__, "UCS2 String"));
    std::memcpy(a + length_a, b, (length_b + 1) * sizeof(UCS2));
    return a;
}

size_t UCS2_strlen(const UCS2* s)
{
    size_t length = 0;
    while (s[length] != 0)
        length++;
    return length;
}

// Negative, zero or positive like strcmp, ordered by unit value. When one string is a prefix of
// the other, its terminator is compared with the next unit, so the shorter one sorts first.
int UCS2_strcmp(const UCS2* a, const UCS2* b)
{
    for (; *a != 0 && *a == *b; a++, b++) {
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// The destination needs room for the source and its terminator, and the two must not overlap.
void UCS2_strcpy(UCS2* destination, const UCS2* source)
{
    std::memcpy(destination, source, (UCS2_strlen(source) + 1) * sizeof(UCS2));
}

// Unlike strncpy it always terminates and does not fill the rest with zeros. The destination
// therefore needs up to n + 1 units: "abcdef" with n = 3 writes "abc" and a zero.
void UCS2_strncpy(UCS2* destination, const UCS2* source, size_t n)
{
    size_t i = 0;
    for (; i < n && source[i] != 0; i++)
        destination[i] = source[i];
    destination[i] = 0;
}

// Only the ASCII letters have a case here, as in the "C" locale.
void UCS2_strupr(UCS2* s)
{
    for (UCS2* p = s; *p != 0; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<UCS2>(*p - 'a' + 'A');
    // The warning comes after the conversion; units outside ASCII have been left unchanged.
    Warn_If_Not_Ascii(s, "strupr");
}

// Changes the string in place, so the caller must own it; the length stays the same.
void UCS2_strlwr(UCS2* s)
{
    for (UCS2* p = s; *p != 0; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<UCS2>(*p - 'A' + 'a');
    Warn_If_Not_Ascii(s, "strlwr");
}
