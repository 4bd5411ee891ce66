// The calls of a factor: user functions and vector functions run on the function machine, splines are
// evaluated, `trace` shoots a ray at a declared object and `inside` tests a point against one; and the body
// of a spline.
#include <cmath>

#include "foundation/objects.h"
#include "foundation/ray.h"
#include "foundation/splines.h"
#include "foundation/userio.h"
#include "function/fnqvxfpu.h"
#include "parser/express/internal.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

// Keeps the identifier of a call alive while its arguments are read: they may run a macro that undefines it.
class Entry_Hold
{
public:
    // Taking the reference in the constructor and dropping it in the destructor covers every
    // normal way out of a call, early returns included. It has to be built while Token still
    // describes the identifier, before the next token is read.
    explicit Entry_Hold(Sym_Table_Entry* entry) : held(entry) { Acquire_Entry(held); }
    ~Entry_Hold() { Release_Entry(held); }
    // A copy would release the same entry a second time, so copying is ruled out.
    Entry_Hold(const Entry_Hold&) = delete;
    Entry_Hold& operator=(const Entry_Hold&) = delete;

private:
    Sym_Table_Entry* held;
};

// One reference of a registry entry, taken while a call's arguments are read.
class Function_Hold
{
public:
    // This holds the registry slot by index rather than the symbol, so the code stays valid until
    // the call has run even if an argument drops the last other reference.
    explicit Function_Hold(unsigned index) : function(index) { QVXFPU_GetFunctionAndReference(index); }
    ~Function_Hold() { QVXFPU_RemoveFunction(function); }
    Function_Hold(const Function_Hold&) = delete;
    Function_Hold& operator=(const Function_Hold&) = delete;

private:
    unsigned function;
};

// The arguments are all read before any is stored: an argument that calls a function uses the same locals.
double Run_Function_Call(unsigned function, EXPRESS value, int* count, bool is_vector)
{
    Function_Hold hold(function);
    const FunctionCode& code = QVXFPU_GetFunction(function)->Code;
    const int parameters = code.Parameter_Count;
    // A vector function returns its components in the first locals, so its parameters start after
    // them. With a Return_Size of 3 and two parameters, the arguments go to locals 3 and 4 and the
    // result is read from 0 to 2. A float function has its parameters from local 0.
    const int results = is_vector ? code.Return_Size : 0;
    double arguments[MAX_FUNCTION_PARAMETER_LIST];
    for (int i = 0; i < parameters; i++) {
        arguments[i] = Parse_Float();
        if (i + 1 < parameters)
            Parse_Comma();
    }
    Get_Expected(RIGHT_PAREN_TOKEN);
    for (int i = 0; i < parameters; i++)
        QVXFPU_SetLocal(static_cast<unsigned>(results + i), arguments[i]);
    const double result = QVXFPU_RunDefault(function);
    if (is_vector) {
        for (int i = 0; i < results && i < EXPRESS_SIZE; i++)
            value[i] = QVXFPU_GetLocal(static_cast<unsigned>(i));
        *count = results;
    }
    return result;
}

// Reads what follows the "(" of a spline call: the parameter, then optionally a comma and a spline
// type that applies to this one evaluation.
void Parse_Spline_Call(Spline_Struct* spline, EXPRESS value, int* count)
{
    const double parameter = Parse_Float();
    Get_Token();
    double values[SPLINE_TERMS];
    int terms = 0;
    if (Token.Token_Id == COMMA_TOKEN) {
        // The type is changed on a private copy, so the declared spline keeps its own type for
        // later calls.
        Spline_Struct* copy = Copy_Spline(spline);
        Get_Token();
        switch (Token.Token_Id) {
        case LINEAR_SPLINE_TOKEN:
            copy->Spline_Type = SPLINE_LINEAR;
            break;
        case QUADRATIC_SPLINE_TOKEN:
            copy->Spline_Type = SPLINE_QUADRATIC;
            break;
        case NATURAL_SPLINE_TOKEN:
            copy->Spline_Type = SPLINE_NATURAL;
            break;
        case CUBIC_SPLINE_TOKEN:
            copy->Spline_Type = SPLINE_CUBIC;
            break;
        default:
            // Error does not return, so the copy has to be released first.
            Destroy_Spline(copy);
            Error("linear_spline, quadratic_spline, natural_spline, or cubic_spline expected.");
        }
        Get_Expected(RIGHT_PAREN_TOKEN);
        Get_Spline_Val(copy, parameter, values, &terms);
        Destroy_Spline(copy);
    } else {
        Unget_Token();
        Get_Expected(RIGHT_PAREN_TOKEN);
        Get_Spline_Val(spline, parameter, values, &terms);
    }
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = values[i];
    *count = terms;
}

