// The directive handler: "#" and a keyword. Declarations, include files, the language version, messages,
// data files, macro definitions and calls, and the conditionals and loops that choose which text is read.
// Conditionals, loops and macro calls share the conditional stack.
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parsestr.h"
#include "parser/tokenize/internal.h"

// Carries out scene directives and keeps the stack of the constructs still open. Parse_Directive
// reads a keyword and Carry_Out hands it to its handler, whose Outcome tells whether reading goes
// on, the token is delivered or another directive follows. A clause that does not hold keeps its
// entry on the stack and calls Skip_Tokens, which reads on with Skipping set. Directives met there
// come back through Parse_Directive and change or pop that entry, which ends the loop.
// Init_Cond_Stack must run first, because the handlers use the top entry without checking that the
// stack exists.
Cond_Stack_Entry_Struct* Cond_Stack = nullptr;
int CS_Index = 0;

namespace {

constexpr double CONDITION_TOLERANCE = 1e-10;  // a condition holds above this magnitude
constexpr size_t MESSAGE_LIMIT = 160;          // longer #debug, #warning and #error texts are cut
constexpr size_t MESSAGE_KEPT = 124;

// Shared between nested calls: an inner Parse_Directive that hands back a plain "#" stores the
// position here, and the outer call picks it up when it chains to that directive.
size_t Last_Hash_Position = 0;  // the position right after the last "#" read

// The reference names a slot, not "the current entry": after a push or a pop it no longer is the
// top. Entry 0 is the root, so this is valid with nothing open.
Cond_Stack_Entry_Struct& Top()
{
    return Cond_Stack[CS_Index];
}

// Ends a skipping in progress: the "#" token given back stops the skipping loop.
void End_Skipping()
{
    // The #end of a true #if arrives here with Skipping at 0; a "#" pushed back then would reach
    // the reader as a stray token.
    if (!Skipping)
        return;
    Write_Token(HASH_TOKEN);
    Token.Token_String = "#";
    Unget_Token();
}

std::string Read_Message()
{
    // The buffer belongs to this function, so the text is copied before it is freed; null gives an
    // empty message.
    char* text = Parse_C_String(false);
    std::string message = text != nullptr ? text : "";
    qvx_free(text, __FILE__, __LINE__);
    // A text of 160 characters stays whole; one of 161 becomes its first 124 plus "...", 127 in
    // all.
    if (message.size() > MESSAGE_LIMIT)
        message = message.substr(0, MESSAGE_KEPT) + "...";
    return message;
}

void Parse_Undef()
{
    // With Ok_To_Declare at 0 a "#" met instead of a name comes back as a plain token and ends in
    // the error below, rather than starting a directive inside this one.
    Ok_To_Declare = 0;
    Get_Token();
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        Warning(0, "Attempt to undef unknown identifier");
    } else if (Is_Identifier_Type(Token.Token_Id) && Token.Entry != nullptr) {
        if (Token.Is_Array_Element)
            Remove_Symbol(Token.Symbol_Table_Index, Token.Token_String, true, Token.Data_Ptr, Token.Token_Category);
        else
            Unlink_Entry(Token.Entry);  // the entry the name stands for, also through a parameter
    } else {
        Parse_Error(IDENTIFIER_TOKEN);
    }
    Ok_To_Declare = 1;
}

// Rounds to whole hundredths, so that versions compare as integers. 1.15 * 100 is slightly below
// 115 in binary and would truncate to 114; with 0.5 added it gives 115.
int Version_Times_100(double value)
{
    return Truncate_To_Int(value * 100.0 + 0.5);
}

