// The tokenizer's entry points that the rest of the program calls: start-up, shut-down on a fatal error,
// and the scene position shown with errors and warnings.
#pragma once

void pre_init_tokenizer();
void Terminate_Tokenizer();  // accepts a tokenizer never started or already shut
void Where_Error(const char* argument);
void Where_Warning(const char* argument);
