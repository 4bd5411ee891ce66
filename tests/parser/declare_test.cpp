// Declarations through the real program: #declare, #local and #undef, what a right side gives, redefinition
// rules, and the targets that the right side itself ends, removes or redeclares. Values are shown with
// #debug between "<<" and ">>".
#include <gtest/gtest.h>

#include <string>

#include "parser/scene_run.h"

namespace {

using Scene_Result = scene_run::Result;
using scene_run::Run_Scene;

struct Value_Case
{
    const char* scene;
    const char* expected;
};

void Expect_Values(const Value_Case* begin, const Value_Case* end)
{
    for (const Value_Case* c = begin; c != end; ++c) {
        const Scene_Result result = Run_Scene(c->scene);
        EXPECT_EQ(result.debug, c->expected) << c->scene << "\n" << result.run.err;
        EXPECT_FALSE(Contains(result.run.err, "Parse Error")) << c->scene << "\n" << result.run.err;
    }
}

struct Error_Case
{
    const char* scene;
    const char* message;
    int line;
};

void Expect_Errors(const Error_Case* begin, const Error_Case* end)
{
    for (const Error_Case* c = begin; c != end; ++c) {
        const Scene_Result result = Run_Scene(c->scene);
        const std::string& err = result.run.err;
        EXPECT_EQ(result.run.exit_code, 1) << c->scene;
        EXPECT_TRUE(Contains(err, c->message)) << c->scene << "\n" << err;
        EXPECT_TRUE(Contains(err, "File: scene.qvx  Line: " + std::to_string(c->line) + "\n")) << c->scene << "\n"
                                                                                               << err;
        EXPECT_TRUE(Contains(err, "<----ERROR")) << c->scene << "\n" << err;
    }
}

}  // namespace

TEST(Declare, RightSidesGiveTheirKindOfValue)
{
    const Value_Case cases[] = {
        {"#declare A = 1; #declare A = <1,2,3>; #debug concat(\"<<\", vstr(3, A, \",\", 0, 0), \">>\")", "<<1,2,3>>"},
        // A lone identifier is copied: changing the first afterwards leaves the copy alone.
        {"#declare A = 1; #declare B = A; #declare A = 2; #debug concat(\"<<\", str(B,0,0), str(A,0,0), \">>\")",
         "<<12>>"},
        {"#declare S = \"ab\"; #declare T = S; #declare S = \"x\"; #debug concat(\"<<\", T, S, \">>\")", "<<abx>>"},
        {"#declare U = <1,2>; #declare W = <1,2,3,4>; #declare C = <1,2,3,4,5>;\n"
         "#debug concat(\"<<\", str(U.v,0,0), str(W.t,0,0), str(C.transmit,0,0), \">>\")",
         "<<245>>"},
        {"#declare C = rgb <1,0.5,0>; #debug concat(\"<<\", str(C.green,0,1), \">>\")", "<<0.5>>"},
        {"#declare A = array[2] {1, 2}; #declare B = A; #declare A[0] = 9;\n"
         "#debug concat(\"<<\", str(B[0],0,0), str(A[0],0,0), \">>\")",
         "<<19>>"},
        // Version 3.1 warns about a missing ";", version 3.0 is silent, and both keep the value.
        {"#version 3.1; #declare A = 4 #debug concat(\"<<\", str(A,0,0), \">>\")", "<<4>>"},
        {"#version 3.0; #declare A = 4 #debug concat(\"<<\", str(A,0,0), \">>\")", "<<4>>"},
        {"#declare A = 1;; #declare B = 2; #debug concat(\"<<\", str(A+B,0,0), \">>\")", "<<3>>"},
        {"#declare A = 5; #undef A #ifdef(A) #debug \"<<set>>\" #else #debug \"<<unset>>\" #end", "<<unset>>"},
        {"declare A = 5; #debug concat(\"<<\", str(A,0,0), \">>\")", "<<5>>"},
    };
    Expect_Values(std::begin(cases), std::end(cases));

    EXPECT_TRUE(Contains(Run_Scene("#version 3.1; #declare A = 4 #debug \"\"").run.err,
                         "All #version and #declares of float, vector, and color require semi-colon ';' at end."));
    EXPECT_FALSE(Contains(Run_Scene("#version 3.0; #declare A = 4 #debug \"\"").run.err, "semi-colon"));
    const std::string bare = Run_Scene("#version 3.5; declare A = 5;").run.err;
    EXPECT_TRUE(Contains(bare, "Should have '#' before 'declare'.")) << bare;
    EXPECT_TRUE(Contains(bare, "'declare' should be changed to '#declare'.")) << bare;
}