void Parse_Version()
{
    Ok_To_Declare = 0;
    // The default of -1.0 marks a missing number: -100 + 0.5 is -99.5, which truncates to -99 and
    // so fails the test below, leading to the "unofficial" form.
    const int version = Version_Times_100(Allow_Float(-1.0));
    if (version > -99) {
        opts.Language_Version = version;
        Data_File->Stereo_Version = 0;
    } else {
        Get_Token();
        if (qvx_stricmp(Token.Token_String, "unofficial") != 0)
            Error("Must be version number or 'unofficial'.\n");
        Get_Token();
        if (qvx_stricmp(Token.Token_String, "ridaruver") != 0)
            Error("This file was designed for (unofficial) %s.  You are using %s instead.\n", Token.Token_String,
                  "ridaruver");
        // Up to 19 (0.19) the file is accepted with a warning, 20 passes silently, and 21 or more
        // is fatal.
        const int stereo = Version_Times_100(Parse_Float());
        if (stereo <= 19)
            Warning(0,
                    "This file was designed for (unofficial) %s version %g.\nYou are using version %g. Some "
                    "features may have changed.\n",
                    "ridaruver", stereo / 100.0, 0.2);
        else if (stereo > 20)
            Error("Version not supported.\n  This file was designed for (unofficial) %s version %g.\n  You are "
                  "using version %g.\n",
                  "ridaruver", stereo / 100.0, 0.2);
        // The unofficial form also fixes the language version at 350, which passes the limit check
        // below. The stereo version goes to the current file level, while the language version is
        // shared by all levels.
        opts.Language_Version = 350;
        Data_File->Stereo_Version = stereo;
    }
    Parse_Semi_Colon(false);
    if (opts.Language_Version > 350)
        Error("Your scene file requires Quvix version %g or later!\n", opts.Language_Version / 100.0);
    Ok_To_Declare = 1;
}

// The sign does not matter: -1 holds, 0 and 1e-11 do not.
bool Holds(double value)
{
    return std::fabs(value) > CONDITION_TOLERANCE;
}

// The entry is pushed even in skipped text, so that the inner #else and #end find it on top and
// leave the enclosing conditional alone. There the condition is not evaluated, and
// COND_SKIP_TO_END makes #else do nothing.
void Parse_If(bool skipping)
{
    Inc_CS_Index();
    if (skipping) {
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
    } else if (Holds(Parse_Cond_Param())) {
        Top().Cond_Type = COND_IF_TRUE;
    } else {
        Top().Cond_Type = COND_IF_FALSE;
        Skip_Tokens(COND_IF_FALSE);
    }
}

// `wanted` is true for #ifdef and false for #ifndef; the clause is read when the result of
// Parse_Ifdef_Param equals it.
void Parse_Ifdef(bool skipping, bool wanted)
{
    Inc_CS_Index();
    if (skipping) {
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
    } else if (Parse_Ifdef_Param() == wanted) {
        Top().Cond_Type = COND_IF_TRUE;
    } else {
        Top().Cond_Type = COND_IF_FALSE;
        Skip_Tokens(COND_IF_FALSE);
    }
}

void Parse_While(bool skipping)
{
    Inc_CS_Index();
    if (skipping) {
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
        return;
    }
    // Saved before the condition is read, because #end seeks back to this place and evaluates the
    // condition again. Loop_File lets #end check that the position belongs to the text being read.
    Top().Loop_File = Data_File->In_File;
    Top().Position = Data_File->Position;
    Top().Line_Number = Data_File->Line_Number;
    if (Holds(Parse_Cond_Param())) {
        Top().Cond_Type = COND_WHILE;
    } else {
        // Not COND_IF_FALSE: a loop has no #else part, so the text is skipped until the #end that
        // pops this entry.
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
    }
}

// Reads the clause's argument as well as testing it, so calling it moves the reading on. A #range
// includes both ends: (1, 3) matches 1 and 3, and (3, 1) matches nothing. A #case matches within
// the tolerance.
bool Clause_Matches(int keyword)
{
    const double value = Top().Switch_Value;
    if (keyword == RANGE_TOKEN) {
        double lo = 0.0;
        double hi = 0.0;
        Parse_Cond_Param2(&lo, &hi);
        return lo <= value && value <= hi;
    }
    return std::fabs(Parse_Cond_Param() - value) < CONDITION_TOLERANCE;
}

