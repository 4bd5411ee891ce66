// The polynomial surface. Orders 1 and 2 meet the ray in closed form; higher orders build the polynomial
// of the ray in its parameter and hand it to the solver. Only the non-zero terms, listed once, are ever
// walked.
#include "shapes/poly.h"

#include <cmath>

#include "foundation/polysolv.h"
#include "shapes/quadrics.h"
#include "shapes/shape_common.h"

namespace {

// Rays and points are carried into the shape's frame through Trans, and the polynomial is
// evaluated there, so moving the shape never touches its coefficients. Compute_Poly_BBox must run
// after the coefficients are filled: it builds the Terms list that the general ray solver, the
// inside test and the gradient walk, whereas the closed forms for orders 1 and 2 read Coefficients
// by fixed index. The ray solver returns raw depths, and the caller filters them, removes repeats
// and turns them into world hits. The power tables and the binomial stacks are shared globals,
// overwritten by each use.
constexpr double MIN_DEPTH = 1e-4;     // along the unit ray in the shape's frame
constexpr double INSIDE_LIMIT = 1e-4;  // a value below this is inside
constexpr double LINEAR_EPSILON = 1e-10;
constexpr double QUADRATIC_EPSILON = 1e-20;
constexpr int MAX_ORDER = MAX_POLYNOMIAL_ORDER;

// Row n, column k holds C(n, k), with zeros where k > n. The rows stop at n = 14, so a term with a
// 15th power takes the arithmetic route in binomial().
constexpr int binomials[15][15] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 4, 6, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 5, 10, 10, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 6, 15, 20, 15, 6, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 7, 21, 35, 35, 21, 7, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 8, 28, 56, 70, 56, 28, 8, 1, 0, 0, 0, 0, 0, 0},
    {1, 9, 36, 84, 126, 126, 84, 36, 9, 1, 0, 0, 0, 0, 0},
    {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1, 0, 0, 0, 0},
    {1, 11, 55, 165, 330, 462, 462, 330, 165, 55, 11, 1, 0, 0, 0},
    {1, 12, 66, 220, 495, 792, 924, 792, 495, 220, 66, 12, 1, 0, 0},
    {1, 13, 78, 286, 715, 1287, 1716, 1716, 1287, 715, 286, 78, 13, 1, 0},
    {1, 14, 91, 364, 1001, 2002, 3003, 3432, 3003, 2002, 1001, 364, 91, 14, 1},
};

// Scratch of one test (the system has one thread): powers 0 to 15 of the ray's origin and direction.
double eqn_v[3][MAX_ORDER + 1];
double eqn_vt[3][MAX_ORDER + 1];
// Used by binomial() above the table: stack1 holds the numerator factors, stack2 the primes to
// divide out. For n = 15 and k = 0 that is 15 factors and 24 primes, within the 40 places.
int stack1[40];
int stack2[40];

// Appends the prime factors of n.
void factor1(int n, int& count, int* factors)
{
    // Taking out the twos first lets the loop below try odd divisors only. With n = 12 this
    // appends 2, 2 and leaves 3.
    while (n % 2 == 0) {
        factors[count++] = 2;
        n /= 2;
    }
    // The bound is worked out again as n shrinks. Composite values of d never divide, because
    // their primes are already gone.
    for (int d = 3; n > 1 && d <= static_cast<int>(std::sqrt(static_cast<double>(n))) + 1; d += 2)
        while (n % d == 0) {
            factors[count++] = d;
            n /= d;
        }
    // What is left above 1 is itself prime, such as the 3 left from 12. For n = 1 nothing is
    // appended.
    if (n > 1)
        factors[count++] = n;
}

// The array needs order + 1 places. Power 0 is 1 even for a zero value, so a term without that
// variable is multiplied by 1.
void Fill_Powers(double* powers, double value, int order)
{
    powers[0] = 1.0;
    for (int i = 1; i <= order; i++)
        powers[i] = powers[i - 1] * value;
}

// The coefficients of t^(power - a), a = 0 .. power, of (p + t d)^power.
void Expand(double* out, int axis, int power)
{
    for (int a = 0; a <= power; a++)
        out[a] = binomial(power, a) * eqn_v[axis][a] * eqn_vt[axis][power - a];
}

// The four coefficients are those of x, y, z and the constant, in that order. The depth may be
// negative; the caller drops it.
int intersect_linear(const Vector& P, const Vector& D, const double* c, double* depths)
{
    const double a = c[0] * D.x + c[1] * D.y + c[2] * D.z;
    if (std::abs(a) < LINEAR_EPSILON)
        return 0;
    depths[0] = -(c[0] * P.x + c[1] * P.y + c[2] * P.z + c[3]) / a;
    return 1;
}