// On return Token is still the object identifier, which lets the callers take their Entry_Hold
// from Token.Entry before they read on.
Object_Struct* Parse_Object_Argument()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Get_Token();
    if (Token.Token_Id != OBJECT_ID_TOKEN) {
        Unget_Token();
        Error("Object identifier expected.");
    }
    return static_cast<Object_Struct*>(Token.Data);
}

}  // namespace

// Expects the identifier as the current token and saves its id, data and entry at once, because
// reading the "(" overwrites Token.
void Parse_Call_Atom(EXPRESS value, int* count)
{
    const int id = Token.Token_Id;
    void* data = Token.Data;
    Entry_Hold hold(Token.Entry);
    if (Allow_Identifier_In_Call) {
        Get_Token();
        if (Token.Token_Id != LEFT_PAREN_TOKEN) {
            // The token after a bare identifier belongs to the caller and is put back. The value
            // is only a zero placeholder; Identifier_In_Call is what tells the caller that nothing
            // was evaluated.
            Unget_Token();
            Identifier_In_Call = 1;
            if (id == FUNCT_ID_TOKEN) {
                Spread_Float(value, *count, 0.0);
            } else {
                for (int i = 0; i < EXPRESS_SIZE; i++)
                    value[i] = 0.0;
                *count = 5;
            }
            return;
        }
        Identifier_In_Call = 0;
    } else {
        Get_Expected(LEFT_PAREN_TOKEN);
    }
    // Reached only for a real call: a bare identifier without data has already returned above.
    if (data == nullptr)
        Error("Identifier expected, incomplete function call or spline call found instead.");

    if (id == SPLINE_ID_TOKEN) {
        for (int i = 0; i < EXPRESS_SIZE; i++)
            value[i] = 0.0;
        Parse_Spline_Call(static_cast<Spline_Struct*>(data), value, count);
        return;
    }
    const unsigned function = *static_cast<const Function_ID*>(data);
    if (id == FUNCT_ID_TOKEN) {
        // A float function leaves the caller's count alone, so the call gets dummies for its
        // vector result. If three components are expected and the function yields 2, the value
        // becomes 2, 2, 2.
        EXPRESS unused;
        int unused_count = 1;
        Spread_Float(value, *count, Run_Function_Call(function, unused, &unused_count, false));
        return;
    }
    // The call writes only as many components as the function returns, so the rest must be zero
    // beforehand. The count set here is replaced by the function's Return_Size.
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = 0.0;
    *count = 5;
    Run_Function_Call(function, value, count, true);
}

// Returns the point hit and can store the surface normal in a vector identifier given as last
// argument. On a miss both are the zero vector, so a caller can tell a miss by a zero normal.
Vector Parse_Trace()
{
    Object_Struct* object = Parse_Object_Argument();
    Entry_Hold hold(Token.Entry);
    Parse_Comma();
    Vector start, direction;
    Parse_Vector(start);
    Parse_Comma();
    Parse_Vector(direction);
    Parse_Comma();

    Vector point(0.0, 0.0, 0.0), normal(0.0, 0.0, 0.0);
    const double length = Length(direction);
    // A zero direction points nowhere: a miss, never a NaN ray.
    if (length > 0.0 && std::isfinite(length)) {
        Ray_Struct ray;
        Initialize_Ray_Containers(ray, 0);
        ray.Origin = start;
        // The ray gets a unit direction: 0, 0, 4 has length 4 and becomes 0, 0, 1.
        ray.Direction = direction / length;
        istk_entry hit{};
        if (Intersection(&hit, object, ray)) {
            point = hit.Point;
            hit.Object->Methods->Normal(normal, hit.Object, hit);
            // An inverted object has its inside and outside swapped, so the normal is turned to
            // match.
            if (hit.Object->Flags & INVERTED_FLAG)
                normal = -normal;
        }
        Destroy_IStacks();
    }

    Get_Token();
    // The normal is written straight into the identifier's own storage, overwriting its old value,
    // on a miss too. Any other token is put back and must be the closing parenthesis.
    if (Token.Token_Id == VECTOR_ID_TOKEN && Token.Data != nullptr)
        *static_cast<Vector*>(Token.Data) = normal;
    else
        Unget_Token();
    Get_Expected(RIGHT_PAREN_TOKEN);
    return point;
}

