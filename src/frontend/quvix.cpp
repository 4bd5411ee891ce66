// The program's entry with its help dispatch, start-up, the run from options to frame loop, and the one
// release of everything at the end, whether the run ends normally, on a fatal error or on a user abort.
#include "frontend/quvix.h"
#include "render/photons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "frontend/optin.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/qvxmsend.h"
#include "frontend/qvxmsrec.h"
#include "frontend/shellout.h"
#include "frontend/unix.h"
#include "function/fnqvxfpu.h"
#include "imagefile/renderio.h"
#include "parser/express.h"
#include "parser/frame.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "render/atmosph.h"
#include "render/histogram.h"
#include "render/lbuffer.h"
#include "render/lighting.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "render/stereo.h"
#include "render/vbuffer.h"
#include "render/vlbuffer.h"
#include "shapes/blob.h"
#include "shapes/fractal.h"
#include "shapes/mesh.h"
#include "shapes/truetype.h"
#include "texture/noise.h"
#include "texture/pigment.h"

int Stage = STAGE_FATAL_INIT;

const Stage_Name_Struct Stage_Names[STAGE_COUNT] = {
    {STAGE_FATAL_INIT, "Fatal Init Error"},
    {STAGE_STARTUP, "Startup Error"},
    {STAGE_BANNER, "Banner Error"},
    {STAGE_INIT, "Init Error"},
    {STAGE_ENVIRONMENT, "Environment Error"},
    {STAGE_COMMAND_LINE, "Command Line Error"},
    {STAGE_FILE_INIT, "File Init Error"},
    {STAGE_PARSE, "Parse Error"},
    {STAGE_CONTINUE_TRACE, "Continue Trace Error"},
    {STAGE_RENDERING, "Rendering Error"},
    {STAGE_SHUTDOWN, "Shutdown Error"},
    {STAGE_INI_FILE, "INI File Error"},
    {STAGE_CLEANUP_PARSE, "Cleanup Parse Error"},
    {STAGE_SLAB_BUILDING, "Slab Building Error"},
    {STAGE_PARSER_INIT, "Scene File Parser Initialization Error"},
    {STAGE_INCLUDE, "Parse Error"},
    {STAGE_FOUND_INSTEAD, "Parse Error"},
};

int pre_init_flag = 0;
int Cooperate_Render_Flag = 0;
int closed_flag = 0;
volatile std::sig_atomic_t Stop_Flag = 0;

