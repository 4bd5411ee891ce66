// Inverses, the uv-mapping matrices, the transform builders and the counted blocks of this module.
#include "foundation/matrices.h"

#include <cmath>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"

namespace {

constexpr double SINGULAR_3X3_LIMIT = 1e-10;          // a smaller determinant cannot be divided by safely
// The limit is a cosine for a unit vector: it is reached about 1.4e-5 radians away from the z
// axis.
constexpr double PARALLEL_TO_Z_LIMIT = 0.9999999999;  // above this, an up vector is taken as ±z

// The determinant of m with row and column left out.
double Minor(const Matrix& m, int row, int column)
{
    // The three indices that remain, in ascending order: leaving out row 1 gives rows = {0, 2, 3}.
    // The signs in Cofactors depend on that order.
    int rows[3];
    int columns[3];
    for (int i = 0, n = 0; i < 4; i++)
        if (i != row)
            rows[n++] = i;
    for (int j = 0, n = 0; j < 4; j++)
        if (j != column)
            columns[n++] = j;

    auto at = [&](int i, int j) { return m[rows[i]][columns[j]]; };
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

Matrix Cofactors(const Matrix& m)
{
    Matrix cofactor;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            const double minor = Minor(m, i, j);
            cofactor[i][j] = (i + j) % 2 == 0 ? minor : -minor;
        }
    return cofactor;
}

// The adjugate of a 3x3 matrix: the transpose of its cofactors.
Matrix_3x3 Adjugate(const Matrix_3x3& m)
{
    Matrix_3x3 r;
    r[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    r[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    r[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    r[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    r[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    r[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    r[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    r[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    r[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    return r;
}

// The rotation by angle (cos c, sin s) in the plane of two axes, as the builders write it: the entries
// [a][a] and [b][b] are c, [a][b] is s and [b][a] is -s.
Matrix Plane_Rotation(int a, int b, double c, double s)
{
    Matrix r = Identity_Matrix();
    r[a][a] = c;
    r[a][b] = s;
    r[b][a] = -s;
    r[b][b] = c;
    return r;
}

}  // namespace

void MInvers(Matrix& r, const Matrix& m)
{
    // The cofactors serve twice: row 0 of them gives the determinant, and their transpose divided
    // by it is the inverse. The test comes before the first write, so a singular m leaves r
    // untouched.
    const Matrix cofactor = Cofactors(m);
    const double determinant =
        m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2] + m[0][3] * cofactor[0][3];
    if (determinant == 0.0)
        Error("Singular matrix in MInvers.");

    // m is not read again, so r may be m.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[j][i] = cofactor[i][j] / determinant;
}

int MInvers3(const Matrix_3x3& m, Matrix_3x3& r)
{
    // The adjugate is already transposed, so the cofactors of row 0 of m are read down its column
    // 0.
    const Matrix_3x3 adjugate = Adjugate(m);
    const double determinant = m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
    // The adjugate goes into r before the test because callers may use it even when 0 is returned.
    // The determinant must be computed by then, since r may be m.
    r = adjugate;
    // The limit is absolute and so depends on the size of the entries: a diagonal matrix of three
    // 1e-4 has determinant 1e-12 and returns 0.
    if (std::fabs(determinant) < SINGULAR_3X3_LIMIT)
        return 0;

    const double reciprocal = 1.0 / determinant;
    for (auto& row : r.entry)
        for (double& value : row)
            value *= reciprocal;
    return 1;
}

void MSquareQuad(std::span<const UV_Vect, 4> st, Matrix_3x3& sq)
{
    const double dx1 = st[1].u - st[2].u;
    const double dx2 = st[3].u - st[2].u;
    const double dy1 = st[1].v - st[2].v;
    const double dy2 = st[3].v - st[2].v;
    const double px = st[0].u - st[1].u + st[2].u - st[3].u;
    const double py = st[0].v - st[1].v + st[2].v - st[3].v;
    // The cross product of the two edges that meet at st[2]. It is 0 whenever st[1], st[2] and
    // st[3] lie on one line, not just when two of them are equal.
    const double del = dx1 * dy2 - dx2 * dy1;
    if (del == 0.0)
        Error("Equal uv-vectors detected, division by zero!");

    // Cramer's rule for g·dx1 + h·dx2 = px and g·dy1 + h·dy2 = py, the condition that (1, 1) lands
    // on st[2]. For a parallelogram px and py are 0, so g = h = 0 and the map is affine.
    const double g = (px * dy2 - dx2 * py) / del;
    const double h = (dx1 * py - dy1 * px) / del;
    // The g term cancels the later division: (1, 0) gives x = (1 + g)·st[1].u and w = 1 + g, hence
    // st[1].u. Row 1 does the same for (0, 1) with h and st[3].
    sq[0][0] = st[1].u - st[0].u + g * st[1].u;
    sq[0][1] = st[1].v - st[0].v + g * st[1].v;
    sq[0][2] = g;
    sq[1][0] = st[3].u - st[0].u + h * st[3].u;
    sq[1][1] = st[3].v - st[0].v + h * st[3].v;
    sq[1][2] = h;
    sq[2][0] = st[0].u;
    sq[2][1] = st[0].v;
    sq[2][2] = 1.0;
}

void MTransUVPoint(const UV_Vect& p, const Matrix_3x3& m, UV_Vect& r)
{
    const double x = m[0][0] * p.u + m[1][0] * p.v + m[2][0];
    const double y = m[0][1] * p.u + m[1][1] * p.v + m[2][1];
    const double w = m[0][2] * p.u + m[1][2] * p.v + m[2][2];
    // All three sums are finished before r is written, so r may be p.
    r = {x / w, y / w};
}

void Compute_Scaling_Transform(Transform_Struct& trans, const Vector& factors)
{
    MIdentity(trans.Forward_Matrix);
    MIdentity(trans.Inverse_Matrix);
    for (int i = 0; i < 3; i++) {
        trans.Forward_Matrix[i][i] = factors[i];
        trans.Inverse_Matrix[i][i] = 1.0 / factors[i];
    }
}

void Compute_Translation_Transform(Transform_Struct& trans, const Vector& offset)
{
    MIdentity(trans.Forward_Matrix);
    MIdentity(trans.Inverse_Matrix);
    for (int i = 0; i < 3; i++) {
        trans.Forward_Matrix[3][i] = offset[i];
        trans.Inverse_Matrix[3][i] = -offset[i];
    }
}

void Compute_Rotation_Transform(Transform_Struct& trans, const Vector& degrees)
{
    const Vector radians = degrees * DEGREES_TO_RADIANS;

    trans.Forward_Matrix = Plane_Rotation(1, 2, std::cos(radians.x), std::sin(radians.x));
    // The inverse of a rotation is its transpose, so no determinant is needed.
    MTranspose(trans.Inverse_Matrix, trans.Forward_Matrix);

    // About y the sine sits below the diagonal: [0][2] is -sin, [2][0] is +sin.
    const Matrix about_y = Plane_Rotation(2, 0, std::cos(radians.y), std::sin(radians.y));
    MTimesA(trans.Forward_Matrix, about_y);
    // The inverse of a product reverses the factors, so each new transpose goes on the left while
    // the forward matrix grows on the right.
    MTimesB(Transposed(about_y), trans.Inverse_Matrix);

    const Matrix about_z = Plane_Rotation(0, 1, std::cos(radians.z), std::sin(radians.z));
    // The order matters: for degrees (90, 0, 90) the point (0, 1, 0) goes to (0, 0, 1) about x and
    // stays there about z; z first would end at (-1, 0, 0).
    MTimesA(trans.Forward_Matrix, about_z);
    MTimesB(Transposed(about_z), trans.Inverse_Matrix);
}

void Compute_Axis_Rotation_Transform(Transform_Struct& trans, const Vector& axis, double angle)
{
    // The formulas below give a rotation, and the transpose its inverse, only for an axis of
    // length 1.
    const Vector unit = Normalize(axis);
    const double x = unit.x;
    const double y = unit.y;
    const double z = unit.z;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double k = 1.0 - c;

    Matrix& m = trans.Forward_Matrix;
    MIdentity(m);
    m[0][0] = x * x + (1.0 - x * x) * c;
    m[0][1] = x * y * k + z * s;
    m[0][2] = x * z * k - y * s;
    m[1][0] = x * y * k - z * s;
    m[1][1] = y * y + (1.0 - y * y) * c;
    m[1][2] = y * z * k + x * s;
    m[2][0] = x * z * k + y * s;
    m[2][1] = y * z * k - x * s;
    m[2][2] = z * z + (1.0 - z * z) * c;
    MTranspose(trans.Inverse_Matrix, m);
}

void Compute_Coordinate_Transform(Transform_Struct& trans, const Vector& origin, Vector& up, double radius,
                                  double length)
{
    // Scaling comes first, while length still applies to local z; after the turn it would stretch
    // along world z instead.
    Compute_Scaling_Transform(trans, {radius, radius, length});

    // Near ±z the turning axis (-up.y, up.x, 0) vanishes; turn about x instead, by 0 or by π.
    Vector turning_axis;
    if (std::fabs(up.z) > PARALLEL_TO_Z_LIMIT) {
        turning_axis = {1.0, 0.0, 0.0};
        // With z exactly ±1 the square root below is 0, never that of a negative number when
        // rounding left |up.z| a little above 1.
        up.z = up.z >= 0.0 ? 1.0 : -1.0;
    } else {
        // The cross product of z and up, which is perpendicular to both, so turning about it
        // carries z onto up.
        turning_axis = {-up.y, up.x, 0.0};
    }

    Transform_Struct step;
    // The angle between z and up, from its sine and cosine. For up = (1, 0, 0) it is π/2 about y;
    // with length 3 and origin (5, 0, 0), local (0, 0, 1) becomes (0, 0, 3), then (3, 0, 0), then
    // (8, 0, 0).
    Compute_Axis_Rotation_Transform(step, turning_axis, std::atan2(std::sqrt(1.0 - up.z * up.z), up.z));
    Compose_Transforms(trans, step);

    // The step can be reused because the builder resets both matrices, clearing the rotation.
    Compute_Translation_Transform(step, origin);
    Compose_Transforms(trans, step);
}

void Compute_Matrix_Transform(Transform_Struct& trans, const Matrix& matrix)
{
    trans.Forward_Matrix = matrix;
    MInvers(trans.Inverse_Matrix, trans.Forward_Matrix);
}

void Compose_Transforms(Transform_Struct& trans, const Transform_Struct& add)
{
    // If trans doubles and add moves by (1, 0, 0), then (3, 0, 0) goes to (7, 0, 0). The inverse
    // must undo the move first, so add's inverse stands on the left.
    MTimesA(trans.Forward_Matrix, add.Forward_Matrix);
    MTimesB(add.Inverse_Matrix, trans.Inverse_Matrix);
}

Transform_Struct* Create_Transform()
{
    return New_Counted<Transform_Struct>("transform");
}

Transform_Struct* Copy_Transform(const Transform_Struct* trans)
{
    if (trans == nullptr)
        return nullptr;
    // Both matrices are held by value, so the copy shares nothing with its source and needs its
    // own Destroy_Transform.
    Transform_Struct* copy = New_Counted<Transform_Struct>("transform");
    *copy = *trans;
    return copy;
}

void Destroy_Transform(Transform_Struct* trans)
{
    Delete_Counted(trans);
}

Vector* Create_Vector()
{
    return New_Counted<Vector>("vector");
}

double* Create_Float()
{
    // The block holds a double, despite the name.
    return New_Counted<double>("float");
}

UV_Vect* Create_UV_Vect()
{
    return New_Counted<UV_Vect>("uv vector");
}

Vector_4D* Create_Vector_4D()
{
    return New_Counted<Vector_4D>("4d vector");
}