TEST(Declare, LocalsLiveInTheirScope)
{
    const Value_Case cases[] = {
        {"#declare X = 1; #macro M() #local X = 5; #debug str(X,0,0) #end\n"
         "#debug \"<<\" M() #debug concat(str(X,0,0), \">>\")",
         "<<51>>"},
        // A lone identifier argument is passed by reference; an expression by value.
        {"#macro Set(P) #declare P = 7; #end #declare X = 1; #declare Y = 1; Set(X) Set(Y+0)\n"
         "#debug concat(\"<<\", str(X,0,0), str(Y,0,0), \">>\")",
         "<<71>>"},
        // A #local of a parameter passed by reference changes the caller's identifier too.
        {"#macro Set(P) #local P = 7; #end #declare X = 1; Set(X)\n#debug concat(\"<<\", str(X,0,0), \">>\")", "<<7>>"},
        // A local of the argument's own macro is passed by value: it is gone when B runs.
        {"#macro A() #local L = 5; L #end #macro B(P) #declare P = P + 1; #debug concat(\"<<\", str(P,0,0), \">>\") "
         "#end B(A())",
         "<<6>>"},
        {"#macro M() #local A = array[2] {1, 2} A #end #declare G = M(); #debug concat(\"<<\", str(G[1],0,0), \">>\")",
         "<<2>>"},
        {"#macro M() #local S = \"abc\" S #end #declare G = M(); #debug concat(\"<<\", G, \">>\")", "<<abc>>"},
    };
    Expect_Values(std::begin(cases), std::end(cases));
}

TEST(Declare, TargetOutlivesWhatTheRightSideDoes)
{
    const Value_Case cases[] = {
        // The look-ahead after the value ends the macro that owns the #local target.
        {"#macro M() #local A = array[3] #end M() #debug \"<<ok>>\"", "<<ok>>"},
        {"#macro M() #local S = \"x\" #end M() #debug \"<<ok>>\"", "<<ok>>"},
        // The right side declares the new name again: the outer declaration wins, with no second entry.
        {"#macro M() #declare R = 5; 3 #end #declare R = M(); #debug concat(\"<<\", str(R,0,0), \">>\")\n"
         "#undef R #ifdef(R) #debug \"<<hidden>>\" #end",
         "<<3>>"},
        // The right side removes the target: the value is released and the name stays undefined.
        {"#declare X = 1; #macro U() #undef X 2 #end #declare X = U();\n"
         "#ifdef(X) #debug \"<<defined>>\" #else #debug \"<<undefined>>\" #end",
         "<<undefined>>"},
        // The right side replaces the array whose element is the target.
        {"#declare A = array[2]; #macro R() #declare A = 5; 1 #end #declare A[0] = R();\n"
         "#debug concat(\"<<\", str(A,0,0), \">>\")",
         "<<5>>"},
        // The right side changes the target's type before the store: the old value goes by its own type.
        {"#declare V = 1; #macro T() #declare V = \"text\"; <1,2,3> #end #declare V = T();\n"
         "#debug concat(\"<<\", vstr(3, V, \",\", 0, 0), \">>\")",
         "<<1,2,3>>"},
    };
    Expect_Values(std::begin(cases), std::end(cases));
}

TEST(Declare, MistakesAreFatal)
{
    const Error_Case cases[] = {
        {"#declare A = B;", "Cannot assign uninitialized identifier.", 1},
        {"#macro M(P) #end\nM(Q)", "Cannot pass uninitialized identifier as macro parameter.", 2},
        {"#version 3.5;\n#declare A = 4\n#declare B = 1;",
         "All #declares of float, vector, and color require semi-colon ';' at end if the\nlanguage version is set "
         "to 3.5 or higher.",
         3},
        {"#declare A = array[2]; #declare A[0] = 1;\n#declare A[1] = <1,2,3>;",
         "Attempted to redefine float identifier as vector identifier.", 2},
        // An element passed by reference keeps its array's element type.
        {"#declare A = array[2] {1, 2};\n#macro M(P) #declare P = <1,2,3>; #end\nM(A[0])",
         "Attempted to redefine float identifier as vector identifier.", 2},
        {"#declare sin = 1;", "Expected 'undeclared identifier', float function 'sin'", 1},
        {"#declare 5 = 1;", "Expected 'undeclared identifier'", 1},
        {"#declare A 1;", "Expected '='", 1},
        {"#declare A = ;", "Expected 'RValue to declare'", 1},
        {"#declare A = 1;\n1", "Expected 'object or directive'", 2},
        // The kind is named by its token text.
        {"#declare A = array[1];\n#declare A[0] = sky_sphere { pigment { rgb 1 } }\n#declare A[0] = 1;",
         "Attempted to redefine sky_sphere identifier as float identifier.", 3},
        {"#declare F = function(x) { x };\n#declare F = 1;",
         "Redeclaring functions is not allowed - #undef the function first!", 2},
        // Only the last element named may be empty: subscripts and inner arrays are read, not assigned.
        {"#declare A = array[2]; #declare B = array[1];\n#declare A[B[0]] = 1;",
         "Attempt to access uninitialized array element.", 2},
        {"#declare C = array[2];\n#declare C[0][1] = 1;", "Attempt to access uninitialized array element.", 2},
        // A spline declared in a macro that an expression calls still reads its values as values.
        {"#declare F = function { x }\n#macro M() #declare S = spline { 0, F 1, 2 } 1 #end\n#declare X = 1 + M();",
         "Expected '(', float function 'float constant' found instead", 2},
    };
    Expect_Errors(std::begin(cases), std::end(cases));
}

