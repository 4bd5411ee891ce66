// Texture layers, normals, finishes, interiors and materials: sharing, deep copies, release, post-processing,
// transforms and the opacity test.
#include "texture/texture.h"

#include <gtest/gtest.h>

#include "foundation/qvx_mem.h"
#include "texture/interior.h"
#include "texture/warps.h"

namespace {

// Checks after each test that memory use is back at its starting level, so every reference a test
// takes must be dropped again. The baseline follows Make_Pigment_Entries to keep the default
// entries out of the count.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Make_Pigment_Entries();
        memory_before = mem_stats_current_mem_usage();
    }
    void TearDown() override { EXPECT_EQ(mem_stats_current_mem_usage(), memory_before) << "records left behind"; }

    uint64_t memory_before = 0;
};

// Builds a single layer with its own pigment and finish but adds no normal. Type stays as
// Create_Texture sets it, and the caller owns the one reference.
Texture_Struct* Plain_Texture(const Colour& colour)
{
    Texture_Struct* texture = Create_Texture();
    texture->Pigment = Create_Pigment();
    texture->Pigment->Type = PATTERN_PLAIN;
    texture->Pigment->Plain_Colour = colour;
    texture->Finish = Create_Finish();
    return texture;
}

// Returns its argument, so a table row can build and post-process a texture in one expression.
Texture_Struct* Posted(Texture_Struct* texture)
{
    Post_Textures(texture);
    return texture;
}

// A texture map of the textures, owned by the map.
Blend_Map_Struct* Texture_Map(std::initializer_list<Texture_Struct*> textures)
{
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Blend_Map_Type = BLEND_MAP_TEXTURE;
    map->Number_Of_Entries = textures.size();
    map->Map_Entries = Create_BMap_Entries(textures.size());
    size_t i = 0;
    for (Texture_Struct* texture : textures) {
        // Entries sit at 0, 1, 2 and so on, in list order. A null texture is allowed and leaves an
        // empty entry.
        map->Map_Entries[i].Value = static_cast<float>(i);
        map->Map_Entries[i++].Entry_Data.Texture = texture;
    }
    return map;
}

// The layer has no pigment or finish of its own here: its look comes from the textures in the map,
// which are released with it.
Texture_Struct* Patterned(std::initializer_list<Texture_Struct*> textures)
{
    Texture_Struct* texture = Create_Texture();
    texture->Type = PATTERN_BOZO;
    texture->Blend_Map = Texture_Map(textures);
    return texture;
}

Texture_Struct* Material_Map(std::initializer_list<Texture_Struct*> materials)
{
    Texture_Struct* texture = Create_Texture();
    texture->Type = PATTERN_BITMAP;
    // Link points at the pointer to fill next: first Materials, then Next_Material of the last one
    // added. This keeps the list order without a special case for the first material, and an empty
    // list writes nothing.
    Texture_Struct** link = &texture->Materials;
    for (Texture_Struct* material : materials) {
        *link = material;
        link = &material->Next_Material;
        texture->Materials_Count++;
    }
    return texture;
}

const Colour OPAQUE(1, 0, 0);
// Half transmitting, which is enough for a layer not to count as opaque.
const Colour CLEAR(1, 1, 1, 0, 0.5f);

}  // namespace

