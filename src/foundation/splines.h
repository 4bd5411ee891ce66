// The splines of the scene language: (parameter, value) entries sorted by parameter, values of up to five
// components, evaluated as linear, quadratic, natural cubic or cubic (Catmull-Rom) curves, with a
// one-point cache of the last result.
#pragma once

constexpr int SPLINE_LINEAR = 1;
constexpr int SPLINE_QUADRATIC = 2;
constexpr int SPLINE_NATURAL = 3;
constexpr int SPLINE_CUBIC = 4;

constexpr int SPLINE_TERMS = 5;

struct Spline_Entry
{
    double Parameter;
    double Values[SPLINE_TERMS];
    double Cubic_Coeffs[SPLINE_TERMS];  // the natural spline's second derivatives here
};

struct Spline_Struct
{
    int Spline_Entry_Count;
    int Spline_Type;
    int Spline_Capacity;
    Spline_Entry* Spline_Entries;  // owned
    int Coeffs_Computed;
    int Terms;
    char Cache_Valid;
    int Cache_Type;
    double Cache_Parameter;
    double Cache_Values[SPLINE_TERMS];
};

Spline_Struct* Create_Spline(int type);
void Insert_Spline_Entry(Spline_Struct* spline, double parameter, const double values[SPLINE_TERMS]);
// Writes the five components at `parameter` and the spline's Terms; returns the first component.
double Get_Spline_Val(Spline_Struct* spline, double parameter, double values[SPLINE_TERMS], int* terms);
Spline_Struct* Copy_Spline(const Spline_Struct* spline);
void Destroy_Spline(Spline_Struct* spline);  // null allowed
