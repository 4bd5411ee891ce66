// The inverse chi-square distribution and the functions it rests on. The adaptive samplers of focal blur
// and media turn a confidence into a variance threshold per sample count with chdtri, once at set-up.
#pragma once

// The x for which the chi-square tail with df degrees of freedom beyond x has area y. Needs 0 <= y <= 1
// and df >= 1, else fatal "Illegal values fd=%f and y=%f in chdtri().".
double chdtri(double df, double y);

// The x with igamc(a, x) = y0, by Newton's method.
double igami(double a, double y0);
// The regularised incomplete gamma integral and its complement.
double igam(double a, double x);
double igamc(double a, double x);
// ln |Gamma(x)|; the sign of Gamma(x) is left in sgngam. Poles give the overflow value.
double lgam(double x);
extern int sgngam;
// The inverse of the standard normal distribution function.
double ndtri(double y);
