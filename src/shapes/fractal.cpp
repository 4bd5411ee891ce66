// The julia fractal as a shape: its set-up, its bounding sphere, the march along a ray with bisection at
// each change between outside and inside, and the shared iteration stacks.
#include "shapes/fractal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/userio.h"
#include "shapes/hcmplx.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-7;        // the march starts no nearer
constexpr double START_STEP = 2e-7;       // a ray that starts inside first moves this far
constexpr double BISECTION_LIMIT = 1e-7;  // bisection stops at steps this small
constexpr double RADIUS_SLACK = 1e-7;     // added to the quaternion bound's radius
constexpr double LARGEST_QUATERNION_RADIUS = 2.0;
constexpr double HYPERCOMPLEX_RADIUS = 4.0;

Vector Inside_Point;  // the local point of Inside_Fractal

// What stays fixed along one ray's march. O and D refer to the caller's local ray, so a March must
// not outlive the call that builds it.
struct March
{
    const Fractal_Struct& f;
    const Vector& O;  // local origin
    const Vector& D;  // unit local direction
    double k;         // world depth per local depth
};

// The first point at which Iteration_Function gives the other state, by halving the step from prev.
// Returns the last evaluation's state.
int Bisect(const March& m, Vector& prev, double& t_min, double t_max, double& step, int state)
{
    // prev and t_min advance together, and prev stays a point of the old state while prev + step
    // is one of the new. A first step of 0.05 is halved 19 times, down to about 9.5e-8.
    int last = state;
    while (step > BISECTION_LIMIT) {
        step /= 2;
        const Vector mid = prev + m.D * step;
        last = m.f.Iteration_Function(mid, m.f);
        if (last == state) {
            prev = mid;
            t_min += step;
            if (t_min > t_max)
                break;
        }
    }
    // Tells the caller whose iterates the shared stacks now hold: those of prev if this equals
    // state, otherwise those of the point beyond the change.
    return last;
}

// Must directly follow a full iteration at prev, because the normal is computed from the iterates
// left in the shared stacks, up to index Max_Iteration.
bool Push_Fractal_Hit(const March& m, Object_Struct* object, istack_struct& hits, const Vector& prev, double t_min)
{
    Vector normal;
    m.f.Normal_Function(normal, m.f.Max_Iteration, m.f);
    Vector hit = prev;
    if (m.f.Trans != nullptr) {
        hit = Point_Times(prev, m.f.Trans->Forward_Matrix);
        normal = Normal_Times_Transpose(normal, m.f.Trans->Inverse_Matrix);
    }
    normal = Normalize(normal);
    return Push_Unless_Clipped(hits, *object, m.k * t_min, hit, 0, [&](istk_entry& entry) { entry.Normal = normal; });
}