namespace {

bool Exit_Started = false;      // quvix_exit is under way; a second entry ends the process at once
bool Stream_File_Lost = false;  // a text stream's file could not take all that was written to it

// Nothing that the program wrote may be lost without the exit code saying so.
bool Standard_Output_Failed()
{
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    return out_failed || err_failed;
}

int Final_Code(int code)
{
    const bool lost = Standard_Output_Failed() || Stream_File_Lost;
    return lost && code == 0 ? 1 : code;
}

bool Is_Help_Switch(const char* argument)
{
    for (const char* help : {"-h", "-?", "--help", "-help"}) {
        if (qvx_stricmp(argument, help) == 0)
            return true;
    }
    return false;
}

// The screen number a help argument names; any character outside 0 to 7 makes Usage show the credits.
int Screen_Number(char letter)
{
    return static_cast<unsigned char>(letter) - '0';
}

void Install_Receive_Handlers()
{
    const struct
    {
        QVXMSReceiveHandler handler;
        uint32_t message_class;
        uint32_t identifier;
    } handlers[] = {
        {Receive_RenderOptions, Four_CC("Ctrl"), Four_CC("ROpt")},
        {Receive_RenderAll, Four_CC("Ctrl"), Four_CC("RAll")},
        {Receive_RenderArea, Four_CC("Ctrl"), Four_CC("RAre")},
        {Receive_RenderStop, Four_CC("Ctrl"), Four_CC("RSto")},
        {Receive_ReadINIFile, Four_CC("IniO"), Four_CC("RIni")},
        {Receive_WriteINIFile, Four_CC("IniO"), Four_CC("WIni")},
    };
    int result = QVXMS_OK;
    for (const auto& [handler, message_class, identifier] : handlers) {
        result = QVXMS_InstallReceiver(handler, message_class, identifier);
        if (result != QVXMS_OK)
            break;  // each only when every earlier one succeeded
    }
    QVXMS_AssertFunction(result == QVXMS_OK, "Installing QVXMS receive handler functions failed.", __FILE__, __LINE__);
}

// Every argument in order goes into one options object, which is then received into `opts`.
void Receive_Command_Line(int argc, char** argv)
{
    Stage = STAGE_COMMAND_LINE;
    QVXMSData object{};
    const int created = QVXMSObject_New(&object, Four_CC("ROpt"));
    if (created != QVXMS_OK) {
        QVXMS_AssertFunction(0, "QVXMSObject_New failed, cannot read command line.", __FILE__, __LINE__);
        quvix_exit(created);
    }

    for (int i = 1; i < argc; i++) {
        if (quvix_addoptionline2object(argv[i], &object) != 0) {
            QVXMSObject_Delete(&object);
            Error("Problem with command line or INI file.");
        }
    }

    Stage = STAGE_INI_FILE;
    const int received = Receive_RenderOptions(&object, nullptr, 0);
    QVXMSObject_Delete(&object);
    // A window without pixels would reach divisions and allocations of size zero.
    if (received != 0 || Frame.Image_Width <= 0 || Frame.Image_Height <= 0)
        Error("Problem processing render options.");
}

}  // namespace

int quvix_main(int argc, char** argv)
{
    if (argc <= 1 || (argc == 2 && Is_Help_Switch(argv[1]))) {
        Init_Text_Streams();  // help comes before quvix_init
        Print_Help_Screens();
        return Final_Code(0);
    }
    if (argc == 2) {
        const char* argument = argv[1];
        if (argument[0] == '-' && argument[1] == '?') {
            Init_Text_Streams();
            Usage(Screen_Number(argument[2]), 0);
            return Final_Code(0);
        }
        if (std::strlen(argument) == 6 && qvx_stricmp(std::string(argument + 1, 4).c_str(), "help") == 0) {
            Init_Text_Streams();
            Usage(Screen_Number(argument[5]), 0);
            return Final_Code(0);
        }
    }

    quvix_init();
    const int result = quvix_render(argc, argv);
    quvix_terminate();
    return Final_Code(result);
}

void quvix_init()
{
    Stage = STAGE_FATAL_INIT;
    if (pre_init_flag == 0) {
        QVXMS_Initialize(nullptr);
        Cooperate_Render_Flag = 0;
        Install_Receive_Handlers();
        Send_InitInfo();
    }
    mem_init();
    Init_Text_Streams();
    init_shellouts();
    pre_init_tokenizer();
    pre_init_flag = 1234;
}

int quvix_render(int argc, char** argv)
{
    quvix_init();

    Stage = STAGE_STARTUP;
    UNIX_init_quvix(&argc, &argv);

    Stage = STAGE_BANNER;
    Print_Credits();

    init_vars();
    Cooperate_Render_Flag = 1;

    Stage = STAGE_ENVIRONMENT;
    UNIX_Process_Env();
    Stage = STAGE_INI_FILE;
    UNIX_Process_Quvix_Ini();

    Receive_Command_Line(argc, argv);

    fix_up_scene_name();
    Open_Text_Streams();
    Write_INI_File();
    fix_up_animation_values();
    fix_up_rendering_window();
    init_output_file_handle();
    Print_Options();
    Send_RenderOptions();

    FrameLoop();

    Do_Cooperate(0);
    close_all();
    mem_release_all();
    Send_RenderDone();
    return 0;
}