// The ten coefficients run x^2, xy, xz, x, y^2, yz, y, z^2, z, constant. Substituting P + t D
// gives a t^2 + b t + cc. For the unit sphere with P = (0, 0, -5) and D = (0, 0, 1), a = 1, b =
// -10 and cc = 24, so the depths are 6 and 4: they are not sorted nearest first.
int intersect_quadratic(const Vector& P, const Vector& D, const double* c, double* depths)
{
    const double a =
        c[0] * D.x * D.x + c[1] * D.x * D.y + c[2] * D.x * D.z + c[4] * D.y * D.y + c[5] * D.y * D.z + c[7] * D.z * D.z;
    const double b = 2 * c[0] * P.x * D.x + c[1] * (P.x * D.y + P.y * D.x) + c[2] * (P.x * D.z + P.z * D.x) +
                     c[3] * D.x + 2 * c[4] * P.y * D.y + c[5] * (P.y * D.z + P.z * D.y) + c[6] * D.y +
                     2 * c[7] * P.z * D.z + c[8] * D.z;
    const double cc = c[0] * P.x * P.x + c[1] * P.x * P.y + c[2] * P.x * P.z + c[3] * P.x + c[4] * P.y * P.y +
                      c[5] * P.y * P.z + c[6] * P.y + c[7] * P.z * P.z + c[8] * P.z + c[9];
    if (std::abs(a) >= QUADRATIC_EPSILON) {
        const double d = b * b - 4 * a * cc;
        if (d < 0.0)
            return 0;
        // A tangent ray has d = 0 and gives the same depth twice; the caller keeps one.
        const double root = std::sqrt(d);
        depths[0] = (-b + root) / (2 * a);
        depths[1] = (-b - root) / (2 * a);
        return 2;
    }
    // With no square term the ray meets the surface once at most. For x^2 + y^2 - z, P = (0, 0,
    // -5) and D = (0, 0, 1), b = -1 and cc = 5 give depth 5.
    if (std::abs(b) >= QUADRATIC_EPSILON) {
        depths[0] = -cc / b;
        return 1;
    }
    return 0;
}

// The polynomial of the ray, P(P + t D), built in t and solved. An expansion along an axis is reused by
// every term that shares its power.
int intersect(const Vector& P, const Vector& D, const Poly_Struct& poly, bool sturm, double* depths)
{
    const int order = poly.Order;
    for (int axis = 0; axis < 3; axis++) {
        Fill_Powers(eqn_v[axis], P[axis], order);
        Fill_Powers(eqn_vt[axis], D[axis], order);
    }
    double eqn[MAX_ORDER + 1] = {};
    double X[MAX_ORDER + 1], Y[MAX_ORDER + 1], Z[MAX_ORDER + 1];
    int x_power = -1, y_power = -1;
    for (int n = 0; n < poly.Number_Of_Terms; n++) {
        const Poly_Term& term = poly.Terms[n];
        // Terms come sorted by falling X, then falling Y, so equal powers sit next to each other
        // and this simple comparison is enough to reuse X and Y.
        if (term.X != x_power) {
            x_power = term.X;
            y_power = -1;
            Expand(X, 0, x_power);
        }
        if (term.Y != y_power) {
            y_power = term.Y;
            Expand(Y, 1, y_power);
        }
        Expand(Z, 2, term.Z);
        // eqn[0] belongs to t^order, so a term of lower total degree starts further along. In an
        // order 4 surface x^2 z has degree 3 and base 1; its highest power, t^3, lands in eqn[1]
        // and its constant part in eqn[4].
        const int base = order - (term.X + term.Y + term.Z);
        for (int a = 0; a <= term.X; a++)
            for (int b = 0; b <= term.Y; b++) {
                const double xy = term.Coefficient * X[a] * Y[b];
                for (int e = 0; e <= term.Z; e++)
                    eqn[base + a + b + e] += xy * Z[e];
            }
    }
    // Leading coefficients cancel for some directions, or are zero because the shape has no terms
    // of full order. Skipping them gives the solver a non-zero leading coefficient and the true
    // degree; a polynomial reduced to a constant has no depth to report.
    int lead = 0;
    while (lead < order && eqn[lead] == 0.0)
        lead++;
    const int degree = order - lead;
    if (degree < 1)
        return 0;
    return Solve_Polynomial(degree, eqn + lead, depths, sturm, MIN_DEPTH);
}

