// The iterations, distance estimates, normals and bounds of the julia fractal's algebras, and the complex
// functions of the hypercomplex function kinds. A hypercomplex number splits into two complex numbers,
// A = (x - w) + i(y + z) and B = (x + w) + i(y - z), on which a complex function acts separately.
#include "shapes/hcmplx.h"

#include <cmath>

#include "shapes/spheres.h"

Iteration_Stacks Fractal_Stacks;
Vector Fractal_Direction;
double Fractal_Precision = 0.0;

namespace {

constexpr double DIRECTION_EPSILON = 1e-8;  // a gradient this close to across the ray gives no estimate
constexpr double ESTIMATE_RANGE = 30.0;     // estimates beyond this many steps of precision are not trusted
constexpr double SMALLEST_EXPONENT = -690;  // e to a lower power is taken as 0

cmplx exponent;  // what Complex_Pwr raises to

struct Q
{
    double x = 0, y = 0, z = 0, w = 0;
};

Q operator+(const Q& a, const Q& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

double Norm(const Q& q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

double Dot4(const Q& a, const Q& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Q Stacked(int i)
{
    const Iteration_Stacks& s = Fractal_Stacks;
    return {s.x[i], s.y[i], s.z[i], s.w[i]};
}

void Store(int i, const Q& q)
{
    Iteration_Stacks& s = Fractal_Stacks;
    s.x[i] = q.x;
    s.y[i] = q.y;
    s.z[i] = q.z;
    s.w[i] = q.w;
}

Q Parameter(const Fractal_Struct& f)
{
    const Vector_4D& c = f.Julia_Parameter;
    return {c[0], c[1], c[2], c[3]};
}

// The point lifted into the slice.
Q Start(const Vector& p, const Fractal_Struct& f)
{
    const Vector_4D& n = f.Slice_Normal;
    return {p.x, p.y, p.z, (f.Slice_Distance - p.x * n[0] - p.y * n[1] - p.z * n[2]) / n[3]};
}

struct Escape
{
    int step = 0;    // the step at which an iterate escaped; 0 when none did
    double H = 0.0;  // the squared norm of that iterate
};

// q0 and q(i) = step(q(i-1)) + c stored until an iterate escapes or n steps are done; 1 for inside.
template <class Step> int Iterate(const Vector& point, const Fractal_Struct& f, Step&& step, Escape& escape)
{
    const Q c = Parameter(f);
    Q q = Start(point, f);
    Store(0, q);
    for (int i = 1; i <= f.Max_Iteration; i++) {
        const double h = Norm(q);
        if (h > f.Escape_Limit) {
            escape = {i, h};
            return 0;
        }
        q = step(q) + c;
        Store(i, q);
    }
    return 1;
}

// ---- Steps ----

Q Quaternion_Square(const Q& q)
{
    return {q.x * q.x - q.y * q.y - q.z * q.z - q.w * q.w, 2 * q.x * q.y, 2 * q.x * q.z, 2 * q.x * q.w};
}

Q Quaternion_Cube(const Q& q)
{
    const double r2 = q.y * q.y + q.z * q.z + q.w * q.w;
    const double m = 3 * q.x * q.x - r2;
    return {q.x * (q.x * q.x - 3 * r2), q.y * m, q.z * m, q.w * m};
}

Q Hyper_Product(const Q& a, const Q& b)
{
    return {a.x * b.x - a.y * b.y - a.z * b.z + a.w * b.w, a.x * b.y + a.y * b.x - a.z * b.w - a.w * b.z,
            a.x * b.z - a.y * b.w + a.z * b.x - a.w * b.y, a.x * b.w + a.y * b.z + a.z * b.y + a.w * b.x};
}

Q Hyper_Square(const Q& q)
{
    return {q.x * q.x - q.y * q.y - q.z * q.z + q.w * q.w, 2 * (q.x * q.y - q.z * q.w), 2 * (q.x * q.z - q.y * q.w),
            2 * (q.x * q.w + q.y * q.z)};
}

// Where one of the two complex parts is 0 the reciprocal does not exist; the last one found is used
// again, 0 before the first.
struct Reciprocal
{
    Q last;

    Q operator()(const Q& q)
    {
        const double x = q.x, y = q.y, z = q.z, w = q.w;
        const double m = ((x - w) * (x - w) + (y + z) * (y + z)) * ((y - z) * (y - z) + (x + w) * (x + w));
        if (m == 0.0)
            return last;
        const double s = x * x + y * y + z * z + w * w;
        const double t = x * w - y * z;
        last = {(x * s - 2 * w * t) / m, (-y * s - 2 * z * t) / m, (-z * s - 2 * y * t) / m, (w * s - 2 * x * t) / m};
        return last;
    }
};

// The complex function on both parts. FA and FB keep their values across the steps of one iteration, so
// a function that leaves its result unwritten repeats the last one (0 at the start).
struct Function_Step
{
    Complex_Function f;
    cmplx FA, FB;

    Q operator()(const Q& q)
    {
        f(FA, {q.x - q.w, q.y + q.z});
        f(FB, {q.x + q.w, q.y - q.z});
        return {0.5 * (FA.x + FB.x), 0.5 * (FA.y + FB.y), 0.5 * (FA.y - FB.y), 0.5 * (FB.x - FA.x)};
    }
};

Function_Step Function_Of(const Fractal_Struct& f)
{
    if (f.Function_Kind == FRACTAL_FUNC_PWR)
        exponent = f.Power_Exponent;
    return {f.Complex_Function_Pointer, {}, {}};
}

// ---- Quaternion square and cube ----

// ln(H) sqrt(H) f^i / (|q0| |q1| ... |q(i-1)|) at an escape, the precision inside.
int Quaternion_Distance(int inside, const Escape& escape, const Fractal_Struct& f, double factor, double& distance)
{
    if (inside) {
        distance = f.Precision;
        return 1;
    }
    double product = 1.0;
    for (int k = 0; k < escape.step; k++)
        product *= std::sqrt(Norm(Stacked(k)));
    distance = std::log(escape.H) * std::sqrt(escape.H) * std::pow(factor, escape.step) / product;
    return 0;
}

int Iteration_Julia(const Vector& point, const Fractal_Struct& f)
{
    Escape escape;
    return Iterate(point, f, Quaternion_Square, escape);
}

int D_Iteration_Julia(const Vector& point, const Fractal_Struct& f, double& distance)
{
    Escape escape;
    const int inside = Iterate(point, f, Quaternion_Square, escape);
    return Quaternion_Distance(inside, escape, f, 1.0 / 2.0, distance);
}

int Iteration_z3(const Vector& point, const Fractal_Struct& f)
{
    Escape escape;
    return Iterate(point, f, Quaternion_Cube, escape);
}

int D_Iteration_z3(const Vector& point, const Fractal_Struct& f, double& distance)
{
    Escape escape;
    const int inside = Iterate(point, f, Quaternion_Cube, escape);
    return Quaternion_Distance(inside, escape, f, 1.0 / 3.0, distance);
}

// Three tangent vectors carried through the derivative of each step; the slice's w is not followed.
template <class Map> void Quaternion_Normal(Vector& result, int count, Map&& map)
{
    Q v[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int k = 0; k < count; k++) {
        const Q q = Stacked(k);
        for (Q& vector : v)
            vector = map(vector, q);
    }
    const Q last = Stacked(count);
    result = {Dot4(v[0], last), Dot4(v[1], last), Dot4(v[2], last)};
}

void Normal_Calc_Julia(Vector& result, int count, const Fractal_Struct&)
{
    Quaternion_Normal(result, count, [](const Q& v, const Q& q) {
        return Q{v.x * q.x - v.y * q.y - v.z * q.z - v.w * q.w, v.x * q.y + v.y * q.x, v.x * q.z + v.z * q.x,
                 v.x * q.w + v.w * q.x};
    });
}

void Normal_Calc_z3(Vector& result, int count, const Fractal_Struct&)
{
    Quaternion_Normal(result, count, [](const Q& v, const Q& q) {
        const double r2 = q.y * q.y + q.z * q.z + q.w * q.w;
        const double m0 = q.x * q.x - r2;
        const double m1 = 3 * q.x * q.x - r2;
        const double s = 2 * (v.y * q.y + v.z * q.z + v.w * q.w);
        const double t = 6 * q.x * v.x - s;
        return Q{3 * (v.x * m0 - s * q.x), q.y * t + v.y * m1, q.z * t + v.z * m1, q.w * t + v.w * m1};
    });
}

bool F_Bound_Sphere(const Ray_Struct& ray, const Fractal_Struct& f, double& depth1, double& depth2)
{
    return Intersect_Sphere(ray, f.Center, f.Radius2, &depth1, &depth2);
}

// ---- Hypercomplex ----

// P = q0 times one factor per later iterate, the normal from P and q(count).
template <class Factor> void Hyper_Normal(Vector& result, int count, Factor&& factor)
{
    Q p = Stacked(0);
    for (int k = 1; k < count; k++)
        p = Hyper_Product(p, factor(Stacked(k)));
    const Q q = Stacked(count);
    result = {p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w, p.x * q.y - p.y * q.x + p.z * q.w - p.w * q.z,
              p.x * q.z - p.z * q.x + p.y * q.w - p.w * q.y};
}

// The derivative of the square is 2q; the factor 2 of each step only scales the gradient, but the
// distance estimate depends on its length.
void Normal_Calc_HCompl(Vector& result, int count, const Fractal_Struct&)
{
    Hyper_Normal(result, count, [](const Q& q) { return Q{2 * q.x, 2 * q.y, 2 * q.z, 2 * q.w}; });
}

void Normal_Calc_HCompl_z3(Vector& result, int count, const Fractal_Struct&)
{
    Hyper_Normal(result, count, [](const Q& q) { return q; });
}

void Normal_Calc_HCompl_Reciprocal(Vector& result, int count, const Fractal_Struct&)
{
    Reciprocal reciprocal;
    Hyper_Normal(result, count, [&](const Q& q) {
        const Q r = reciprocal(q);
        const Q square = Hyper_Product(r, r);
        return Q{-square.x, -square.y, -square.z, -square.w};
    });
}

void Normal_Calc_HCompl_Func(Vector& result, int count, const Fractal_Struct& f)
{
    Function_Step step = Function_Of(f);
    Hyper_Normal(result, count, step);
}

// From the gradient along the march at the escape, within a range the estimate can be trusted in.
int Hyper_Distance(int inside, const Escape& escape, const Fractal_Struct& f, double& distance)
{
    distance = f.Precision;
    if (inside)
        return 1;
    Vector g;
    f.Normal_Function(g, escape.step - 1, f);
    const double d = Dot(g, Fractal_Direction);
    if (d < -DIRECTION_EPSILON) {
        const double d2 = -2 * d;
        if (f.Precision * d2 < escape.H && escape.H < ESTIMATE_RANGE * f.Precision * d2)
            distance = escape.H / d2;
    }
    return 0;
}

int Iteration_HCompl(const Vector& point, const Fractal_Struct& f)
{
    Escape escape;
    return Iterate(point, f, Hyper_Square, escape);
}

int D_Iteration_HCompl(const Vector& point, const Fractal_Struct& f, double& distance)
{
    Escape escape;
    return Hyper_Distance(Iterate(point, f, Hyper_Square, escape), escape, f, distance);
}

int Iteration_HCompl_Reciprocal(const Vector& point, const Fractal_Struct& f)
{
    Escape escape;
    return Iterate(point, f, Reciprocal{}, escape);
}

int D_Iteration_HCompl_Reciprocal(const Vector& point, const Fractal_Struct& f, double& distance)
{
    Escape escape;
    return Hyper_Distance(Iterate(point, f, Reciprocal{}, escape), escape, f, distance);
}

int Iteration_HCompl_Func(const Vector& point, const Fractal_Struct& f)
{
    Escape escape;
    return Iterate(point, f, Function_Of(f), escape);
}

int D_Iteration_HCompl_Func(const Vector& point, const Fractal_Struct& f, double& distance)
{
    Escape escape;
    return Hyper_Distance(Iterate(point, f, Function_Of(f), escape), escape, f, distance);
}

// ---- Complex functions ----

cmplx Ln_Of(const cmplx& z)
{
    return {std::log(std::sqrt(z.x * z.x + z.y * z.y)), std::atan2(z.y, z.x)};
}

cmplx Sqrt_Of(const cmplx& z)
{
    cmplx r;
    Complex_Sqrt(r, z);
    return r;
}

cmplx Times(const cmplx& a, const cmplx& b)
{
    cmplx r;
    Complex_Mult(r, a, b);
    return r;
}

cmplx Minus_I_Times(const cmplx& z)
{
    return {z.y, -z.x};
}

void Complex_Exp(cmplx& r, const cmplx& z)
{
    const double e = std::exp(z.x);
    r = {e * std::cos(z.y), e * std::sin(z.y)};
}

void Complex_Ln(cmplx& r, const cmplx& z)
{
    r = Ln_Of(z);
}

void Complex_Sin(cmplx& r, const cmplx& z)
{
    r = {std::sin(z.x) * std::cosh(z.y), std::cos(z.x) * std::sinh(z.y)};
}

// -i ln(iz + sqrt(1 - z^2))
void Complex_ASin(cmplx& r, const cmplx& z)
{
    const cmplx z2 = Times(z, z);
    const cmplx root = Sqrt_Of({1 - z2.x, -z2.y});
    r = Minus_I_Times(Ln_Of({-z.y + root.x, z.x + root.y}));
}

void Complex_Cos(cmplx& r, const cmplx& z)
{
    r = {std::cos(z.x) * std::cosh(z.y), -std::sin(z.x) * std::sinh(z.y)};
}

// -i ln(z + sqrt(z^2 - 1))
void Complex_ACos(cmplx& r, const cmplx& z)
{
    const cmplx z2 = Times(z, z);
    const cmplx root = Sqrt_Of({z2.x - 1, z2.y});
    r = Minus_I_Times(Ln_Of({z.x + root.x, z.y + root.y}));
}

void Complex_Tan(cmplx& r, const cmplx& z)
{
    const double d = std::cos(2 * z.x) + std::cosh(2 * z.y);
    if (d != 0.0)
        r = {std::sin(2 * z.x) / d, std::sinh(2 * z.y) / d};
}

void Complex_ATanh(cmplx& r, const cmplx& z);

// (i/2) ln((1 - iz) / (1 + iz))
void Complex_ATan(cmplx& r, const cmplx& z)
{
    if (z.x == 0.0 && z.y == 0.0) {
        r = {0.0, 0.0};
        return;
    }
    if (z.y == 0.0) {
        r = {std::atan2(z.x, 1.0), 0.0};
        return;
    }
    if (z.x == 0.0) {
        cmplx t;
        Complex_ATanh(t, {z.y, 0.0});
        r = {-t.y, t.x};
        return;
    }
    cmplx quotient;
    Complex_Div(quotient, {1 + z.y, -z.x}, {1 - z.y, z.x});
    const cmplx l = Ln_Of(quotient);
    r = {-0.5 * l.y, 0.5 * l.x};
}

void Complex_Sinh(cmplx& r, const cmplx& z)
{
    r = {std::sinh(z.x) * std::cos(z.y), std::cosh(z.x) * std::sin(z.y)};
}

// ln(z + sqrt(z^2 + 1))
void Complex_ASinh(cmplx& r, const cmplx& z)
{
    const cmplx z2 = Times(z, z);
    const cmplx root = Sqrt_Of({z2.x + 1, z2.y});
    r = Ln_Of({z.x + root.x, z.y + root.y});
}

void Complex_Cosh(cmplx& r, const cmplx& z)
{
    r = {std::cosh(z.x) * std::cos(z.y), std::sinh(z.x) * std::sin(z.y)};
}

// ln(z + sqrt(z^2 - 1))
void Complex_ACosh(cmplx& r, const cmplx& z)
{
    const cmplx z2 = Times(z, z);
    const cmplx root = Sqrt_Of({z2.x - 1, z2.y});
    r = Ln_Of({z.x + root.x, z.y + root.y});
}

void Complex_Tanh(cmplx& r, const cmplx& z)
{
    const double d = std::cosh(2 * z.x) + std::cos(2 * z.y);
    if (d != 0.0)
        r = {std::sinh(2 * z.x) / d, std::sin(2 * z.y) / d};
}

// 1/2 ln((1 + z) / (1 - z)); at z = +-1 the result stays as it was.
void Complex_ATanh(cmplx& r, const cmplx& z)
{
    if (z.x == 0.0) {
        r = {0.0, std::atan2(z.y, 1.0)};
        return;
    }
    if (z.y == 0.0) {
        if (std::abs(z.x) < 1.0) {
            r = {0.5 * std::log((1 + z.x) / (1 - z.x)), 0.0};
            return;
        }
        if (std::abs(z.x) == 1.0)
            return;
    }
    cmplx quotient;
    Complex_Div(quotient, {1 + z.x, z.y}, {1 - z.x, -z.y});
    const cmplx l = Ln_Of(quotient);
    r = {0.5 * l.x, 0.5 * l.y};
}

void Complex_Pwr(cmplx& r, const cmplx& z)
{
    Complex_Power(r, z, exponent);
}

}  // namespace

const Fractal_Family Julia_Family = {Iteration_Julia, D_Iteration_Julia, Normal_Calc_Julia, F_Bound_Sphere};
const Fractal_Family Z3_Family = {Iteration_z3, D_Iteration_z3, Normal_Calc_z3, F_Bound_Sphere};
const Fractal_Family HCompl_Family = {Iteration_HCompl, D_Iteration_HCompl, Normal_Calc_HCompl, F_Bound_Sphere};
// The cube kind iterates the square, as it always has.
const Fractal_Family HCompl_Z3_Family = {Iteration_HCompl, D_Iteration_HCompl, Normal_Calc_HCompl_z3, F_Bound_Sphere};
const Fractal_Family HCompl_Reciprocal_Family = {Iteration_HCompl_Reciprocal, D_Iteration_HCompl_Reciprocal,
                                                 Normal_Calc_HCompl_Reciprocal, F_Bound_Sphere};
const Fractal_Family HCompl_Func_Family = {Iteration_HCompl_Func, D_Iteration_HCompl_Func, Normal_Calc_HCompl_Func,
                                           F_Bound_Sphere};

const Complex_Function Complex_Function_List[15] = {
    Complex_Exp,  Complex_Ln,    Complex_Sin,  Complex_ASin,  Complex_Cos,  Complex_ACos,  Complex_Tan, Complex_ATan,
    Complex_Sinh, Complex_ASinh, Complex_Cosh, Complex_ACosh, Complex_Tanh, Complex_ATanh, Complex_Pwr,
};

void Complex_Mult(cmplx& result, const cmplx& a, const cmplx& b)
{
    result = {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}

void Complex_Div(cmplx& result, const cmplx& a, const cmplx& b)
{
    const double d = b.x * b.x + b.y * b.y;
    if (d == 0.0)
        return;
    result = {(a.x * b.x + a.y * b.y) / d, (a.y * b.x - a.x * b.y) / d};
}

void Complex_Sqrt(cmplx& result, const cmplx& a)
{
    if (a.x == 0.0 && a.y == 0.0) {
        result = {0.0, 0.0};
        return;
    }
    const double m = std::sqrt(std::sqrt(a.x * a.x + a.y * a.y));
    const double theta = std::atan2(a.y, a.x) / 2;
    result = {m * std::cos(theta), m * std::sin(theta)};
}

void Complex_Power(cmplx& result, const cmplx& a, const cmplx& b)
{
    if (a.x == 0.0 && a.y == 0.0) {
        result = {0.0, 0.0};
        return;
    }
    cmplx t;
    Complex_Mult(t, Ln_Of(a), b);
    const double magnitude = t.x >= SMALLEST_EXPONENT ? std::exp(t.x) : 0.0;
    result = {magnitude * std::cos(t.y), magnitude * std::sin(t.y)};
}
