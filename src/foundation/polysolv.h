// Real roots of polynomials in one variable, for the shapes that meet a ray or find a turning point by
// solving one: closed forms up to order 4, and Sturm-sequence isolation with false position and bisection
// for higher orders, on request, or for badly scaled quartics. Nothing here allocates.
#pragma once

inline constexpr int MAX_POLYNOMIAL_ORDER = 15;  // the highest order Solve_Polynomial takes

// One polynomial of a Sturm sequence, lowest power first: coef[i] multiplies x^i. Only coef[0 ... ord]
// are ever set or read.
struct p
{
    int ord;
    double coef[MAX_POLYNOMIAL_ORDER + 1];
};

// The real roots of c[0] x^n + c[1] x^(n-1) + ... + c[n] (n from 1 to 15) written to roots, which has room
// for n; returns their count. Leading coefficients below 1e-10 are dropped first. sturm forces the Sturm
// path for orders 3 and 4; a positive epsilon drops a root at 0 (|constant / linear| below it). The closed
// forms give every real root, the Sturm path those in (0, 1e7).
int Solve_Polynomial(int n, const double* c, double* roots, int sturm, double epsilon);

// Closed forms on 3, 4 and 5 coefficients, highest power first.
int solve_quadratic(const double* coef, double* roots);
int solve_cubic(const double* coef, double* roots);
int solve_quartic(const double* coef, double* roots);

// The Sturm path on n + 1 coefficients, highest power first: the roots in (0, 1e7).
int polysolve(int n, const double* c, double* roots);

// Completes the sequence whose first record is set; returns the index of its last record.
int buildsturm(int n, p* sseq);
// The remainder r of u divided by v; returns its order.
int modp(const p* u, const p* v, p* r);
// The roots in (min, max) of the sequence ending at index np, given the sign changes at both ends.
int sbisect(int np, const p* sseq, double min, double max, int atmin, int atmax, double* roots);
// One root of the order-n polynomial coef (lowest power first) in [a, b], by false position: 1, or 0.
int regula_falsa(int n, const double* coef, double a, double b, double* root);
// By Horner's rule, coef lowest power first.
double polyeval(double x, int n, const double* coef);
// True when the largest coefficient exceeds some non-zero one by more than a factor 1e12.
int difficult_coeffs(int n, const double* c);