// A function on the right side never changes the type of a name that holds a value of another kind.
TEST(Declare, FunctionKeepsTheTypeOfTheName)
{
    const Error_Case cases[] = {
        {"#declare A = 1;\n#declare A = function(x) { x * 2 }", "Attempted to redefine float identifier as function identifier.",
         2},
        {"#declare A = <1, 2, 3>;\n#declare A = function { x }", "Attempted to redefine vector identifier as function identifier.",
         2},
        {"#declare A = \"text\";\n#declare A = function { x }", "Attempted to redefine string identifier as function identifier.",
         2},
        {"#declare A = texture { pigment { rgb 1 } }\n#declare A = function { x }",
         "Attempted to redefine texture identifier as function identifier.", 2},
        {"#declare A = sphere { 0, 1 }\n#declare A = function { x }",
         "Attempted to redefine object identifier as function identifier.", 2},
        {"#declare A = array[1];\n#declare A = function { pigment { rgb 1 } }",
         "Attempted to redefine array identifier as vector function identifier.", 2},
        // Through #local in the table that holds the name.
        {"#macro M() #local A = 1; #local A = function { x } #end\nM()",
         "Attempted to redefine float identifier as function identifier.", 1},
    };
    Expect_Errors(std::begin(cases), std::end(cases));
}

// A missing ";" after a float is fatal from version 3.5 (above), warns from 3.1 and is silent before.
TEST(Declare, MissingSemicolonWarnsFromVersion31)
{
    const struct
    {
        const char* scene;
        int warnings;
    } cases[] = {
        {"#version 3.1;\n#declare A = 1\n#declare B = 2;", 1},
        {"#version 3.0;\n#declare A = 1\n#declare B = 2;", 0},
        {"#version 3.1;\n#declare A = 1;\n#declare B = 2;", 0},
    };
    for (const auto& [scene, warnings] : cases) {
        const Scene_Result result = Run_Scene(scene);
        EXPECT_EQ(result.run.exit_code, 0) << scene << "\n" << result.run.err;
        EXPECT_EQ(Occurrences(result.run.err, "All #version and #declares of float, vector, and color require "
                                              "semi-colon ';' at end."),
                  warnings)
            << scene << "\n"
            << result.run.err;
    }
    // After #undef a function name may be declared again.
    const Scene_Result again = Run_Scene(
        "#declare F = function(x) { x };\n#undef F\n#declare F = 2;\n#debug concat(\"<<\", str(F,0,0), \">>\")");
    EXPECT_EQ(again.debug, "<<2>>") << again.run.err;
}

TEST(Declare, CommandLineConstantsAreGlobalFloats)
{
    // A quoted value is kept by the options but declares nothing.
    Sandbox box;
    box.write("scene.qvx", "#debug concat(\"<<\", str(Size,0,2), \" \", str(N,0,0), \">>\")\n"
                           "#ifdef (Name) #debug \"Name is declared\" #end\n");
    const Run_Result run =
        box.run({"+Iscene.qvx", "-D", "+W8", "+H8", "Declare=Size=2.5", "Declare=Name=\"hello\"", "Declare=N=3"});
    EXPECT_TRUE(Contains(run.err, "<<2.50 3>>")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Name is declared")) << run.err;
}

TEST(Declare, HeaderFileComesFirst)
{
    Sandbox box;
    box.write("head.inc", "#declare H = 4;\n");
    box.write("scene.qvx", "#debug concat(\"<<\", str(H,0,0), \">>\")");
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W8", "+H8", "+HIhead.inc"});
    EXPECT_TRUE(Contains(run.err, "<<4>>")) << run.err;
}
