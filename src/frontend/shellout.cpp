// The configured shell commands: expanding their substitutions, running them when the configuration allows
// it, and acting on the return action of a command that failed.
#include "frontend/shellout.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/userio.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "parser/frame.h"

namespace {

const char* const Shell_Point_Names[MAX_SHELLS] = {"pre-scene",  "pre-frame",  "post-frame",
                                                   "post-scene", "user about", "fatal error"};

bool Shellout_Running = false;  // a command is being expanded and run; a nested call runs nothing

// Each value reaches the shell as a positional parameter of its own, in this order, and the command text
// refers to it where its "%" code stood: the shell never parses a value, whatever the value holds.
constexpr const char* SUBSTITUTION_LETTERS = "opsnkhw";

// Where the shell stands in the command text. Command substitutions, backquotes, parameter and arithmetic
// expansions open a context of their own, so they are kept on a stack.
class Shell_Lexer
{
public:
    Shell_Lexer() { contexts.push_back({SCRIPT, false, 0}); }

    void Take(const std::string& text, size_t& i)
    {
        const char c = text[i];
        if (escaped) {
            escaped = false;
            return;
        }
        if (c == '`' && Close_Backquote())
            return;
        Context& top = contexts.back();
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (top.kind) {
        case SINGLE:
            if (c == '\'')
                contexts.pop_back();
            return;
        case SCRIPT:
        case BACKQUOTE:
        case PARAMETER:
            if (c == '\'' && !(top.kind == PARAMETER && top.in_double)) {
                contexts.push_back({SINGLE, false, 0});
                return;
            }
            if (c == '"') {
                contexts.push_back({DOUBLE, true, 0});
                return;
            }
            if (top.kind == SCRIPT && top.depth >= 0) {
                if (c == '(')
                    top.depth++;
                else if (c == ')' && top.depth-- == 0 && contexts.size() > 1) {
                    contexts.pop_back();
                    return;
                }
            }
            if (top.kind == PARAMETER && c == '}') {
                contexts.pop_back();
                return;
            }
            break;
        case DOUBLE:
            if (c == '"') {
                contexts.pop_back();
                return;
            }
            break;
        case ARITHMETIC:
            if (c == '(')
                top.depth++;
            else if (c == ')' && top.depth-- == 0) {
                contexts.pop_back();
                if (next == ')')
                    i++;
                return;
            }
            break;
        }
        if (c == '\\') {
            escaped = true;
        } else if (c == '`') {
            contexts.push_back({BACKQUOTE, false, -1});
        } else if (c == '$' && next == '(') {
            const bool arithmetic = i + 2 < text.size() && text[i + 2] == '(';
            i += arithmetic ? 2 : 1;
            contexts.push_back(arithmetic ? Context{ARITHMETIC, true, 0} : Context{SCRIPT, false, 0});
        } else if (c == '$' && next == '{') {
            i++;
            contexts.push_back({PARAMETER, top.in_double, 0});
        }
    }

    // A reference to parameter `number` that gives its value as one word of data at this point.
    std::string Reference(int number)
    {
        const std::string parameter = "${" + std::to_string(number) + "}";
        // A backslash just before the code would act on the reference; with a newline it vanishes.
        std::string text = escaped ? "\n" : "";
        escaped = false;
        const Context& top = contexts.back();
        if (top.kind == SINGLE)
            text += "'\"" + parameter + "\"'";
        else if (top.in_double)
            text += parameter;
        else
            text += '"' + parameter + '"';
        return text;
    }

private:
    enum Kind
    {
        SCRIPT,      // commands: the top level and $(...); depth counts open parentheses
        BACKQUOTE,   // commands between backquotes
        SINGLE,      // inside single quotes: nothing is expanded
        DOUBLE,      // inside double quotes
        PARAMETER,   // ${...}
        ARITHMETIC,  // $((...)); depth counts open parentheses
    };
    struct Context
    {
        Kind kind;
        bool in_double;  // a reference here is not split into words, so it needs no quotes of its own
        int depth;       // open parentheses; -1 where a parenthesis ends nothing
    };
    std::vector<Context> contexts;

    // The shell ends backquoted commands at the next backquote that is not escaped, whatever quotes stand
    // in between.
    bool Close_Backquote()
    {
        for (size_t level = contexts.size(); level-- > 1;) {
            if (contexts[level].kind == BACKQUOTE) {
                contexts.resize(level);
                return true;
            }
        }
        return false;
    }
    bool escaped = false;  // the last character was a backslash that acts on the next one
};

std::string Substitution(char letter)
{
    switch (letter) {
    case 'o':
    case 'O':
        return opts.Output_Numbered_Name;
    case 'p':
    case 'P':
        return opts.Output_Path;
    case 's':
    case 'S':
        return opts.Scene_Name;
    case 'n':
    case 'N':
        return Format_Text("%d", opts.Frame_Number);
    case 'k':
    case 'K':
        return Format_Text("%f", opts.Clock);
    case 'h':
    case 'H':
        return Format_Text("%d", Frame.Image_Height);
    case 'w':
    case 'W':
        return Format_Text("%d", Frame.Image_Width);
    default:
        return {};
    }
}

bool Is_Substitution(char letter)
{
    return letter != '\0' && std::strchr("oOpPsSnNkKhHwW", letter) != nullptr;
}

// The command as a script that refers to the values of its substitutions; a "%" with any other letter, or
// standing last, gives nothing.
std::string Expand_Command(const std::string& command)
{
    std::string script;
    Shell_Lexer lexer;
    for (size_t i = 0; i < command.size(); i++) {
        if (command[i] != '%') {
            const size_t from = i;
            lexer.Take(command, i);
            script.append(command, from, i + 1 - from);
            continue;
        }
        const char letter = i + 1 < command.size() ? command[++i] : '\0';
        if (letter == '%') {
            script += '%';
        } else if (Is_Substitution(letter)) {
            const char* found = std::strchr(SUBSTITUTION_LETTERS, std::tolower(static_cast<unsigned char>(letter)));
            script += lexer.Reference(static_cast<int>(found - SUBSTITUTION_LETTERS) + 1);
        }
    }
    return script;
}

[[noreturn]] void Force_User_Abort()
{
    Stop_Flag = 1;
    quvix_exit(2);
}

}  // namespace

void init_shellouts()
{
    for (shelldata& shell : opts.Shellouts) {
        shell.Return_Action = SHELL_RETURN_IGNORE;
        shell.Act_On_Success = 0;
        shell.Command.clear();
    }
}

int qvx_shellout(shelltype type)
{
    if (type < 0 || type >= MAX_SHELLS || Shellout_Running)
        return 0;
    const shelldata& shell = opts.Shellouts[type];
    if (shell.Command.empty())
        return 0;

    Shellout_Running = true;
    Status_Info("\nPerforming %s shell-out command", Shell_Point_Names[type]);
    const std::string script = Expand_Command(shell.Command);
    std::vector<std::string> values;
    for (const char* letter = SUBSTITUTION_LETTERS; *letter != '\0'; letter++)
        values.push_back(Substitution(*letter));
    const int status = UNIX_System(script.c_str(), values);
    Shellout_Running = false;

    if (status == 0)
        return 0;
    const int action = shell.Return_Action;
    if (type == SHELLOUT_USER_ABORT || type == SHELLOUT_FATAL_ERROR)
        return action;

    switch (action) {
    case SHELL_RETURN_QUIT:
        quvix_exit(0);
    case SHELL_RETURN_USER_ABORT:
        Force_User_Abort();
    case SHELL_RETURN_FATAL:
        Error("Fatal error returned from shellout command.");
    default:
        return action;
    }
}
