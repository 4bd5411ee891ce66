// The blob: the fields of its components, the walk through their tree of bounding spheres, the ray test
// (entry and exit events along the ray, the running quartic between them, a root search only where the
// control values change sign), normals, inside, the textures of a point, and the object methods. The
// blob is built in blob/building.cpp.
#include "shapes/blob.h"

#include <algorithm>
#include <cmath>

#include "foundation/polysolv.h"
#include "foundation/userio.h"
#include "render/lighting.h"
#include "shapes/shape_common.h"
#include "shapes/texture_table.h"
#include "texture/texture.h"

namespace {

// A ray query turns each component it meets into an entry and an exit event, then sweeps the
// events in depth order, adding a component's quartic on entry and subtracting it on exit, so that
// between events one polynomial describes the whole field. Point queries for inside, normal and
// textures walk the same components with a test on the point instead. All walks share the Queue,
// and ray queries also write the events and quartics into the blob's data, so one query must end
// before another begins. Copies of a blob share that data through a reference count and own only
// their texture lists.
constexpr double MIN_DEPTH = 0.01;         // the ray test's window starts here
constexpr double START_AT_ORIGIN = 0.001;  // a first event nearer than this starts the search at 0
constexpr double NO_GAP = 1e-10;           // events closer than this have nothing between them
constexpr double TANGENT = 1e-10;          // a discriminant below this: the ray misses the component
constexpr double PARALLEL = 1e-10;         // direction components below this are parallel to a face
constexpr double INSIDE_MARGIN = 1e-6;     // inside is above threshold less this
constexpr double ROOT_EPSILON = 1e-11;
// Tested before a doubling: from 1024, twenty doublings reach 2^30 entries, and the next one is
// refused.
constexpr size_t MAX_QUEUE_SIZE = 1073741823;

// Shared by all blobs, and null until Init_Blob_Queue. It is used as a stack, with the number of
// entries kept by the walk itself.
BSphere_Tree_Struct** Queue = nullptr;
size_t Max_Queue_Size = 1024;  // kept across frames: a grown queue starts the next frame at its size

// One entry per component; none before the components are made.
Texture_Table Element_Textures(const Blob_Struct& blob)
{
    if (blob.Element_Textures == nullptr)
        return {};
    return {blob.Element_Textures, static_cast<size_t>(blob.Blob_Data->Number_Of_Components)};
}

// ---- Components ----

bool Is_Local(short kind)
{
    // A plain sphere is tested directly in the blob's frame. The other kinds have a transform,
    // which To_Component, Compute_Quartic and Blob_Normal use without testing for null.
    return kind != BLOB_SPHERE;
}

// The squared distance that the field of the component depends on at the point, and whether the point
// lies in the component's region (with the region's comparison at its rim: strict or not).
struct Offset
{
    Vector v;  // the offset whose square is d2, in the component's frame (z 0 for a cylinder)
    double d2;
    bool inside;   // in the region, the rim excluded for spheres and ellipsoids
    bool reached;  // in the region, the rim included
};

// Brings the point into the component's frame and measures it from a centre or an axis. A cylinder
// with its two ends is three components sharing one frame: the tube from z = 0 to Length, and a
// half ball at each end that takes over beyond it.
Offset Component_Offset(const Blob_Element_Struct& element, const Vector& point)
{
    const Vector p = element.Trans != nullptr ? Point_Times(point, element.Trans->Inverse_Matrix) : point;
    Offset o{};
    bool in_range = true;
    switch (element.Kind) {
    case BLOB_SPHERE:
    case BLOB_ELLIPSOID:
        o.v = p - element.Center;
        break;
    case BLOB_CYLINDER:
        // Dropping z makes d2 the squared distance from the axis; the extent along the axis is
        // checked apart from it.
        o.v = Vector(p.x, p.y, 0.0);
        in_range = p.z >= 0.0 && p.z <= element.Length;
        break;
    case BLOB_BASE_HEMISPHERE:
        o.v = p;
        in_range = p.z <= 0.0;
        break;
    case BLOB_APEX_HEMISPHERE:
        o.v = p - Vector(0.0, 0.0, element.Length);
        in_range = p.z >= element.Length;
        break;
    default:
        break;
    }
    o.d2 = Dot(o.v, o.v);
    o.reached = in_range && o.d2 <= element.Radius2;
    // The two flags differ only where d2 equals Radius2 on a sphere or ellipsoid. The field uses
    // inside, the normal uses reached.
    const bool strict = element.Kind == BLOB_SPHERE || element.Kind == BLOB_ELLIPSOID;
    o.inside = in_range && (strict ? o.d2 < element.Radius2 : o.d2 <= element.Radius2);
    return o;
}

// The field is quadratic in the squared distance, so along a ray it becomes a quartic and no
// square root is needed. The formula holds only within the component's region, which callers check
// first.
double Field_At(const Blob_Element_Struct& element, double d2)
{
    const double* c = element.Field_Coefficients;
    return (c[0] * d2 + c[1]) * d2 + c[2];
}

double calculate_element_field(const Blob_Element_Struct& element, const Vector& point)
{
    const Offset o = Component_Offset(element, point);
    return o.inside ? Field_At(element, o.d2) : 0.0;
}

// ---- Walking the components ----

void insert_node(BSphere_Tree_Struct* node, size_t& size)
{
    // Growth may move the array, so the walk reads entries through Queue each time and keeps no
    // pointer into it.
    if (size >= Max_Queue_Size) {
        if (Max_Queue_Size >= MAX_QUEUE_SIZE)
            Error("Blob queue overflow!");
        Max_Queue_Size *= 2;
        Queue = static_cast<BSphere_Tree_Struct**>(
            qvx_realloc(Queue, Max_Queue_Size * sizeof(BSphere_Tree_Struct*), __FILE__, __LINE__, "blob queue"));
    }
    Queue[size++] = node;
}

// Every component in array order, or through the tree those whose spheres pass the test.
template <class Passes, class Visit> void Walk_Components(Blob_Data_Struct& data, Passes&& passes, Visit&& visit)
{
    // Without a tree the passes test is not applied at all, so a visitor must itself find out
    // whether the component reaches its ray or point.
    if (data.Sphere_Tree == nullptr) {
        for (Blob_Element_Struct& element : data.Components)
            visit(element);
        return;
    }
    Init_Blob_Queue();
    size_t size = 0;
    // The root goes in untested; the test is applied to children before they are pushed.
    insert_node(data.Sphere_Tree, size);
    while (size > 0) {
        // The last node pushed is taken first, so the tree is walked depth first and components
        // come in no useful order. That is why the ray test sorts its events.
        BSphere_Tree_Struct* node = Queue[--size];
        // A node without entries is a leaf, and its Node then points to a component and not to
        // further nodes.
        if (node->Entries == 0) {
            visit(*static_cast<Blob_Element_Struct*>(node->Node));
            continue;
        }
        BSphere_Tree_Struct** children = node->Children();
        for (int i = 0; i < node->Entries; i++)
            if (passes(*children[i]))
                insert_node(children[i], size);
    }
}

// Visits the components whose bounding spheres hold the point, the rim included. A visitor must
// not start a walk of its own, since that would overwrite the entries still waiting in Queue.
template <class Visit> void Walk_Near_Point(Blob_Data_Struct& data, const Vector& point, Visit&& visit)
{
    Walk_Components(
        data,
        [&](const BSphere_Tree_Struct& node) {
            const Vector v = point - node.Center;
            return Dot(v, v) <= node.Radius_Squared;
        },
        visit);
}

// Adds up the fields of the components near the point; it is 0 where none reaches. Negative
// components lower the sum.
double calculate_field_value(Blob_Data_Struct& data, const Vector& point)
{
    double field = 0.0;
    Walk_Near_Point(data, point,
                    [&](const Blob_Element_Struct& element) { field += calculate_element_field(element, point); });
    return field;
}

// ---- Intervals along a ray ----

// The sphere's two roots from the offset of the origin and the unit direction; false when it misses.
bool Sphere_Roots(const Vector& v, const Vector& d, double radius2, double& near, double& far)
{
    // With the origin 5 before the centre and radius 1, b = -5 and disc = 25 - 25 + 1 = 1, so the
    // roots are 4 and 6. The formula needs d of unit length, and near comes out below far.
    const double b = Dot(v, d);
    const double disc = b * b - Dot(v, v) + radius2;
    if (disc < TANGENT)
        return false;
    near = -b - std::sqrt(disc);
    far = -b + std::sqrt(disc);
    return true;
}

// Depths below the window start count as the ray's origin.
double At_Least_Origin(double t)
{
    return t < MIN_DEPTH ? 0.0 : t;
}

// Raises both depths to the origin and rejects an interval that has shrunk to nothing. Roots -3
// and -1 both become 0, so a sphere behind the ray is missed; -1 and 2 become 0 and 2, a ray that
// starts inside.
bool Round_Interval(double near, double far, double& dmin, double& dmax)
{
    near = At_Least_Origin(near);
    far = At_Least_Origin(far);
    if (near == far)
        return false;
    dmin = std::min(near, far);
    dmax = std::max(near, far);
    return true;
}

struct Local_Line
{
    Vector o, d;  // d of unit length
    double l;     // the length of the local direction before it was normalised
};

// Depths found along the normalised direction are in local units and must be divided by l to fit
// the blob's ray: with l = 2, a local depth of 6 is a depth of 3.
Local_Line To_Component(const Blob_Element_Struct& element, const Vector& o, const Vector& d)
{
    Local_Line line{Point_Times(o, element.Trans->Inverse_Matrix), Direction_Times(d, element.Trans->Inverse_Matrix),
                    1.0};
    line.l = Length(line.d);
    line.d /= line.l;
    return line;
}

// Collects up to four crossings, two with the wall and two with the end planes, keeps those on the
// finite cylinder and takes the lowest and highest. By convexity the ray is inside between them.
bool Cylinder_Interval(const Blob_Element_Struct& element, const Local_Line& line, double& dmin, double& dmax)
{
    const Vector& o = line.o;
    const Vector& d = line.d;
    // Starting inverted lets the final comparison reject a ray without any crossing: low stays
    // huge while high is raised only to 0.
    double low = BOUND_HUGE, high = -BOUND_HUGE;
    auto take = [&](double t) {
        low = std::min(low, t);
        high = std::max(high, t);
    };
    const double a = d.x * d.x + d.y * d.y;
    // A ray parallel to the axis has no wall crossings and would divide by almost 0; its interval
    // comes from the end planes. The test on d.z below does the same for rays parallel to those
    // planes.
    if (a > PARALLEL) {
        const double b = o.x * d.x + o.y * d.y;
        const double disc = b * b - a * (o.x * o.x + o.y * o.y - element.Radius2);
        if (disc > TANGENT)
            for (double t : {(std::sqrt(disc) - b) / a, (-b - std::sqrt(disc)) / a}) {
                const double z = o.z + t * d.z;
                if (z >= 0.0 && z <= element.Length)
                    take(t);
            }
    }
    if (std::abs(d.z) > PARALLEL)
        for (double t : {-o.z / d.z, (element.Length - o.z) / d.z}) {
            const double x = o.x + t * d.x;
            const double y = o.y + t * d.y;
            if (x * x + y * y <= element.Radius2)
                take(t);
        }
    low = At_Least_Origin(low / line.l);
    high = At_Least_Origin(high / line.l);
    dmin = low;
    dmax = high;
    // The strict comparison also drops a cylinder behind the ray, where both depths have become 0,
    // and one touched in a single point.
    return dmin < dmax;
}

// Starts from the interval of the full ball and keeps the part on the hemisphere's side of its
// flat face. The line is taken by value because its origin is shifted for the apex, which puts the
// face at z = 0 for both kinds.
bool Hemisphere_Interval(const Blob_Element_Struct& element, Local_Line line, double& dmin, double& dmax)
{
    const bool apex = element.Kind == BLOB_APEX_HEMISPHERE;
    if (apex)
        line.o.z -= element.Length;
    double t1, t2;
    if (!Sphere_Roots(line.o, line.d, element.Radius2, t1, t2))
        return false;
    auto on_side = [&](double t) {
        const double z = line.o.z + t * line.d.z;
        return apex ? z > 0.0 : z < 0.0;
    };
    const bool first = on_side(t1), second = on_side(t2);
    // With both crossings on the wrong side of the face, the stretch between them is there too, so
    // the hemisphere is missed.
    if (!first && !second)
        return false;
    if (first != second) {
        // The ray passes the face between its two crossings, so the depth at the face replaces the
        // crossing on the wrong side. The division is sound because the crossings lie at different
        // heights, which rules out d.z = 0.
        const double t = At_Least_Origin(-line.o.z / line.d.z);
        (first ? t2 : t1) = t;
    }
    dmin = t1 / line.l;
    dmax = t2 / line.l;
    return true;
}

// Gives the interval in the units of the blob's ray, whatever frame the component was tested in,
// so that events of different components can be compared.
bool intersect_element(const Blob_Element_Struct& element, const Vector& o, const Vector& d, double& dmin, double& dmax)
{
    Count(STAT_BLOB_COMPONENT_TESTS);
    double near = 0.0, far = 0.0;
    switch (element.Kind) {
    case BLOB_SPHERE:
        return Sphere_Roots(o - element.Center, d, element.Radius2, near, far) && Round_Interval(near, far, dmin, dmax);
    case BLOB_ELLIPSOID: {
        const Local_Line line = To_Component(element, o, d);
        return Sphere_Roots(line.o - element.Center, line.d, element.Radius2, near, far) &&
               Round_Interval(near / line.l, far / line.l, dmin, dmax);
    }
    case BLOB_CYLINDER:
        return Cylinder_Interval(element, To_Component(element, o, d), dmin, dmax);
    case BLOB_BASE_HEMISPHERE:
    case BLOB_APEX_HEMISPHERE:
        return Hemisphere_Interval(element, To_Component(element, o, d), dmin, dmax);
    default:
        Error("Unknown blob component in All_Blob_Intersections().");
    }
}

// Keeps the events sorted by depth: the entry before the first event at least as deep, the exit before
// the first later event at least as deep as it.
void insert_hit(Blob_Element_Struct& element, double dmin, double dmax, Blob_Interval_Struct* events, size_t& count)
{
    size_t entry = 0;
    while (entry < count && events[entry].Event_Depth < dmin)
        entry++;
    // Nothing here grows the array: it must have room for two events for each component met.
    std::copy_backward(events + entry, events + count, events + count + 1);
    events[entry] = {element.Kind, dmin, &element};
    count++;
    // The search starts behind the new entry, so an exit never precedes its own entry. Adding 2..4
    // to events at 1 and 4 gives 1, 2, 4, 4, with the new exit before the old one.
    size_t exit = entry + 1;
    while (exit < count && events[exit].Event_Depth < dmax)
        exit++;
    std::copy_backward(events + exit, events + count, events + count + 1);
    // The low bit marks an exit and is what the sweep tests, so the component kinds themselves
    // must be even.
    events[exit] = {element.Kind | 1, dmax, &element};
    count++;
}

// The component's field along the ray origin + t direction, as a quartic in t, highest power first.
void Compute_Quartic(Blob_Element_Struct& element, const Vector& o, const Vector& d)
{
    // v is the offset at t = 0 and w its change per unit of t. w is left unnormalised, so t keeps
    // the units of the blob's ray and quartics of different components can be added.
    Vector v, w;
    if (element.Kind == BLOB_SPHERE) {
        v = o - element.Center;
        w = d;
    } else {
        const Vector lo = Point_Times(o, element.Trans->Inverse_Matrix);
        const Vector ld = Direction_Times(d, element.Trans->Inverse_Matrix);
        switch (element.Kind) {
        case BLOB_ELLIPSOID:
            v = lo - element.Center;
            w = ld;
            break;
        case BLOB_CYLINDER:
            v = Vector(lo.x, lo.y, 0.0);
            w = Vector(ld.x, ld.y, 0.0);
            break;
        case BLOB_BASE_HEMISPHERE:
            v = lo;
            w = ld;
            break;
        default:
            v = lo - Vector(0.0, 0.0, element.Length);
            w = ld;
            break;
        }
    }
    // The squared distance is a t^2 + 2 b t + k; put into the field formula it gives the five
    // coefficients below. With a = 1, b = -1, k = 1 and field coefficients 1, -2, 1 they are 1,
    // -4, 4, 0, 0, that is t^2 (t - 2)^2, which is 0 at both rims and 1 in the middle.
    const double a = Dot(w, w), b = Dot(v, w), k = Dot(v, v);
    const double* c = element.Field_Coefficients;
    // Kept with the component so that its exit subtracts the very numbers its entry added.
    double* q = element.Quartic_Scratch;
    q[0] = c[0] * a * a;
    q[1] = 4.0 * c[0] * a * b;
    q[2] = 2.0 * c[0] * (2.0 * b * b + a * k) + c[1] * a;
    q[3] = 2.0 * b * (2.0 * c[0] * k + c[1]);
    q[4] = k * (c[0] * k + c[1]) + c[2];
}

}  // namespace

