// The built-in benchmark: a fixed scene and the INI file that renders it, which can be written out so
// that a user can time the renderer on the same workload everywhere. No switch reaches it.
#pragma once

// Writes the scene and the INI file under the given names, each checked against the write restrictions;
// 1 when both were written completely, else 0.
int Write_Benchmark_File(const char* scene_file, const char* ini_file);
int Get_Benchmark_Version();  // 258

extern const char* const Benchmark_File;     // the scene
extern const char* const Benchmark_Options;  // the INI text
