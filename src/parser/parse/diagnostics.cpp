// The diagnostics that every parser shares: what was expected and what was found instead, braces of
// block statements, optional commas and semicolons, and the warnings about old syntax.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/parse.h"
#include "parser/tokenize.h"

// Reads the punctuation that block statements have in common and turns a wrong token into a
// message. Parse_Begin and Parse_End work as a pair: the first pushes the category of the
// statement keyword onto Brace_Stack, the second pops it, so that a missing brace can be reported
// with the name of its statement. The error helpers lead to Found_Instead_Error, which describes
// whatever Token holds at that moment, so they have to be called before another token is read.
// Optional punctuation is handled by reading one token and pushing it back if it is something
// else.
int* Brace_Stack = nullptr;
int Brace_Index = 0;

namespace {

// The stack names the statements of the innermost 199 braces; a brace beyond them overwrites the innermost
// slot with a warning. Real nesting is counted apart: far deeper is a fatal error, never a stack overflow.
constexpr int MAX_BRACE_INDEX = 199;
constexpr int MAX_REAL_BRACE_NESTING = 2000;
int Brace_Depth = 0;

const char* const SEMI_COLON_REQUIRED =
    "All #declares of float, vector, and color require semi-colon ';' at end if the\nlanguage version is set to "
    "3.5 or higher.\nEither add the semi-colon or set the language version to 3.1 or lower.";
const char* const SEMI_COLON_WANTED = "All #version and #declares of float, vector, and color require semi-colon ';' "
                                      "at end.";

}  // namespace

// Picks the wording from the category of the current token. The cases have no break, so each one
// relies on Error not returning. An undeclared identifier is quoted as the user spelled it, while
// the default case can only name the category.
void Found_Instead_Error(const char* first, const char* second)
{
    Stage = STAGE_FOUND_INSTEAD;
    switch (Token.Token_Category) {
    case FLOAT_FUNCT_TOKEN:
        Error("%s '%s', float function '%s' found instead", first, second, Get_Token_String(Token.Token_Id));
    case VECTOR_FUNCT_TOKEN:
        Error("%s '%s', vector function '%s' found instead", first, second, Get_Token_String(Token.Token_Id));
    case COLOUR_KEY_TOKEN:
        Error("%s '%s', color keyword '%s' found instead", first, second, Get_Token_String(Token.Token_Id));
    case IDENTIFIER_TOKEN:
        Error("%s '%s', undeclared identifier '%s' found instead", first, second,
              Token.Token_String != nullptr ? Token.Token_String : "");
    default:
        Error("%s '%s', %s found instead", first, second, Get_Token_String(Token.Token_Category));
    }
}

void Expectation_Error(const char* what)
{
    Found_Instead_Error("Expected", what);
}

void Parse_Error(int id)
{
    Expectation_Error(Get_Token_String(id));
}

// Starts from a freed stack, so calling it again neither leaks the old block nor keeps old counts.
// One slot more than MAX_BRACE_INDEX is allocated because that index itself is used.
void Init_Brace_Stack()
{
    Destroy_Brace_Stack();
    Brace_Stack = New_Counted_Array<int>(MAX_BRACE_INDEX + 1, "brace stack");
    Brace_Index = 0;
    Brace_Depth = 0;
}

void Destroy_Brace_Stack()
{
    Free_Counted_Array(Brace_Stack);
    Brace_Stack = nullptr;
    Brace_Index = 0;
    Brace_Depth = 0;
}

// Must be called while the statement's keyword is still the current token, since that token's
// category is what gets stored. It then reads the opening brace itself.
void Parse_Begin()
{
    // Tested before either counter changes: with the limit at 2000, the 2000th open brace is
    // accepted and the next one is fatal.
    if (Brace_Depth >= MAX_REAL_BRACE_NESTING)
        Error("Too many nested '{' braces.");
    // Creating the stack resets both counters, so this has to happen before they are raised for
    // the new brace.
    if (Brace_Stack == nullptr)
        Init_Brace_Stack();
    Brace_Depth++;
    if (Brace_Index < MAX_BRACE_INDEX)
        Brace_Index++;
    else
        Warning(0, "Too many nested '{' braces.");
    // Saved before Get_Token, which replaces Token; afterwards the keyword would be lost to the
    // error message below.
    Brace_Stack[Brace_Index] = Token.Token_Category;
    Get_Token();
    if (Token.Token_Id != LEFT_CURLY_TOKEN)
        Found_Instead_Error("Missing { after", Get_Token_String(Brace_Stack[Brace_Index]));
}