// Rewrites the quartic on t0..t1 as five Bernstein control values. The polynomial stays between
// the smallest and largest of them, so without a change of sign it has no root inside the
// interval. A change only makes a root possible, and the solver then decides.
bool Blob_Interval_May_Have_Root(const double q[5], double t0, double t1)
{
    // The interval is mapped to 0..1, so the k-th Taylor term at t0 is scaled by h to the power k.
    const double h = t1 - t0;
    const double p = (((q[0] * t0 + q[1]) * t0 + q[2]) * t0 + q[3]) * t0 + q[4];
    const double dp = ((4.0 * q[0] * t0 + 3.0 * q[1]) * t0 + 2.0 * q[2]) * t0 + q[3];
    const double ddp = (12.0 * q[0] * t0 + 6.0 * q[1]) * t0 + 2.0 * q[2];
    const double dddp = 24.0 * q[0] * t0 + 6.0 * q[1];
    const double a0 = p;
    const double a1 = h * dp;
    const double a2 = h * h * ddp / 2.0;
    const double a3 = h * h * h * dddp / 6.0;
    const double a4 = q[0] * h * h * h * h;
    const double control[5] = {a0, a0 + a1 / 4.0, a0 + a1 / 2.0 + a2 / 6.0, a0 + 3.0 * a1 / 4.0 + a2 / 2.0 + a3 / 4.0,
                               a0 + a1 + a2 + a3 + a4};
    // A value of exactly 0 counts for neither sign. For t - 0.25 on 0..1 the values are -0.25, 0,
    // 0.25, 0.5, 0.75: both signs occur, so the interval is searched.
    bool positive = false, negative = false;
    for (double c : control) {
        positive = positive || c > 0.0;
        negative = negative || c < 0.0;
    }
    return positive && negative;
}

