// The program's entry.
#include "frontend/quvix.h"

int main(int argc, char** argv)
{
    return quvix_main(argc, argv);
}