TEST_F(TextureTest, CopiesAreDeepChainsWithOneReferenceEach)
{
    // Three layers that cover the different copy paths: a plain one, a plain one with a normal,
    // and one with a texture map.
    Texture_Struct* chain = Plain_Texture(Colour(1, 0, 0));
    chain->Next = Plain_Texture(Colour(0, 1, 0));
    chain->Next->Tnormal = Create_Tnormal();
    chain->Next->Tnormal->Type = PATTERN_BUMPS;
    chain->Next->Tnormal->Amount = 0.75f;
    chain->Next->Tnormal->Delta = 0.5f;
    chain->Next->Finish->Phong = 0.9f;
    chain->Next->Next = Patterned({Plain_Texture(Colour(0, 0, 1)), Plain_Texture(Colour(1, 1, 1))});
    // Stands for a second owner of the chain. The copy must start at 1 instead of taking over this
    // 2, and the original must keep its count.
    chain->References = 2;

    Texture_Struct* copy = Copy_Textures(chain);
    EXPECT_EQ(chain->References, 2);
    const Texture_Struct* old = chain;
    int layers = 0;
    // Both chains advance together, so each copied layer is compared with its own source. The
    // assertion stops the test before a copy that is too long leads to a null read.
    for (const Texture_Struct* layer = copy; layer != nullptr; layer = layer->Next, old = old->Next, layers++) {
        ASSERT_NE(old, nullptr);
        EXPECT_NE(layer, old);
        EXPECT_EQ(layer->References, 1) << layers;
        EXPECT_EQ(layer->Type, old->Type) << layers;
        // Only plain layers carry a pigment and a finish to compare. The patterned one is checked
        // through its map further down.
        if (layer->Type == PATTERN_PLAIN) {
            EXPECT_NE(layer->Pigment, old->Pigment);
            EXPECT_EQ(layer->Pigment->Plain_Colour, old->Pigment->Plain_Colour);
            EXPECT_NE(layer->Finish, old->Finish);
            EXPECT_EQ(layer->Finish->Phong, old->Finish->Phong);
        }
    }
    // The loop ends where the copy ends, so this count is what catches a copy that stops early.
    EXPECT_EQ(layers, 3);
    ASSERT_NE(copy->Next->Tnormal, nullptr);
    EXPECT_NE(copy->Next->Tnormal, chain->Next->Tnormal);
    EXPECT_EQ(copy->Next->Tnormal->Amount, 0.75f);
    EXPECT_EQ(copy->Next->Tnormal->Delta, 0.5f);
    // A patterned layer shares its texture map.
    EXPECT_EQ(copy->Next->Next->Blend_Map, chain->Next->Next->Blend_Map);
    EXPECT_EQ(chain->Next->Next->Blend_Map->References, 2);
    EXPECT_EQ(Copy_Textures(nullptr), nullptr);

    Destroy_Textures(copy);
    Destroy_Textures(chain);  // two references: only one dropped
    // Reading the chain here is valid only because the first release took the count from 2 to 1
    // and freed nothing. The next release frees it.
    EXPECT_EQ(chain->References, 1);
    // The map had two owners, the chain and its copy, and lost the copy's reference when that was
    // destroyed.
    EXPECT_EQ(chain->Next->Next->Blend_Map->References, 1);
    Destroy_Textures(chain);
    Destroy_Textures(nullptr);
}

TEST_F(TextureTest, PointerCopiesShareTheChain)
{
    Texture_Struct* texture = Plain_Texture(OPAQUE);
    // Returns the same address and raises the count, so the texture needs two releases below, one
    // for each reference.
    EXPECT_EQ(Copy_Texture_Pointer(texture), texture);
    EXPECT_EQ(texture->References, 2);
    EXPECT_EQ(Copy_Texture_Pointer(nullptr), nullptr);
    Destroy_Textures(texture);
    Destroy_Textures(texture);
}

TEST_F(TextureTest, MaterialListsCopyInOrderAndAreReleasedWithTheirMap)
{
    // Three different colours make a reversed or shuffled copy fail. Materials are linked by
    // Next_Material, which is separate from the layer chain in Next.
    Texture_Struct* map =
        Material_Map({Plain_Texture(Colour(1, 0, 0)), Plain_Texture(Colour(0, 1, 0)), Plain_Texture(Colour(0, 0, 1))});
    Texture_Struct* copy = Copy_Textures(map);
    EXPECT_EQ(copy->Materials_Count, 3);
    const Texture_Struct* old = map->Materials;
    int count = 0;
    for (const Texture_Struct* m = copy->Materials; m != nullptr; m = m->Next_Material, old = old->Next_Material) {
        ASSERT_NE(old, nullptr);
        EXPECT_NE(m, old);
        EXPECT_EQ(m->Pigment->Plain_Colour, old->Pigment->Plain_Colour);
        count++;
    }
    EXPECT_EQ(count, 3);
    // Only the outer texture is released. It must free its own material list, or the memory check
    // at the end fails.
    Destroy_Textures(copy);
    Destroy_Textures(map);
}