namespace {

bool All_Blob_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& blob = static_cast<Blob_Struct&>(*object);
    Blob_Data_Struct& data = *blob.Blob_Data;
    Count(STAT_BLOB_TESTS);

    Local_Ray local{ray.Origin, ray.Direction};
    if (blob.Trans != nullptr)
        local = To_Local_Normalized(ray, *blob.Trans);
    // A copy, because the origin is moved to the first event further down; the walk below must
    // still see the unmoved one.
    Vector o = local.origin;
    const Vector& d = local.direction;

    Blob_Interval_Struct* events = data.Intervals.data();
    size_t count = 0;
    Walk_Components(
        data,
        [&](const BSphere_Tree_Struct& node) {
            Count(STAT_BLOB_BOUND_TESTS);
            const Vector v = node.Center - o;
            const double along = Dot(v, d);
            // The squared distance of the centre from the whole line. Spheres behind the origin
            // pass too; what they hold is sorted out by the later steps.
            if (Dot(v, v) - along * along > node.Radius_Squared)
                return false;
            Count(STAT_BLOB_BOUND_TESTS_SUCCEEDED);
            return true;
        },
        [&](Blob_Element_Struct& element) {
            double dmin, dmax;
            if (!intersect_element(element, o, d, dmin, dmax))
                return;
            Count(STAT_BLOB_COMPONENT_TESTS_SUCCEEDED);
            insert_hit(element, dmin, dmax, events, count);
        });
    if (count == 0)
        return false;

