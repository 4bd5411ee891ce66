// The parsers of the two mesh statements. `mesh` lists triangle and smooth_triangle blocks whose
// vertices, normals and uv pairs are merged through the statement's own hash tables; `mesh2` gives the
// arrays of vertices, normals, uv pairs and textures outright, then lists of indices into them.
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/mesh.h"
#include "texture/texture.h"

namespace {

// Compared with a squared length, so the normals themselves may differ by up to 1e-5.
constexpr double SAME_NORMAL = 1e-10;  // squared: vertex normals this close make a flat triangle
constexpr double ZERO_VECTOR = 1e-10;  // per component: a normal or inside vector this small is zero
constexpr const char* TOO_MANY_TRIANGLES = "Too many triangles in triangle mesh.";
constexpr int MAX_COUNT = std::numeric_limits<int>::max();

// A count or index of the scene: truncated toward zero, held within int (NaN is 0).
int Integer_Of(double value)
{
    // Tested first because NaN would pass both range checks below and reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(MAX_COUNT))
        return MAX_COUNT;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The zero-normal warning, once per statement.
struct Zero_Normal_Warning
{
    // Belongs to one statement's builder, so a second mesh in the scene warns again.
    bool given = false;

    void Fix(Vector& normal)
    {
        // Normalising a vector of length zero would divide by zero, so x is set to 1 first.
        // Whatever tiny y and z remain hardly count beside it, and <0, 0, 0> comes out as <1, 0,
        // 0>.
        if (std::abs(normal.x) < ZERO_VECTOR && std::abs(normal.y) < ZERO_VECTOR && std::abs(normal.z) < ZERO_VECTOR) {
            normal.x = 1.0;
            if (!given)
                Warning(0, "Normal vector in mesh2 cannot be zero - changing it to <1,0,0>.");
            given = true;
        }
        normal = Normalize(normal);
    }
};

// The owner of the textures a statement has collected: one reference each, released with the statement.
struct Collected_Textures
{
    Mesh_Array<Texture_Struct*> list;

    // Mesh objects never take these references over: Set_Mesh_Textures gives the object its own,
    // so the list can be released whatever became of the mesh.
    ~Collected_Textures()
    {
        for (Texture_Struct* texture : list)
            Destroy_Textures(texture);
    }
};

// A texture reference taken the moment its identifier is read, so that nothing the next tokens run (the
// end of a macro, #undef, a new declaration) can free the texture under it.
class Texture_Ref
{
public:
    Texture_Ref() = default;
    ~Texture_Ref() { Destroy_Textures(texture_); }
    // Not copyable, because two holders of one reference would both release it.
    Texture_Ref(const Texture_Ref&) = delete;
    Texture_Ref& operator=(const Texture_Ref&) = delete;

    // The new reference is taken before Reset drops the old one, so naming the same texture twice
    // can't free it in between.
    void Take_Current_Token() { Reset(Copy_Texture_Pointer(static_cast<Texture_Struct*>(Token.Data))); }
    void Reset(Texture_Struct* texture = nullptr)
    {
        Destroy_Textures(texture_);
        texture_ = texture;
    }
    // The pointer is only lent. The reference stays here and is released when this object goes out
    // of scope.
    Texture_Struct* Get() const { return texture_; }

private:
    Texture_Struct* texture_ = nullptr;
};

void Parse_Texture_Identifier(Texture_Ref& texture)
{
    // The reference is taken straight after the type check, before another token replaces
    // Token.Data.
    Get_Token();
    if (Token.Token_Id != TEXTURE_ID_TOKEN)
        Parse_Error(TEXTURE_ID_TOKEN);
    texture.Take_Current_Token();
}

// The texture of one `mesh` triangle: `texture { T }` (the last one counts) or `texture_list { T1 T2 T3 }`,
// declared textures only. true when a texture list gave the second and third.
bool Parse_Mesh_Texture(Texture_Ref& first, Texture_Ref& second, Texture_Ref& third)
{
    // Each `texture` block overwrites `first` and the loop goes on, whereas a texture_list ends it
    // at once. When neither is present, all three references stay null and the result is false.
    for (;;) {
        Get_Token();
        if (Token.Token_Id == TEXTURE_TOKEN) {
            Parse_Begin();
            Parse_Texture_Identifier(first);
            Parse_End();
            continue;
        }
        if (Token.Token_Id == TEXTURE_LIST_TOKEN) {
            Parse_Begin();
            Parse_Texture_Identifier(first);
            Parse_Comma();
            Parse_Texture_Identifier(second);
            Parse_Comma();
            Parse_Texture_Identifier(third);
            Parse_End();
            return true;
        }
        Unget_Token();
        return false;
    }
}

// Reads three corners, each followed by its normal when `normals` isn't null: corner, normal,
// corner, normal and so on. The normals are made unit length only after the last one has been
// read.
void Parse_Corners(Vector (&corners)[3], Vector* normals, Zero_Normal_Warning& zero_normal)
{
    for (int i = 0; i < 3; i++) {
        if (i > 0)
            Parse_Comma();
        Parse_Vector(corners[i]);
        if (normals != nullptr) {
            Parse_Comma();
            Parse_Vector(normals[i]);
        }
    }
    if (normals != nullptr)
        for (int i = 0; i < 3; i++)
            zero_normal.Fix(normals[i]);
}

// What a `mesh` statement collects before its shared data is made.
struct Mesh_Builder
{
    // The tables find equal entries in the arrays below them and hand out indices, so the arrays
    // should grow only through these tables.
    Mesh_Hash_Tables tables;
    Mesh_Array<Float_Vector> normals;
    Mesh_Array<Float_Vector> vertices;
    Mesh_Array<Mesh_Triangle_Struct> triangles;
    Mesh_Array<UV_Vect> uvs;
    Collected_Textures textures;
    UV_Vect last_uv[3] = {};  // a triangle without uv_vectors carries the last pairs read
    bool all_textured = true;
    Zero_Normal_Warning zero_normal;

    Mesh_Builder()
    {
        // Only a starting capacity; larger meshes grow the arrays as usual.
        normals.reserve(256);
        vertices.reserve(256);
        triangles.reserve(256);
        uvs.reserve(256);
        textures.list.reserve(16);
    }

    // One triangle or smooth_triangle block after its keyword; normals is null for a flat triangle.
    void Parse_Triangle(bool smooth)
    {
        Parse_Begin();
        Vector corners[3];
        Vector corner_normals[3];
        Parse_Corners(corners, smooth ? corner_normals : nullptr, zero_normal);
        // Reads into the builder's own pairs rather than into locals, which is how they carry over
        // to the next triangle.
        Parse_Three_UVCoords(last_uv[0], last_uv[1], last_uv[2]);
        Texture_Ref first, second, third;
        const bool three = Parse_Mesh_Texture(first, second, third);
        Parse_End();
        // A degenerate triangle is dropped without a message, but only after its whole block has
        // been read, so that the next token is the right one. Nothing has been entered in the
        // tables yet, so it leaves no unused vertices or textures behind. Its uv pairs do stay in
        // last_uv.
        if (Mesh_Degenerate(corners[0], corners[1], corners[2]))
            return;

        Mesh_Triangle_Struct triangle;
        Init_Mesh_Triangle(triangle);
        for (int i = 0; i < 3; i++) {
            // Equal corners share one entry: two triangles with a common edge need four vertices
            // instead of six.
            triangle.Vertex_Index[i] = tables.Vertex(vertices, corners[i]);
            triangle.UV_Index[i] = tables.UV(uvs, last_uv[i]);
        }
        triangle.Texture_Index = Mesh_Hash_Texture(textures.list, first.Get());
        if (three) {
            triangle.Texture_Index2 = Mesh_Hash_Texture(textures.list, second.Get());
            triangle.Texture_Index3 = Mesh_Hash_Texture(textures.list, third.Get());
            triangle.Three_Textures = 1;
        }
        // Corners 1 and 2 are each compared with corner 0. A smooth_triangle whose three normals
        // agree within the tolerance gains nothing from interpolation and is treated as flat,
        // without storing its vertex normals.
        const bool flat =
            !smooth ||
            (Dot(corner_normals[0] - corner_normals[1], corner_normals[0] - corner_normals[1]) <= SAME_NORMAL &&
             Dot(corner_normals[0] - corner_normals[2], corner_normals[0] - corner_normals[2]) <= SAME_NORMAL);
        if (!flat)
            for (int i = 0; i < 3; i++)
                triangle.Normal_Index[i] = tables.Normal(normals, corner_normals[i]);
        Vector plane_normal;
        // Must come before the next line, since it fills in the plane normal that is entered
        // there.
        Compute_Mesh_Triangle(triangle, !flat, corners[0], corners[1], corners[2], plane_normal);
        // Plane normals share one array with the vertex normals, so an equal vector of either kind
        // is stored once.
        triangle.Plane_Normal_Index = tables.Normal(normals, plane_normal);
        // A negative index means that the triangle has no texture of its own. One such triangle is
        // enough for Parse_Mesh to leave TEXTURED_TYPE_FLAG unset.
        if (triangle.Texture_Index < 0)
            all_textured = false;
        Append_Mesh_Entry(triangles, triangle, TOO_MANY_TRIANGLES);
    }
};

// The inside vector: a unit vector, or none when every component is about zero.
void Set_Inside_Vector(Mesh_Struct* mesh, const Vector& inside)
{
    // A zero vector is also what both parsers start from, so a mesh without inside_vector ends
    // here.
    if (std::abs(inside.x) < ZERO_VECTOR && std::abs(inside.y) < ZERO_VECTOR && std::abs(inside.z) < ZERO_VECTOR) {
        mesh->Has_Inside_Vector = 0;
        return;
    }
    // Writes through Mesh_Data, so the callers must link the data to the mesh first.
    mesh->Mesh_Data->Inside_Vector = Normalize(inside);
    mesh->Has_Inside_Vector = 1;
}

// Each object owns its texture table: post-processed copies of the collected textures.
void Set_Mesh_Textures(Mesh_Struct* mesh, const Mesh_Array<Texture_Struct*>& textures, bool copy)
{
    // Without textures neither the table nor MULTITEXTURE_FLAG is set.
    if (textures.empty())
        return;
    mesh->Number_Of_Textures = static_cast<int>(textures.size());
    mesh->Mesh_Textures = New_Counted_Array<Texture_Struct*>(textures.size(), "triangle mesh data");
    for (size_t i = 0; i < textures.size(); i++) {
        // The table keeps the order of the collected list, because the triangles refer to their
        // textures by position.
        mesh->Mesh_Textures[i] = copy ? Copy_Textures(textures[i]) : Copy_Texture_Pointer(textures[i]);
        Post_Textures(mesh->Mesh_Textures[i]);
    }
    mesh->Flags |= MULTITEXTURE_FLAG;
}

// The last step for both statements, called once the data and the textures are linked to the mesh.
// Neither statement calls Parse_End for its own brace; the rest of the block is left to
// Parse_Object_Mods.
void Finish_Mesh(Mesh_Struct* mesh)
{
    Compute_Mesh_BBox(mesh);
    Parse_Object_Mods(mesh);
    Build_Mesh_BBox_Tree(mesh);
}

// ---- mesh2 ----

// A section's count, negative taken as none.
int Parse_Section_Count()
{
    // A count of -3 becomes 0, so the caller's loop reads nothing and goes straight to the closing
    // brace.
    const int count = Integer_Of(Parse_Float());
    Parse_Comma();
    return count < 0 ? 0 : count;
}

// The first few entries are reserved at once; more grow the array as they are read, so that a count the
// file does not hold allocates nothing.
constexpr size_t RESERVED_ENTRIES = 4096;

void Reserve_For(auto& array, int count)
{
    array.clear();
    // A count of 1000000 reserves 4096 entries. A negative count turns into a huge size_t and is
    // cut to 4096 as well, so it does no harm here.
    array.reserve(std::min(static_cast<size_t>(count), RESERVED_ENTRIES));
}

void Parse_Vectors_Section(Mesh_Array<Float_Vector>& array, bool normals, Zero_Normal_Warning& zero_normal)
{
    Parse_Begin();
    const int count = Integer_Of(Parse_Float());
    Parse_Comma();
    // Only the vertices are required. An empty list of normals is allowed and leaves the mesh
    // without vertex normals.
    if (!normals && count <= 0)
        Error("No vertices in triangle mesh.");
    Mesh_Array<Float_Vector> fresh;  // a repeated section replaces the earlier one
    Reserve_For(fresh, count);
    for (int i = 0; i < count; i++) {
        Vector v;
        Parse_Vector(v);
        Parse_Comma();
        if (normals)
            zero_normal.Fix(v);
        Append_Mesh_Entry(fresh, To_Mesh_Float(v), "Too many normals/vertices in mesh.");
    }
    // The earlier array stays whole until every entry of the new one has been read.
    array = std::move(fresh);
    Parse_End();
}

void Parse_UV_Section(Mesh_Array<UV_Vect>& array)
{
    Parse_Begin();
    const int count = Parse_Section_Count();
    Mesh_Array<UV_Vect> fresh;
    Reserve_For(fresh, count);
    for (int i = 0; i < count; i++) {
        UV_Vect uv;
        Parse_UV_Vect(uv);
        Parse_Comma();
        Append_Mesh_Entry(fresh, uv, "Too many normals/vertices in mesh.");
    }
    array = std::move(fresh);
    Parse_End();
}

void Parse_Texture_Section(Collected_Textures& textures)
{
    Parse_Begin();
    const int count = Parse_Section_Count();
    // Entries are added to the list in the order read, since faces name them by position, starting
    // at 0.
    for (int i = 0; i < count; i++) {
        Get_Token();
        if (Token.Token_Id != TEXTURE_TOKEN)
            Parse_Error(TEXTURE_TOKEN);
        Parse_Begin();
        Texture_Struct* texture = Parse_Texture();
        Parse_End();
        Post_Textures(texture);
        Parse_Comma();
        // From here the list holds the reference that came from Parse_Texture, and
        // Collected_Textures releases it.
        Append_Mesh_Entry(textures.list, texture, "Too many textures in mesh.");
    }
    Parse_End();
}

// Three indices, each within [0, limit), else the fatal message.
void Parse_Index_Triple(int (&indices)[3], size_t limit, const char* out_of_range)
{
    Vector v;
    Parse_Vector(v);
    for (int i = 0; i < 3; i++) {
        const int index = Integer_Of(v[i]);
        if (index < 0 || static_cast<size_t>(index) >= limit)
            Error("%s", out_of_range);
        indices[i] = index;
    }
}

// Looks one token ahead and puts it back, so the caller can still read the number or leave it
// alone.
bool Begins_Float()
{
    Get_Token();
    const bool begins = Token_Begins_Float();
    Unget_Token();
    return begins;
}

// An optional texture index of a face; -1 when absent.
int Parse_Face_Texture(size_t texture_count)
{
    // In `<0,1,2>, 3, <1,2,3>` the 3 is read with its comma. A second call then meets "<" and
    // returns -1, leaving the next face untouched.
    if (!Begins_Float())
        return -1;
    const int index = Integer_Of(Parse_Float());
    Parse_Comma();
    if (index < 0 || static_cast<size_t>(index) >= texture_count)
        Error("Texture index out of range in mesh2.");
    return index;
}

struct Mesh2_Builder
{
    Mesh_Array<Float_Vector> vertices;
    Mesh_Array<Float_Vector> normals;
    Mesh_Array<UV_Vect> uvs;
    Collected_Textures textures;
    Mesh_Array<Mesh_Triangle_Struct> faces;
    bool all_textured = true;
    // The two flags record that a section was present, even an empty one. A normal_indices section
    // with a count of 0 still keeps Fill_Missing_Indices from supplying indices.
    bool have_uv_indices = false;
    bool have_normal_indices = false;
    Zero_Normal_Warning zero_normal;

    void Parse_Array_Sections()
    {
        // Vertices, normals and uv pairs can come in any order. A texture_list ends the loop, so
        // it has to be the last of these sections.
        for (;;) {
            Get_Token();
            switch (Token.Token_Id) {
            case VERTEX_VECTORS_TOKEN:
                Parse_Vectors_Section(vertices, false, zero_normal);
                continue;
            case NORMAL_VECTORS_TOKEN:
                Parse_Vectors_Section(normals, true, zero_normal);
                continue;
            case UV_VECTORS_TOKEN:
                Parse_UV_Section(uvs);
                continue;
            case TEXTURE_LIST_TOKEN:
                Parse_Texture_Section(textures);
                return;
            default:
                Unget_Token();
                return;
            }
        }
    }

    void Parse_Faces()
    {
        Get_Token();
        if (Token.Token_Id != FACE_INDICES_TOKEN)
            Parse_Error(FACE_INDICES_TOKEN);
        Parse_Begin();
        const int count = Integer_Of(Parse_Float());
        Parse_Comma();
        if (count <= 0)
            Error("No triangles in triangle mesh.");
        Reserve_For(faces, count);
        // The arrays are complete by now, so every index of a face can be checked as soon as it is
        // read.
        const size_t texture_count = textures.list.size();
        for (int i = 0; i < count; i++) {
            Mesh_Triangle_Struct face;
            Init_Mesh_Triangle(face);
            Parse_Index_Triple(face.Vertex_Index, vertices.size(), "Mesh face index out of range.");
            Parse_Comma();
            face.Texture_Index = Parse_Face_Texture(texture_count);
            // A second texture index is looked for only after a first, and a third only after a
            // second. A face with one index gets -1 in Texture_Index2 and uses its single texture
            // throughout; one with two already counts as having three.
            if (face.Texture_Index < 0) {
                all_textured = false;
            } else if ((face.Texture_Index2 = Parse_Face_Texture(texture_count)) >= 0) {
                face.Three_Textures = 1;
                face.Texture_Index3 = Parse_Face_Texture(texture_count);
                // The object's own texture stands in for a missing third, so the object needs one.
                if (face.Texture_Index3 < 0)
                    all_textured = false;
            }
            Append_Mesh_Entry(faces, face, TOO_MANY_TRIANGLES);
        }
        Parse_End();
    }

    // Each of the two sections is allowed once, in either order. The uv section must cover all
    // faces. The normal section can be shorter and then serves the first faces of the list.
    void Parse_Index_Sections()
    {
        for (;;) {
            Get_Token();
            if (Token.Token_Id == UV_INDICES_TOKEN) {
                if (have_uv_indices)
                    Error("Only one uv_indices section is allowed in mesh2");
                have_uv_indices = true;
                Parse_Begin();
                const int count = Parse_Section_Count();
                if (static_cast<size_t>(count) != faces.size())
                    Error("Number of uv indices must equal number of faces.");
                // Looping over the faces reads exactly the announced number, since the count has
                // just been checked against them.
                for (Mesh_Triangle_Struct& face : faces) {
                    Parse_Index_Triple(face.UV_Index, uvs.size(), "Mesh UV index out of range.");
                    Parse_Comma();
                }
                Parse_End();
            } else if (Token.Token_Id == NORMAL_INDICES_TOKEN) {
                if (have_normal_indices)
                    Error("Only one normal_indices section is allowed in mesh2");
                have_normal_indices = true;
                Parse_Begin();
                const int count = Parse_Section_Count();
                if (static_cast<size_t>(count) > faces.size())
                    Error("Number of normal indices cannot be more than the number of faces.");
                for (int i = 0; i < count; i++) {
                    // Faces beyond the count keep the indices from Init_Mesh_Triangle, and
                    // Compute_Faces takes a face as flat when the first of them is negative.
                    Parse_Index_Triple(faces[static_cast<size_t>(i)].Normal_Index, normals.size(),
                                       "Mesh normal index out of range.");
                    Parse_Comma();
                }
                Parse_End();
            } else {
                Unget_Token();
                return;
            }
        }
    }

    void Fill_Missing_Indices()
    {
        // With as many uv pairs as vertices, the vertex indices serve for both and are already
        // known to be in range. A single pair, such as the <0,0> that Parse_Mesh2 adds, is used
        // for every corner. With any other number the right pair can't be inferred.
        if (!have_uv_indices) {
            if (uvs.size() == vertices.size())
                for (Mesh_Triangle_Struct& face : faces)
                    std::copy_n(face.Vertex_Index, 3, face.UV_Index);
            else if (uvs.size() == 1)
                for (Mesh_Triangle_Struct& face : faces)
                    face.UV_Index[0] = face.UV_Index[1] = face.UV_Index[2] = 0;
            else
                Error("Missing uv_indicies section in mesh2.");
        }
        // Works like the uv pairs, except that having no normals at all is fine: the faces then
        // stay flat.
        if (!have_normal_indices) {
            if (normals.size() == vertices.size())
                for (Mesh_Triangle_Struct& face : faces)
                    std::copy_n(face.Vertex_Index, 3, face.Normal_Index);
            else if (!normals.empty())
                Error("Missing normal_indicies section in mesh2.");
        }
    }

    // The plane normals follow the vertex normals, one per face.
    void Compute_Faces()
    {
        // With 10 vertex normals and 4 faces, the plane normals take the places 10 to 13.
        const size_t first_plane = normals.size();
        // Written as a subtraction, so that no sum of the two sizes can overflow.
        if (faces.size() > MAX_MESH_ENTRIES - first_plane)
            Error("Too many normals/vertices in mesh.");
        normals.reserve(first_plane + faces.size());
        for (size_t i = 0; i < faces.size(); i++) {
            Mesh_Triangle_Struct& face = faces[i];
            Vector p[3];
            for (int k = 0; k < 3; k++)
                p[k] = vertices[static_cast<size_t>(face.Vertex_Index[k])].To_Vector();
            bool smooth = false;
            // The face's normals decide whether it is smooth, by the same tolerance as in `mesh`:
            // at least one of the other two must differ from the first. Without indices the face
            // is flat.
            if (face.Normal_Index[0] >= 0) {
                const Vector n0 = normals[static_cast<size_t>(face.Normal_Index[0])].To_Vector();
                const Vector d1 = n0 - normals[static_cast<size_t>(face.Normal_Index[1])].To_Vector();
                const Vector d2 = n0 - normals[static_cast<size_t>(face.Normal_Index[2])].To_Vector();
                smooth = Dot(d1, d1) > SAME_NORMAL || Dot(d2, d2) > SAME_NORMAL;
            }
            Vector plane_normal;
            Compute_Mesh_Triangle(face, smooth, p[0], p[1], p[2], plane_normal);
            normals.push_back(To_Mesh_Float(plane_normal));
            // Holds because exactly one normal is added in each pass, in the order of the faces.
            face.Plane_Normal_Index = static_cast<int>(first_plane + i);
        }
    }
};

}  // namespace

Object_Struct* Parse_Mesh()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Mesh_Struct* mesh = Create_Mesh();
    Vector inside(0.0, 0.0, 0.0);
    Mesh_Data_Struct* data = nullptr;
    {
        // The inner block ends the builder's life before Finish_Mesh. The hash tables and the
        // collected references are gone before the bounding tree is built, and by then the mesh
        // holds its own textures.
        Mesh_Builder builder;
        // A flag is needed because `break` inside the switch doesn't leave the loop.
        for (bool more = true; more;) {
            Get_Token();
            switch (Token.Token_Id) {
            case TRIANGLE_TOKEN:
                builder.Parse_Triangle(false);
                break;
            case SMOOTH_TRIANGLE_TOKEN:
                builder.Parse_Triangle(true);
                break;
            case INSIDE_VECTOR_TOKEN:
                // Can stand anywhere among the triangles, and the last one counts.
                Parse_Vector(inside);
                break;
            default:
                Unget_Token();
                more = false;
                break;
            }
        }
        // Also reached when triangles were given but all of them were degenerate.
        if (builder.triangles.empty())
            Error("No triangles in triangle mesh.");

        data = New_Counted<Mesh_Data_Struct>("triangle mesh data");
        data->Normals = std::move(builder.normals);
        data->Vertices = std::move(builder.vertices);
        data->Triangles = std::move(builder.triangles);
        data->UV_Coords = std::move(builder.uvs);
        // Has to come before Set_Inside_Vector, which writes into the data through the mesh.
        mesh->Mesh_Data = data;
        Set_Inside_Vector(mesh, inside);
        Set_Mesh_Textures(mesh, builder.textures.list, true);
        if (builder.all_textured)
            mesh->Type |= TEXTURED_TYPE_FLAG;
    }
    Finish_Mesh(mesh);
    return mesh;
}

