// The file restrictions: paths judged with links resolved and matched by whole components, the
// configuration-file format, and the protection of the configuration files.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "foundation/file_qvx.h"
#include "frontend/unix.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// Held as a std::string so that the expected messages and paths below can be built with +.
const std::string SYSCONF = QVX_SYSCONF_DIR;

// EXPECT_EXIT takes its expected text as a regular expression, so a raw path would match too much
// or be misread: the "." in "a.qvx" would accept any character. Each character in the list gets a
// backslash, so "a.qvx" becomes "a\.qvx" and matches only itself.
std::string Escape_Regex(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The full text of a refused read. The path is the resolved one the check judged, not the name
// that was asked for; a name that cannot be resolved appears as it was given. Tests compare both
// lines, so a change in the program's wording must be repeated here.
std::string Read_Refusal(const std::string& path)
{
    return "Reading from " + path + " is not permitted.\nCheck the configuration in " + SYSCONF +
           "/quvix.conf or ~/.quvix.conf.\n";
}

// The counterpart for writes refused by the path rules. A refused write to a configuration file
// itself has the same first line but not the hint in the second, so those tests build their own
// text instead of calling this.
std::string Write_Refusal(const std::string& path)
{
    return "Writing to " + path + " is not permitted.\nCheck the configuration in " + SYSCONF +
           "/quvix.conf or ~/.quvix.conf.\n";
}

// A directory beside the sandbox whose name begins with the sandbox's name: outside the working
// directory, yet the working directory is a prefix of its text.
struct Sibling_Dir
{
    // For a sandbox at /tmp/box this makes /tmp/boxx. A check that compared text alone would take
    // /tmp/boxx/a for a file inside /tmp/box; one that compares whole components does not.
    explicit Sibling_Dir(const Sandbox& box) : path(box.dir().string() + "x") { fs::create_directories(path); }
    ~Sibling_Dir()
    {
        // The overload with an error code does not throw, which matters in a destructor: a failed
        // cleanup is ignored rather than ending the test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// An INI file whose only line is refused: reading it is permitted exactly when its line is reported,
// rather than the restriction error.
constexpr const char* PROBE_INI = "=refused\n";
// The start of the message that shows the INI file was opened and its line parsed. Finding it
// means the read was permitted, so the tests through the program need no successful render as
// evidence.
constexpr const char* OPTION_FAILURE = "Could not read INI file '";

// Resets the restrictions and the working directory for the tests that call the checks directly.
class Restrictions : public ::testing::Test
{
protected:
    // Runs before each test of the fixture. The restrictions are process-wide globals, so every
    // one the tests depend on is set here instead of being inherited from the test before.
    void SetUp() override
    {
        saved_directory = fs::current_path();
        root = box.dir();
        home_value.clear();
        // This has to come before the assignments below. It loads whatever the system file on this
        // machine says, and they then overwrite the flags and all four lists, so the outcome does
        // not depend on the machine.
        UNIX_Process_IO_Restrictions();  // no HOME: defaults, and whatever the system file says
        io_all_allowed = io_read_allowed = shellout_allowed = 0;
        // With everything else off and the lists empty, the current directory rule is the one
        // thing that permits access. Tests of the lists set this to 0 first.
        cwd_io_allowed = 1;
        for (auto* list : {&system_read_paths, &system_write_paths, &user_read_paths, &user_write_paths})
            list->fill("");
    }
    // The sandbox member is destroyed after TearDown, so the process has to leave the directory
    // here; otherwise later tests would start in a removed one. The cleared names keep the
    // protection of a sandbox's configuration file from reaching into the next test.
    void TearDown() override
    {
        fs::current_path(saved_directory);
        home_value.clear();
        userconf_name.clear();
    }
    // An absolute path under the sandbox. Many tests compare it directly with a resolved path,
    // which holds only while root itself contains no links.
    std::string P(const std::string& name) const { return (root / name).string(); }

    Sandbox box;
    fs::path root;
    fs::path saved_directory;
};

}  // namespace

TEST(PathMatching, WholeComponentsOnly)
{
    // The pairs cover equality, a real descendant, a shared text prefix (/home/abc against
    // /home/a), a directory with a final "/", the root, and a parent tested against its child. The
    // last one fixes that an empty directory contains nothing, which is what lets unused list
    // slots be empty strings.
    const struct
    {
        const char* path;
        const char* directory;
        bool within;
    } cases[] = {
        {"/home/a", "/home/a", true},    {"/home/a/x.qvx", "/home/a", true},
        {"/home/abc", "/home/a", false}, {"/database", "/data", false},
        {"/data/x", "/data/", true},     {"/data", "/data/", true},
        {"/anything/at/all", "/", true}, {"/", "/", true},
        {"/home", "/home/a", false},     {"/home/a", "", false},
    };
    for (const auto& [path, directory, within] : cases)
        EXPECT_EQ(Path_Within(path, directory), within) << path << " in " << directory;
}

TEST_F(Restrictions, PathsAreJudgedWithLinksResolved)
{
    // The tree is built so that resolving links and merely tidying the text give different
    // answers: deeplink points two levels down, so going up from it lands in other, not in root.
    fs::create_directories(root / "real");
    fs::create_directories(root / "other/deep");
    box.write("real/f", "");
    fs::create_directory_symlink(root / "real", root / "link");
    fs::create_directory_symlink(root / "other/deep", root / "deeplink");
    fs::create_symlink(root / "other/target", root / "dangling");
    // A relative link target is taken from the directory that holds the link, so this one resolves
    // to other/relative under root.
    fs::create_symlink("other/relative", root / "dangling_relative");
    // A link to itself has no end to reach, so resolution has to fail rather than run on.
    fs::create_symlink(root / "loop", root / "loop");
    fs::current_path(root);

    // Components that do not exist are kept as text, with ".." folded: missing/x/../y gives
    // missing/y. This lets a file be judged before it is created. An empty name and the looping
    // link are the two that must fail.
    const struct
    {
        std::string path;
        std::string resolved;  // empty: cannot be resolved
    } cases[] = {
        {P("real/f"), P("real/f")},
        {P("link/f"), P("real/f")},
        {P("deeplink/../x"), P("other/x")},  // ".." after a link leaves the link's target
        {P("real//./f"), P("real/f")},
        {P("real/"), P("real")},
        {P("link/"), P("real")},
        {P("real/new.txt"), P("real/new.txt")},
        {P("dangling"), P("other/target")},
        {P("dangling_relative"), P("other/relative")},
        {P("missing/x/../y"), P("missing/y")},
        {"real/f", P("real/f")},
        {"../" + root.filename().string() + "/link/f", P("real/f")},
        {"/", "/"},
        {P("loop"), ""},
        {"", ""},
    };
    for (const auto& [path, resolved] : cases) {
        // canonicalize_path rewrites its argument in place, so each case works on a copy.
        std::string judged = path;
        EXPECT_EQ(canonicalize_path(judged), !resolved.empty()) << path;
        // After a failure the content of judged is not examined; the tests rely on the return
        // value alone.
        if (!resolved.empty()) {
            EXPECT_EQ(judged, resolved) << path;
        }
    }
}

// With the fixture's settings reading and writing follow the same rule, so every case is tried
// with both checks.
TEST_F(Restrictions, ReadingFollowsTheCurrentDirectoryRule)
{
    // work becomes the current directory, workx shares its text as a prefix, and outside is
    // reached through links placed inside work.
    fs::create_directories(root / "work/sub");
    fs::create_directories(root / "workx");
    fs::create_directories(root / "outside/deep");
    for (const char* name : {"work/a", "work/sub/b", "workx/a", "outside/a"})
        box.write(name, "");
    fs::create_directory_symlink(root / "outside", root / "work/link");
    fs::create_directory_symlink(root / "outside/deep", root / "work/deeplink");
    fs::current_path(root / "work");

    // The case deeplink/../a tells the two methods apart. Folding the text gives work/a, which
    // exists and would be permitted; following the link first gives outside/deep, then its parent,
    // and so outside/a, which is refused.
    const struct
    {
        const char* name;
        std::string judged;  // the resolved path; refused when `permitted` is false
        bool permitted;
    } cases[] = {
        {"a", P("work/a"), true},
        {"sub/../a", P("work/a"), true},
        {"../work/sub/b", P("work/sub/b"), true},
        {"../workx/a", P("workx/a"), false},       // the working directory is only a prefix of its text
        {"link/a", P("outside/a"), false},         // a link inside the working directory
        {"deeplink/../a", P("outside/a"), false},  // "link/../x" reaches the link target's parent
        {"../outside/a", P("outside/a"), false},
    };
    for (const auto& [name, judged, permitted] : cases) {
        if (permitted) {
            // The optional third argument receives the resolved path. Callers hand it on to the
            // open, so that the path that was checked is also the one used.
            std::string opened;
            EXPECT_EQ(UNIX_Allow_File_Read(name, 0, &opened), 1) << name;
            EXPECT_EQ(opened, judged) << name;
            EXPECT_EQ(UNIX_Allow_File_Write(name, 0), 1) << name;
        } else {
            // A refusal ends the program with exit code 1. EXPECT_EXIT runs the call in a child
            // process, so the test itself survives, and compares what the child wrote to standard
            // error.
            EXPECT_EXIT(UNIX_Allow_File_Read(name, 0), ::testing::ExitedWithCode(1), Escape_Regex(Read_Refusal(judged)))
                << name;
            EXPECT_EXIT(UNIX_Allow_File_Write(name, 0), ::testing::ExitedWithCode(1),
                        Escape_Regex(Write_Refusal(judged)))
                << name;
        }
    }
}

// A path outside the current directory needs a match in the system list and in the user list. The
// overlap here is data/scenes for both directions, though the wide and the narrow entry change
// places between reading and writing, so neither list can be deciding alone.
TEST_F(Restrictions, PathListsMustBothPermitWholeComponents)
{
    fs::create_directories(root / "data/scenes");
    fs::create_directories(root / "data/scenesx");
    fs::create_directories(root / "database");
    fs::create_directories(root / "cwd");
    fs::current_path(root / "cwd");
    // Turned off so that the lists alone decide; otherwise cwd/a.qvx would be permitted by the
    // current directory rule.
    cwd_io_allowed = 0;
    // The entries sit in slots 0, 5 and 63 on purpose: empty slots before an entry must not end
    // the search, and 63 is the highest number the configuration format accepts.
    system_read_paths[0] = P("data");
    user_read_paths[5] = P("data/scenes");
    system_write_paths[63] = P("data/scenes");
    user_write_paths[0] = P("data");

    const struct
    {
        std::string path;
        bool read;
        bool write;
    } cases[] = {
        {P("data/scenes/a.qvx"), true, true},    {P("data/scenes"), true, true},
        {P("data/other.qvx"), false, false},  // the system list permits it, the user list does not
        {P("data/scenesx/a.qvx"), false, false}, {P("database/a.qvx"), false, false},
        {P("cwd/a.qvx"), false, false},  // the current directory is forbidden
    };
    for (const auto& [path, read, write] : cases) {
        if (read)
            EXPECT_EQ(UNIX_Allow_File_Read(path.c_str(), 0), 1) << path;
        else
            EXPECT_EXIT(UNIX_Allow_File_Read(path.c_str(), 0), ::testing::ExitedWithCode(1),
                        Escape_Regex(Read_Refusal(path)))
                << path;
        if (write)
            EXPECT_EQ(UNIX_Allow_File_Write(path.c_str(), 0), 1) << path;
        else
            EXPECT_EXIT(UNIX_Allow_File_Write(path.c_str(), 0), ::testing::ExitedWithCode(1),
                        Escape_Regex(Write_Refusal(path)))
                << path;
    }

    // The old entries are cleared first, so the "/" entries are the only possible reason for the
    // read below to succeed.
    system_read_paths.fill("");
    user_read_paths.fill("");
    // "/" contains every absolute path. The two lists hold it in different slots, which shows that
    // slot numbers need not correspond.
    system_read_paths[1] = user_read_paths[2] = "/";
    EXPECT_EQ(UNIX_Allow_File_Read(P("database/a.qvx").c_str(), 0), 1);
}

// The current directory rule is still on here, but there is no directory left for it to compare
// with. That must end in a refusal, not in permission.
TEST_F(Restrictions, WithoutAWorkingDirectoryRelativeNamesAreRefused)
{
    fs::create_directories(root / "gone");
    fs::create_directories(root / "data");
    fs::current_path(root / "gone");
    // The process stays in the directory while its name is removed, so asking for the current
    // directory fails from here on.
    fs::remove(root / "gone");
    system_read_paths[0] = user_read_paths[0] = P("data");

    // A relative name cannot be made absolute now, so the refusal shows it as it was given.
    EXPECT_EXIT(UNIX_Allow_File_Read("a.qvx", 0), ::testing::ExitedWithCode(1), Escape_Regex(Read_Refusal("a.qvx")));
    EXPECT_EXIT(UNIX_Allow_File_Write("a.qvx", 0), ::testing::ExitedWithCode(1), Escape_Regex(Write_Refusal("a.qvx")));
    // An absolute name under the vanished directory resolves as text, but the directory rule
    // cannot apply and the lists cover only data, so it is refused too.
    EXPECT_EXIT(UNIX_Allow_File_Read(P("gone/a.qvx").c_str(), 0), ::testing::ExitedWithCode(1),
                Escape_Regex(Read_Refusal(P("gone/a.qvx"))));
    // Absolute names covered by both lists do not depend on the current directory and remain
    // permitted.
    EXPECT_EQ(UNIX_Allow_File_Read(P("data/a.qvx").c_str(), 0), 1);
}

// The protection of the configuration files stands above the other rules. It has to recognise the
// file under any spelling, through links, and by identity when another name leads to the same
// inode.
TEST_F(Restrictions, ConfigurationFilesAreNeverWritten)
{
    fs::create_directories(root / "home");
    box.write("home/.quvix.conf", "");
    fs::create_directory_symlink(root / "home", root / "homelink");
    // A hard link has no target to resolve: its path stays hard.conf. Comparing resolved names
    // would therefore miss it, and the refusal names hard.conf.
    fs::create_hard_link(root / "home/.quvix.conf", root / "hard.conf");
    fs::create_symlink(root / "home/.quvix.conf", root / "conflink");
    fs::current_path(root);
    // Everything is permitted, so a refusal below can come only from the protection of the
    // configuration files.
    io_all_allowed = 1;

    // HOME with a final "/" and through a link: still the same file.
    for (const std::string& home : {P("home"), P("home") + "/", P("homelink")}) {
        // Both names are set by hand because the test does not run the start-up code that reads
        // the user's file.
        home_value = home;
        userconf_name = home + "/.quvix.conf";
        // weakly_canonical is used for the system file because it also accepts a path whose last
        // parts do not exist, so the case works on a machine without that file.
        const struct
        {
            std::string name;
            std::string judged;
        } cases[] = {
            {P("home/.quvix.conf"), P("home/.quvix.conf")},
            {"home//.quvix.conf", P("home/.quvix.conf")},
            {"homelink/./.quvix.conf", P("home/.quvix.conf")},
            {"conflink", P("home/.quvix.conf")},
            {"hard.conf", P("hard.conf")},  // the same inode under another name
            {SYSCONF + "/quvix.conf", fs::weakly_canonical(SYSCONF + "/quvix.conf").string()},
        };
        for (const auto& [name, judged] : cases) {
            EXPECT_EXIT(UNIX_Allow_File_Write(name.c_str(), 0), ::testing::ExitedWithCode(1),
                        Escape_Regex("Writing to " + judged + " is not permitted.\n"))
                << home << " " << name;
        }
        // A neighbour in the same folder stays writable: the file is protected, not the directory.
        EXPECT_EQ(UNIX_Allow_File_Write("home/other.conf", 0), 1);
    }

    // Not there yet: a dangling link to where it would be created.
    fs::remove(root / "home/.quvix.conf");
    // The hard link has to go as well, so that no name of the old inode is left and the last check
    // must work by path alone.
    fs::remove(root / "hard.conf");
    // The configuration is named through homelink and the write goes through conflink. Both
    // resolve to home/.quvix.conf, which does not exist, so the match rests on the resolved names.
    home_value = P("homelink");
    userconf_name = home_value + "/.quvix.conf";
    EXPECT_EXIT(UNIX_Allow_File_Write("conflink", 0), ::testing::ExitedWithCode(1),
                Escape_Regex("Writing to " + P("home/.quvix.conf") + " is not permitted.\n"));
}

TEST_F(Restrictions, ConfigurationFileFormat)
{
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "link");
    fs::current_path(root);
    const std::string r = P("real");
    // The value expected for %INSTALLDIR%/include: the placeholder stands for the data directory,
    // and the stored entry is resolved like any other path.
    const std::string install_include = fs::weakly_canonical(std::string(QVX_DATA_DIR) + "/include").string();

    Permitted_Path_List read_paths, write_paths;
    // The input list keeps entries 0, 63, 7 and 8. Number 64 and the very long one are out of
    // range, "5" has no "=", and "6=" has no path. Entry 7 loses its leading blanks and ends at
    // the next blank, so it becomes real/sub. "link" is taken from the current directory and
    // resolves to real. From the output list on, lines end in CR LF, and the CR must not become
    // part of a value.
    std::istringstream text("; comment\n"
                            "\n"
                            "[Permitted Input Paths]\n"
                            "0=" +
                            r +
                            "\n"
                            "; inside the list\n"
                            "63=link\n"
                            "64=" +
                            r +
                            "\n"
                            "99999999999999999999999=" +
                            r +
                            "\n"
                            "5\n"
                            "6=\n"
                            "7=  " +
                            r +
                            "/sub   trailing words\n"
                            "8=%INSTALLDIR%/include\n"
                            "[Shellout Security]\n"  // a header right after the list starts its section
                            "allowed\n"
                            "[Permitted Output Paths]\r\n"
                            "1=link/\r\n"
                            "\r\n"
                            "[Current Directory Read/Write]\r\n"
                            ";the value follows\r\n"
                            "forbidden");  // the last line without a line end
    // Set to 1 so that the final "forbidden" has something to change; a parser that dropped a last
    // line without a line end would leave it at 1.
    cwd_io_allowed = 1;
    UNIX_Process_Quvix_Conf(text, "test.conf", read_paths, write_paths);

    // Whole lists are compared, so besides the expected entries this also checks that every other
    // slot stayed empty, including 5 and 6.
    Permitted_Path_List expected_read, expected_write;
    expected_read[0] = r;
    expected_read[63] = r;
    expected_read[7] = r + "/sub";
    expected_read[8] = install_include;
    expected_write[1] = r;
    EXPECT_EQ(read_paths, expected_read);
    EXPECT_EQ(write_paths, expected_write);
    EXPECT_EQ(shellout_allowed, 1);
    EXPECT_EQ(cwd_io_allowed, 0);
}

// Each case gives the text of a file and the four flags it should leave behind, starting from all
// refused except the current directory.
TEST_F(Restrictions, SecurityLevels)
{
    // A repeated section replaces the earlier value: "none" followed by "read-only" leaves all at
    // 0 and read at 1, not both at 1. Case and trailing blanks count, so "None" and "forbidden "
    // change nothing and the flags keep their starting values.
    const struct
    {
        const char* text;
        char all, read, shell, cwd;
    } cases[] = {
        {"[File I/O Security]\nnone\n", 1, 0, 0, 1},
        {"[File I/O Security]\nread-only\n", 0, 1, 0, 1},
        {"[File I/O Security]\nnone\n[File I/O Security]\nread-only\n", 0, 1, 0, 1},
        {"[File I/O Security]\nread-only\n[File I/O Security]\nrestricted\n", 0, 0, 0, 1},
        {"[File I/O Security]\nNone\n", 0, 0, 0, 1},  // values are exact
        {"[File I/O Security]\r\nnone\r\n", 1, 0, 0, 1},
        {"[Shellout Security]\nallowed", 0, 0, 1, 1},
        {"[Shellout Security]\nallowed\n[Shellout Security]\nforbidden\r\n", 0, 0, 0, 1},
        {"[Current Directory Read/Write]\nforbidden", 0, 0, 0, 0},
        {"[Current Directory Read/Write]\nforbidden \n", 0, 0, 0, 1},
        {"[Current Directory Read/Write] \nforbidden\n", 0, 0, 0, 1},  // not the header: a line it ignores
    };
    for (const auto& [text, all, read, shell, cwd] : cases) {
        // The parser changes only the flags its sections name, so without this reset the result of
        // one case would show up in the next.
        io_all_allowed = io_read_allowed = shellout_allowed = 0;
        cwd_io_allowed = 1;
        Permitted_Path_List read_paths, write_paths;
        std::istringstream file(text);
        UNIX_Process_Quvix_Conf(file, "test.conf", read_paths, write_paths);
        EXPECT_EQ(io_all_allowed, all) << text;
        EXPECT_EQ(io_read_allowed, read) << text;
        EXPECT_EQ(shellout_allowed, shell) << text;
        EXPECT_EQ(cwd_io_allowed, cwd) << text;

        // A file without an input list gets the two default entries; the output list gets none.
        std::string data = QVX_DATA_DIR, sysconf = QVX_SYSCONF_DIR;
        Permitted_Path_List expected_read;
        // Stored paths are resolved, so the expected ones must be too; the weak form also works
        // when the directories are not installed.
        expected_read[0] = fs::weakly_canonical(data).string();
        expected_read[1] = fs::weakly_canonical(sysconf).string();
        EXPECT_EQ(read_paths, expected_read) << text;
        EXPECT_EQ(write_paths, Permitted_Path_List()) << text;
    }
}

// A user without a file of their own gets the defaults of a file without an input list, so that the installed
// data can be read wherever the system file permits it; the system list stays as its file (if any) gives it.
TEST_F(Restrictions, AMissingUserFileGivesTheDefaultInputList)
{
    std::string data = QVX_DATA_DIR, sysconf = QVX_SYSCONF_DIR;
    Permitted_Path_List expected_read;
    expected_read[0] = fs::weakly_canonical(data).string();
    expected_read[1] = fs::weakly_canonical(sysconf).string();
    // Two ways to have no file: no home directory at all, and a home directory, never created
    // here, that holds none.
    for (const std::string& home : {std::string(), P("nobody")}) {
        home_value = home;
        UNIX_Process_IO_Restrictions();
        EXPECT_EQ(user_read_paths, expected_read) << home;
        // The defaults concern reading only; without a file the user's output list stays empty.
        EXPECT_EQ(user_write_paths, Permitted_Path_List()) << home;
    }

    // A file of the user's decides alone, even when it permits nothing outside the working directory.
    box.write("data/x.inc", "");
    // Slot 3 is used because the defaults occupy 0 and 1: had they been merged into the user's
    // list, the comparison below would find them there.
    box.write("home/.quvix.conf", "[Permitted Input Paths]\n3=" + P("data") + "\n");
    home_value = P("home");
    UNIX_Process_IO_Restrictions();
    Permitted_Path_List given;
    given[3] = P("data");
    EXPECT_EQ(user_read_paths, given);
}

// Without permission UNIX_System returns -1, which differs from the 0 of a command that succeeded.
TEST_F(Restrictions, ShellCommandsNeedPermission)
{
    shellout_allowed = 0;
    EXPECT_EQ(UNIX_System("exit 0"), -1);
    shellout_allowed = 1;
    EXPECT_EQ(UNIX_System("exit 0"), 0);
    // Only "not 0" is required, because the value system() reports for a failed command is an
    // encoded status rather than the plain exit code 3.
    EXPECT_NE(UNIX_System("exit 3"), 0);
}

// Through the program: INI files on the command line are read through the file streams, and the option
// INI file is written through them.
// A folder on the judged path is swapped for a link to a folder outside after the check, as a racer would
// between the check and the open: what was judged is what is acted on, so each act fails, and nothing
// outside is read, created, truncated, renamed or removed.
TEST_F(Restrictions, ALinkSwappedInAfterTheCheckLeadsNowhere)
{
    // The folder outside holds a file of the same name with different content, so reading through
    // the swapped link would be noticed by its text.
    const Sibling_Dir outside(box);
    fs::create_directories(root / "d");
    box.write("d/val.txt", "inside\n");
    std::ofstream(outside.path / "val.txt") << "outside\n";
    fs::current_path(root);
    // After this, d/val.txt names the file outside, while the judged path, a string taken earlier,
    // still has the same text. The real folder waits as d.real.
    const auto Swap_In_The_Link = [&] {
        fs::rename(root / "d", root / "d.real");
        fs::create_directory_symlink(outside.path, root / "d");
    };
    // fs::remove deletes the link itself, not the folder it points to. This has to run before the
    // next check or swap, since the checks need d to be a real directory again.
    const auto Swap_Back = [&] {
        fs::remove(root / "d");
        fs::rename(root / "d.real", root / "d");
    };
    // Covers every trace a misdirected act could leave: changed or missing content in val.txt, a
    // newly created new.txt, or a moved.txt from the rename.
    const auto Outside_Untouched = [&] {
        std::ifstream in(outside.path / "val.txt");
        std::string line;
        std::getline(in, line);
        return line == "outside" && !fs::exists(outside.path / "new.txt") && !fs::exists(outside.path / "moved.txt");
    };

    // Receives the resolved path from each check and is passed to the act that follows, just as
    // the program does between checking and opening.
    std::string judged;
    ASSERT_EQ(UNIX_Allow_File_Read("d/val.txt", FILE_TYPE_DATA, &judged), 1);
    EXPECT_EQ(judged, P("d/val.txt"));
    Swap_In_The_Link();
    {
        // The block closes the stream before the folders are swapped back.
        qvx_istream_class in(FILE_TYPE_DATA);
        std::string line;
        // Either a failed open or any content other than the outside file's is accepted; the test
        // fails only if the line from outside was actually read.
        EXPECT_FALSE(in.open("d/val.txt", 0, judged.c_str()) && in.getline(line) && line == "outside");
        struct stat status;
        EXPECT_FALSE(UNIX_Stat_Judged(judged, status));
    }
    Swap_Back();

    // An existing and a new name, each with and without append, give four runs: truncating,
    // appending, and creating in both modes.
    for (const char* name : {"d/val.txt", "d/new.txt"}) {
        for (const unsigned flags : {0u, QVX_OPEN_APPEND}) {
            // The check is repeated in each round while d is a real directory, so it succeeds and
            // the swap always comes after it.
            ASSERT_EQ(UNIX_Allow_File_Write(name, FILE_TYPE_DATA, &judged), 1);
            Swap_In_The_Link();
            qvx_ostream_class out(FILE_TYPE_DATA);
            EXPECT_FALSE(out.open(name, flags, judged.c_str())) << name;
            Swap_Back();
            EXPECT_TRUE(Outside_Untouched()) << name;
        }
    }

    std::string from, to;
    // Renaming and removing change files, so both names are judged as writes.
    ASSERT_EQ(UNIX_Allow_File_Write("d/val.txt", FILE_TYPE_DATA, &from), 1);
    ASSERT_EQ(UNIX_Allow_File_Write("d/moved.txt", FILE_TYPE_DATA, &to), 1);
    Swap_In_The_Link();
    EXPECT_FALSE(UNIX_Rename_Judged(from, to));
    EXPECT_FALSE(UNIX_Remove_Judged(from));
    Swap_Back();
    EXPECT_TRUE(Outside_Untouched());
    // The file inside must have survived as well: neither the failed opens nor the failed rename
    // and remove may have touched it.
    EXPECT_EQ(box.read("d/val.txt"), "inside\n");

    // With nothing swapped the same acts land on the judged files.
    EXPECT_TRUE(UNIX_Rename_Judged(from, to));
    // The rename has moved the file, so the removal is given the new name; afterwards neither name
    // may exist.
    EXPECT_TRUE(UNIX_Remove_Judged(to));
    EXPECT_FALSE(box.exists("d/val.txt") || box.exists("d/moved.txt"));
}

// A hard link is a file of the working directory, whatever other name it has.
TEST_F(Restrictions, AHardLinkInsideIsReadAndWritten)
{
    const Sibling_Dir outside(box);
    std::ofstream(outside.path / "val.txt") << "outside\n";
    // Hard links work only within one file system, which is why the second name is placed beside
    // the sandbox. If the link cannot be made the test stops here, as nothing after it would mean
    // anything.
    ASSERT_EQ(link((outside.path / "val.txt").c_str(), (root / "hard.txt").c_str()), 0);
    fs::current_path(root);
    // The name resolves to a path inside the current directory, because a hard link, unlike a
    // symbolic one, does not lead anywhere else.
    std::unique_ptr<qvx_istream_class> in(QVX_New_IStream("hard.txt", FILE_TYPE_DATA));
    ASSERT_NE(in, nullptr);
    std::string line;
    EXPECT_TRUE(in->getline(line) && line == "outside");
    // The last argument asks for appending, so the first line is kept and the new one follows it.
    std::unique_ptr<qvx_ostream_class> out(QVX_New_OStream("hard.txt", FILE_TYPE_DATA, true));
    ASSERT_NE(out, nullptr);
    *out << "more\n";
    // Closing writes out what is still buffered, so it has to come before the file is read back.
    EXPECT_TRUE(out->close());
    // Read through the other name: finding both lines there shows that the existing inode was
    // extended, not replaced by a new file.
    std::ifstream back(outside.path / "val.txt");
    std::stringstream text;
    text << back.rdbuf();
    EXPECT_EQ(text.str(), "outside\nmore\n");
}

// The same rule as in the direct tests, but judged by a run of the program that names an INI file
// on its command line.
TEST(RestrictionsRun, TheWorkingDirectoryRule)
{
    Sandbox box;
    const Sibling_Dir sibling(box);
    const fs::path root = box.dir();
    box.write("a.ini", PROBE_INI);
    box.write("sub/b.ini", PROBE_INI);
    std::ofstream(sibling.path / "a.ini") << PROBE_INI;
    fs::create_directories(sibling.path / "deep");
    fs::create_directory_symlink(sibling.path, root / "link");
    fs::create_directory_symlink(sibling.path / "deep", root / "deeplink");

    const std::string outside = (sibling.path / "a.ini").string();
    // For a sandbox named box this is "../box", so up + "/sub/b.ini" comes back inside, while up +
    // "x/a.ini" is ../boxx/a.ini in the sibling.
    const std::string up = "../" + root.filename().string();
    const struct
    {
        std::string name;
        bool permitted;
    } cases[] = {
        {"a.ini", true},         {"sub/../a.ini", true}, {up + "/sub/b.ini", true},
        {outside, false},  // the working directory's name is a prefix of this one
        {up + "x/a.ini", false}, {"link/a.ini", false},  {"deeplink/../a.ini", false},
    };
    // All refused names lead to the same file, so one expected message, with its resolved path,
    // serves for each of them.
    for (const auto& [name, permitted] : cases) {
        const Run_Result run = box.run({"+W10", "+H10", name});
        if (permitted) {
            // Both conditions are needed: the message about the bad line shows the file was read,
            // and the absence of "not permitted" shows that no refusal was reported beside it.
            EXPECT_TRUE(Contains(run.err, OPTION_FAILURE)) << name << "\n" << run.err;
            EXPECT_FALSE(Contains(run.err, "not permitted")) << name << "\n" << run.err;
        } else
            EXPECT_TRUE(Contains(run.err, Read_Refusal(outside))) << name << "\n" << run.err;
    }
}

TEST(RestrictionsRun, UserConfigurationFile)
{
    Sandbox box;
    const Sibling_Dir sibling(box);
    box.write("a.ini", PROBE_INI);
    std::ofstream(sibling.path / "a.ini") << PROBE_INI;
    const std::string outside = (sibling.path / "a.ini").string();
    // Both files are named by absolute paths, so the configuration alone decides the outcome and
    // not how the name is written.
    const std::string local = box.path("a.ini").string();

    // An empty file keeps the current directory rule. Forbidding that directory refuses both
    // files, but "read-only" still permits reading everywhere and so outweighs it. An unknown
    // section has no effect even when its value would mean something elsewhere.
    const struct
    {
        const char* configuration;
        bool local_read, outside_read;
    } cases[] = {
        {"", true, false},
        {"[Current Directory Read/Write]\nforbidden\n", false, false},
        {"[Current Directory Read/Write]\r\nforbidden\r\n", false, false},
        {"[Current Directory Read/Write]\nforbidden", false, false},
        {"; local rules\n\n[Current Directory Read/Write]\n;next\nforbidden\n", false, false},
        {"[File I/O Security]\nread-only\n[Current Directory Read/Write]\nforbidden\n", true, true},
        {"[File I/O Security]\r\nnone", true, true},
        {"[Unknown]\nnone\n", true, false},
    };
    for (const auto& [configuration, local_read, outside_read] : cases) {
        box.write("home/.quvix.conf", configuration);
        // Every configuration is tried with both files, since a rule that opens or closes too much
        // would show on just one of them.
        for (const auto& [name, permitted] : {std::pair{local, local_read}, std::pair{outside, outside_read}}) {
            const Run_Result run = box.run({"+W10", "+H10", name});
            if (permitted)
                EXPECT_TRUE(Contains(run.err, OPTION_FAILURE)) << configuration << name << "\n" << run.err;
            else
                EXPECT_TRUE(Contains(run.err, Read_Refusal(name))) << configuration << name << "\n" << run.err;
        }
    }
}

// A pipe or device in the configuration file's place reads as an empty file: the run neither waits for a
// writer nor reads an endless device, and the working directory stays readable as with no rules at all.
TEST(RestrictionsRun, AUserConfigurationThatIsNoFileReadsAsEmpty)
{
    Sandbox box;
    box.write("a.ini", PROBE_INI);
    const std::string local = box.path("a.ini").string();
    const std::string conf = box.path("home/.quvix.conf").string();
    std::vector<std::string> kinds = {"pipe"};
    // Making a device node needs privileges that an ordinary user lacks. This trial decides
    // whether the device case is run, so without them the test still covers the pipe.
    if (mknod(box.path("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        kinds.push_back("device");
    for (const std::string& kind : kinds) {
        // The previous round's pipe has to go first, because mkfifo and mknod fail when the name
        // exists. In the first round there may be nothing to remove, so the error is ignored.
        std::error_code ignored;
        fs::remove(conf, ignored);
        const int made = kind == "pipe" ? mkfifo(conf.c_str(), 0600) : mknod(conf.c_str(), S_IFCHR | 0600, makedev(1, 5));
        ASSERT_EQ(made, 0) << kind;
        // The last argument is a time limit. Opening a pipe that no one writes would wait for
        // good, and the limit turns that into a failed test instead of a hanging one.
        const Run_Result run = box.run({"+W10", "+H10", local}, "", 10);
        EXPECT_FALSE(run.timed_out) << kind;
        EXPECT_TRUE(Contains(run.err, OPTION_FAILURE)) << kind << "\n" << run.err;
    }
}

TEST(RestrictionsRun, WritingTheUserConfigurationIsRefused)
{
    Sandbox box;
    const fs::path root = box.dir();
    // "none" permits all file access, so the refusals below are due to the configuration file's
    // own protection.
    const std::string configuration = "[File I/O Security]\nnone\n";
    box.write("home/.quvix.conf", configuration);
    fs::create_directory_symlink(root / "home", root / "homelink");
    fs::create_hard_link(root / "home/.quvix.conf", root / "hard.ini");
    const std::string conf = (root / "home/.quvix.conf").string();

    // The judged path is what the message shows: four spellings reduce to the one resolved name,
    // while the hard link keeps its own.
    const struct
    {
        std::string name;
        std::string judged;
    } cases[] = {
        {"home/.quvix.conf", conf},
        {"home//.quvix.conf", conf},
        {"homelink/../home/./.quvix.conf", conf},
        {"homelink/.quvix.conf", conf},
        {"hard.ini", (root / "hard.ini").string()},
    };
    for (const auto& [name, judged] : cases) {
        // "+GI" makes the program write its options to the named INI file, which here is the
        // configuration file itself.
        const Run_Result run = box.run({"+W10", "+H10", "+GI" + name});
        EXPECT_EQ(run.exit_code, 1) << name;
        EXPECT_TRUE(Contains(run.err, "Writing to " + judged)) << name << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, " is not permitted.\n")) << name << "\n" << run.err;
        // The hint belongs to refusals that the configuration could lift; this one holds under
        // every setting, so the message must end without it.
        EXPECT_FALSE(Contains(run.err, "Check the configuration")) << name << "\n" << run.err;
        // The content is compared after each run, since a file that was opened for writing before
        // the refusal would already be truncated.
        EXPECT_EQ(box.read("home/.quvix.conf"), configuration) << name;
    }
}

// A link to a file that does not exist yet must be judged by where the new file would appear, and
// a permitted write must create it there.
TEST(RestrictionsRun, WritesLandWhereTheyWereJudged)
{
    Sandbox box;
    const Sibling_Dir sibling(box);
    const fs::path root = box.dir();
    fs::create_symlink(sibling.path / "new.ini", root / "dangling.ini");

    Run_Result run = box.run({"+W10", "+H10", "+GIdangling.ini"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.err, Write_Refusal((sibling.path / "new.ini").string()))) << run.err;
    // The refusal has to come before the open, or an empty file would be left behind.
    EXPECT_FALSE(fs::exists(sibling.path / "new.ini"));

    box.write("home/.quvix.conf", "[File I/O Security]\nnone\n");
    run = box.run({"+W10", "+H10", "+GIdangling.ini"});
    EXPECT_FALSE(Contains(run.err, "not permitted")) << run.err;
    EXPECT_TRUE(fs::exists(sibling.path / "new.ini"));
    // The link is still a link, so the program wrote to its target and did not replace it with a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(root / "dangling.ini"));
}

// Builds a scene line that prints the result of file_exists without decimals, giving "answer 1" or
// "answer 0" in the messages, where the tests look for it.
std::string Exists(const std::string& name)
{
    return "#debug concat(\"answer \", str(file_exists(\"" + name + "\"), 0, 0), \"\\n\")";
}

// A place the scene may not read is judged before anything opens it: what is there, a file, nothing or a
// pipe that no one writes, gives the same answer. Named from the working directory, the answer is the
// refusal; under a library directory the place is passed over, and the search goes on.
TEST(RestrictionsRun, RefusedPlacesAnswerAlikeWhateverTheyHold)
{
    Sandbox box;
    const Sibling_Dir sibling(box);
    std::ofstream(sibling.path / "there.txt") << "1\n";
    // Would print "outside" if it were ever included; the last check of each case looks for that
    // word.
    std::ofstream(sibling.path / "there.inc") << "#debug \"outside\\n\"\n";
    ASSERT_EQ(mkfifo((sibling.path / "pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((sibling.path / "pipe.inc").c_str(), 0600), 0);
    // The permitted file of the same name. Printing "library" shows that the search passed over
    // the sibling's there.inc and went on to the next directory.
    box.write("lib/there.inc", "#debug \"library\\n\"\n");
    const std::string up = "../" + sibling.path.filename().string() + "/";
    const std::string library = "+L" + sibling.path.string();

    // The first five name the place directly and expect a refusal that reads alike for a file,
    // nothing and a pipe. The others find it through a library directory, where it counts as not
    // found: there.txt exists, yet the answer is 0.
    const struct
    {
        std::string scene;
        std::vector<std::string> options;
        std::string expected;  // in the messages
    } cases[] = {
        {Exists(up + "there.txt"), {}, Read_Refusal(sibling.path / "there.txt")},
        {Exists(up + "missing.txt"), {}, Read_Refusal(sibling.path / "missing.txt")},
        {Exists(up + "pipe.txt"), {}, Read_Refusal(sibling.path / "pipe.txt")},
        {"#include \"" + up + "missing.inc\"", {}, Read_Refusal(sibling.path / "missing.inc")},
        {"#include \"" + up + "pipe.inc\"", {}, Read_Refusal(sibling.path / "pipe.inc")},
        {Exists("there.txt"), {library}, "answer 0\n"},
        {Exists("missing.txt"), {library}, "answer 0\n"},
        {Exists("pipe.txt"), {library}, "answer 0\n"},
        {"#include \"there.inc\"", {library, "+Llib"}, "library\n"},
        {"#include \"pipe.inc\"", {library}, "Could not find file 'pipe.inc'"},
    };
    for (const auto& c : cases) {
        box.write("s.qvx", c.scene + "\n");
        std::vector<std::string> arguments = {"+Is.qvx", "-D", "+W8", "+H8", "-F"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // The limit catches a run that opened a pipe before judging its path and now waits for a
        // writer.
        const Run_Result run = box.run(arguments, "", 10);
        EXPECT_FALSE(run.timed_out) << c.scene;
        EXPECT_TRUE(Contains(run.err, c.expected)) << c.scene << "\n" << run.err;
        EXPECT_FALSE(Contains(run.err, "outside")) << c.scene;
    }
}

// Everything the program reads must be a regular file (the scene from standard input aside): a pipe that
// no one writes or an endless device ends the run at once with a message naming it, and file_exists
// answers 0 for it. Each input is tried as a pipe and, where devices can be made, as a device.
TEST(RestrictionsRun, InputsMustBeRegularFiles)
{
    Sandbox box;
    const fs::path root = box.dir();
    // A small complete scene, used for the cases whose input is not named by a scene of their own,
    // and added to those that only load a file in their global settings.
    const std::string object = "sphere { 0, 1 pigment { rgb 1 } } camera { location -5*z look_at 0 }\n";
    box.write("ok.qvx", object);
    std::vector<std::string> kinds = {"pipe"};
    if (mknod(box.path("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        kinds.push_back("device");

    // One case for each route by which a file gets in: includes, text files, images, height
    // fields, fonts, density data, saved photons and radiosity, and the INI, scene and header
    // files named on the command line.
    const struct
    {
        const char* name;
        std::string scene;  // empty: ok.qvx
        std::vector<std::string> options;
    } cases[] = {
        {"x.inc", "#include \"x.inc\"", {}},
        {"x.txt", "#fopen F \"x.txt\" read", {}},
        {"x.png", "plane { y, 0 pigment { image_map { png \"x.png\" } } }", {}},
        {"x.tif", "height_field { tiff \"x.tif\" }", {}},
        {"x.ttf", "text { ttf \"x.ttf\" \"a\" 1, 0 }", {}},
        {"x.df3", "box { 0, 1 pigment { density_file df3 \"x.df3\" } }", {}},
        {"x.ph", "global_settings { photons { count 10 load_file \"x.ph\" } }" + object, {}},
        {"x.rca", "global_settings { radiosity { load_file \"x.rca\" } }" + object, {}},
        {"x.ini", "", {"x.ini"}},
        {"x.qvx", "", {"+Ix.qvx"}},
        {"x.inc", "", {"+HIx.inc"}},
    };
    for (const std::string& kind : kinds) {
        for (const auto& c : cases) {
            std::error_code ignored;
            // The name must be free before the pipe or device is made; x.inc, for example, is used
            // by two cases.
            fs::remove(root / c.name, ignored);
            const int made = kind == "pipe" ? mkfifo(box.path(c.name).c_str(), 0600)
                                            : mknod(box.path(c.name).c_str(), S_IFCHR | 0600, makedev(1, 5));
            ASSERT_EQ(made, 0) << kind << " " << c.name;
            box.write("s.qvx", c.scene.empty() ? object : c.scene + "\n");
            std::vector<std::string> arguments = {"+Is.qvx", "-D", "+W8", "+H8", "-F"};
            // The case's options follow the common ones, so "+Ix.qvx" comes after "+Is.qvx" and
            // the input it names is the one the run reports.
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const Run_Result run = box.run(arguments, "", 10);
            EXPECT_FALSE(run.timed_out) << kind << " " << c.name;
            EXPECT_EQ(run.exit_code, 1) << kind << " " << c.name;
            // The message has to give the full path and the reason, so a run that failed for some
            // other cause does not pass.
            EXPECT_TRUE(Contains(run.err, "Cannot read from " + box.path(c.name).string() +
                                              ": it is not a regular file."))
                << kind << " " << c.name << "\n"
                << run.err;

            // The second run needs the pipe or device still in place, so it comes before the
            // removal at the end of the loop. It asks about the file without reading it and must
            // get 0 instead of waiting.
            box.write("s.qvx", "#debug concat(\"answer \", str(file_exists(\"" + std::string(c.name) +
                                   "\"), 0, 0), \"\\n\")\n");
            const Run_Result probe = box.run({"+Is.qvx", "-D", "+W8", "+H8", "-F"}, "", 10);
            EXPECT_TRUE(Contains(probe.err, "answer 0\n")) << kind << " " << c.name << "\n" << probe.err;
            fs::remove(root / c.name);
        }
    }
}