// The polynomial's value at the point.
double inside(const Vector& Q, const Poly_Struct& poly)
{
    double px[MAX_ORDER + 1], py[MAX_ORDER + 1], pz[MAX_ORDER + 1];
    Fill_Powers(px, Q.x, poly.Order);
    Fill_Powers(py, Q.y, poly.Order);
    Fill_Powers(pz, Q.z, poly.Order);
    double sum = 0.0;
    for (int n = 0; n < poly.Number_Of_Terms; n++) {
        const Poly_Term& t = poly.Terms[n];
        sum += t.Coefficient * px[t.X] * py[t.Y] * pz[t.Z];
    }
    return sum;
}

// The gradient at the point, term by term.
Vector normal0(const Vector& Q, const Poly_Struct& poly)
{
    double px[MAX_ORDER + 1], py[MAX_ORDER + 1], pz[MAX_ORDER + 1];
    Fill_Powers(px, Q.x, poly.Order);
    Fill_Powers(py, Q.y, poly.Order);
    Fill_Powers(pz, Q.z, poly.Order);
    Vector gradient(0.0, 0.0, 0.0);
    for (int n = 0; n < poly.Number_Of_Terms; n++) {
        const Poly_Term& t = poly.Terms[n];
        // The test keeps a zero power from reading px[-1]; the derivative of such a term is zero
        // anyway. The same holds for y and z below.
        if (t.X > 0)
            gradient.x += t.X * t.Coefficient * px[t.X - 1] * py[t.Y] * pz[t.Z];
        if (t.Y > 0)
            gradient.y += t.Y * t.Coefficient * px[t.X] * py[t.Y - 1] * pz[t.Z];
        if (t.Z > 0)
            gradient.z += t.Z * t.Coefficient * px[t.X] * py[t.Y] * pz[t.Z - 1];
    }
    return gradient;
}

bool All_Poly_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& poly = static_cast<Poly_Struct&>(*object);
    // The local direction is made unit length, so MIN_DEPTH means the same distance in the shape's
    // frame for any ray. Depths found here must pass through World_Depth before they are pushed.
    const Local_Ray local = To_Local_Normalized(ray, *poly.Trans);
    Count(STAT_POLY_TESTS);
    double depths[MAX_ORDER];
    int count;
    if (poly.Order == 1)
        count = intersect_linear(local.origin, local.direction, poly.Coefficients, depths);
    else if (poly.Order == 2)
        count = intersect_quadratic(local.origin, local.direction, poly.Coefficients, depths);
    else
        count = intersect(local.origin, local.direction, poly, (poly.Flags & STURM_FLAG) != 0, depths);
    // Counted as soon as there are roots, before the depth and clip tests below can drop them.
    if (count > 0)
        Count(STAT_POLY_TESTS_SUCCEEDED);

    bool pushed = false;
    for (int i = 0; i < count; i++) {
        const double t = depths[i];
        // Written as a negated comparison so that a NaN depth is dropped too.
        if (!(t > MIN_DEPTH))
            continue;
        // Only exactly equal depths count as repeats. Pushing a tangent root twice would record
        // two crossings where the ray only touches the surface.
        bool repeated = false;
        for (int j = 0; j < i; j++)
            repeated |= depths[j] == t;
        if (repeated)
            continue;
        const Vector world = Point_Times(local.At(t), poly.Trans->Forward_Matrix);
        pushed |= Push_Unless_Clipped(hits, poly, local.World_Depth(t), world);
    }
    return pushed;
}

bool Inside_Poly(const Vector& point, Object_Struct* object)
{
    const auto& poly = static_cast<Poly_Struct&>(*object);
    // The limit applies to the polynomial's value, not to a distance, so multiplying all
    // coefficients by a constant changes how far the tolerance reaches.
    const bool in = inside(Local_Point(point, poly.Trans), poly) < INSIDE_LIMIT;
    return (poly.Flags & INVERTED_FLAG) ? !in : in;
}

void Poly_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& poly = static_cast<Poly_Struct&>(*object);
    const Vector gradient = normal0(Local_Point(hit.Point, poly.Trans), poly);
    const Vector normal = Normal_Times_Transpose(gradient, poly.Trans->Inverse_Matrix);
    const double length_squared = Dot(normal, normal);
    // The gradient vanishes at singular points, such as the apex of x^2 + y^2 - z^2 at the origin.
    // A fixed unit vector stands in there, and where the length is not finite, so the division
    // cannot yield NaN.
    result = length_squared > 0.0 && std::isfinite(length_squared) ? normal / std::sqrt(length_squared)
                                                                   : Vector(1.0, 0.0, 0.0);
}

void Transform_Poly(Object_Struct* object, const Transform_Struct& trans)
{
    auto& poly = static_cast<Poly_Struct&>(*object);
    Compose_Into_Trans(poly, trans);
    // This also lists the terms again, with the same result, since the coefficients did not
    // change.
    Compute_Poly_BBox(&poly);
}