Object_Struct* Parse_Mesh2()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Mesh_Struct* mesh = Create_Mesh();
    Mesh2_Builder builder;
    // The order of the sections is fixed: arrays, faces, index lists, then inside_vector. Each
    // step checks its indices against the sizes that the earlier ones have settled.
    builder.Parse_Array_Sections();
    if (builder.vertices.empty())
        Error("Vertex vectors not found in mesh2");
    // The default pair gives every face something to point at, so a mesh2 without uv data needs no
    // uv_indices.
    if (builder.uvs.empty())
        builder.uvs.push_back(UV_Vect(0.0, 0.0));
    builder.Parse_Faces();
    builder.Parse_Index_Sections();

    Vector inside(0.0, 0.0, 0.0);
    for (;;) {
        Get_Token();
        if (Token.Token_Id != INSIDE_VECTOR_TOKEN) {
            Unget_Token();
            break;
        }
        Parse_Vector(inside);
    }
    // Unset as soon as one face lacks a texture of its own or the third of a set, since such a
    // face relies on the texture of the object.
    if (builder.all_textured)
        mesh->Type |= TEXTURED_TYPE_FLAG;
    // The next two calls must stay in this order, and both must run before the arrays are moved
    // out of the builder below.
    builder.Fill_Missing_Indices();
    builder.Compute_Faces();

    auto* data = New_Counted<Mesh_Data_Struct>("triangle mesh data");
    data->Normals = std::move(builder.normals);
    data->Vertices = std::move(builder.vertices);
    data->Triangles = std::move(builder.faces);
    data->UV_Coords = std::move(builder.uvs);
    mesh->Mesh_Data = data;
    Set_Inside_Vector(mesh, inside);
    // The builder lives until the function returns, so the texture references it holds outlast
    // Finish_Mesh.
    Set_Mesh_Textures(mesh, builder.textures.list, false);
    Finish_Mesh(mesh);
    return mesh;
}
