// The tokenizer. Until scenes can be read there is nothing to start or shut down.
#include "parser/tokenize.h"

void pre_init_tokenizer()
{
}

void Terminate_Tokenizer()
{
}

void Where_Error(const char*)
{
}

void Where_Warning(const char*)
{
}