    // Measuring t from the first event keeps it small, so its fourth powers lose less precision
    // for a distant blob: events at 1000 and 1002 become 0 and 2. The origin must be moved by the
    // same amount before any quartic is computed.
    double start = events[0].Event_Depth;
    if (start < START_AT_ORIGIN)
        start = 0.0;
    for (size_t i = 0; i < count; i++)
        events[i].Event_Depth -= start;
    o += d * start;

    // The threshold is taken off the constant term from the start, so a root of q is a point where
    // the field equals the threshold.
    double q[5] = {0.0, 0.0, 0.0, 0.0, -data.Threshold};
    int active = 0;
    bool found = false;
    // The stretches are searched in order of depth, so the first one with a hit holds the nearest.
    // A child of a CSG needs every crossing and goes on to the end.
    const bool stop_at_first = (blob.Type & CSG_CHILD_TYPE_FLAG) == 0;
    for (size_t i = 0; i < count; i++) {
        Blob_Element_Struct& element = *events[i].Element;
        if ((events[i].Event_Kind & 1) != 0) {
            for (int k = 0; k < 5; k++)
                q[k] -= element.Quartic_Scratch[k];
            // No component is active after this exit, so the field is 0 up to the next entry and
            // there is nothing to solve.
            if (--active == 0)
                continue;
        } else {
            active++;
            Compute_Quartic(element, o, d);
            for (int k = 0; k < 5; k++)
                q[k] += element.Quartic_Scratch[k];
        }
        // Nothing follows the last event, and coincident events have no stretch between them; q is
        // already updated by then, so skipping loses nothing.
        if (i + 1 == count || events[i + 1].Event_Depth - events[i].Event_Depth < NO_GAP)
            continue;
        const double t0 = events[i].Event_Depth, t1 = events[i + 1].Event_Depth;
        if (!Blob_Interval_May_Have_Root(q, t0, t1))
            continue;
        double roots[4];
        const int root_count = Solve_Polynomial(4, q, roots, (blob.Flags & STURM_FLAG) != 0, ROOT_EPSILON);
        for (int r = 0; r < root_count; r++) {
            // The solver knows nothing of the stretch. A root outside it belongs to a set of
            // components that is not the active one there.
            if (roots[r] < t0 || roots[r] > t1)
                continue;
            // Undoes both changes of scale: start restores the distance to the original origin,
            // and the length turns local units into depth along the given ray.
            const double depth = (roots[r] + start) / local.length;
            if (depth > MIN_DEPTH && depth < MAX_DISTANCE)
                found |= Push_Unless_Clipped(hits, blob, ray, depth);
        }
        if (found && stop_at_first)
            break;
    }
    if (found)
        Count(STAT_BLOB_TESTS_SUCCEEDED);
    return found;
}

