// Smooth randomness: lattice noise with its three generators, vector noise, the gradient noise of
// generator 3, turbulence sums, the two periodic waves, the per-frame tables they read, and the one
// portable random stream of the whole program.
#pragma once

#include <cstdint>

#include "foundation/vector.h"

struct Pattern_Struct;
struct Turb_Struct;

// The shared stream: state = state x 1812433253 + 12345 (mod 2^32); values 0..32767. Code that reseeds it
// for a local purpose saves the state with QVX_GET_OLD_RAND and gives it back with QVX_SRAND.
extern uint32_t qvx_rand_state;

inline int QVX_RAND()
{
    qvx_rand_state = qvx_rand_state * 1812433253u + 12345u;
    return static_cast<int>((qvx_rand_state >> 16) & 0x7FFF);
}

inline void QVX_SRAND(uint32_t seed)
{
    qvx_rand_state = seed;
}

inline uint32_t QVX_GET_OLD_RAND()
{
    return qvx_rand_state;
}

inline constexpr int HASH_TABLE_SIZE = 8192;   // a permutation of 0..4095, stored twice
inline constexpr int RTABLE_SIZE = 534;        // 267 values; each odd entry is half the even one before it
inline constexpr int SOLID_TABLE_SIZE = 4098;  // 2048 entries and the first 2050 again
inline constexpr int DEFAULT_NUMBER_OF_WAVES = 10;

extern unsigned short hashTable[HASH_TABLE_SIZE];

// The first three draws of the stream after QVX_SRAND(seed), each divided by 32767, for every seed of the
// hash table: the jittered cell points of crackle and facets, the cells value and the uncertain black hole
// read them here instead of reseeding the stream.
inline constexpr int CELL_SEEDS = 4096;
const Vector& Cell_Jitter(int seed);
extern double RTable[RTABLE_SIZE];
extern int NoisePermutation[SOLID_TABLE_SIZE];
extern Vector NoiseGradients[SOLID_TABLE_SIZE];

// Wave sources of the waves and ripples patterns; the tables hold Number_Of_Waves entries while they exist.
extern int Number_Of_Waves;
extern Vector* Wave_Sources;
extern double* frequency;

// Builds every table from fixed seeds; at the start of each frame, before parsing.
void Initialize_Noise();
// Frees the wave tables; harmless when they are already gone.
void Free_Noise_Tables();
// The scene's number_of_waves: sets the count and, while the tables exist, rebuilds both wave tables at once
// from the stream state that the frame's table build reached before them. The live stream is left alone.
// A count below 1 counts as 1 (the parser warns).
void Set_Number_Of_Waves(int count);

// Lattice noise in [0, 1]. The generator comes from the pattern's generator bits, else from the options.
double Noise(const Vector& EPoint, const Pattern_Struct* TPat);
// Vector lattice noise, components roughly in [-1, 1].
void DNoise(Vector& result, const Vector& EPoint);
// Gradient noise of generator 3, roughly in [-1, 1], and its vector form.
double SolidNoise(const Vector& EPoint);
void SolidDNoise(const Vector& EPoint, Vector& result);

// Fractal sums over the octaves of a turbulence record; not clamped.
double Turbulence(const Vector& EPoint, const Turb_Struct* Turb, const Pattern_Struct* TPat);
void DTurbulence(Vector& result, const Vector& EPoint, const Turb_Struct* Turb);

// The mathematical floor, kept off libm on the hot path; exact for every double. Values of 2^52 and more
// are whole numbers already and come back as they are, like infinities and NaN.
inline double Floor(double x)
{
    constexpr double WHOLE_LIMIT = 4503599627370496.0;  // 2^52
    if (!(x < WHOLE_LIMIT && x > -WHOLE_LIMIT))
        return x;
    const double whole = static_cast<double>(static_cast<int64_t>(x));
    return whole > x ? whole - 1.0 : whole;
}

// sin(2 pi x) with the argument reduced to one period.
double cycloidal(double x);
// 0 at whole numbers, 1 halfway between, linear in between.
double Triangle_Wave(double x);
