// Directives through the real program: conditionals, loops, switches, include files, the language
// version, the message directives and scenes from standard input. Values are shown with #debug between
// "<<" and ">>"; mistakes must end the run with exit code 1, the file and line, and the marked echo.
#include <gtest/gtest.h>

#include <string>

#include "parser/scene_run.h"

namespace {

using scene_run::Files;
using scene_run::Run_Scene;

struct Value_Case
{
    const char* scene;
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

}  // namespace

TEST(Directives, ConditionalsChooseTheText)
{
    Expect_Values({
        // A condition holds above 1e-10.
        {"#debug \"<<\" #if (1e-11) #debug \"a\" #else #debug \"b\" #end #if (1e-9) #debug \"c\" #end #debug \">>\"",
         "<<bc>>",
         {}},
        {"#declare X = 1; #debug \"<<\" #ifdef (X) #debug \"a\" #end #undef X #ifndef (X) #debug \"b\" #end\n"
         "#ifdef (Y) #debug \"c\" #else #debug \"d\" #end #debug \">>\"",
         "<<abd>>",
         {}},
        // Everything inside a false branch is skipped, nested conditionals included.
        {"#debug \"<<\" #if (0) #if (1) #debug \"a\" #else #debug \"b\" #end #debug \"c\" #else #debug \"d\" #end "
         "#debug \">>\"",
         "<<d>>",
         {}},
        // A skipped #declare declares nothing; a skipped #macro defines nothing but its #end is matched.
        {"#if (0) #declare Q = 1; #macro M() #debug \"m\" #end #end\n"
         "#debug \"<<\" #ifdef (Q) #debug \"q\" #end #ifdef (M) #debug \"m\" #else #debug \"-\" #end #debug \">>\"",
         "<<->>",
         {}},
        // A matching #case runs on into the next clauses until #break.
        {"#debug \"<<\" #switch (2) #case (1) #debug \"1\" #case (2) #debug \"2\" #case (3) #debug \"3\" #end "
         "#debug \">>\"",
         "<<23>>",
         {}},
        {"#debug \"<<\" #switch (1) #case (1) #debug \"a\" #break #case (1) #debug \"b\" #end #debug \">>\"",
         "<<a>>",
         {}},
        // The #else part of a switch runs when no clause matched.
        {"#debug \"<<\" #switch (5) #case (1) #debug \"1\" #else #debug \"e\" #end #debug \">>\"", "<<e>>", {}},
        // A #range matches its ends and what lies between.
        {"#declare V = array[4] {0.5, 1, 2.5, 3}; #declare I = 0; #debug \"<<\"\n"
         "#while (I < 4) #switch (V[I]) #range (1, 3) #debug \"r\" #break #else #debug \"o\" #end "
         "#declare I = I + 1; #end #debug \">>\"",
         "<<orrr>>",
         {}},
        {"#declare I = 0; #debug \"<<\" #while (I < 5) #debug str(I,0,0) #declare I = I + 1; #end #debug \">>\"",
         "<<01234>>",
         {}},
        // The first test needs more than 1e-10, the tests at #end at least 1e-10: 1e-10 runs a second pass.
        {"#declare C = 1; #declare N = 0;\n"
         "#while (C) #declare N = N + 1; #if (N = 1) #declare C = 1e-10; #else #declare C = 0; #end #end\n"
         "#debug concat(\"<<\", str(N,0,0)) #while (1e-10) #debug \"x\" #end #debug \">>\"",
         "<<2>>",
         {}},
        // Nested loops filling a three-dimensional array.
        {"#declare A = array[2][3][2]; #declare I = 0;\n"
         "#while (I < 2) #declare J = 0;\n"
         "  #while (J < 3) #declare K = 0;\n"
         "    #while (K < 2) #declare A[I][J][K] = I*100 + J*10 + K; #declare K = K + 1; #end\n"
         "  #declare J = J + 1; #end\n"
         "#declare I = I + 1; #end\n"
         "#debug concat(\"<<\", str(A[1][2][1],0,0), \" \", str(A[0][1][0],0,0), \" \", str(A[1][0][1],0,0), \">>\")",
         "<<121 10 101>>",
         {}},
        // A loop whose #end is the last text of the file, with no line break after it.
        {"#declare I = 0; #debug \"<<\" #while (I < 3) #declare I = I + 1; #debug str(I,0,0) #end #debug \">>\" "
         "#while (I < 6) #declare I = I + 1; #end",
         "<<123>>",
         {}},
    });
}

TEST(Directives, IncludeFilesAndTheVersion)
{
    Expect_Values({
        {"#include \"inc.inc\" #debug concat(\"<<\", str(A,0,0), \">>\")", "<<4>>", {{"inc.inc", "#declare A = 4;"}}},
        // An include file's #local lives in the file's own scope.
        {"#include \"inc.inc\" #ifdef (L) #debug \"<<set>>\" #else #debug \"<<gone>>\" #end",
         "<<gone>>",
         {{"inc.inc", "#local L = 1;"}}},
        // A macro defined in an include file is read from it again when it is called from the scene.
        {"#include \"inc.inc\" #debug \"<<\" M(1) M(2) #debug \">>\"",
         "<<m1m2>>",
         {{"inc.inc", "#macro M(N)\n  #debug concat(\"m\", str(N,0,0))\n#end\n"}}},
        // A file that the scene writes and then includes is read afresh each time.
        {"#fopen F \"gen.inc\" write #write(F, \"#declare V = 1;\\n\") #fclose F #include \"gen.inc\"\n"
         "#debug concat(\"<<\", str(V,0,0))\n"
         "#fopen F \"gen.inc\" write #write(F, \"#declare V = 2;\\n\") #fclose F #include \"gen.inc\"\n"
         "#debug concat(str(V,0,0), \">>\")",
         "<<12>>",
         {}},
        // The version set by an include file stays after the file ends.
        {"#include \"inc.inc\" #declare A = 1\n#debug \"<<old>>\"", "<<old>>", {{"inc.inc", "#version 3.1;"}}},
    });
}

TEST(Directives, MessagesShowTheSceneTextAsItIs)
{
    // A scene string is never a format.
    const scene_run::Result result =
        Run_Scene("#declare S = \"%s%n%d\";\n#debug concat(\"<<\", S, \">>\")\n#warning S\n#error concat(S, \"!\")");
    EXPECT_TRUE(Contains(result.run.err, "<<%s%n%d>>File: scene.qvx  Line: 3\n")) << result.run.err;
    EXPECT_TRUE(Contains(result.run.err, "File: scene.qvx  Line: 3\nWarning: %s%n%d")) << result.run.err;
    EXPECT_TRUE(Contains(result.run.err, "Parse Error: User message '%s%n%d!'\nParsing stopped at user's request!"))
        << result.run.err;
    EXPECT_EQ(result.run.exit_code, 1);

    // An echo line holding "%s%n" is shown as it stands.
    const scene_run::Result echo = Run_Scene("#declare S = \"%s%n\"; #declare T = U;");
    EXPECT_TRUE(Contains(echo.run.err, "#declare S = \"%s%n\"; #declare T = U <----ERROR\n")) << echo.run.err;
}

TEST(Directives, ScenesFromStandardInput)
{
    const char* scene = "#macro Sq(X) X*X #end\n"
                        "#declare I = 1; #declare S = 0;\n"
                        "#while (I <= 4) #declare S = S + Sq(I); #declare I = I + 1; #end\n"
                        "#debug concat(\"<<\", str(S,0,0), \">>\")\n";
    for (const char* name : {"-", "stdin"}) {
        const scene_run::Result result = Run_Scene(scene, {}, name);
        EXPECT_EQ(result.debug, "<<30>>") << name << "\n" << result.run.err;  // 1 + 4 + 9 + 16
        EXPECT_FALSE(Contains(result.run.err, "Parse Error")) << name << "\n" << result.run.err;
    }
    const scene_run::Result error = Run_Scene("#declare A = 1;\n#declare B = C;\n", {}, "-");
    EXPECT_EQ(error.run.exit_code, 1);
    EXPECT_TRUE(Contains(error.run.err, "File: stdin  Line: 2\n")) << error.run.err;
    EXPECT_TRUE(Contains(error.run.err, "Cannot assign uninitialized identifier.")) << error.run.err;
}

TEST(Directives, NestingIsCountedNotRecursed)
{
    // Block comments nest to any depth.
    std::string nested;
    for (int i = 0; i < 3000; i++)
        nested += "/*";
    nested += " deep ";
    for (int i = 0; i < 3000; i++)
        nested += "*/";
    const scene_run::Result result = Run_Scene(nested + "\n#debug \"<<ok>>\"");
    EXPECT_EQ(result.debug, "<<ok>>") << result.run.err.substr(0, 400);

    // Beyond 2000 levels an expression is refused, not a crash.
    const std::string deep = std::string(2500, '(') + "1" + std::string(2500, ')');
    const scene_run::Result refused = Run_Scene("#declare X = " + deep + ";");
    EXPECT_EQ(refused.run.exit_code, 1);
    EXPECT_TRUE(Contains(refused.run.err, "Expected 'numeric expression'")) << refused.run.err.substr(0, 400);
    EXPECT_TRUE(Contains(refused.run.err, "File: scene.qvx  Line: 1\n"));
}

TEST(Directives, NamesOfAnyLengthAreShownWhole)
{
    std::string part;
    for (int i = 0; i < 20; i++)
        part += "abcdefghij";  // 200 characters
    const scene_run::Result result = Run_Scene("#declare S = \"" + part + "\";\n#include concat(S, S, S, \".inc\")");
    EXPECT_EQ(result.run.exit_code, 1);
    EXPECT_TRUE(Contains(result.run.err, "Parse Error: Cannot open include file " + part + part + part + ".inc."))
        << result.run.err;
    EXPECT_TRUE(Contains(result.run.err, "File: scene.qvx  Line: 2\n")) << result.run.err;
}

TEST(Directives, MistakesAreFatal)
{
    std::string long_text;
    for (int i = 0; i < 20; i++)
        long_text += "abcdefghij";
    const std::string error_directive = "#error \"" + long_text + "\"";
    // 160 characters at most; a longer text shows its first 124 and "...".
    const std::string cut = "User message '" + long_text.substr(0, 124) + "...'";

    Expect_Errors({
        {"#declare A = 1;\n#else", "Mis-matched '#else'.", "File: scene.qvx  Line: 2", {}},
        {"#end", "Mis-matched '#end'.", "File: scene.qvx  Line: 1", {}},
        {"#if (1)\n#debug \"x\"\n", "End of file reached but #end expected.", "File: scene.qvx  Line: 2", {}},
        {"#switch (1)\n#debug \"x\"\n#end", "#switch not followed by #case or #range.", "File: scene.qvx  Line: 2", {}},
        {"#case (1)", "Mis-matched '#case' or '#range'.", "File: scene.qvx  Line: 1", {}},
        {"#declare A = 1;\n#version 3.6;",
         "Your scene file requires Quvix version 3.6 or later!",
         "File: scene.qvx  Line: 2",
         {}},
        {"#version unofficial other 1;",
         "This file was designed for (unofficial) other.",
         "File: scene.qvx  Line: 1",
         {}},
        {"#ifdef X #end", "Expected '('", "File: scene.qvx  Line: 1", {}},
        {"\n#include \"missing.inc\"", "Cannot open include file missing.inc.", "File: scene.qvx  Line: 2", {}},
        // An include file that includes itself: 31 levels below the scene.
        {"#include \"inc.inc\"",
         "Too many nested include files.",
         "File: inc.inc  Line: 1",
         {{"inc.inc", "#include \"inc.inc\"\n"}}},
        {"#while (1)\n#include \"inc.inc\"",
         "#while loop did not end in file where it started.",
         "File: inc.inc  Line: 2",
         {{"inc.inc", "#debug \"\"\n#end\n"}}},
        // The version of an include file outlives it.
        {"#include \"inc.inc\"\n#macro M() #end",
         "Macros require #version 3.1 or later but #version 3.00 is set.",
         "File: scene.qvx  Line: 2",
         {{"inc.inc", "#version 3.0;\n"}}},
        {"#declare A = 1;\n#if (A) #end\n#error \"stop %s\"",
         "User message 'stop %s'\nParsing stopped at user's request!",
         "File: scene.qvx  Line: 3",
         {}},
    });

    const scene_run::Result result = Run_Scene(error_directive);
    EXPECT_TRUE(Contains(result.run.err, "Parse Error: " + cut + "\nParsing stopped")) << result.run.err;
}