// Settles the first clause here; later ones reach Parse_Case while the entry is COND_CASE_TRUE or
// COND_CASE_FALSE. For `#switch (2) #case (1) ... #case (2)` the first fails and skipping starts,
// then the second turns the entry to COND_CASE_TRUE and ends it.
void Parse_Switch(bool skipping)
{
    Inc_CS_Index();
    if (skipping) {
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
        return;
    }
    Top().Switch_Value = Parse_Cond_Param();
    Top().Cond_Type = COND_SWITCH;
    Get_Token();  // the handler gives a #case or #range back while the entry is COND_SWITCH
    if (Token.Token_Id != CASE_TOKEN && Token.Token_Id != RANGE_TOKEN)
        Error("#switch not followed by #case or #range.");
    if (Clause_Matches(Token.Token_Id)) {
        Top().Cond_Type = COND_CASE_TRUE;
    } else {
        Top().Cond_Type = COND_CASE_FALSE;
        Skip_Tokens(COND_CASE_FALSE);
    }
}

// Returns true when the keyword is given back to the #switch handler.
bool Parse_Case(int keyword)
{
    switch (Top().Cond_Type) {
    case COND_SWITCH:
        return true;
    case COND_CASE_TRUE:
        // The result is dropped on purpose: a clause already being read runs on into the next one
        // until #break or #end, but the argument still has to be consumed.
        Clause_Matches(keyword);
        return false;
    case COND_CASE_FALSE:
        // This runs in the middle of skipped text; Parse_Cond_Param turns Skipping off while the
        // argument is evaluated. Without a match the entry stays as it is and the skipping loop
        // goes on.
        if (Clause_Matches(keyword)) {
            Top().Cond_Type = COND_CASE_TRUE;
            End_Skipping();
        }
        return false;
    case COND_SKIP_TO_END:
        return false;
    default:
        // No value is returned on this path, so it relies on Error not coming back.
        Error("Mis-matched '#case' or '#range'.");
    }
}

// The #else of a true #if starts skipping, that of a false one stops it. COND_ELSE has no case
// here, so a second #else after it is an error.
void Parse_Else()
{
    switch (Top().Cond_Type) {
    case COND_IF_TRUE:
        Top().Cond_Type = COND_SKIP_TO_END;
        Skip_Tokens(COND_SKIP_TO_END);
        break;
    case COND_IF_FALSE:
        Top().Cond_Type = COND_ELSE;
        End_Skipping();
        break;
    case COND_CASE_FALSE:
        // The #else part of a #switch counts as a matching clause, so #break works in it too.
        Top().Cond_Type = COND_CASE_TRUE;
        End_Skipping();
        break;
    // After a matching clause the #else part is read like any following clause; in skipped text it
    // stays skipped.
    case COND_CASE_TRUE:
    case COND_SKIP_TO_END:
        break;
    default:
        Error("Mis-matched '#else'.");
    }
}

void Parse_End_Directive(size_t hash_position)
{
    Cond_Stack_Entry_Struct& top = Top();
    switch (top.Cond_Type) {
    case COND_WHILE:
        // The saved position means something only in the text and on the include level where the
        // loop began.
        if (Data_File->In_File != top.Loop_File || top.Include_Level != Include_File_Index)
            Error("#while loop did not end in file where it started.");
        Seek_Data_File(top.Position, top.Line_Number, "Unable to seek in input file for #while directive.");
        // While the condition holds, the entry stays COND_WHILE and the body is read again.
        // Otherwise the body is passed once more, this time skipped, and its #end pops the entry.
        if (std::fabs(Parse_Cond_Param()) < CONDITION_TOLERANCE) {
            Top().Cond_Type = COND_SKIP_TO_END;
            Skip_Tokens(COND_SKIP_TO_END);
        }
        break;
    case COND_INVOKING_MACRO:
        // Only the text of the call's own level and file can end it.
        if (top.Include_Level != Include_File_Index || Data_File->In_File != top.Macro->Source)
            Error("Mis-matched '#end'.");
        Return_From_Macro();
        Pop_Cond_Entry();
        break;
    case COND_DECLARING_MACRO:
        // Null when the definition itself stood in skipped text. The end must be stored before the
        // pop, which gives up the entry's reference to the macro. Parse_Directive compares this
        // same position, right after the "#", to detect the end of a call.
        if (top.Macro != nullptr)
            top.Macro->End_Position = static_cast<long>(hash_position);
        Pop_Cond_Entry();
        End_Skipping();
        break;
    case COND_IF_TRUE:
    case COND_IF_FALSE:
    case COND_ELSE:
    case COND_CASE_TRUE:
    case COND_CASE_FALSE:
    case COND_SKIP_TO_END:
        Pop_Cond_Entry();
        // Does nothing for a clause that was being read; for a skipped one it stops the loop in
        // Skip_Tokens.
        End_Skipping();
        break;
    default:
        Error("Mis-matched '#end'.");
    }
}

