// Macros through the real program: calls and recursion, parameters by reference and by value, macros
// redefined or their file included again while they run, and the mistakes of definitions and calls.
// Values are shown with #debug between "<<" and ">>".
#include <gtest/gtest.h>

#include <string>

#include "parser/scene_run.h"

namespace {

using scene_run::Files;
using scene_run::Run_Scene;

struct Value_Case
{
    std::string scene;
    const char* expected;  // the #debug text, "<<" and ">>" included
    Files files;
};

void Expect_Values(const std::vector<Value_Case>& cases)
{
    for (const Value_Case& c : cases) {
        const scene_run::Result result = Run_Scene(c.scene, c.files);
        EXPECT_EQ(result.debug, c.expected) << c.scene << "\n" << result.run.err;
        EXPECT_FALSE(Contains(result.run.err, "Parse Error")) << c.scene << "\n" << result.run.err;
    }
}

using scene_run::Error_Case;
using scene_run::Expect_Errors;

// The list "P1, P2, ..., Pn" (or "1, 2, ..., n" with an empty prefix).
std::string Parameters(int count, const char* prefix)
{
    std::string list;
    for (int i = 1; i <= count; i++) {
        if (i > 1)
            list.append(", ");
        list.append(prefix);
        list.append(std::to_string(i));
    }
    return list;
}

}  // namespace

TEST(Macros, CallsAndRecursion)
{
    Expect_Values({
        // 10! = 3628800; the result is a #local named at the end of the body.
        {"#macro Fact(N) #if (N <= 1) #local R = 1; #else #local R = N * Fact(N - 1); #end R #end\n"
         "#declare X = Fact(10);\n#debug concat(\"<<\", str(X,0,0), \" \", str(Fact(3) + Fact(4),0,0), \">>\")",
         "<<3628800 30>>",
         {}},
        // A call inside the arguments of a call, and a call after "#".
        {"#macro Inc(X) X + 1 #end #declare Q = Inc(Inc(1));\n"
         "#macro Show() #debug \"s\" #end #debug concat(\"<<\", str(Q,0,0)) #Show() #debug \">>\"",
         "<<3s>>",
         {}},
        // 98 nested calls use every symbol table that is left.
        {"#macro D(N) #if (N > 0) D(N - 1) #else #debug \"<<bottom>>\" #end #end D(97)", "<<bottom>>", {}},
        // A macro defined again replaces the first definition.
        {"#macro M() #debug \"a\" #end #macro M() #debug \"b\" #end #debug \"<<\" M() #debug \">>\"", "<<b>>", {}},
        // 55 parameters are allowed.
        {"#macro M(" + Parameters(55, "P") + ") #debug str(P55,0,0) #end #debug \"<<\" M(" + Parameters(55, "") +
             ") #debug \">>\"",
         "<<55>>",
         {}},
    });
}

TEST(Macros, ParametersStandForTheCallersIdentifiers)
{
    Expect_Values({
        {"#macro Swap(A, B) #local T = A; #declare A = B; #declare B = T; #end\n"
         "#declare U = 1; #declare W = 2; Swap(U, W) #debug concat(\"<<\", str(U,0,0), str(W,0,0), \">>\")",
         "<<21>>",
         {}},
        // The body removes the caller's identifier: the parameter keeps its last value.
        {"#macro M(P) #undef X #debug concat(\"<<\", str(P,0,0)) #end #declare X = 5; M(X)\n"
         "#ifdef (X) #debug \" set>>\" #else #debug \" undefined>>\" #end",
         "<<5 undefined>>",
         {}},
        // The body replaces the array whose element was passed: the parameter keeps the element.
        {"#macro M(P) #declare A = array[1]; #debug concat(\"<<\", str(P,0,0), \">>\") #end\n"
         "#declare A = array[2] {1, 2}; M(A[1])",
         "<<2>>",
         {}},
        // An element emptied by the body is no longer defined; declaring the parameter fills it again.
        {"#macro M(P) #undef A[1] #ifdef (P) #debug \"<<set\" #else #debug \"<<empty\" #end #declare P = 7; #end\n"
         "#declare A = array[2] {1, 2}; M(A[1]) #debug concat(\" \", str(A[1],0,0), \">>\")",
         "<<empty 7>>",
         {}},
    });
}

TEST(Macros, RedefinedWhileRunning)
{
    Expect_Values({
        // The running call keeps its own definition and ends at its own #end.
        {"#macro M() #debug \"first\" #macro M() #debug \"second\" #end #debug \"rest\" #end\n"
         "#debug \"<<\" M() M() #debug \">>\"",
         "<<firstrestsecond>>",
         {}},
        // Including the macro's own file again from the body defines it anew.
        {"#include \"inc.inc\" #debug \"<<\" M() M() #debug \">>\"",
         "<<abab>>",
         {{"inc.inc", "#macro M() #debug \"a\" #include \"inc.inc\" #debug \"b\" #end\n"}}},
        // Only the macro's own text returns from it: the "#" at the offset of its #end in the included file
        // (offset 30) is just a directive.
        {"#macro M() #include \"inc.inc\" #end\n#debug \"<<\" M() #debug \">>\"",
         "<<in>>",
         {{"inc.inc", std::string(30, ' ') + "#debug \"in\"\n"}}},
        {"#macro M() #undef M #debug \"gone\" #end #debug \"<<\" M() #ifndef (M) #debug \" undefined\" #end "
         "#debug \">>\"",
         "<<gone undefined>>",
         {}},
    });
}

TEST(Macros, MistakesAreFatal)
{
    Expect_Errors({
        {"#macro M(A, B) A #end\nM(1)", "Expected 2 parameters but only 1 found.", "File: scene.qvx  Line: 2", {}},
        {"#macro M(" + Parameters(56, "P") + ") #end", "Too many parameters", "File: scene.qvx  Line: 1", {}},
        {"#version 3.0;\n#macro M() #end",
         "Macros require #version 3.1 or later but #version 3.00 is set.",
         "File: scene.qvx  Line: 2",
         {}},
        {"#macro M() #end\n#declare X = M;", "Expected '('", "File: scene.qvx  Line: 2", {}},
        {"#macro M(M) #end", "Can't invoke a macro while declaring its parameters", "File: scene.qvx  Line: 1", {}},
        {"#macro M(5) #end", "Expected 'identifier or expression.'", "File: scene.qvx  Line: 1", {}},
        {"#macro M()\n#debug \"x\"\n", "End of file reached but #end expected.", "File: scene.qvx  Line: 2", {}},
        {"#macro D(N)\n  D(N + 1)\n#end\nD(0)", "Too many nested symbol tables", "File: scene.qvx  Line: 2", {}},
        // A surplus #end in a file included from a body, and a body that the end of its file cuts off.
        {"#macro M() #include \"inc.inc\" #end\nM()",
         "Mis-matched '#end'.",
         "File: inc.inc  Line: 2",
         {{"inc.inc", "#debug \"\"\n#end\n"}}},
        {"#include \"inc.inc\"\nM()",
         "End of file reached but #end expected.",
         "File: inc.inc  Line: 2",
         {{"inc.inc", "#macro M()\n#debug \"body\"\n"}}},
        // A macro that closes the file that the #write around its call is writing.
        {"#fopen F \"out.txt\" write\n#macro Close() #fclose F \"b\" #end\n#write(F, \"a\", Close(), \"c\")",
         "Cannot write to file out.txt because the file is open for reading only.",
         "File: scene.qvx  Line: 2",
         {}},
    });
}