bool Inside_Blob(const Vector& point, Object_Struct* object)
{
    auto& blob = static_cast<Blob_Struct&>(*object);
    const Vector p = Local_Point(point, blob.Trans);
    // The margin lets points on the surface, whose field may fall just short of the threshold by
    // rounding, count as inside.
    const bool inside = calculate_field_value(*blob.Blob_Data, p) > blob.Blob_Data->Threshold - INSIDE_MARGIN;
    // The comparison swaps the answer for an inverted blob.
    return inside != ((blob.Flags & INVERTED_FLAG) != 0);
}

// Sums the gradients of the components that reach the point, turned around so that the normal
// points to where the field falls.
void Blob_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    auto& blob = static_cast<Blob_Struct&>(*object);
    const Vector p = Local_Point(hit.Point, blob.Trans);
    Vector n(0.0, 0.0, 0.0);
    Walk_Near_Point(*blob.Blob_Data, p, [&](const Blob_Element_Struct& element) {
        const Offset o = Component_Offset(element, p);
        if (!o.reached)
            return;
        const double* c = element.Field_Coefficients;
        // The slope of the field in d2, negated; the further factor 2 of the gradient is common to
        // all components and vanishes on normalising. Coefficients 1, -2, 1 at d2 = 0.25 give g =
        // 1.5, a normal along the offset, away from the centre.
        const double g = -(2.0 * c[0] * o.d2 + c[1]);
        // A gradient returns from the component's frame by the transpose of the inverse matrix,
        // not as a direction would; otherwise scaled components would get tilted normals.
        n += Is_Local(element.Kind) ? Normal_Times_Transpose(o.v, element.Trans->Inverse_Matrix) * g : o.v * g;
    });
    // The gradients cancel or nothing reaches the point, as at the centre of a lone sphere; a
    // fixed direction avoids normalising zero.
    if (Dot(n, n) == 0.0) {
        result = Vector(1.0, 0.0, 0.0);
        return;
    }
    result = World_Normal(Normalize(n), blob.Trans);
}

