// Places to try experimental patterns: three pattern functions and three normal perturbations with the
// signatures the texture code uses. The patterns give plain noise and the perturbations leave the normal
// as it is.
#pragma once

#include "foundation/vector.h"

struct Pattern_Struct;
struct Tnormal_Struct;

double pattern1(const Vector& point, const Pattern_Struct* pattern);
double pattern2(const Vector& point, const Pattern_Struct* pattern);
double pattern3(const Vector& point, const Pattern_Struct* pattern);
void bumpy1(const Vector& point, const Tnormal_Struct* tnormal, Vector& normal);
void bumpy2(const Vector& point, const Tnormal_Struct* tnormal, Vector& normal);
void bumpy3(const Vector& point, const Tnormal_Struct* tnormal, Vector& normal);