void Parse_End()
{
    Get_Token();
    if (Token.Token_Id != RIGHT_CURLY_TOKEN)
        Found_Instead_Error("No matching } in",
                            Get_Token_String(Brace_Stack != nullptr ? Brace_Stack[Brace_Index] : 0));
    if (Brace_Depth > 0)
        Brace_Depth--;
    // A closing brace with nothing open takes the index from 0 to -1. It is put back to 0 so that
    // the next access to the stack stays inside the block.
    if (--Brace_Index < 0) {
        Warning(0, "Possible '}' brace missmatch.");
        Brace_Index = 0;
    }
}

void Parse_Comma()
{
    Get_Token();
    if (Token.Token_Id != COMMA_TOKEN)
        Unget_Token();
}

// Accepts a semicolon and otherwise pushes the token back. What a missing one costs depends on the
// version: with force set, 350 and up is fatal; 310 to 349 only warns; below 310 nothing is said.
// Without force, 350 also just warns.
void Parse_Semi_Colon(bool force)
{
    Get_Token();
    if (Token.Token_Id == SEMI_COLON_TOKEN)
        return;
    Unget_Token();
    if (opts.Language_Version > 349 && force)
        Error("%s", SEMI_COLON_REQUIRED);
    if (opts.Language_Version >= 310)
        Warning(0, "%s", SEMI_COLON_WANTED);
}

void Warn_State(int id, int statement)
{
    if (opts.Language_Version > 150)
        return;
    Warning(0, "Found '%s' that should be in '%s' statement.", Get_Token_String(id), Get_Token_String(statement));
}

void Warn_Compat(bool is_not, const char* text)
{
    Warning(0,
            "%s\n  Use of this syntax %s backwards compatable with earlier versions of Quvix.\n  The #version "
            "directive or +MV switch will not help.",
            text, is_not ? "is not" : "may not be");
}

void Only_In(const char* keyword, const char* statement)
{
    Error("Keyword '%s' can only be used in a %s statement.", keyword, statement);
}

void Not_With(const char* keyword, const char* other)
{
    Error("Keyword '%s' cannot be used with %s.", keyword, other);
}

void Global_Setting_Warn()
{
    if (opts.Language_Version >= 300)
        Warning(0, "'%s' should be in 'global_settings{...}' statement.",
                Token.Token_String != nullptr ? Token.Token_String : "");
}

// Builds one newline-separated list, beginning with the prefix if there is one. The result is a
// separate qvx_malloc block that the caller has to free.
char* Get_Reserved_Words(const char* prefix)
{
    std::string list = prefix != nullptr ? prefix : "";
    for (const Reserved_Word_Struct& row : Reserved_Words) {
        const char* name = row.Token_Name;
        const bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
        // Drops table rows that are not words a user could type: names starting with something
        // other than a letter, and descriptive names containing a space.
        if (!letter || std::strchr(name, ' ') != nullptr)
            continue;
        list += name;
        list += '\n';
    }
    if (!list.empty() && list.back() == '\n')
        list.pop_back();
    auto* text = static_cast<char*>(qvx_malloc(list.size() + 1, __FILE__, __LINE__, "Keyword List"));
    std::memcpy(text, list.c_str(), list.size() + 1);
    return text;
}

// Converting a double outside the range of int is undefined behaviour in C++, so the range is
// tested first. The bounds are open and one beyond the limits because truncation goes towards
// zero: -2147483648.5 still gives -2147483648.
int Truncate_To_Int(double value)
{
    // Written as a negated range test so that a NaN, for which every comparison is false, also
    // ends up at INT_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}