// Parse_Macro runs only outside skipped text; the body is then skipped to find its #end.
// Directives in the body push and pop entries of their own, so an inner #end does not close the
// definition.
void Parse_Macro_Directive()
{
    Qvx_Macro_Struct* macro = nullptr;
    if (!Skipping) {
        if (Inside_MacroDef)
            Error("Cannot nest macro definitions");
        Inside_MacroDef = 1;
        macro = Parse_Macro();
        Inside_MacroDef = 0;
        macro->References++;  // the definition's entry holds one until the body has been skipped
    }
    Inc_CS_Index();
    Top().Cond_Type = COND_DECLARING_MACRO;
    Top().Macro = macro;
    Skip_Tokens(COND_DECLARING_MACRO);
}

// A directive that skipped text does nothing but deliver its keyword, which the skipping loop drops.
enum class Outcome
{
    Done,     // carried out: reading goes on, or a token left pushed back is delivered
    Deliver,  // the current token is the result
    Chain,    // a "#" was left pushed back: the next directive follows at once
};

Outcome Carry_Out(int keyword, bool after_hash, size_t hash_position)
{
    const bool skipping = Skipping != 0;
    // Between the value of a #switch and its first clause the entry is COND_SWITCH, and no other
    // directive may come there.
    if (Top().Cond_Type == COND_SWITCH && keyword != CASE_TOKEN && keyword != RANGE_TOKEN)
        Error("#switch not followed by #case or #range.");
    switch (keyword) {
    case DECLARE_TOKEN:
    case LOCAL_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Parse_Declare(keyword == LOCAL_TOKEN, after_hash);
        // The declaration read one token too far and met a "#" that was held back as plain. Its
        // directive is carried out by the loop in Parse_Directive instead of a nested call.
        if (Token.Pushed_Back && Token.Token_Id == HASH_TOKEN)
            return Outcome::Chain;
        if (Token.Pushed_Back && Token.Token_Id == MACRO_ID_TOKEN) {
            Token.Pushed_Back = 0;
            Invoke_Macro();
        }
        return Outcome::Done;
    case UNDEF_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Parse_Undef();
        return Outcome::Done;
    case DEFAULT_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Parse_Default();
        return Outcome::Done;
    case INCLUDE_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Open_Include();
        return Outcome::Done;
    case VERSION_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Parse_Version();
        return Token.Pushed_Back && Token.Token_Id == HASH_TOKEN ? Outcome::Chain : Outcome::Done;
    case WARNING_TOKEN:
    case ERROR_TOKEN:
    case DEBUG_TOKEN:
    case RENDER_TOKEN:
    case STATISTICS_TOKEN: {
        if (keyword == RENDER_TOKEN || keyword == STATISTICS_TOKEN)
            Warning(0, "#render and #statistics streams are no longer available.\nRedirecting output to #debug "
                       "stream.");
        if (skipping)
            return Outcome::Deliver;
        const std::string message = Read_Message();
        if (keyword == WARNING_TOKEN)
            Warning(0, "%s", message.c_str());
        else if (keyword == ERROR_TOKEN)
            Error("User message '%s'\nParsing stopped at user's request!", message.c_str());
        else
            Debug_Info("%s", message.c_str());
        return Outcome::Done;
    }
    case FOPEN_TOKEN:
    case FCLOSE_TOKEN:
    case READ_TOKEN:
    case WRITE_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        if (keyword == FOPEN_TOKEN)
            Parse_Fopen();
        else if (keyword == FCLOSE_TOKEN)
            Parse_Fclose();
        else if (keyword == READ_TOKEN)
            Parse_Read();
        else
            Parse_Write();
        return Outcome::Done;
    case MACRO_TOKEN:
        Parse_Macro_Directive();
        return Outcome::Done;
    case MACRO_ID_TOKEN:
        if (skipping)
            return Outcome::Deliver;
        Invoke_Macro();
        return Outcome::Done;
    case IF_TOKEN:
        Parse_If(skipping);
        return Outcome::Done;
    case IFDEF_TOKEN:
    case IFNDEF_TOKEN:
        Parse_Ifdef(skipping, keyword == IFDEF_TOKEN);
        return Outcome::Done;
    case WHILE_TOKEN:
        Parse_While(skipping);
        return Outcome::Done;
    case SWITCH_TOKEN:
        Parse_Switch(skipping);
        return Outcome::Done;
    case CASE_TOKEN:
    case RANGE_TOKEN:
        return Parse_Case(keyword) ? Outcome::Deliver : Outcome::Done;
    case BREAK_TOKEN:
        // Acts only with the clause's own entry on top; within an #if inside the clause that entry
        // is covered and #break has no effect.
        if (Top().Cond_Type == COND_CASE_TRUE) {
            Top().Cond_Type = COND_SKIP_TO_END;
            Skip_Tokens(COND_SKIP_TO_END);
        }
        return Outcome::Done;
    case ELSE_TOKEN:
        Parse_Else();
        return Outcome::Done;
    case END_TOKEN:
        Parse_End_Directive(hash_position);
        return Outcome::Done;
    default:
        if (Token.Token_Category == FLOAT_FUNCT_TOKEN)
            Expectation_Error("object or directive.");
        return Outcome::Deliver;
    }
}