void quvix_terminate()
{
    close_all();
    mem_release_all();
    if (UNIX_finish_quvix != nullptr)
        UNIX_finish_quvix();
}

void quvix_exit(int code)
{
    // An error raised while the program already ends (in a release call, say) has been written by then;
    // going round again would run the shell commands and the releases a second time.
    if (Exit_Started) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
    Exit_Started = true;

    if (Stop_Flag != 0) {
        Render_Info("\nAborting render...\n");
        if (qvx_shellout(SHELLOUT_USER_ABORT) == SHELL_RETURN_FATAL)
            PossibleError("Fatal error in User_Abort_Command.");
        else
            Status_Info("\nUser abort.\n");
    }
    init_shellouts();  // from here on no configured command runs, whatever fails

    if (Stage == STAGE_PARSE)
        Terminate_Tokenizer();

    Do_Cooperate(0);
    pre_init_flag = 1;
    Cooperate_Render_Flag = 3;

    close_all();
    mem_release_all();
    if (UNIX_finish_quvix != nullptr)
        UNIX_finish_quvix();
    std::exit(Final_Code(code));
}

void init_vars()
{
    Stage = STAGE_INIT;
    const int abort_countdown = Abort_Test_Every;
    Set_Default_Options();
    opts.Test_Abort_Count = abort_countdown;  // the countdown of the user-abort poll
    Abort_Test_Every = 1;

    Display_Started = 0;
    Output_File = nullptr;
    Stop_Flag = 0;
    closed_flag = 0;

    Frame.Image_Height = 100;
    Frame.Image_Width = 100;
    Frame.Output_Width = 0;

    Root_Object = nullptr;
    free_istack = nullptr;
    Number_of_istacks = 0;
    Max_Intersections = 64;

    Current_Line_Number = 0;
    Highest_Trace_Level = 0;
    Trace_Level = 0;
    Radiosity_Trace_Level = 1;
    warpNormalTextures = 0;
    disp_elem = 0;
    disp_nelems = 0;

    init_statistics(stats);
    init_statistics(totalstats);
    tparse = tparse_frame = tparse_total = 0.0;
    tphoton = tphoton_frame = tphoton_total = 0.0;
    trender = trender_frame = trender_total = 0.0;

    Experimental_Flag = 0;
    Make_Pigment_Entries();

    Num_Echo_Lines = 5;
    Echo_Line_Length = 180;
}

void close_all()
{
    if (closed_flag != 0)
        return;
    closed_flag = 1;  // first: an error inside a release call must not start the release again

    destroy_output_file_handle();

    for (std::string& path : opts.Library_Paths)
        path.clear();
    opts.Library_Path_Count = 0;

    Terminate_Renderer();
    destroy_histogram();
    Destroy_Light_Buffers();
    Destroy_Vista_Buffer();
    Deinitialize_VLBuffer_Code();
    Deinitialize_Stereo_Tracing_Code();
    Destroy_Bounding_Slabs();
    Destroy_Random_Generators();
    Free_Noise_Tables();
    FreeBacktraceEverything();
    Deinitialize_Atmosphere_Code();
    Deinitialize_BBox_Code();
    Deinitialize_Lighting_Code();
    Destroy_Blob_Queue();
    Deinitialize_Mesh_Code();
    Deinitialize_Radiosity_Code();
    Destroy_Frame();
    QVXFPU_Terminate();
    FreeFontInfo();
    Free_Iteration_Stack();
    Destroy_IStacks();

    if ((opts.Options & DISPLAY_FLAG) != 0 && Display_Started != 0 && UNIX_display_close != nullptr)
        UNIX_display_close();

    if (opts.Declared_Constants.Value_Ptr != nullptr)
        QVXMSAttrList_Delete(&opts.Declared_Constants);

    init_shellouts();
    if (!Destroy_Text_Streams())
        Stream_File_Lost = true;
    Init_Text_Streams();
}

void Do_Cooperate(int) {}