// ---- Object methods ----

void Transform_Blob(Object_Struct* object, const Transform_Struct& trans)
{
    // Only the blob's own transform, box and textures change. The components stay as they are,
    // which is what allows copies placed differently to share them.
    auto* blob = static_cast<Blob_Struct*>(object);
    Compose_Into_Trans(*blob, trans);
    Recompute_BBox(blob->BBox, &trans);
    Transform_Texture_Table(Element_Textures(*blob), trans);
}

Object_Struct* Copy_Blob(Object_Struct* object)
{
    Blob_Struct* copy = Copy_Shape_Record<Blob_Struct>(object);
    if (copy->Blob_Data != nullptr) {
        copy->Blob_Data->References++;
        // Until this assignment the copied record still refers to the original's list, which
        // serves as the source; afterwards each blob owns its own list.
        copy->Element_Textures = Copy_Texture_Table(Element_Textures(*copy), "blob texture list");
    }
    return copy;
}

void Destroy_Blob(Object_Struct* object)
{
    auto* blob = static_cast<Blob_Struct*>(object);
    if (Blob_Data_Struct* data = blob->Blob_Data) {
        // The list must go first, because its length is read from the shared data that may be
        // deleted below.
        Destroy_Texture_Table(Element_Textures(*blob));
        // Only the last blob using the data frees the tree, the transforms and the data itself.
        if (--data->References == 0) {
            Destroy_Bounding_Sphere_Hierarchy(data->Sphere_Tree);
            // The hemispheres share their cylinder's transform.
            for (Blob_Element_Struct& element : data->Components)
                if (element.Kind != BLOB_BASE_HEMISPHERE && element.Kind != BLOB_APEX_HEMISPHERE)
                    Destroy_Transform(element.Trans);
            Delete_Counted(data);
        }
    }
    Destroy_Shape<Blob_Struct>(blob);
}

}  // namespace