// A directive met while another one reads its arguments runs inside it, so a loop whose #end is met that
// way (`#while (1) #declare A = #fopen #end`) would nest without end. No scene nests this deep otherwise:
// conditionals, macros and symbol tables have smaller limits of their own.
constexpr int MAX_DIRECTIVE_NESTING = 1000;
// Counts the Parse_Directive calls now active; 1000 are allowed and the next one is fatal.
int Directive_Nesting = 0;

// Counting down in the destructor covers the early returns of Parse_Directive as well. A copy
// would count down without having counted up, so copying is ruled out.
class Directive_Nesting_Guard
{
public:
    Directive_Nesting_Guard()
    {
        if (++Directive_Nesting > MAX_DIRECTIVE_NESTING)
            Error("Too many nested conditionals or macros.");
    }
    ~Directive_Nesting_Guard() { --Directive_Nesting; }
    Directive_Nesting_Guard(const Directive_Nesting_Guard&) = delete;
    Directive_Nesting_Guard& operator=(const Directive_Nesting_Guard&) = delete;
};

void Check_Macro_Version()
{
    // Versions are in hundredths: 310 passes, and 305 is reported as 3.05.
    if (opts.Language_Version <= 309)
        Error("Macros require #version 3.1 or later but #version %x.%02d is set.",
              static_cast<unsigned>(opts.Language_Version / 100), opts.Language_Version % 100);
}

}  // namespace

// With `after_hash` zero the current token already is the keyword or macro name, and no further
// token is read before Carry_Out.
void Parse_Directive(int after_hash)
{
    const Directive_Nesting_Guard nesting;
    size_t hash_position = 0;
    if (after_hash) {
        hash_position = Data_File->Position;
        Last_Hash_Position = hash_position;
        // The "#" of a running macro's #end, on the level and in the text of the call, returns from it.
        if (CS_Index > 0) {
            const Cond_Stack_Entry_Struct& top = Top();
            // This test comes before the one for Ok_To_Declare, so a macro called inside an
            // expression can return while directives are held back. The level check keeps a file
            // included by the body from ending the call.
            if (top.Cond_Type == COND_INVOKING_MACRO && top.Include_Level == Include_File_Index &&
                Data_File == &Include_Files[Include_File_Index] && Data_File->In_File == top.Macro->Source &&
                static_cast<long>(hash_position) == top.Macro->End_Position) {
                // The return comes before the pop, which wipes the entry and releases the caller's
                // text and the macro.
                Return_From_Macro();
                Pop_Cond_Entry();
                Write_Token(END_OF_FILE_TOKEN);
                return;
            }
        }
        if (!Ok_To_Declare) {
            Write_Token(HASH_TOKEN);
            Token.Token_String = "#";
            return;
        }
    }

    for (;;) {
        if (after_hash) {
            // The keyword is read without calling a macro: "#M(...)" is handled below.
            Ok_To_Declare = 0;
            Get_Token();
            Ok_To_Declare = 1;
        }
        const Outcome outcome = Carry_Out(Token.Token_Id, after_hash != 0, hash_position);
        if (outcome == Outcome::Deliver)
            return;
        if (outcome == Outcome::Chain) {
            Token.Pushed_Back = 0;
            // The pushed-back "#" is used up, so the next round must read a keyword, even if this
            // call began without a "#".
            after_hash = 1;
            hash_position = Last_Hash_Position;
            continue;
        }
        break;
    }
    if (Token.Pushed_Back)
        Token.Pushed_Back = 0;  // delivered as the result of Get_Token
    else
        Write_Token(END_OF_FILE_TOKEN);
}

