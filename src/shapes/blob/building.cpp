// Building a blob: the component modifiers of the scene, the components with their field coefficients
// (a cylinder becomes a cylinder and two hemispheres), the bounding box, and the tree of bounding spheres
// that the ray test walks.
#include "shapes/blob.h"

#include <algorithm>
#include <cmath>

#include "foundation/bsphere.h"
#include "foundation/userio.h"
#include "shapes/shape_common.h"
#include "texture/texture.h"

namespace {

constexpr double DEGENERATE = 1e-10;     // strength or squared radius below this: a warning
constexpr double SPHERE_MARGIN = 1e-10;  // added to the squared radius of a transformed component

// The largest factor by which the linear part of the transform stretches a vector: the square root of
// the largest eigenvalue of M M^T, in closed form for a symmetric 3x3 matrix.
double Largest_Stretch(const Transform_Struct& trans)
{
    // M M^T and M^T M have the same eigenvalues, so the result does not depend on whether vectors
    // multiply from the left or the right.
    const Matrix& m = trans.Forward_Matrix;
    double a[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            a[i][j] = m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    double largest;
    // A zero sum means the matrix is already diagonal and its entries are the eigenvalues: scaling
    // by (1, 2, 3) gives 1, 4, 9 and a stretch of 3. The case must stay apart, since under a
    // uniform scale p below would be zero and the division would fail.
    if (off == 0.0) {
        largest = std::max({a[0][0], a[1][1], a[2][2]});
    } else {
        // Shifting by the mean q and dividing by p leaves a matrix whose eigenvalues are 2 cos of
        // three angles. With rows (2,1,0), (1,2,0), (0,0,1), q is 5/3, p is 2/3 and half the
        // determinant is 1, so phi is 0 and the largest eigenvalue is 5/3 + 4/3 = 3.
        const double q = (a[0][0] + a[1][1] + a[2][2]) / 3.0;
        const double p2 =
            (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) + (a[2][2] - q) * (a[2][2] - q) + 2.0 * off;
        const double p = std::sqrt(p2 / 6.0);
        double b[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                b[i][j] = (a[i][j] - (i == j ? q : 0.0)) / p;
        const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                           b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                           b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
        // Rounding can push half the determinant just past 1 or -1, where acos returns NaN, hence
        // the clamp. Dividing by 3 keeps phi between 0 and pi/3, which makes its cosine the
        // largest of the three roots.
        const double phi = std::acos(std::clamp(det / 2.0, -1.0, 1.0)) / 3.0;
        largest = q + 2.0 * p * std::cos(phi);
    }
    // The closed form may round below the true value; a part in a million more covers that.
    return std::sqrt(std::max(largest, 0.0)) * (1.0 + 1e-6);
}

// The component's bounding sphere in blob space. The box construction is what the blob's box uses; a
// tree leaf also takes at least the radius times the transform's largest stretch, since the box of a
// rotated stretch can be narrower than the stretched sphere.
void get_element_bounding_sphere(const Blob_Element_Struct& element, Vector& center, double& radius2, bool for_tree)
{
    switch (element.Kind) {
    case BLOB_CYLINDER:
        // The sphere sits at the middle of the axis and reaches the rims of both ends: length 4
        // and squared radius 1 give a centre at z = 2 and a squared radius of 4 + 1 = 5.
        center = Vector(0.0, 0.0, element.Length / 2.0);
        radius2 = (element.Length / 2.0) * (element.Length / 2.0) + element.Radius2;
        break;
    case BLOB_BASE_HEMISPHERE:
        center = Vector(0.0, 0.0, 0.0);
        radius2 = element.Radius2;
        break;
    case BLOB_APEX_HEMISPHERE:
        center = Vector(0.0, 0.0, element.Length);
        radius2 = element.Radius2;
        break;
    default:
        center = element.Center;
        radius2 = element.Radius2;
        break;
    }
    // Without a frame of its own the component is already in blob space, and its sphere is exact.
    if (element.Trans == nullptr)
        return;
    center = Point_Times(center, element.Trans->Forward_Matrix);
    // Held within the range of float, far beyond the reach of any box.
    const float r = static_cast<float>(std::min(std::sqrt(radius2), BOUND_HUGE));
    // A cube with edge r is carried through the transform and its longest resulting edge becomes
    // the new radius. Only the size matters here, as the centre was transformed separately above.
    Bounding_Box_Struct box{{0.0f, 0.0f, 0.0f}, {r, r, r}};
    Recompute_BBox(box, element.Trans);
    double longest = std::max({std::abs(box.Lengths.x), std::abs(box.Lengths.y), std::abs(box.Lengths.z)});
    if (for_tree)
        longest = std::max(longest, static_cast<double>(r) * Largest_Stretch(*element.Trans));
    radius2 = longest * longest + SPHERE_MARGIN;
}

int Count_Components(const Blob_List_Struct* list, int count)
{
    // The count only serves to reject an empty list; the total comes from walking the nodes.
    if (count < 1)
        Error("Need at least one component in a blob.");
    int total = 0;
    for (const Blob_List_Struct* node = list; node != nullptr; node = node->Next) {
        // The limit applies to stored parts, not to parsed nodes: 333334 cylinders already make
        // 1000002 and exceed it. Testing inside the loop also keeps the int total from
        // overflowing.
        total += node->Element.Kind == BLOB_CYLINDER ? 3 : 1;
        if (total > MAX_BLOB_COMPONENTS)
            Error("There are more than %d components in a blob.", MAX_BLOB_COMPONENTS);
    }
    return total;
}

void build_bounding_hierarchy(Blob_Data_Struct& data)
{
    const size_t count = data.Components.size();
    // The leaves fill the first half of the array; the rest is room for the builder. It receives
    // the array's address, so the pointer freed afterwards is whatever it left there.
    auto** elements = New_Counted_Array<BSphere_Tree_Struct*>(2 * count, "blob bounding hierarchy");
    for (size_t i = 0; i < count; i++) {
        auto* leaf = New_Counted<BSphere_Tree_Struct>("blob bounding hierarchy");
        get_element_bounding_sphere(data.Components[i], leaf->Center, leaf->Radius_Squared, true);
        // The leaf points into Components, so that vector must not grow or be reassigned once the
        // tree exists. Negative components get leaves too, because they still change the field.
        leaf->Node = &data.Components[i];
        elements[i] = leaf;
    }
    Build_Bounding_Sphere_Hierarchy(&data.Sphere_Tree, count, &elements);
    Free_Counted_Array(elements);
}

}  // namespace

// ---- Component modifiers ----

void Transform_Blob_Element(Blob_Element_Struct* element, const Transform_Struct& trans)
{
    // Only a plain sphere has no transform here. A cylinder must arrive with its frame already
    // set, or this branch would turn it into an ellipsoid.
    if (element->Trans == nullptr) {
        element->Kind = BLOB_ELLIPSOID;
        element->Trans = Create_Transform();
    }
    Compose_Transforms(*element->Trans, trans);
    Transform_Textures(element->Texture, &trans);
}

void Translate_Blob_Element(Blob_Element_Struct* element, const Vector& offset)
{
    Transform_Struct trans;
    Compute_Translation_Transform(trans, offset);
    // Once a component has a transform, its Center and radius stay in its own frame and every
    // modifier goes into the transform. Returning here keeps the texture from being moved twice.
    if (element->Trans != nullptr) {
        Transform_Blob_Element(element, trans);
        return;
    }
    element->Center += offset;
    Transform_Textures(element->Texture, &trans);
}

void Rotate_Blob_Element(Blob_Element_Struct* element, const Vector& degrees)
{
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, degrees);
    if (element->Trans != nullptr) {
        Transform_Blob_Element(element, trans);
        return;
    }
    // Turning a sphere about the origin moves only its centre; the radius is unaffected.
    element->Center = Point_Times(element->Center, trans.Forward_Matrix);
    Transform_Textures(element->Texture, &trans);
}

void Scale_Blob_Element(Blob_Element_Struct* element, const Vector& factors)
{
    Transform_Struct trans;
    Compute_Scaling_Transform(trans, factors);
    // One radius cannot describe an uneven stretch, so such a sphere becomes an ellipsoid. A
    // uniform factor keeps it a sphere: factor 3 takes centre (1, 0, 0) and squared radius 4 to
    // (3, 0, 0) and 36.
    if (element->Trans == nullptr && (factors.x != factors.y || factors.x != factors.z)) {
        element->Kind = BLOB_ELLIPSOID;
        element->Trans = Create_Transform();
    }
    if (element->Trans != nullptr) {
        Transform_Blob_Element(element, trans);
        return;
    }
    element->Center *= factors.x;
    element->Radius2 *= factors.x * factors.x;
    Transform_Textures(element->Texture, &trans);
}

void Invert_Blob_Element(Blob_Element_Struct* element)
{
    // This is enough only while the strength is the sole coefficient set; Make_Blob derives the
    // other two from it, sign included.
    element->Field_Coefficients[2] = -element->Field_Coefficients[2];
}

// ---- Building ----

void Create_Blob_Element_Texture_List(Blob_Struct* blob, Blob_List_Struct* list, int count)
{
    const int n = Count_Components(list, count);
    auto* data = New_Counted<Blob_Data_Struct>("blob data");
    data->Number_Of_Components = n;
    data->Components.resize(static_cast<size_t>(n));
    // A ray enters and leaves a component at most once, which gives two events for each.
    data->Intervals.resize(2 * static_cast<size_t>(n));
    blob->Blob_Data = data;
    blob->Element_Textures = New_Counted_Array<Texture_Struct*>(static_cast<size_t>(n), "blob texture list");
    size_t slot = 0;
    // Slots are filled in the same order as in Make_Blob, three for a cylinder, so that Index
    // matches a component with its texture. Each slot takes a copy because Make_Blob destroys the
    // parsed textures, so this must run first.
    for (const Blob_List_Struct* node = list; node != nullptr; node = node->Next) {
        const int parts = node->Element.Kind == BLOB_CYLINDER ? 3 : 1;
        for (int i = 0; i < parts; i++)
            blob->Element_Textures[slot++] = Copy_Textures(node->Element.Texture);
    }
}

void Make_Blob(Blob_Struct* blob, double threshold, Blob_List_Struct* list, int count)
{
    // Called for its checks alone. The list must be the one that sized Components earlier, since
    // the slots below are written without a bounds test.
    Count_Components(list, count);
    Blob_Data_Struct& data = *blob->Blob_Data;
    data.Threshold = threshold;
    size_t slot = 0;
    for (Blob_List_Struct* node = list; node != nullptr;) {
        Blob_Element_Struct& parsed = node->Element;
        const double s = parsed.Field_Coefficients[2];
        const double r2 = parsed.Radius2;
        if (std::abs(s) < DEGENERATE || r2 < DEGENERATE)
            Warning(0, "Degenerate Blob element");
        if (parsed.Texture != nullptr)
            blob->Flags |= MULTITEXTURE_FLAG;
        if (parsed.Kind != BLOB_SPHERE && parsed.Kind != BLOB_ELLIPSOID && parsed.Kind != BLOB_CYLINDER)
            Error("Unknown blob component.");

        // The copy keeps the Trans pointer, so the parts of a cylinder all refer to one frame. Its
        // texture is cleared because the parsed one is destroyed below.
        Blob_Element_Struct element = parsed;
        element.Texture = nullptr;
        // Without a radius the component has no field at all (its coefficients would divide by zero).
        if (r2 == 0.0) {
            element.Field_Coefficients[0] = element.Field_Coefficients[1] = element.Field_Coefficients[2] = 0.0;
        } else {
            // These expand s (1 - d2/r2)^2, which falls to zero with zero slope at the radius. For
            // s = 2 and r2 = 4 they are 0.125, -1 and 2; at d2 = 1 the field is (0.125 - 1) + 2 =
            // 1.125.
            element.Field_Coefficients[0] = s / (r2 * r2);
            element.Field_Coefficients[1] = -2.0 * s / r2;
            element.Field_Coefficients[2] = s;
        }
        data.Components[slot++] = element;
        if (parsed.Kind == BLOB_CYLINDER) {
            element.Kind = BLOB_BASE_HEMISPHERE;
            data.Components[slot++] = element;
            element.Kind = BLOB_APEX_HEMISPHERE;
            data.Components[slot++] = element;
        }
        Destroy_Textures(parsed.Texture);
        // The link is read before the node is freed, which is why the loop header has no step of
        // its own.
        Blob_List_Struct* next = node->Next;
        Delete_Counted(node);
        node = next;
    }
    for (size_t i = 0; i < data.Components.size(); i++)
        data.Components[i].Index = static_cast<int>(i);
    Compute_Blob_BBox(blob);
    if ((blob->Flags & HIERARCHY_FLAG) != 0)
        build_bounding_hierarchy(data);
}

void Compute_Blob_BBox(Blob_Struct* blob)
{
    // Starting inside out lets the first component that counts set both corners.
    Vector min(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), max(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    for (const Blob_Element_Struct& element : blob->Blob_Data->Components) {
        // With a positive threshold, a component that adds nothing or subtracts can only shrink
        // the surface, so it never widens the box.
        if (element.Field_Coefficients[2] <= 0.0)
            continue;
        Vector center;
        double radius2;
        get_element_bounding_sphere(element, center, radius2, false);
        const double radius = std::sqrt(radius2);
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::min(min[axis], center[axis] - radius);
            max[axis] = std::max(max[axis], center[axis] + radius);
        }
    }
    for (int axis = 0; axis < 3; axis++) {
        min[axis] = std::clamp(min[axis], -BOUND_HUGE, BOUND_HUGE);
        max[axis] = std::clamp(max[axis], -BOUND_HUGE, BOUND_HUGE);
    }
    blob->BBox = Make_BBox(min, max);
    // The corners so far are in blob space; the object's own transform is applied last. As the box
    // is rebuilt from the components each time, calling this again does not accumulate transforms.
    Recompute_BBox(blob->BBox, blob->Trans);
}