TEST_F(TextureTest, OpacityOfLayersAndMaterials)
{
    // Rows go through Post_Textures first, as that is the step that records filter and transmit in
    // the pigment flags. A patterned texture counts as not opaque even when all its entries are,
    // while a material map needs every material opaque, so an empty list passes.
    const struct
    {
        Texture_Struct* texture;
        bool opaque;
        const char* what;
    } cases[] = {
        {nullptr, false, "no texture"},
        {Posted(Plain_Texture(OPAQUE)), true, "opaque plain"},
        {Posted(Plain_Texture(CLEAR)), false, "transmitting plain"},
        {Posted(Plain_Texture(Colour(1, 1, 1, 0.3f))), false, "filtering plain"},
        {Posted(Patterned({Plain_Texture(OPAQUE), Plain_Texture(OPAQUE)})), false, "patterned"},
        {Posted(Material_Map({Plain_Texture(OPAQUE), Plain_Texture(OPAQUE)})), true, "opaque materials"},
        {Posted(Material_Map({Plain_Texture(OPAQUE), Plain_Texture(CLEAR)})), false, "one clear material"},
        {Posted(Material_Map({})), true, "no materials"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Test_Opacity(c.texture), c.opaque) << c.what;
        Destroy_Textures(c.texture);
    }

    // One opaque layer anywhere in the chain is enough.
    Texture_Struct* chain = Plain_Texture(CLEAR);
    chain->Next = Plain_Texture(OPAQUE);
    Post_Textures(chain);
    EXPECT_TRUE(Test_Opacity(chain));
    // The chain has two layers, so this passes null, which counts as not opaque just like the
    // first row of the table.
    EXPECT_FALSE(Test_Opacity(chain->Next->Next));
    Destroy_Textures(chain);
}

TEST_F(TextureTest, PostProcessingHandsOnNoBumpScaleAndSkipsEmptyEntries)
{
    Texture_Struct* plain = Plain_Texture(OPAQUE);
    // Set on the texture only. Post-processing has to pass it down to the normal, which is where
    // it is looked for below.
    plain->Flags |= NO_BUMP_SCALE_FLAG;
    plain->Tnormal = Create_Tnormal();
    plain->Tnormal->Type = PATTERN_BUMPS;
    Post_Textures(plain);
    EXPECT_TRUE(plain->Tnormal->Flags & NO_BUMP_SCALE_FLAG);
    EXPECT_TRUE(plain->Tnormal->Flags & POST_DONE_FLAG);
    EXPECT_TRUE(plain->Pigment->Flags & POST_DONE_FLAG);

    // tiles { tile2 }: the first entry is empty until the parser fills it.
    Texture_Struct* tiles = Patterned({nullptr, Plain_Texture(OPAQUE)});
    tiles->Type = PATTERN_CHECKER;
    tiles->Flags |= NO_BUMP_SCALE_FLAG;
    // Has to step over the null entry without reading it, and still carry the flag and the
    // processing into the second texture.
    Post_Textures(tiles);
    const Texture_Struct* second = tiles->Blend_Map->Map_Entries[1].Entry_Data.Texture;
    EXPECT_TRUE(second->Flags & NO_BUMP_SCALE_FLAG);
    EXPECT_TRUE(second->Pigment->Flags & POST_DONE_FLAG);

    Texture_Struct* materials = Material_Map({Plain_Texture(CLEAR)});
    Post_Textures(materials);
    // The flag on the inner pigment shows that post-processing walks the material list as well as
    // the layers.
    EXPECT_TRUE(materials->Materials->Pigment->Flags & HAS_FILTER_FLAG);

    for (Texture_Struct* texture : {plain, tiles, materials})
        Destroy_Textures(texture);
    Post_Textures(nullptr);
}

TEST_F(TextureTest, NormalPostProcessing)
{
    // normal { checker normal { bumps } }: the first entry is empty and leaves the normal alone.
    Tnormal_Struct* checker = Create_Tnormal();
    checker->Type = PATTERN_CHECKER;
    checker->Flags |= NO_BUMP_SCALE_FLAG;
    checker->Blend_Map = Create_Blend_Map();
    checker->Blend_Map->Blend_Map_Type = BLEND_MAP_NORMAL;
    checker->Blend_Map->Number_Of_Entries = 2;
    checker->Blend_Map->Map_Entries = Create_BMap_Entries(2);
    Tnormal_Struct* bumps = Create_Tnormal();
    bumps->Type = PATTERN_BUMPS;
    // The map now owns this normal, so destroying the checker frees it too and there is no
    // separate release.
    checker->Blend_Map->Map_Entries[1].Entry_Data.Tnormal = bumps;
    Post_Tnormal(checker);
    EXPECT_TRUE(bumps->Flags & NO_BUMP_SCALE_FLAG);
    EXPECT_TRUE(bumps->Flags & POST_DONE_FLAG);

    Tnormal_Struct* copy = Copy_Tnormal(checker);
    // Like textures, normals share their blend map when copied, and the two destroy calls below
    // each drop one reference.
    EXPECT_EQ(copy->Blend_Map, checker->Blend_Map);
    // Neither amount nor delta was set on the checker, so these are the values Create_Tnormal
    // gives, carried over by the copy.
    EXPECT_EQ(copy->Amount, 0.5f);
    EXPECT_EQ(copy->Delta, 0.02f);
    Destroy_Tnormal(copy);
    Destroy_Tnormal(checker);
    Post_Tnormal(nullptr);
    Destroy_Tnormal(nullptr);
}

