// The configured shell commands: their substitutions, values that reach the command only as data, the
// return actions and the exit codes they lead to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Runs the program with shell commands configured and judges them by the files they leave, the
// exit code and the text on the error stream. Shell_Box prepares a sandbox whose configuration
// allows shell commands, and its Run adds the options shared by the runs here. Pre_Frame wraps a
// command so that it runs and its frame is then skipped, which lets the substitution tests work
// without a scene. The later tests configure several commands at once and let them append to one
// log, so the order of lines shows which ran and when.
class Shell_Box : public Sandbox
{
public:
    // With allowed false the configuration file is not written at all, and the program then
    // refuses shell commands.
    explicit Shell_Box(bool allowed = true)
    {
        if (allowed)
            write("home/.quvix.conf", "[Shellout Security]\nallowed\n");
    }

    Run_Result Run(std::vector<std::string> arguments) const
    {
        // The 8 and 6 given here are what the %w and %h cases expect, so changing the size means
        // changing those strings too.
        arguments.insert(arguments.end(), {"-D", "+W8", "+H6"});
        return run(arguments);
    }
};

// Arguments for one frame that is skipped after its pre-frame command ran.
std::vector<std::string> Pre_Frame(const std::string& command, std::vector<std::string> more = {})
{
    // The added "exit 1" makes the whole command fail whatever came before it, and the failure
    // brings the S action into play. A failure inside the caller's command is therefore hidden,
    // and tests must look at what it wrote.
    more.insert(more.end(), {"Pre_Frame_Command=" + command + "; exit 1", "Pre_Frame_Return=S"});
    return more;
}

}  // namespace

TEST(Shellout, Substitutions)
{
    // In the +SF9 case only frames 9 and 10 of 1 to 10 run; ">>" collects a line from each, and 9
    // is padded to the two digits of 10, giving out09.tga and out10.tga. For %s only the last
    // extension goes, so a.b.qvx gives a.b.
    const struct
    {
        std::string command;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"echo %s %n %% > out.txt", {"Input_File_Name=demo.qvx", "+KFI3", "+KFF3"}, "demo 3 %\n"},
        {"echo %S %N > out.txt", {"Input_File_Name=demo.qvx", "+KFI3", "+KFF3"}, "demo 3\n"},
        // An unknown letter gives nothing, and so does a last "%".
        {"echo > out.txt a%Xb", {}, "ab\n"},
        {"echo %w %h %k > out.txt", {"+K0.5"}, "8 6 0.500000\n"},
        {"echo %o > out.txt", {"Input_File_Name=demo.qvx"}, "demo.tga\n"},
        {"echo %o > out.txt", {"Input_File_Name=demo.qvx", "+FN"}, "demo.png\n"},
        {"echo %o > out.txt", {"+Oscene.jpeg", "+FN"}, "scene.jpeg.png\n"},
        {"echo %o > out.txt", {"+Oscene.tga", "+FN"}, "scene.tga\n"},
        {"echo %o %p > out.txt", {"+Odir/x.tga"}, "x.tga dir/\n"},
        {"echo %o >> out.txt", {"+Oout.tga", "+KFI1", "+KFF10", "+SF9"}, "out09.tga\nout10.tga\n"},
        {"echo %s > out.txt", {"Input_File_Name=dir.d/sub/a.b.qvx"}, "a.b\n"},
        {"echo %s > out.txt", {"Input_File_Name=dir.d/scene"}, "scene\n"},
        {"echo %s > out.txt", {"Input_File_Name=/top.qvx"}, "top\n"},
        // Values are words wherever they stand, numbers in arithmetic too.
        {"echo $((%n + 1)) \"[%w]\" '%h' > out.txt", {"+KFI3", "+KFF3"}, "4 [8] 6\n"},
    };
    for (const auto& [command, arguments, expected] : cases) {
        // A new box for each case keeps an out.txt left by an earlier case from being read or
        // appended to.
        Shell_Box box;
        const Run_Result result = box.Run(Pre_Frame(command, arguments));
        EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.err;
        EXPECT_EQ(box.read("out.txt"), expected) << command << " " << testing::PrintToString(arguments);
    }

    Shell_Box box;
    // With no output name given, %p is the box's own directory with a closing slash.
    box.Run(Pre_Frame("echo %p > out.txt"));
    EXPECT_EQ(box.read("out.txt"), box.dir().string() + "/\n");

    Shell_Box last;
    // This case needs the pre-scene command: Pre_Frame would add "; exit 1" behind the "%", which
    // would then no longer be the last character.
    last.Run(Pre_Frame("true", {"Pre_Scene_command=echo > out.txt c%"}));
    EXPECT_EQ(last.read("out.txt"), "c\n");
}