bool All_Fractal_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& f = static_cast<Fractal_Struct&>(*object);
    Count(STAT_FRACTAL_TESTS);
    Fractal_Precision = f.Precision;

    Ray_Struct local = ray;
    double k = 1.0;
    if (f.Trans != nullptr) {
        Vector D = Direction_Times(ray.Direction, f.Trans->Inverse_Matrix);
        const double len2 = Dot(D, D);
        if (len2 == 0.0)
            return false;
        // The march needs a unit direction for its steps to be local lengths. Under a scale by 2 a
        // unit direction comes out with length 0.5, so k is 2 and local depth 3 is world depth 6.
        if (len2 != 1.0) {
            const double length = std::sqrt(len2);
            D /= length;
            k = 1.0 / length;
        }
        local.Origin = Point_Times(ray.Origin, f.Trans->Inverse_Matrix);
        local.Direction = D;
    }
    // The hypercomplex distance estimate projects its gradient on this direction, so it has to be
    // set before the first derivative iteration.
    Fractal_Direction = local.Direction;
    const March m{f, local.Origin, local.Direction, k};

    double t_min = 0.0, t_max = 0.0;
    if (!f.Bound_Function(local, f, t_min, t_max) || t_max < MIN_DEPTH)
        return false;
    if (t_min < MIN_DEPTH)
        t_min = MIN_DEPTH;

    Vector P = m.O + m.D * t_min;
    double step = 0.0;
    int state = f.Derivative_Iteration_Function(P, f, step);
    // Hits are placed on the inner side of the surface, so a ray that starts on one can read as
    // inside. The short move and second evaluation let such a ray count as already outside,
    // without a hit at its own origin.
    if (state != 0) {
        P += m.D * START_STEP;
        t_min += START_STEP;
        if (t_min > t_max)
            return false;
        state = f.Derivative_Iteration_Function(P, f, step);
    }

    bool pushed = false;
    const bool all_hits = (f.Type & CSG_CHILD_TYPE_FLAG) != 0;
    while (t_min < t_max) {
        // An estimate can be far smaller than Precision, which is the floor that keeps the march
        // moving. Two changes of state within one step go unnoticed. A NaN step passes through
        // max, but then fails the negated comparison below and ends the march.
        step = std::max(step, f.Precision);
        const double before = t_min;
        t_min += step;
        // A step lost to rounding next to t_min would march on the spot for ever.
        if (t_min > t_max || !(t_min > before))
            break;
        Vector prev = P;
        P += m.D * step;
        double new_step = 0.0;
        const int new_state = f.Derivative_Iteration_Function(P, f, new_step);
        if (new_state == state) {
            step = new_step;
            continue;
        }

        // P and its depth are kept while the search goes back: with a step of 0.05 ending at 1.05,
        // bisection starts from 1.0 and the march later resumes at 1.05.
        const double t_at_P = t_min;
        t_min -= step;
        const int last = Bisect(m, prev, t_min, t_max, step, state);
        // Either way the hit ends up on the inside point and the stacks hold its iterates. An
        // escaping point stops storing early, which would leave entries of an earlier point at the
        // indices the normal reads. On entry that means stepping across the change; on exit,
        // repeating prev if the last evaluation was outside.
        if (state == 0) {
            prev += m.D * step;
            t_min += step;
            f.Iteration_Function(prev, f);
        } else if (last != state)
            f.Iteration_Function(prev, f);

        // A clipped hit does not end the march, so a later surface can still be found.
        if (Push_Fractal_Hit(m, object, hits, prev, t_min)) {
            pushed = true;
            if (!all_hits)
                break;
        }
        // On from P, the first point of the new state.
        t_min = t_at_P;
        state = new_state;
        step = new_step;
    }
    if (pushed)
        Count(STAT_FRACTAL_TESTS_SUCCEEDED);
    return pushed;
}

bool Inside_Fractal(const Vector& point, Object_Struct* object)
{
    const auto& f = static_cast<Fractal_Struct&>(*object);
    Inside_Point = Local_Point(point, f.Trans);
    const bool inside = f.Iteration_Function(Inside_Point, f) != 0;
    return f.Inverted != 0 ? !inside : inside;
}

// Written at push time.
void Fractal_Normal(Vector& result, Object_Struct*, const istk_entry& hit)
{
    // It cannot be computed here, since any later iteration, even an inside test, overwrites the
    // shared stacks.
    result = hit.Normal;
}

void Transform_Fractal(Object_Struct* object, const Transform_Struct& trans)
{
    // The box is rebuilt from the local sphere through the whole composed transform, so repeated
    // transforms do not inflate it.
    Compose_Into_Trans(*object, trans);
    Compute_Fractal_BBox(static_cast<Fractal_Struct*>(object));
}

void Invert_Fractal(Object_Struct* object)
{
    static_cast<Fractal_Struct*>(object)->Inverted ^= 1;
}

// The four functions must come from one family: the normal reads the iterates its own iteration
// stored, and the hypercomplex distance calls the normal.
void Use_Family(Fractal_Struct& f, const Fractal_Family& family)
{
    f.Iteration_Function = family.Iteration;
    f.Derivative_Iteration_Function = family.D_Iteration;
    f.Normal_Function = family.Normal_Calc;
    f.Bound_Function = family.F_Bound;
}

double* Grow_Stack(double* stack, size_t old_count, size_t count)
{
    auto* grown = static_cast<double*>(qvx_realloc(stack, count * sizeof(double), __FILE__, __LINE__, "fractal stack"));
    // Growing from 21 to 51 entries clears indices 21 to 50 and keeps the rest.
    std::memset(grown + old_count, 0, (count - old_count) * sizeof(double));
    return grown;
}

}  // namespace

const Methods_Struct Fractal_Methods = {
    .All_Intersections = All_Fractal_Intersections,
    .Inside = Inside_Fractal,
    .Normal = Fractal_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Fractal_Struct>,
    .Translate = Forward_To_Transform<Transform_Fractal>,
    .Rotate = Forward_To_Transform<Transform_Fractal>,
    .Scale = Forward_To_Transform<Transform_Fractal>,
    .Transform = Transform_Fractal,
    .Invert = Invert_Fractal,
    .Destroy = Destroy_Shape<Fractal_Struct>,
};

