// The random streams of `seed` and `rand`: independent 32-bit generators, each reproducible from its seed,
// that live for one parse. Nothing else draws from them.
#include <climits>

#include "foundation/qvx_mem.h"
#include "parser/express.h"

uint32_t* next_rand = nullptr;
int Number_Of_Random_Generators = 0;

namespace {

constexpr uint32_t RAND_MULTIPLIER = 1812433253u;
constexpr uint32_t RAND_INCREMENT = 12345u;
constexpr double RAND_SCALE = 1.0 / 4294967295.0;  // so that both ends of [0, 1] are reached

}  // namespace

int stream_seed(int seed)
{
    if (Number_Of_Random_Generators == INT_MAX)
        MAError("random number generator", SIZE_MAX);
    const size_t count = static_cast<size_t>(Number_Of_Random_Generators) + 1;
    if (count > SIZE_MAX / sizeof(uint32_t))
        MAError("random number generator", SIZE_MAX);
    next_rand = static_cast<uint32_t*>(
        qvx_realloc(next_rand, count * sizeof(uint32_t), __FILE__, __LINE__, "random number generator"));
    next_rand[count - 1] = static_cast<uint32_t>(seed);
    return Number_Of_Random_Generators++;
}

double stream_rand(int index)
{
    uint32_t& state = next_rand[index];
    state = state * RAND_MULTIPLIER + RAND_INCREMENT;
    return state * RAND_SCALE;
}

void Init_Random_Generators()
{
    Destroy_Random_Generators();
}

void Destroy_Random_Generators()
{
    if (next_rand != nullptr)
        qvx_free(next_rand, __FILE__, __LINE__);
    next_rand = nullptr;
    Number_Of_Random_Generators = 0;
}