// Every name is tried in every context, 13 by 14, so one more entry in either table adds a whole
// row of runs.
TEST(Shellout, SubstitutedValuesAreData)
{
    // Names with "touch" leave a marker file if the shell ever acts on them; the others would be
    // split, expanded or stripped of quotes. None holds a slash, because %s and basename would
    // both cut off what stands before it.
    const char* const names[] = {
        "$(touch pwned)",
        "`touch pwned`",
        "a b",
        "it's",
        "say \"hi\"",
        "back\\slash",
        "$HOME",
        "a '$(touch pwned)' b",
        "a \"$(touch pwned)\" b",
        "a && touch pwned | cat",
        "x'\"$(touch pwned)\"'y",
        "x|touch pwned>PWNED",
        "x)`touch pwned`}))",
    };
    const struct
    {
        // "%%s" reaches printf as its own "%s", and the single %s is the substituted value. For
        // the name "a b", x%sy must print "<xa by>"; a value split at the blank would make printf
        // reuse its format and print two lines. A backslash right before %s does not appear in the
        // expected text.
        const char* command;  // prints the value between < and >
        const char* before;
        const char* after;
    } contexts[] = {
        {"printf '<%%s>\\n' %s > out.txt", "<", ">"},           {"printf '<%%s>\\n' '%s' > out.txt", "<", ">"},
        {"printf '<%%s>\\n' \"%s\" > out.txt", "<", ">"},       {"printf '<%%s>\\n' x%sy > out.txt", "<x", "y>"},
        {"printf '<%%s>\\n' 'x'%s\"y\" > out.txt", "<x", "y>"}, {"printf '<%%s>\\n' \"x\\%s\" > out.txt", "<x", ">"},
        {"printf '<%%s>\\n' \\%s > out.txt", "<", ">"},
        // A command substitution, backquotes and an expansion are parsed afresh: the value is still data.
        {"printf '<%%s>\\n' \"$(basename %s)\" > out.txt", "<", ">"},
        {"printf '<%%s>\\n' \"`basename %s`\" > out.txt", "<", ">"},
        {"printf '<%%s>\\n' \"$(printf '%%s' \"x%s\")\" > out.txt", "<x", ">"},
        {"printf '<%%s>\\n' \"`printf '%%s' 'x%s'`\" > out.txt", "<x", ">"},
        {"printf '<%%s>\\n' \"$(echo \"$(printf '%%s' %s)\")\" > out.txt", "<", ">"},
        {"printf '<%%s>\\n' ${UNSET:-%s} > out.txt", "<", ">"},
        {"printf '<%%s>\\n' \"${UNSET:-x%s}\" > out.txt", "<x", ">"},
    };
    for (const char* name : names) {
        for (const auto& [command, before, after] : contexts) {
            Shell_Box box;
            // The added ".qvx" is the extension that %s removes, so the name itself comes back
            // whole.
            const Run_Result result = box.Run(Pre_Frame(command, {std::string("Input_File_Name=") + name + ".qvx"}));
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(box.read("out.txt"), std::string(before) + name + after + "\n") << command << "  " << name;
            // Checked apart from the output, since a command could run and still leave the printed
            // text as expected.
            EXPECT_FALSE(box.exists("pwned") || box.exists("PWNED")) << command << "  " << name;
        }
    }
}