// The copy needs arrays of its own because Destroy_Poly frees both; shared ones would be freed
// twice.
Object_Struct* Copy_Poly(Object_Struct* object)
{
    const auto& old = static_cast<Poly_Struct&>(*object);
    Poly_Struct* copy = Copy_Shape_Record<Poly_Struct>(object);
    const size_t count = Poly_Term_Count(old.Order);
    copy->Coefficients = New_Counted_Array<double>(count, "coefficients for POLY");
    copy->Terms = New_Counted_Array<Poly_Term>(count, "terms of POLY");
    for (size_t i = 0; i < count; i++) {
        copy->Coefficients[i] = old.Coefficients[i];
        copy->Terms[i] = old.Terms[i];
    }
    return copy;
}

// The arrays go first, since their pointers live in the record that Destroy_Shape disposes of.
void Destroy_Poly(Object_Struct* object)
{
    auto& poly = static_cast<Poly_Struct&>(*object);
    Free_Counted_Array(poly.Coefficients);
    Free_Counted_Array(poly.Terms);
    Destroy_Shape<Poly_Struct>(object);
}

}  // namespace

// Translate, Rotate and Scale all go through Transform_Poly. Inversion flips a flag that
// Inside_Poly reads, leaving the coefficients and the normal's direction alone.
const Methods_Struct Poly_Methods = {
    .All_Intersections = All_Poly_Intersections,
    .Inside = Inside_Poly,
    .Normal = Poly_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Poly,
    .Translate = Forward_To_Transform<Transform_Poly>,
    .Rotate = Forward_To_Transform<Transform_Poly>,
    .Scale = Forward_To_Transform<Transform_Poly>,
    .Transform = Transform_Poly,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Poly,
};

// Order 2 gives 3 * 4 * 5 / 6 = 10, order 15 gives 816.
size_t Poly_Term_Count(int order)
{
    const size_t n = static_cast<size_t>(order);
    return (n + 1) * (n + 2) * (n + 3) / 6;
}

// The order must not exceed MAX_ORDER, which sizes the fixed arrays of the ray, inside and normal
// code.
Poly_Struct* Create_Poly(int order)
{
    auto* poly = New_Shape<Poly_Struct>(Poly_Methods);
    poly->Type = STURM_TYPE_FLAG;
    poly->Trans = Create_Transform();
    poly->Order = order;
    const size_t count = Poly_Term_Count(order);
    poly->Coefficients = New_Counted_Array<double>(count, "coefficients for POLY");
    poly->Terms = New_Counted_Array<Poly_Term>(count, "terms of POLY");
    return poly;
}

// The index advances for zero coefficients too, keeping it in step with the layout of
// Coefficients. Until this runs, a change to a coefficient does not reach Terms.
void Compute_Poly_BBox(Poly_Struct* poly)
{
    int index = 0;
    poly->Number_Of_Terms = 0;
    for (int i = poly->Order; i >= 0; i--)
        for (int j = poly->Order - i; j >= 0; j--)
            for (int k = poly->Order - i - j; k >= 0; k--, index++)
                if (poly->Coefficients[index] != 0.0)
                    poly->Terms[poly->Number_Of_Terms++] = {i, j, k, poly->Coefficients[index]};
    // A clip object whose box does not hold its solid (an inverted one) shows what lies outside its box.
    const Object_Struct* clip = poly->Clip;
    poly->BBox = clip != nullptr && Box_Bounds_Solid(clip) ? clip->BBox : Infinite_BBox();
}

int binomial(int n, int k)
{
    if (n < 0 || k < 0 || n < k)
        return 0;
    if (n == k)
        return 1;
    if (n <= 14)
        return binomials[n][k];
    // The numerator factors k + 1 .. n, each prime of (n - k)! dividing the first of them it divides.
    int count1 = 0;
    for (int i = k + 1; i <= n; i++)
        stack1[count1++] = i;
    int count2 = 0;
    for (int i = 2; i <= n - k; i++)
        factor1(i, count2, stack2);
    // Dividing before multiplying keeps each partial product no larger than the result. For C(15,
    // 13) the factors are 14 and 15 and the only prime is 2: 14 becomes 7, and 7 * 15 = 105.
    for (int p = 0; p < count2; p++)
        for (int q = 0; q < count1; q++)
            if (stack1[q] % stack2[p] == 0) {
                stack1[q] /= stack2[p];
                break;
            }
    int result = 1;
    for (int q = 0; q < count1; q++)
        result *= stack1[q];
    return result;
}