// Each refusal ends a child process, so the records made here survive it and are destroyed as
// usual. The dots in the patterns are escaped because the messages are matched as regular
// expressions.
TEST(TextureDeathTest, PostProcessingRefusesWhatCannotBeEvaluated)
{
    Texture_Struct* average = Create_Texture();
    average->Type = PATTERN_AVERAGE;
    EXPECT_EXIT(Post_Textures(average), ::testing::ExitedWithCode(1), "No texture map in averaged texture\\.");

    Tnormal_Struct* untyped = Create_Tnormal();
    EXPECT_EXIT(Post_Tnormal(untyped), ::testing::ExitedWithCode(1), "No normal type given\\.");

    // normal { N average } where N holds a slope map: slopes are no normals to average.
    for (const short type : {BLEND_MAP_SLOPE, BLEND_MAP_COLOUR}) {
        Tnormal_Struct* averaged = Create_Tnormal();
        averaged->Type = PATTERN_AVERAGE;
        averaged->Blend_Map = Create_Blend_Map();
        averaged->Blend_Map->Blend_Map_Type = type;
        averaged->Blend_Map->Number_Of_Entries = 1;
        averaged->Blend_Map->Map_Entries = Create_BMap_Entries(1);
        // The map exists and has an entry, so it is the map type alone that is refused. The
        // message is the same as for a normal with no map at all.
        EXPECT_EXIT(Post_Tnormal(averaged), ::testing::ExitedWithCode(1), "Average must have map\\.") << type;
        Destroy_Tnormal(averaged);
    }
    Tnormal_Struct* bare = Create_Tnormal();
    bare->Type = PATTERN_AVERAGE;
    EXPECT_EXIT(Post_Tnormal(bare), ::testing::ExitedWithCode(1), "Average must have map\\.");

    Tnormal_Struct* density = Create_Tnormal();
    // Not an average, so this reaches a different check: the pattern is accepted, but a density
    // map has no meaning for a normal.
    density->Type = PATTERN_BOZO;
    density->Blend_Map = Create_Blend_Map();
    density->Blend_Map->Blend_Map_Type = BLEND_MAP_DENSITY;
    density->Blend_Map->Number_Of_Entries = 1;
    density->Blend_Map->Map_Entries = Create_BMap_Entries(1);
    EXPECT_EXIT(Post_Tnormal(density), ::testing::ExitedWithCode(1), "Unknown pattern type in Post_Tnormal\\.");

    Destroy_Textures(average);
    for (Tnormal_Struct* tnormal : {untyped, bare, density})
        Destroy_Tnormal(tnormal);
}

TEST_F(TextureTest, TransformsMoveTheLayerNotItsMapTextures)
{
    Transform_Struct trans;
    Compute_Translation_Transform(trans, Vector(1, 2, 3));

    Texture_Struct* plain = Plain_Texture(OPAQUE);
    plain->Tnormal = Create_Tnormal();
    Texture_Struct* patterned = Patterned({Plain_Texture(OPAQUE), Plain_Texture(CLEAR)});
    // Links the two layers into one chain, so a single transform call has to reach both and a
    // single destroy frees both.
    plain->Next = patterned;

    Transform_Textures(plain, &trans);
    ASSERT_NE(plain->Pigment->Warps, nullptr);
    EXPECT_EQ(plain->Pigment->Warps->Warp_Type, WARP_TRANSFORM);
    ASSERT_NE(plain->Tnormal->Warps, nullptr);
    // A plain layer is moved through its pigment and its normal, each getting a warp of its own.
    // The texture's own warp list is used only for the patterned layer.
    EXPECT_EQ(plain->Warps, nullptr);
    ASSERT_NE(patterned->Warps, nullptr);
    // Row 3 of the matrix holds the translation, so column 1 is the y part of (1, 2, 3), which is
    // 2. The cast relies on the warp being a transform warp.
    EXPECT_EQ(static_cast<Transform_Warp*>(patterned->Warps)->Trans.Forward_Matrix[3][1], 2.0);
    // Copies of a texture share its map, so moving the textures inside would move them for every
    // sharer. The warp on the layer is enough.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(patterned->Blend_Map->Map_Entries[i].Entry_Data.Texture->Pigment->Warps, nullptr) << i;

    Transform_Textures(nullptr, &trans);
    Destroy_Textures(plain);
}