TEST(Shellout, OutputNameAndPathAreData)
{
    // The file named by the output name is never run or written by the command.
    for (const char* command : {"echo \"$(basename %o)\" > out.txt", "echo \"`basename %o`\" > out.txt",
                                "echo $(basename %o) > out.txt"}) {
        Shell_Box box;
        const Run_Result result = box.Run(Pre_Frame(command, {"+FP", "+Oo/a|id>P.ppm"}));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(box.read("out.txt"), "a|id>P.ppm\n") << command;
        // A pipe and redirection taken literally would send the output of id to P.ppm. The
        // directory "o" must be absent too, as the frame is skipped.
        EXPECT_FALSE(box.exists("P.ppm") || box.exists("o")) << command;
    }

    Shell_Box box;
    // Two values go to one printf, which repeats its format for each argument: exactly two lines
    // show that each value stayed a single word despite its blanks and quote.
    const Run_Result result =
        box.Run(Pre_Frame("printf '<%%s>\\n' %p %o > out.txt", {"Output_File_Name=my $(touch pwned)/it's a.tga"}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(box.read("out.txt"), "<my $(touch pwned)/>\n<it's a.tga>\n");
    EXPECT_FALSE(box.exists("pwned"));
}

TEST(Shellout, PreSceneReturnActions)
{
    const std::vector<std::string> logged = {"Post_Scene_Command=echo post >> log.txt",
                                             "User_Abort_Command=echo abort >> log.txt",
                                             "Fatal_Error_Command=echo fatal >> log.txt",
                                             "Pre_Frame_Command=echo frame %n >> log.txt; exit 1",
                                             "Pre_Frame_Return=S",
                                             "+KFI1",
                                             "+KFF2"};
    const struct
    {
        const char* action;
        int exit_code;
        // What the log holds after the "pre" line, which the check puts in front.
        std::string log;
        std::vector<const char*> messages;
    } cases[] = {
        {"I", 0, "frame 1\nframe 2\npost\n", {"Total Statistics"}},
        {"S", 0, "post\n", {}},
        {"A", 0, "", {}},
        {"Q", 0, "", {}},
        {"U", 2, "abort\n", {"\nAborting render...\n", "\nUser abort.\n"}},
        {"F", 1, "fatal\n", {"Fatal error returned from shellout command."}},
    };
    for (const auto& [action, exit_code, log, messages] : cases) {
        Shell_Box box;
        std::vector<std::string> arguments = logged;
        // The status 3 only marks failure and is not passed on: the run ends with 0, 1 or 2
        // depending on the action.
        arguments.push_back("Pre_Scene_command=echo pre >> log.txt; exit 3");
        arguments.push_back(std::string("Pre_Scene_Return=") + action);
        const Run_Result result = box.Run(arguments);
        EXPECT_EQ(result.exit_code, exit_code) << action << "\n" << result.err;
        EXPECT_EQ(box.read("log.txt"), "pre\n" + log) << action;
        for (const char* message : messages)
            EXPECT_TRUE(Contains(result.err, message)) << action << ": " << message;
        EXPECT_TRUE(Contains(result.err, "\nPerforming pre-scene shell-out command")) << action;
        // S and A both end without totals, but S still runs the post-scene command. The action is
        // a char pointer, so it is turned into a string to compare text and not addresses.
        if (std::string(action) == "S" || std::string(action) == "A") {
            EXPECT_FALSE(Contains(result.err, "Total Statistics")) << action;
        }
    }
}

TEST(Shellout, PreFrameReturnActions)
{
    // S skips one frame and goes on; A leaves the loop, and the totals and the post-scene command follow.
    const struct
    {
        const char* action;
        // The command logs before it fails, so a skipped frame still leaves its line. Unlike A
        // before the scene, A here lets the post-scene command run.
        std::string log;
    } cases[] = {
        {"S", "frame 1\nframe 2\nframe 3\npost\n"},
        {"A", "frame 1\npost\n"},
    };
    for (const auto& [action, log] : cases) {
        Shell_Box box;
        const Run_Result result =
            box.Run({"+KFI1", "+KFF3", "Pre_Frame_Command=echo frame %n >> log.txt; exit 1",
                     std::string("Pre_Frame_Return=") + action, "Post_Scene_Command=echo post >> log.txt"});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(box.read("log.txt"), log) << action;
        EXPECT_TRUE(Contains(result.err, "Total Statistics")) << action;
    }

    // I: the frame goes on to be rendered.
    Shell_Box box;
    const Run_Result result = box.Run({"Pre_Frame_Command=exit 1", "Pre_Frame_Return=I"});
    // The ignored failure is not the cause of this 1: no scene was supplied, so the run fails
    // after it has gone on to parsing.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.err, "\n\nParsing..."));
}

TEST(Shellout, UserAbortCommandFailing)
{
    Shell_Box box;
    // Two failures in a row: the pre-scene command leads to the abort command, whose own failure
    // asks for F. The exit code stays 2, the fatal command is not started, and a different message
    // replaces the usual abort text.
    const Run_Result result =
        box.Run({"Pre_Scene_command=exit 1", "Pre_Scene_Return=U", "User_Abort_Command=echo abort >> log.txt; exit 1",
                 "User_Abort_Return=F", "Fatal_Error_Command=echo fatal >> log.txt"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(box.read("log.txt"), "abort\n");
    EXPECT_TRUE(Contains(result.err, "\nPerforming user about shell-out command"));
    EXPECT_TRUE(Contains(result.err, "Fatal error in User_Abort_Command."));
    EXPECT_FALSE(Contains(result.err, "\nUser abort.\n"));
}

TEST(Shellout, FatalErrorCommandRunsOnce)
{
    for (const char* action : {"I", "F", "Q", "S"}) {
        Shell_Box box;
        // A first frame of 10 after a last frame of 5 provokes the fatal error. The command fails
        // as well, and since it appends, a second run under any of these actions would show as a
        // second line.
        const Run_Result result = box.Run({"+KFI10", "+KFF5", "Fatal_Error_Command=echo fatal %s >> log.txt; exit 1",
                                           std::string("Fatal_Error_Return=") + action, "Input_File_Name=demo.qvx"});
        EXPECT_EQ(result.exit_code, 1) << action;
        EXPECT_EQ(box.read("log.txt"), "fatal demo\n") << action;
        EXPECT_TRUE(Contains(result.err, "\nPerforming fatal error shell-out command")) << action;
    }
}

TEST(Shellout, NotAllowedWithoutConfiguration)
{
    Shell_Box box(false);
    const Run_Result result =
        box.Run({"Pre_Scene_command=touch ran.txt", "Pre_Scene_Return=F", "Post_Scene_Command=touch post.txt"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.err, "Shellout not allowed under your configuration."));
    EXPECT_TRUE(Contains(result.err, "Fatal error returned from shellout command."));
    // The missing file shows that the command was never started, although F was applied as if it
    // had failed.
    EXPECT_FALSE(box.exists("ran.txt"));

    // Refused counts as failed: S skips the frames, the post-scene command is refused in turn.
    Shell_Box skip(false);
    const Run_Result skipped = skip.Run({"Pre_Scene_command=touch ran.txt", "Pre_Scene_Return=S"});
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_FALSE(Contains(skipped.err, "Parsing..."));
}

TEST(Shellout, EmptyCommandIsNotAnnounced)
{
    Shell_Box box;
    // The pre-frame command is there as a control: its announcement shows that the run went past
    // the empty command and that announcements do appear.
    const Run_Result result = box.Run({"Pre_Scene_command=", "Pre_Frame_Command=exit 1", "Pre_Frame_Return=S"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(Contains(result.err, "pre-scene shell-out"));
    EXPECT_TRUE(Contains(result.err, "\nPerforming pre-frame shell-out command"));
}