const Methods_Struct Blob_Methods = {
    .All_Intersections = All_Blob_Intersections,
    .Inside = Inside_Blob,
    .Normal = Blob_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Blob,
    .Translate = Forward_To_Transform<Transform_Blob>,
    .Rotate = Forward_To_Transform<Transform_Blob>,
    .Scale = Forward_To_Transform<Transform_Blob>,
    .Transform = Transform_Blob,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Blob,
};

// The blob has no Blob_Data yet. Copying and destroying it allow for that, but the ray, inside and
// normal methods do not, so the data must be made before any of them is called.
Blob_Struct* Create_Blob()
{
    Blob_Struct* blob = New_Shape<Blob_Struct>(Blob_Methods);
    blob->Type = STURM_TYPE_FLAG | HIERARCHY_TYPE_FLAG;
    blob->Flags = HIERARCHY_FLAG;
    return blob;
}

Blob_List_Struct* Create_Blob_List_Element()
{
    return New_Counted<Blob_List_Struct>("blob component");
}

// ---- Scene assembly and shading ----

void Test_Blob_Opacity(Blob_Struct* blob)
{
    // The blob's texture decides first, a missing one counting as opaque. The component textures
    // come second because they can only take the flag away.
    if (blob->Texture == nullptr || Test_Opacity(blob->Texture))
        blob->Flags |= OPAQUE_FLAG;
    if ((blob->Flags & MULTITEXTURE_FLAG) != 0 && !Texture_Table_Opaque(Element_Textures(*blob)))
        blob->Flags &= ~OPAQUE_FLAG;
}

