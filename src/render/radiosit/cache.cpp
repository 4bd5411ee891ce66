// The radiosity work of a frame: the start, which loads the samples of a load file and of the cache file
// of an interrupted render and opens the cache for writing, and the end, which removes or keeps the cache,
// writes the save file and frees the tree.
#include <cstdio>
#include <string>

#include "foundation/file_qvx.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/octree.h"
#include "render/radiosit.h"

std::FILE* ot_fd = nullptr;

namespace {

bool Initialized_This_Frame = false;

std::string Cache_Name()
{
    return opts.Scene_Name + ".rca";
}

void Close_Cache()
{
    if (ot_fd != nullptr)
        std::fclose(ot_fd);
    ot_fd = nullptr;
}

// Reads a radiosity file into the tree: 0 when it cannot be opened, -1 when it was opened but not read,
// 1 when read.
int Read_Radiosity_File(const std::string& name)
{
    std::string path;
    UNIX_Allow_File_Read(name.c_str(), FILE_TYPE_RADIOSITY, &path);
    std::FILE* file = UNIX_Fopen_Judged(path, "r");
    if (file == nullptr)
        return 0;
    const bool read = ot_read_file(file);
    std::fclose(file);
    return read ? 1 : -1;
}

void Remove_Cache()
{
    std::string path;
    const std::string name = Cache_Name();
    UNIX_Allow_File_Write(name.c_str(), FILE_TYPE_RADIOSITY, &path);
    UNIX_Remove_Judged(path);
}

}  // namespace

bool Initialize_Radiosity_Code()
{
    if (!opts.Radiosity_Enabled)
        return true;
    Initialized_This_Frame = true;
    bool ok = true;
    opts.Radiosity_Preview_Done = 0;
    ra_gather_count = ra_reuse_count = 0;
    if (opts.Radiosity_Distance_Maximum == 0.0 && Frame.Camera != nullptr)
        opts.Radiosity_Distance_Maximum = 0.2 * Length(Frame.Camera->Location - Frame.Camera->Look_At);

    Close_Cache();
    opts.Radiosity_Saved_Error_Bound = opts.Radiosity_Error_Bound;

    if (!opts.Radiosity_Load_File.empty()) {
        if (Read_Radiosity_File(opts.Radiosity_Load_File) < 0)
            ok = false;
        opts.Radiosity_Load_File.clear();
    }

    bool cache_read = false;
    if (((opts.Options & CONTINUE_TRACE_FLAG) && opts.Radiosity_Cache_Read_On_Continue) ||
        opts.Radiosity_Cache_Always_Read) {
        const int result = Read_Radiosity_File(Cache_Name());
        cache_read = result > 0;
        if (result < 0)
            ok = false;
    } else {
        Remove_Cache();
    }

    if (opts.Radiosity_Cache_Save_While_Tracing) {
        std::string path;
        const std::string name = Cache_Name();
        UNIX_Allow_File_Write(name.c_str(), FILE_TYPE_RADIOSITY, &path);
        ot_fd = UNIX_Fopen_Judged(path, cache_read ? "a" : "w");
        if (ot_fd == nullptr)
            ok = false;
    }
    return ok;
}

bool Deinitialize_Radiosity_Code()
{
    // Only a frame that set the cache up may take it down: after a parse error, or a second time from the
    // close-down, neither the cache of an interrupted render nor a save file is touched.
    if (!opts.Radiosity_Enabled || !Initialized_This_Frame) {
        ot_free_tree(&ot_root);
        return true;
    }
    Initialized_This_Frame = false;
    bool ok = true;
    if (ot_fd != nullptr && (std::fflush(ot_fd) != 0 || std::ferror(ot_fd)))
        ok = false;
    Close_Cache();

    if (opts.Radiosity_Cache_Save_While_Tracing && !opts.Radiosity_Cache_Keep_Always &&
        !(Stop_Flag != 0 && opts.Radiosity_Cache_Keep_On_Abort))
        Remove_Cache();

    if (!opts.Radiosity_Save_File.empty()) {
        std::string path;
        UNIX_Allow_File_Write(opts.Radiosity_Save_File.c_str(), FILE_TYPE_RADIOSITY, &path);
        std::FILE* file = UNIX_Fopen_Judged(path, "w");
        bool saved = ot_save_tree(ot_root, file);
        if (file != nullptr)
            saved = std::fclose(file) == 0 && saved;
        ok = ok && saved;
        opts.Radiosity_Save_File.clear();
    }
    ot_free_tree(&ot_root);
    return ok;
}