// The function pointers are still null here; SetUp_Fractal must run before any ray or inside test.
Fractal_Struct* Create_Fractal()
{
    return New_Shape<Fractal_Struct>(Fractal_Methods);
}

void SetUp_Fractal(Fractal_Struct* fractal)
{
    Fractal_Struct& f = *fractal;
    switch (f.Algebra) {
    case FRACTAL_QUATERNION:
        if (f.Function_Kind == FRACTAL_FUNC_SQR)
            Use_Family(f, Julia_Family);
        else if (f.Function_Kind == FRACTAL_FUNC_CUBE)
            Use_Family(f, Z3_Family);
        else
            Error("Illegal function: quaternion only supports sqr and cube");
        break;
    case FRACTAL_HYPERCOMPLEX:
        if (f.Function_Kind == FRACTAL_FUNC_CUBE)
            Use_Family(f, HCompl_Z3_Family);
        else if (f.Function_Kind == FRACTAL_FUNC_RECIPROCAL)
            Use_Family(f, HCompl_Reciprocal_Family);
        else if (f.Function_Kind >= FRACTAL_FUNC_EXP && f.Function_Kind <= FRACTAL_FUNC_PWR) {
            // The range check keeps the index within the 15 entries of the list. Kinds outside it,
            // such as sqr, fall through to the plain square.
            Use_Family(f, HCompl_Func_Family);
            f.Complex_Function_Pointer = Complex_Function_List[f.Function_Kind];
        } else
            Use_Family(f, HCompl_Family);
        break;
    default:
        Error("Algebra unknown in fractal.");
    }
    Allocate_Iteration_Stack(f.Max_Iteration);
    Compute_Fractal_BBox(fractal);
}

void Compute_Fractal_BBox(Fractal_Struct* fractal)
{
    double r = HYPERCOMPLEX_RADIUS;
    if (fractal->Algebra == FRACTAL_QUATERNION) {
        const Vector_4D& c = fractal->Julia_Parameter;
        // Beyond |c| + 1 a square or cube outgrows c and the iterates escape. For c = (0.3, 0.4,
        // 0, 0) r is about 1.5 and Radius2 about 2.25.
        r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]) + 1.0 + RADIUS_SLACK;
        r = std::min(r, LARGEST_QUATERNION_RADIUS);
    }
    fractal->Radius2 = fractal->Escape_Limit = r * r;
    fractal->BBox = Make_BBox({-r, -r, -r}, {r, r, r});
    Recompute_BBox(fractal->BBox, fractal->Trans);
}

constexpr size_t STACK_COUNT = 4;  // x, y, z and w

// Sized in size_t: n + 1 entries of a huge Max_Iteration is the out-of-memory error, never a wrapped size.
void Allocate_Iteration_Stack(int n)
{
    Iteration_Stacks& s = Fractal_Stacks;
    const size_t wanted = n > 0 ? static_cast<size_t>(n) : 0;
    // The stacks only grow, so they fit the largest Max_Iteration set up so far. capacity is the
    // highest index, one less than the entry count.
    if (s.x != nullptr && s.capacity >= wanted)
        return;
    const size_t old_count = s.x != nullptr ? s.capacity + 1 : 0;
    const size_t count = wanted + 1;
    // Dividing the limit avoids the overflow that multiplying count would risk.
    if (count > std::numeric_limits<size_t>::max() / (STACK_COUNT * sizeof(double)))
        MAError("fractal stack", std::numeric_limits<size_t>::max());
    // The stacks are cleared as they grow, so a size that cannot be had is refused before any is taken.
    Check_Memory_Request(STACK_COUNT * count * sizeof(double), "fractal stack");
    s.x = Grow_Stack(s.x, old_count, count);
    s.y = Grow_Stack(s.y, old_count, count);
    s.z = Grow_Stack(s.z, old_count, count);
    s.w = Grow_Stack(s.w, old_count, count);
    s.capacity = wanted;
}

void Free_Iteration_Stack()
{
    Iteration_Stacks& s = Fractal_Stacks;
    for (double** stack : {&s.x, &s.y, &s.z, &s.w})
        if (*stack != nullptr) {
            qvx_free(*stack, __FILE__, __LINE__);
            *stack = nullptr;
        }
    // With null pointers and zero capacity a second call does nothing, and the next allocation
    // starts afresh.
    s.capacity = 0;
}