// Lists the distinct textures acting at the point with weights that sum to 1. Components sharing a
// texture are merged, so fields of 3 and 1 give one entry of weight 1 for a common texture, or
// 0.75 and 0.25 for two different ones.
void Determine_Blob_Textures(Blob_Struct* blob, const Vector& point, int* count, Texture_Struct*** textures,
                             double** weights)
{
    Blob_Data_Struct& data = *blob->Blob_Data;
    // Must come before the arrays are read through the pointers, since it may change them. The
    // component count is enough room, as each component adds at most one entry.
    Reinitialize_Lighting_Code(data.Number_Of_Components, textures, weights);
    Texture_Struct** list = *textures;
    double* weight = *weights;
    const Vector p = Local_Point(point, blob->Trans);
    int n = 0;
    Walk_Near_Point(data, p, [&](const Blob_Element_Struct& element) {
        // A negative component shapes the surface as much as a positive one, so its influence
        // counts by size.
        const double w = std::abs(calculate_element_field(element, p));
        if (!(w > 0.0))
            return;
        Texture_Struct* texture = blob->Element_Textures[element.Index];
        // A component without a texture of its own takes the blob's, and merges with others that
        // do the same.
        if (texture == nullptr)
            texture = blob->Texture;
        for (int i = 0; i < n; i++)
            if (list[i] == texture) {
                weight[i] += w;
                return;
            }
        list[n] = texture;
        weight[n] = w;
        n++;
    });
    double sum = 0.0;
    for (int i = 0; i < n; i++)
        sum += weight[i];
    // Where no component reaches the point the count is 0 and the division is left out.
    if (n > 0 && sum > 0.0)
        for (int i = 0; i < n; i++)
            weight[i] /= sum;
    *count = n;
}

void Init_Blob_Queue()
{
    // Walk_Components calls this before each walk that uses a tree, so it must do nothing when the
    // queue exists.
    if (Queue == nullptr)
        Queue = New_Counted_Array<BSphere_Tree_Struct*>(Max_Queue_Size, "blob queue");
}

void Destroy_Blob_Queue()
{
    Free_Counted_Array(Queue);
    // Clearing the pointer makes the next Init_Blob_Queue allocate again instead of using freed
    // memory.
    Queue = nullptr;
}
