// The compiler of function bodies: a syntax tree becomes the instruction words of the function machine.
// Every chain of the tree is computed in one accumulator (r5); nested chains save it in r6, r7 and then in
// frame slots; calls of user functions build the callee's frame above the caller's temporaries.
#pragma once

#include "function/fnqvxfpu.h"
#include "function/fnsyntax.h"

class FNCode
{
public:
    // Clears `code`, gives it the name ("" for none), the current token's file and line, and the local flag.
    FNCode(FunctionCode* code, bool is_local, const char* name);
    // An optional parameter list in parentheses; without one the function has x, y and z.
    void Parameter();
    void Compile(ExprNodeStruct* tree);
    void SetFlag(unsigned, const char*) {}  // the strings of a string body have no effect

private:
    FunctionCode* function;
    unsigned max_program_size = 0;
    int slot_need = 0;         // the frame slots the program uses
    int stack_base = 0;        // the first slot of the frame free for temporaries
    int depth = 0;             // accumulators saved in the chain being compiled
    int last_vector_size = 0;  // results of the vector call that a member reads

    unsigned compile_instruction(uint32_t word);
    void compile_instruction_at(unsigned index, uint32_t word);
    void compile_parameters();
    void emit_parameter_loads();
    void compile_list(ExprNodeStruct* head);
    bool compile_constant_operation(const ExprNodeStruct* node);
    void compile_operation(const ExprNodeStruct* node);
    void compile_variable(const char* name);
    void compile_member(const char* name);
    void compile_call(ExprNodeStruct* call);
    void compile_two_arguments(ExprNodeStruct* first, ExprNodeStruct* second, unsigned test, unsigned routine);
    void compile_min_max(ExprNodeStruct* arguments, bool is_min);
    void compile_select(ExprNodeStruct* arguments, int count);
    void compile_seq_op(ExprNodeStruct* arguments, int count, bool is_sum);
    void compile_user_call(ExprNodeStruct* call, int count, bool is_vector);
    void compile_argument(ExprNodeStruct* root);
    void compile_push_result();
    void compile_pop_result();
    int first_free_slot() const;
    void note_slots(int count);

    // Small emitters.
    void emit_r2(unsigned operation, unsigned a, unsigned b);
    void emit_rk(unsigned operation, unsigned b, double constant);
    void emit_r(unsigned operation, unsigned b);
    void emit_load_slot(unsigned b, int slot);
    void emit_store_slot(unsigned b, int slot);
    unsigned emit_a(unsigned operation, unsigned operand);
};

void FNCode_Delete(FunctionCode* code);