TEST_F(TextureTest, FinishesCopyWhole)
{
    Finish_Struct* finish = Create_Finish();
    EXPECT_EQ(finish->Diffuse, 0.6f);
    EXPECT_EQ(finish->Ambient[pRED], 0.1f);
    EXPECT_EQ(finish->Old_IOR, -1.0f);
    // The three channels differ, so a copy that mixed them up or repeated one would show in the
    // green value.
    finish->Reflection_Max = RGB_Colour{{0.5f, 0.25f, 1.0f}};
    finish->Conserve_Energy = 1;
    Finish_Struct* copy = Copy_Finish(finish);
    // A finish is duplicated outright, so each copy needs its own Destroy_Finish.
    EXPECT_NE(copy, finish);
    EXPECT_EQ(copy->Reflection_Max[pGREEN], 0.25f);
    EXPECT_EQ(copy->Conserve_Energy, 1);
    EXPECT_EQ(Copy_Finish(nullptr), nullptr);
    Destroy_Finish(copy);
    Destroy_Finish(finish);
}

TEST_F(TextureTest, InteriorsAreSharedAndCopiedWithOneReference)
{
    Interior_Struct* interior = Create_Interior();
    EXPECT_EQ(interior->References, 1);
    EXPECT_EQ(interior->Hollow, 0);
    EXPECT_EQ(interior->Dispersion_Samples, 7);
    interior->IOR = 1.5f;
    EXPECT_EQ(Copy_Interior_Pointer(interior), interior);
    // The returned pointer can be ignored, since it is the same interior. What matters is the
    // count, now 3, which the loop of three releases below has to match.
    Copy_Interior_Pointer(interior);
    EXPECT_EQ(interior->References, 3);

    Interior_Struct* copy = Copy_Interior(interior);
    // A real copy starts with a single owner, whatever the count of its source, and releasing it
    // leaves the source at 3.
    EXPECT_EQ(copy->References, 1);
    EXPECT_EQ(copy->IOR, 1.5f);
    Destroy_Interior(copy);
    EXPECT_EQ(interior->References, 3);

    Transform_Struct trans;
    Transform_Interior(interior, &trans);
    Transform_Interior(nullptr, &trans);
    Init_Interior(interior);
    for (int i = 0; i < 3; i++)
        Destroy_Interior(interior);
    EXPECT_EQ(Copy_Interior(nullptr), nullptr);
    EXPECT_EQ(Copy_Interior_Pointer(nullptr), nullptr);
    Destroy_Interior(nullptr);
}

TEST_F(TextureTest, MaterialsCopyTheirPartsDeeply)
{
    Material_Struct* material = Create_Material();
    EXPECT_EQ(material->Texture, nullptr);
    EXPECT_EQ(material->Interior, nullptr);
    EXPECT_EQ(material->Interior_Texture, nullptr);
    material->Texture = Plain_Texture(OPAQUE);

    Material_Struct* copy = Copy_Material(material);
    EXPECT_NE(copy->Texture, material->Texture);
    // Only the texture has been set so far, so this covers copying a material with absent parts:
    // they stay null and nothing is created for them.
    EXPECT_EQ(copy->Interior, nullptr);
    Destroy_Material(copy);

    material->Interior = Create_Interior();
    material->Interior_Texture = Plain_Texture(CLEAR);
    // The variable is free for reuse because the first copy was destroyed above. This time all
    // three parts are present.
    copy = Copy_Material(material);
    EXPECT_NE(copy->Interior, material->Interior);
    // The interior is duplicated rather than shared by count, so changing it through one material
    // does not affect the other.
    EXPECT_EQ(copy->Interior->References, 1);
    EXPECT_NE(copy->Interior_Texture, material->Interior_Texture);
    Destroy_Material(copy);
    Destroy_Material(material);
    EXPECT_EQ(Copy_Material(nullptr), nullptr);
    Destroy_Material(nullptr);
}
