// The configured shell commands: expanding their substitutions, running them when the configuration allows
// it, and acting on the return action of a command that failed.
#include "frontend/shellout.h"

#include <cstring>
#include <string>

#include "foundation/userio.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "parser/frame.h"

namespace {

const char* const Shell_Point_Names[MAX_SHELLS] = {"pre-scene",  "pre-frame",  "post-frame",
                                                   "post-scene", "user about", "fatal error"};

bool Shellout_Running = false;  // a command is being expanded and run; a nested call runs nothing

// Where the shell stands in the command text: the quoting decides how a substituted value is kept as data.
struct Shell_Lexer
{
    enum Quoting
    {
        BARE,
        SINGLE,
        DOUBLE,
    } quoting = BARE;
    bool escaped = false;  // the last character was a backslash that acts on the next one

    void Take(char c)
    {
        if (escaped) {
            escaped = false;
            return;
        }
        switch (quoting) {
        case BARE:
            if (c == '\\')
                escaped = true;
            else if (c == '\'')
                quoting = SINGLE;
            else if (c == '"')
                quoting = DOUBLE;
            break;
        case SINGLE:
            if (c == '\'')
                quoting = BARE;
            break;
        case DOUBLE:
            if (c == '\\')
                escaped = true;
            else if (c == '"')
                quoting = BARE;
            break;
        }
    }
};

// A value of these characters means the same to the shell wherever it stands, so it is pasted as it is.
bool Is_Plain_Word(const std::string& value)
{
    constexpr const char* plain = "_./+,:@=-";
    for (const char c : value) {
        const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter_or_digit && std::strchr(plain, c) == nullptr)
            return false;
    }
    return true;
}

// The value as one piece of data at this point of the command, and the quoting back as it was after it.
std::string Quoted_Value(const std::string& value, const Shell_Lexer& lexer)
{
    if (Is_Plain_Word(value))
        return value;

    // A backslash just before the substitution would act on the quoting; a backslash and a newline
    // together vanish, so it is given that newline.
    std::string text = lexer.escaped ? "\n" : "";
    switch (lexer.quoting) {
    case Shell_Lexer::BARE:
    case Shell_Lexer::SINGLE:
        if (lexer.quoting == Shell_Lexer::BARE)
            text += '\'';
        for (const char c : value) {
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        if (lexer.quoting == Shell_Lexer::BARE)
            text += '\'';
        break;
    case Shell_Lexer::DOUBLE:
        for (const char c : value) {
            if (c == '\\' || c == '$' || c == '`' || c == '"')
                text += '\\';
            text += c;
        }
        break;
    }
    return text;
}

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

// The command with its substitutions; a "%" with any other letter, or standing last, gives nothing.
std::string Expand_Command(const std::string& command)
{
    std::string expanded;
    Shell_Lexer lexer;
    for (size_t i = 0; i < command.size(); i++) {
        const char c = command[i];
        if (c != '%') {
            expanded += c;
            lexer.Take(c);
            continue;
        }
        const char letter = i + 1 < command.size() ? command[++i] : '\0';
        if (letter == '%') {
            expanded += '%';
            lexer.Take('%');
        } else if (Is_Substitution(letter)) {
            expanded += Quoted_Value(Substitution(letter), lexer);
            lexer.escaped = false;
        }
    }
    return expanded;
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
    const std::string command = Expand_Command(shell.Command);
    const int status = UNIX_System(command.c_str());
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
