// The pattern and normal test hooks.
#include "frontend/txttest.h"

#include "texture/noise.h"

double pattern1(const Vector& point, const Pattern_Struct* pattern)
{
    return Noise(point, pattern);
}

double pattern2(const Vector& point, const Pattern_Struct* pattern)
{
    return Noise(point, pattern);
}

double pattern3(const Vector& point, const Pattern_Struct* pattern)
{
    return Noise(point, pattern);
}

void bumpy1(const Vector&, const Tnormal_Struct*, Vector&) {}
void bumpy2(const Vector&, const Tnormal_Struct*, Vector&) {}
void bumpy3(const Vector&, const Tnormal_Struct*, Vector&) {}
