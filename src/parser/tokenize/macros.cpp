// Macros: a definition records where its body lies in the text that defines it; a call reads the
// arguments in the caller's scope, gives the parameters a scope of their own and reads the body in place
// of the call. The definition's text is kept in memory, so the body is read from exactly that text.
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/parse.h"
#include "parser/tokenize/internal.h"

namespace {

constexpr int MAX_ARGUMENT_NESTING = 2000;  // calls inside the arguments of calls

int Argument_Nesting = 0;

// Parameter entries of calls whose arguments are being read; released by a fatal error's shut-down.
std::vector<Sym_Table_Entry*> Pending_Parameters;

}  // namespace

void Release_Pending_Parameters()
{
    while (!Pending_Parameters.empty()) {
        Sym_Table_Entry* entry = Pending_Parameters.back();
        Pending_Parameters.pop_back();
        Release_Entry(entry);
    }
    Argument_Nesting = 0;
}

void Destroy_Macro(Qvx_Macro_Struct* macro)
{
    if (macro == nullptr || --macro->References > 0)
        return;
    Source_Text* text = macro->Source;
    Delete_Counted(macro);
    Release_Source_Text(text);
}

Qvx_Macro_Struct* Parse_Macro()
{
    Check_Macros_Allowed();
    const short old_declare = Ok_To_Declare;
    Ok_To_Declare = 0;

    Get_Token();
    if (Token.Token_Id == MACRO_ID_TOKEN && Token.Entry != nullptr && Token.Entry->Table_Index == 1)
        Unlink_Entry(Token.Entry);  // a running call keeps its own reference
    else if (Token.Token_Id != IDENTIFIER_TOKEN)
        Parse_Error(IDENTIFIER_TOKEN);

    Sym_Table_Entry* entry = Add_Symbol(1, Token.Token_String, TOKEN_UNFINISHED_MACRO);
    auto* macro = New_Counted<Qvx_Macro_Struct>("macro");
    macro->Name = entry->Name;
    macro->References = 1;  // the entry's
    macro->Body_Position = -1;
    macro->End_Position = -1;
    entry->Data = macro;

    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN) {
        if (Token.Token_Id == UNFINISHED_MACRO_TOKEN)
            Error("Can't invoke a macro while declaring its parameters");
        Expectation_Error("identifier or expression.");
    }
    for (;;) {
        Get_Token();
        if (Token.Token_Id == RIGHT_PAREN_TOKEN)
            break;
        if (Token.Token_Id == UNFINISHED_MACRO_TOKEN)
            Error("Can't invoke a macro while declaring its parameters");
        if (Token.Token_Id != IDENTIFIER_TOKEN && !Is_Identifier_Type(Token.Token_Id))
            Expectation_Error("identifier or expression.");
        if (macro->Parameter_Count >= MAX_PARAMETER_LIST - 1)
            Error("Too many parameters");
        macro->Parameter_Names[macro->Parameter_Count++] = Intern_File_Name(Token.Token_String);
        Parse_Comma();
    }

    Ok_To_Declare = old_declare;
    entry->Type = TOKEN_MACRO_IDENTIFIER;
    macro->Source_File = Data_File->File_Name;
    macro->Source = Data_File->In_File;
    Acquire_Source_Text(macro->Source);
    macro->Body_Position = macro->Source != nullptr ? static_cast<long>(Data_File->Position) : -1;
    macro->Body_Line = Data_File->Line_Number;
    return macro;
}

void Invoke_Macro()
{
    Check_Macros_Allowed();
    Qvx_Macro_Struct* macro = nullptr;
    if (Token.Token_Id == MACRO_ID_TOKEN && Token.Data != nullptr)
        macro = static_cast<Qvx_Macro_Struct*>(Token.Data);
    else if (Token.Data_Ptr != nullptr)
        macro = static_cast<Qvx_Macro_Struct*>(*Token.Data_Ptr);
    if (macro == nullptr)
        Error("Error in Invoke_Macro");
    if (Argument_Nesting >= MAX_ARGUMENT_NESTING)
        Error("Too many nested conditionals or macros.");
    macro->References++;  // the call's: a redefinition inside the call leaves this record alone
    Argument_Nesting++;

    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN) {
        Destroy_Macro(macro);
        Parse_Error(LEFT_PAREN_TOKEN);
    }

    const size_t first = Pending_Parameters.size();
    for (int i = 0; i < macro->Parameter_Count; i++) {
        Sym_Table_Entry* entry = Create_Entry(Table_Index, macro->Parameter_Names[i], TOKEN_UNDECLARED_IDENTIFIER);
        Pending_Parameters.push_back(entry);
        if (!Parse_RValue(TOKEN_UNDECLARED_IDENTIFIER, &entry->Type, &entry->Data, entry, true, false, true, true,
                          Table_Index))
            Error("Expected %d parameters but only %d found.", macro->Parameter_Count, i);
        Parse_Comma();
    }
    Get_Token();
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    Argument_Nesting--;

    Inc_CS_Index();
    Cond_Stack_Entry_Struct& call = Cond_Stack[CS_Index];
    call.Cond_Type = COND_INVOKING_MACRO;
    call.Macro = macro;
    call.Position = Data_File->Position;
    call.Line_Number = Data_File->Line_Number;
    call.Prev_Filename = Data_File->File_Name;

    Add_Sym_Table(macro->Name);
    for (size_t i = first; i < Pending_Parameters.size(); i++)
        Link_Entry(Table_Index, Pending_Parameters[i]);
    Pending_Parameters.resize(first);

    // The body is read in place of the call: the level reads the macro's text for now, and the call keeps
    // the caller's.
    Echo_Catch_Up();
    call.Prev_File = Data_File->In_File;
    Data_File->In_File = macro->Source;
    Acquire_Source_Text(macro->Source);
    Data_File->File_Name = macro->Source_File;
    if (macro->Body_Position < 0)
        Error("Unable to file seek in macro.");
    Seek_Data_File(static_cast<size_t>(macro->Body_Position), macro->Body_Line, "Unable to file seek in macro.");
    Write_Token(END_OF_FILE_TOKEN);
}

void Return_From_Macro()
{
    Cond_Stack_Entry_Struct& call = Cond_Stack[CS_Index];
    Echo_Catch_Up();
    Source_Text* body = Data_File->In_File;
    Data_File->In_File = call.Prev_File;
    call.Prev_File = nullptr;
    Data_File->File_Name = call.Prev_Filename;
    Release_Source_Text(body);
    Seek_Data_File(call.Position, call.Line_Number, "Unable to file seek in return from macro.");
    Destroy_Table(Table_Index);
    Table_Index--;
}