// Expects the caller to have set the top entry to `kind`. Reading stops when that entry is popped,
// changes its type, or the text ends; entries opened above it keep the loop going. The old
// Skipping value is put back, since this may itself run inside skipped text.
void Skip_Tokens(cond_type kind)
{
    const int kept = CS_Index;
    const int old_skipping = Skipping;
    Skipping = 1;
    if (Top().Cond_Type == kind) {
        do {
            Get_Token();
        } while (!Token.End_Of_File && (CS_Index > kept || (CS_Index == kept && Top().Cond_Type == kind)));
    }
    Skipping = old_skipping;
    // A "#" here is the stop sign of End_Skipping and is swallowed; another token is given back
    // for the reader.
    if (Token.Token_Id == HASH_TOKEN)
        Write_Token(END_OF_FILE_TOKEN);
    else
        Unget_Token();
}

bool Parse_Ifdef_Param()
{
    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN)
        Parse_Error(LEFT_PAREN_TOKEN);
    Inside_Ifdef = 1;
    Get_Token();
    Inside_Ifdef = 0;
    // Copied, because reading the closing parenthesis replaces the current token.
    const std::string name(Token.Token_String, Token.Token_String_Length);

    bool defined = false;
    int table = -1;
    if (Sym_Table_Entry* entry = Lookup_Symbol(name.data(), name.size(), &table); entry != nullptr && table >= 1) {
        int* type_ptr = &entry->Type;
        void** data_ptr = &entry->Data;
        // A parameter passed by reference stands for the caller's identifier, or for an array element,
        // which has a value only while its slot is filled.
        bool element = false;
        // A parameter may stand for another macro's parameter, so the references are followed to
        // the end. `element` keeps the answer of the last step, the one that names the real
        // storage.
        while (*type_ptr == TOKEN_PARAMETER_IDENTIFIER && *data_ptr != nullptr) {
            const auto* ref = static_cast<Macro_Parameter_Ref_Struct*>(*data_ptr);
            element = ref->Array != nullptr;
            type_ptr = ref->Type_Ptr;
            data_ptr = ref->Data_Ptr;
        }
        defined = *type_ptr != TOKEN_UNDECLARED_IDENTIFIER && (!element || *data_ptr != nullptr);
        if (*type_ptr == TOKEN_ARRAY_IDENTIFIER && *data_ptr != nullptr && Next_Char_Is('['))
            defined = Ifdef_Element_Defined(static_cast<Qvx_Array_Struct*>(*data_ptr));
    }

    Get_Token();
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    return defined;
}

// Evaluates an argument as if nothing were being skipped, which a #case in skipped text needs, and
// with directives held back. Both settings are restored to what they were, not to fixed values.
double Parse_Cond_Param()
{
    const short old_declare = Ok_To_Declare;
    const int old_skipping = Skipping;
    Ok_To_Declare = 0;
    Skipping = 0;
    const double value = Parse_Float_Param();
    Ok_To_Declare = old_declare;
    Skipping = old_skipping;
    return value;
}

void Parse_Cond_Param2(double* lo, double* hi)
{
    const short old_declare = Ok_To_Declare;
    const int old_skipping = Skipping;
    Ok_To_Declare = 0;
    Skipping = 0;
    Parse_Float_Param2(lo, hi);
    Ok_To_Declare = old_declare;
    Skipping = old_skipping;
}

