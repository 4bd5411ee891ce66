// 4x4 matrices and transforms: the pair of a matrix and its inverse that every object, pattern, warp,
// camera, light and sky sphere carries, the builders of scene transforms, and their application to points,
// directions and normals. Points are row vectors multiplied on the left (p × M): row 3 holds the
// translation, and column 3 is (0, 0, 0, 1) for every matrix the builders make.
#pragma once

#include <span>

#include "foundation/vector.h"

// Rotations in the scene are given in degrees.
inline constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// Addressed [row][column].
struct Matrix
{
    using Row = double[4];
    Row entry[4] = {};

    constexpr Row& operator[](int row) { return entry[row]; }
    constexpr const Row& operator[](int row) const { return entry[row]; }

    constexpr bool operator==(const Matrix&) const = default;
};

// The 3x3 matrices of the uv mappings and of the basis solves of triangles and meshes.
struct Matrix_3x3
{
    using Row = double[3];
    Row entry[3] = {};

    constexpr Row& operator[](int row) { return entry[row]; }
    constexpr const Row& operator[](int row) const { return entry[row]; }

    constexpr bool operator==(const Matrix_3x3&) const = default;
};

constexpr Matrix Identity_Matrix()
{
    Matrix m;
    for (int i = 0; i < 4; i++)
        m[i][i] = 1.0;
    return m;
}

// Invariant: Inverse_Matrix is the inverse of Forward_Matrix. A new transform changes nothing.
struct Transform_Struct
{
    Matrix Forward_Matrix = Identity_Matrix();
    Matrix Inverse_Matrix = Identity_Matrix();
};

// Each sum runs over k = 0..3 from left to right.
constexpr Matrix operator*(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    return r;
}

constexpr Matrix Transposed(const Matrix& m)
{
    Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[i][j] = m[j][i];
    return r;
}

constexpr void MZero(Matrix& m)
{
    m = Matrix{};
}
constexpr void MIdentity(Matrix& m)
{
    m = Identity_Matrix();
}
// m1 := m1 × m2.
constexpr void MTimesA(Matrix& m1, const Matrix& m2)
{
    m1 = m1 * m2;
}
// m2 := m1 × m2.
constexpr void MTimesB(const Matrix& m1, Matrix& m2)
{
    m2 = m1 * m2;
}
// r := m1 × m2.
constexpr void MTimesC(Matrix& r, const Matrix& m1, const Matrix& m2)
{
    r = m1 * m2;
}
constexpr void MTranspose(Matrix& m)
{
    m = Transposed(m);
}
constexpr void MTranspose(Matrix& r, const Matrix& m)
{
    r = Transposed(m);
}

// r := the inverse of m; r may be m itself. A determinant of exactly 0 is the fatal error
// "Singular matrix in MInvers."; there is no tolerance, so a nearly singular matrix is inverted.
void MInvers(Matrix& r, const Matrix& m);

// r := the inverse of m (r may be m itself), so that for a vector d written in the basis of m's rows,
// d = c × m, the coefficients are c = d × r: c_j = Σ_i d_i·r[i][j], d dotted with column j of r.
// Returns 1, or 0 when |determinant| < 1e-10; r then holds the adjugate, not divided by the determinant.
int MInvers3(const Matrix_3x3& m, Matrix_3x3& r);

// The projective map of the unit square onto the quadrilateral st[0..3]: (0, 0), (1, 0), (1, 1) and (0, 1)
// go to st[0], st[1], st[2] and st[3] under MTransUVPoint. A degenerate quadrilateral is the fatal error
// "Equal uv-vectors detected, division by zero!".
void MSquareQuad(std::span<const UV_Vect, 4> st, Matrix_3x3& sq);

// The uv point p as the homogeneous row (u, v, 1) times m, divided by its third component.
void MTransUVPoint(const UV_Vect& p, const Matrix_3x3& m, UV_Vect& r);

// p × m with p = (x, y, z, 1), and its first three components.
constexpr Vector Point_Times(const Vector& p, const Matrix& m)
{
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// d × m with d = (x, y, z, 0): the translation does not apply.
constexpr Vector Direction_Times(const Vector& d, const Matrix& m)
{
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

// n × transpose(m), upper 3x3 block: how a normal moves when points move by the inverse of m.
constexpr Vector Normal_Times_Transpose(const Vector& n, const Matrix& m)
{
    return {n.x * m[0][0] + n.y * m[0][1] + n.z * m[0][2], n.x * m[1][0] + n.y * m[1][1] + n.z * m[1][2],
            n.x * m[2][0] + n.y * m[2][1] + n.z * m[2][2]};
}

// The whole input is read before the result is written, so the result may be the input itself.
constexpr void MTransPoint(Vector& result, const Vector& point, const Transform_Struct& trans)
{
    result = Point_Times(point, trans.Forward_Matrix);
}
constexpr void MInvTransPoint(Vector& result, const Vector& point, const Transform_Struct& trans)
{
    result = Point_Times(point, trans.Inverse_Matrix);
}
constexpr void MTransDirection(Vector& result, const Vector& direction, const Transform_Struct& trans)
{
    result = Direction_Times(direction, trans.Forward_Matrix);
}
constexpr void MInvTransDirection(Vector& result, const Vector& direction, const Transform_Struct& trans)
{
    result = Direction_Times(direction, trans.Inverse_Matrix);
}
// Not normalised: a scaled normal keeps its changed length.
constexpr void MTransNormal(Vector& result, const Vector& normal, const Transform_Struct& trans)
{
    result = Normal_Times_Transpose(normal, trans.Inverse_Matrix);
}
constexpr void MInvTransNormal(Vector& result, const Vector& normal, const Transform_Struct& trans)
{
    result = Normal_Times_Transpose(normal, trans.Forward_Matrix);
}

// The builders overwrite both matrices of trans, in closed form.

// A zero factor is the caller's business (the scene turns it into 1 first).
void Compute_Scaling_Transform(Transform_Struct& trans, const Vector& factors);
void Compute_Translation_Transform(Transform_Struct& trans, const Vector& offset);
// Degrees about x, then y, then z: Rx × Ry × Rz for row vectors.
void Compute_Rotation_Transform(Transform_Struct& trans, const Vector& degrees);
// Radians about an axis through the origin; the axis is normalised here (a zero axis is the caller's
// business), and the caller's vector is left unchanged.
void Compute_Axis_Rotation_Transform(Transform_Struct& trans, const Vector& axis, double angle);
// The local frame of a body of revolution: local z runs along up (a unit vector) scaled by length, local x
// and y are scaled by radius, and the local origin lands on origin. An up whose |z| is above 0.9999999999
// has its z set to exactly ±1, in the caller's vector.
void Compute_Coordinate_Transform(Transform_Struct& trans, const Vector& origin, Vector& up, double radius,
                                  double length);
// The scene's matrix, taken unchanged; its inverse is computed (MInvers, fatal when singular).
void Compute_Matrix_Transform(Transform_Struct& trans, const Matrix& matrix);

// Appends add after trans: points move by trans first, then by add.
void Compose_Transforms(Transform_Struct& trans, const Transform_Struct& add);

// Counted blocks. Copy_Transform gives null for null; Destroy_Transform accepts null.
Transform_Struct* Create_Transform();
Transform_Struct* Copy_Transform(const Transform_Struct* trans);
void Destroy_Transform(Transform_Struct* trans);

// Zeroed counted blocks for declared values of the scene.
Vector* Create_Vector();
double* Create_Float();
UV_Vect* Create_UV_Vect();
Vector_4D* Create_Vector_4D();