double Parse_Inside()
{
    Object_Struct* object = Parse_Object_Argument();
    Entry_Hold hold(Token.Entry);
    // Patches have no interior to test a point against, so they are refused before the point is
    // read.
    if (object->Type & PATCH_TYPE_FLAG)
        Error("Solid object identifier expected.");
    Parse_Comma();
    Vector point;
    Parse_Vector(point);
    Get_Expected(RIGHT_PAREN_TOKEN);
    return Inside_Object(point, object) ? 1.0 : 0.0;
}

// Builds a new spline, either empty or from a copy of a declared one, whose entries are kept and
// added to. Type keywords come next, then pairs of parameter and value.
Spline_Struct* Parse_Spline()
{
    Identifier_Rule rule(0);
    Spline_Struct* spline = nullptr;
    int terms = 2;
    Get_Token();
    if (Token.Token_Id == SPLINE_ID_TOKEN && Token.Data != nullptr) {
        spline = Copy_Spline(static_cast<const Spline_Struct*>(Token.Data));
        terms = spline->Terms;
    } else {
        Unget_Token();
    }
    int type = spline != nullptr ? spline->Spline_Type : SPLINE_LINEAR;
    // Type keywords may be repeated, and the last one wins. With none, a copy keeps its type and a
    // new spline is linear.
    for (;;) {
        Get_Token();
        if (Token.Token_Id == LINEAR_SPLINE_TOKEN)
            type = SPLINE_LINEAR;
        else if (Token.Token_Id == QUADRATIC_SPLINE_TOKEN)
            type = SPLINE_QUADRATIC;
        else if (Token.Token_Id == CUBIC_SPLINE_TOKEN)
            type = SPLINE_CUBIC;
        else if (Token.Token_Id == NATURAL_SPLINE_TOKEN)
            type = SPLINE_NATURAL;
        else {
            Unget_Token();
            break;
        }
    }
    if (spline == nullptr)
        spline = Create_Spline(type);
    else {
        spline->Spline_Type = type;
        // What the copy has cached was worked out for its former type and entries, so it must be
        // computed again.
        spline->Cache_Valid = 0;
    }
    for (;;) {
        Get_Token();
        // Only a peek: the loop stops at the first token that cannot start a parameter, such as
        // the "}" left for the caller.
        const bool entry = Token_Begins_Float();
        Unget_Token();
        if (!entry)
            break;
        const double parameter = Parse_Float();
        Parse_Comma();
        EXPRESS value = {};
        // A float value fills two components, so an entry value of 3 is stored as 3, 3, 0, 0, 0.
        int count = 2;
        Parse_Express(value, &count);
        Parse_Comma();
        // Components the value did not write are 0, whatever the longest entry is.
        for (int i = count; i < EXPRESS_SIZE; i++)
            value[i] = 0.0;
        // The spline is as wide as its widest entry: values of 2 and then 3 components give 3
        // terms. A copied spline never becomes narrower than its source.
        if (count > terms)
            terms = count;
        Insert_Spline_Entry(spline, parameter, value);
    }
    // Copied entries count as well, so a copy with no new entries is accepted.
    if (spline->Spline_Entry_Count < 1)
        Error("Spline must have at least one entry.");
    spline->Terms = terms;
    return spline;
}