// ---- The conditional stack ----

void Init_Cond_Stack()
{
    Destroy_Cond_Stack();
    Cond_Stack = New_Counted_Array<Cond_Stack_Entry_Struct>(COND_STACK_SIZE, "conditional stack");
    CS_Index = 0;
    Cond_Stack[0] = Cond_Stack_Entry_Struct{};
    Cond_Stack[0].Cond_Type = COND_ROOT;
}

void Destroy_Cond_Stack()
{
    if (Cond_Stack != nullptr) {
        while (CS_Index > 0)
            Pop_Cond_Entry();
        Free_Counted_Array(Cond_Stack);
    }
    Cond_Stack = nullptr;
    CS_Index = 0;
}

// Entry 0 is the root, so 199 entries can be open at once. The slot is cleared, leaving Macro and
// Prev_File null until a handler sets them.
void Inc_CS_Index()
{
    if (CS_Index + 1 >= COND_STACK_SIZE)
        Error("Too many nested conditionals or macros.");
    CS_Index++;
    Cond_Stack[CS_Index] = Cond_Stack_Entry_Struct{};
    Cond_Stack[CS_Index].Include_Level = Include_File_Index;
}

// The pointers are taken out and the entry removed before the references are given up, so the
// stack holds no pointer to something already released. Loop_File is not released, as the entry
// holds no reference to it.
void Pop_Cond_Entry()
{
    if (CS_Index <= 0)
        Error("Mis-matched '#end'.");
    Cond_Stack_Entry_Struct& top = Top();
    Qvx_Macro_Struct* macro = top.Macro;
    Source_Text* text = top.Prev_File;
    top = Cond_Stack_Entry_Struct{};
    CS_Index--;
    Release_Source_Text(text);
    Destroy_Macro(macro);
}

// ---- Include files ----

namespace {

void Push_Include(const char* name, bool header)
{
    if (Include_File_Index + 1 >= MAX_INCLUDE_FILES)
        Error("Too many nested include files.");
    Echo_End_Line();
    // The new level is prepared one slot above the current one, and Include_File_Index rises only
    // once the file is open. A failed open leaves the index at the including file.
    Data_File_Struct& level = Include_Files[Include_File_Index + 1];
    level = Data_File_Struct{};
    if (!Open_Source_File(level, name, FILE_TYPE_INCLUDE)) {
        level = Data_File_Struct{};
        Stage = STAGE_INCLUDE;
        if (header)
            Error("Cannot open include header file %s.", name);
        Error("Cannot open include file %s.", name);
    }
    Include_File_Index++;
    level.Read_Mode = 0;
    // Each included file starts without a stereo version and needs its own #version line to pass
    // need_RidaruVER.
    level.Stereo_Version = 0;
    Data_File = &level;
    Add_Sym_Table(level.File_Name);
    // Must follow the change of Data_File, because the echo goes on with whatever Data_File then
    // points to.
    Echo_Catch_Up();
}

}  // namespace

void Open_Include()
{
    // Called for its side effect; the result is not used. The check after it can then tell the end
    // of the text from a file name.
    Next_Char_Is('"');  // skips the white space, counting lines
    if (Data_File->In_File == nullptr || Data_File->Position >= Data_File->In_File->Size)
        Error("Expecting a string after INCLUDE.");
    char* name = Parse_C_String(true);
    const std::string path = name != nullptr ? name : "";
    qvx_free(name, __FILE__, __LINE__);
    Push_Include(path.c_str(), false);
    Write_Token(END_OF_FILE_TOKEN);
}

// A null or empty name means there is no header to include and is not an error.
void IncludeHeader(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    Push_Include(name, true);
}

// `version` is in hundredths, so 20 is shown as 0.2. A file with the plain form of #version has 0
// here and fails for any positive value.
void need_RidaruVER(int version)
{
    if (Data_File->Stereo_Version < version)
        Error("This feature requies #version unofficial ridaruver %1.1f", version / 100.0);
}

void Check_Macros_Allowed()
{
    Check_Macro_Version();
}
