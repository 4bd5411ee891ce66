// The generic object operations, the intersection stacks and the interior stack of rays, called directly
// on a scripted kind whose hits are given by the test.
#include "foundation/objects.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qvx_mem.h"
#include "shapes/spheres.h"

namespace {

// A kind that pushes the depths it is given, in order, and counts its calls.
struct Scripted_Struct : Object_Struct
{
    // Points into the Script that made the object, as calls does, so that Script has to outlive
    // the object and its copies.
    std::vector<double>* depths;
    int* calls;
    bool inside;
};

// Returns true whenever the script holds a depth, even if each one is NaN. Intersection therefore
// has to judge by the depths and not by this result alone.
bool All_Scripted_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& scripted = static_cast<Scripted_Struct&>(*object);
    ++*scripted.calls;
    for (size_t i = 0; i < scripted.depths->size(); i++) {
        // The entry is filled in place first. incstack then moves Top past it, and on a full stack
        // it counts an overflow instead.
        istk_entry& entry = Stack_Top(hits);
        entry.Depth = (*scripted.depths)[i];
        entry.Point = ray.Origin + ray.Direction * entry.Depth;
        entry.Object = object;
        entry.Shape_Int1 = static_cast<int>(i);
        entry.CSG = nullptr;
        incstack(hits);
    }
    return !scripted.depths->empty();
}

bool Inside_Scripted(const Vector&, Object_Struct* object)
{
    return static_cast<Scripted_Struct&>(*object).inside;
}

Object_Struct* Copy_Scripted(Object_Struct* object)
{
    // The copy shares the original's depths and calls pointers, so calls on either object add to
    // the same counter.
    auto* copy = New_Counted<Scripted_Struct>("scripted");
    *copy = static_cast<Scripted_Struct&>(*object);
    return copy;
}

// Frees only the object's own block; the depths and the counter belong to the Script. The cast
// restores the type that New_Counted was given.
void Destroy_Scripted(Object_Struct* object)
{
    Delete_Counted(static_cast<Scripted_Struct*>(object));
}

// The kind has no geometry to move, so its scripted depths stay as they are when an object is
// translated, and only the work of the generic operations shows.
void Ignore_Change(Object_Struct*, const Vector&, const Transform_Struct&) {}
void Ignore_Transform(Object_Struct*, const Transform_Struct&) {}
void Ignore(Object_Struct*) {}

// Designated initialisers must keep the order in which the members are declared. Normal is null
// because no test here asks for one; a test that does must supply a function.
const Methods_Struct Scripted_Methods = {
    .All_Intersections = All_Scripted_Intersections,
    .Inside = Inside_Scripted,
    .Normal = nullptr,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Scripted,
    .Translate = Ignore_Change,
    .Rotate = Ignore_Change,
    .Scale = Ignore_Change,
    .Transform = Ignore_Transform,
    .Invert = Ignore,
    .Destroy = Destroy_Scripted,
};

// Owns what its objects only point at. It must stay where it is while they are in use, since Make
// hands out the addresses of its members.
struct Script
{
    std::vector<double> depths;
    int calls = 0;

    // The caller owns the object and ends it with Destroy_Object, directly or through a list it
    // was linked into. All objects made from one Script share its counter.
    Scripted_Struct* Make(bool inside = false)
    {
        auto* object = New_Counted<Scripted_Struct>("scripted");
        object->Methods = &Scripted_Methods;
        object->depths = &depths;
        object->calls = &calls;
        object->inside = inside;
        return object;
    }
};

// The direction has unit length, so depth d gives the point (0, 0, d - 10); depth 2 lies at z =
// -8.
const Ray_Struct Along_Z({0, 0, -10}, {0, 0, 1});

// Empties the pool so that the next stack is made with the current Max_Intersections.
struct Fresh_Pool
{
    // Initialised before the constructor body and so before a test changes the limit. The
    // destructor empties the pool again, so that no stack of the test's capacity reaches a later
    // test.
    int saved = Max_Intersections;
    Fresh_Pool() { Destroy_IStacks(); }
    ~Fresh_Pool()
    {
        Destroy_IStacks();
        Max_Intersections = saved;
    }
};

TEST(Intersection, KeepsTheNearestAndThePushedLastOfATie)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::vector<double> depths;
        bool found;
        double depth;
        // For {5, 2, 2, 7} pushes 1 and 2 tie at depth 2, and push 2 has to win.
        int index;  // which push won
    } cases[] = {
        {{5, 2, 2, 7}, true, 2, 2},
        {{3}, true, 3, 0},
        {{nan, nan}, false, 0, 0},  // no depth below +infinity: nothing is written
        {{nan, 4, nan}, true, 4, 1},
    };
    for (const auto& c : cases) {
        Script script{c.depths};
        Scripted_Struct* object = script.Make();
        istk_entry best{};
        // No scripted depth or index is negative, so a -1 that survives shows that the entry was
        // not written.
        best.Depth = -1;
        best.Shape_Int1 = -1;
        EXPECT_EQ(Intersection(&best, object, Along_Z), c.found) << c.depths.size();
        if (c.found) {
            EXPECT_EQ(best.Depth, c.depth);
            EXPECT_EQ(best.Shape_Int1, c.index);
            EXPECT_EQ(best.Object, object);
        } else {
            EXPECT_EQ(best.Depth, -1);
            EXPECT_EQ(best.Shape_Int1, -1);
        }
        Destroy_Object(object);
    }
    // A null object has no hits, and the null result pointer must not be written through.
    EXPECT_FALSE(Intersection(nullptr, nullptr, Along_Z));
}

TEST(Intersection, TheNearerVariantTakesOnlyAStrictlyNearerHit)
{
    Script script{{4, 6}};
    Scripted_Struct* object = script.Make();
    istk_entry best{};
    // The depth already in the entry is the limit to beat: the nearest hit, 4, is refused against
    // 4 and accepted against 4.5.
    best.Depth = 4;
    EXPECT_FALSE(Intersection_Nearer(&best, object, Along_Z));
    best.Depth = 4.5;
    EXPECT_TRUE(Intersection_Nearer(&best, object, Along_Z));
    EXPECT_EQ(best.Depth, 4);
    Destroy_Object(object);
}

TEST(Intersection, TestsTheBoundingListFirst)
{
    const struct
    {
        std::vector<double> bound_hits;
        bool origin_inside_bound;
        bool tested;
    } cases[] = {
        {{}, false, false},  // missed and not inside: the object is never asked
        {{}, true, true},    // the origin lies inside the bound
        {{1}, false, true},  // the bound is hit
    };
    for (const auto& c : cases) {
        // The bound has a Script of its own, so script.calls below counts only the calls to the
        // bounded object.
        Script bound_script{c.bound_hits};
        Script script{{2}};
        Scripted_Struct* object = script.Make();
        object->Bound = bound_script.Make(c.origin_inside_bound);
        // The counters are global and keep what earlier cases added, so they are cleared before
        // the exact counts are checked.
        init_statistics(stats);
        istk_entry best{};
        EXPECT_EQ(Intersection(&best, object, Along_Z), c.tested);
        EXPECT_EQ(script.calls, c.tested ? 1 : 0);
        EXPECT_EQ(stats[STAT_BOUNDING_OBJECT_TESTS], 1u);
        // An origin inside the bound counts as a success just as a hit does.
        EXPECT_EQ(stats[STAT_BOUNDING_OBJECT_TESTS_SUCCEEDED], c.tested ? 1u : 0u);
        Destroy_Object(object);
    }
}

TEST(IStack, HoldsOneEntryLessThanItsCapacity)
{
    const struct
    {
        int max_intersections;
        unsigned capacity;
        int pushes;
        unsigned kept;
        unsigned overflows;
    } cases[] = {
        {64, 64, 70, 63, 7}, {3, 3, 3, 2, 1},  {2, 2, 2, 1, 1},  // below 3 the capacity is 2
        {0, 2, 1, 1, 0},     {-5, 2, 3, 1, 2},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because a pooled stack would keep the capacity it was created
        // with.
        Fresh_Pool pool;
        Max_Intersections = c.max_intersections;
        init_statistics(stats);
        istack_struct* stack = open_istack();
        EXPECT_EQ(stack->Max_Entries, c.capacity) << c.max_intersections;
        for (int i = 0; i < c.pushes; i++) {
            // Once Top reaches Max_Entries - 1 it stays there, so later pushes overwrite this
            // spare slot and never run past the array. With capacity 64, 70 pushes leave Top at 63
            // and count 7 overflows.
            Stack_Top(*stack).Depth = i;
            incstack(*stack);
        }
        EXPECT_EQ(stack->Top, c.kept) << c.max_intersections;
        EXPECT_EQ(stats[STAT_ISTACK_OVERFLOWS], c.overflows) << c.max_intersections;
        close_istack(stack);
    }
}

TEST(IStack, AreZeroedWhenMadeAndReusedFromThePool)
{
    // Without an empty pool, open_istack could hand back a used stack, and neither the zeroed
    // entries nor the count of new ones would hold.
    Fresh_Pool pool;
    const int made = Number_of_istacks;
    istack_struct* first = open_istack();
    for (unsigned i = 0; i < first->Max_Entries; i++) {
        const istk_entry& entry = first->Stack_Entries[i];
        EXPECT_EQ(entry.UV, UV_Vect(0, 0));
        EXPECT_EQ(entry.Shape_Pointer, nullptr);
        EXPECT_EQ(entry.Object, nullptr);
        EXPECT_EQ(entry.Shape_Int2, 0);
    }
    istack_struct* second = open_istack();
    EXPECT_NE(first, second);
    EXPECT_EQ(Number_of_istacks, made + 2);
    // The stack closed last is handed out first, so closing second and then first makes the next
    // open return first.
    close_istack(second);
    close_istack(first);
    // Nested use takes them back in reverse order; nothing new is made.
    EXPECT_EQ(open_istack(), first);
    EXPECT_EQ(open_istack(), second);
    EXPECT_EQ(Number_of_istacks, made + 2);
    close_istack(second);
    close_istack(first);
}

TEST(Clipping, EveryClipObjectMustContainThePoint)
{
    init_statistics(stats);
    EXPECT_TRUE(Point_In_Clip({0, 0, 0}, nullptr));
    EXPECT_EQ(stats[STAT_CLIPPING_OBJECT_TESTS], 0u);

    Script script;
    // The list answers true, false, true. The third object would pass but is never asked, which
    // gives two tests and one success.
    Scripted_Struct* first = script.Make(true);
    first->Sibling = script.Make(false);
    first->Sibling->Sibling = script.Make(true);
    EXPECT_FALSE(Point_In_Clip({0, 0, 0}, first));
    EXPECT_EQ(stats[STAT_CLIPPING_OBJECT_TESTS], 2u);  // stops at the first failure
    EXPECT_EQ(stats[STAT_CLIPPING_OBJECT_TESTS_SUCCEEDED], 1u);

    // Inside_Object asks an object's own clipping list first.
    Scripted_Struct* clipped = script.Make(true);
    // From here the list belongs to clipped, and destroying clipped at the end frees it too.
    clipped->Clip = first;
    EXPECT_FALSE(Inside_Object({0, 0, 0}, clipped));
    static_cast<Scripted_Struct*>(first->Sibling)->inside = true;
    EXPECT_TRUE(Inside_Object({0, 0, 0}, clipped));
    Destroy_Object(clipped);
}

TEST(CopyObject, SharesTheClipListOnlyWhenTheOriginalDoes)
{
    const uint64_t before = mem_stats_current_mem_usage();
    for (const bool shared : {true, false}) {
        Script script{{1}};
        Scripted_Struct* object = script.Make();
        object->Bound = script.Make(true);
        // When both pointers name one list, the copy must alias its own two pointers in the same
        // way, and destruction must free that list only once.
        object->Clip = shared ? object->Bound : script.Make(true);
        object->Flags = NO_SHADOW_FLAG | HOLLOW_FLAG;
        object->Type = TEXTURED_TYPE_FLAG;
        object->BBox = Make_BBox({0, 0, 0}, {1, 2, 3});
        object->Sibling = script.Make();
        Transform_Struct move;
        Compute_Translation_Transform(move, {1, 0, 0});
        // Gives the object a UV_Trans, so that the copy below has one to duplicate.
        Translate_Object(object, {1, 0, 0}, move);

        Object_Struct* copy = Copy_Object(object);
        // The copy stands alone: the sibling stays with the original and is freed along with it.
        EXPECT_EQ(copy->Sibling, nullptr);
        EXPECT_EQ(copy->Flags, object->Flags);
        EXPECT_EQ(copy->Type, object->Type);
        EXPECT_EQ(copy->BBox, object->BBox);
        EXPECT_NE(copy->Bound, object->Bound);
        EXPECT_EQ(copy->Clip == copy->Bound, shared);
        ASSERT_NE(copy->UV_Trans, nullptr);
        // Each object destroys its own UV_Trans, so sharing the block would free it twice.
        EXPECT_NE(copy->UV_Trans, object->UV_Trans);
        EXPECT_EQ(copy->UV_Trans->Forward_Matrix, object->UV_Trans->Forward_Matrix);
        Destroy_Object(copy);
        Destroy_Object(object);  // with its sibling
    }
    // Everything copied was freed once, the shared list included.
    EXPECT_EQ(mem_stats_current_mem_usage(), before);
}

TEST(TransformObject, ComposesTheUvTransformAndReachesBoundAndClip)
{
    // A real sphere is used because its Center shows the move, which a scripted object ignores.
    Sphere_Struct* sphere = Create_Sphere();
    sphere->Flags |= UV_MAPPING_FLAG;
    sphere->Bound = Create_Sphere();
    sphere->Clip = Create_Sphere();
    Transform_Struct move;
    Compute_Translation_Transform(move, {0, 5, 0});
    Translate_Object(sphere, {0, 5, 0}, move);
    // The second move tells composing from replacing: 5 + 5 gives 10, where a replaced transform
    // would still give 5.
    Translate_Object(sphere, {0, 5, 0}, move);
    ASSERT_NE(sphere->UV_Trans, nullptr);
    EXPECT_EQ(Point_Times({0, 0, 0}, sphere->UV_Trans->Forward_Matrix), Vector(0, 10, 0));
    EXPECT_EQ(sphere->Center, Vector(0, 10, 0));
    EXPECT_EQ(static_cast<Sphere_Struct*>(sphere->Bound)->Center, Vector(0, 10, 0));
    EXPECT_EQ(static_cast<Sphere_Struct*>(sphere->Clip)->Center, Vector(0, 10, 0));
    Translate_Object(nullptr, {0, 5, 0}, move);
    Destroy_Object(sphere);
}

TEST(DestroyObject, DestroySingleObjectUnlinksJustTheOne)
{
    Script script;
    Object_Struct* list = script.Make();
    Object_Struct* second = script.Make();
    list->Sibling = second;
    // Takes the address of the list pointer, since it has to advance it to the sibling. The rest
    // of the list stays alive and with the caller.
    Destroy_Single_Object(&list);
    EXPECT_EQ(list, second);
    Destroy_Object(list);
    Destroy_Object(nullptr);
}

TEST(DefaultUVCoord, IsThePointsXAndY)
{
    istk_entry hit{};
    hit.Point = {3, 4, 5};
    UV_Vect uv;
    // The null object shows that only the hit is read; z, here 5, is dropped.
    Default_UVCoord(uv, nullptr, hit);
    EXPECT_EQ(uv, UV_Vect(3, 4));
}

// ---- The interior stack of rays ----

Interior_Struct* Fake_Interior(int i)
{
    // Only the addresses matter: they are distinct, and the same for each call because the array
    // is static. They are compared and never dereferenced, and i must be 0 to 3.
    static char interiors[4];
    return reinterpret_cast<Interior_Struct*>(&interiors[i]);
}

TEST(RayContainers, EnterExitAndFind)
{
    Ray_Struct ray;
    // Interior_Index is the index of the last used entry, so -1 means an empty stack.
    EXPECT_EQ(ray.Interior_Index, -1);
    EXPECT_EQ(ray.Ray_Flags, 0u);
    EXPECT_EQ(Interior_In_Ray_Container(ray, Fake_Interior(0)), -1);

    Ray_Enter(ray, Fake_Interior(0));
    Ray_Enter(ray, Fake_Interior(1));
    Ray_Enter(ray, Fake_Interior(0));
    EXPECT_EQ(Interior_In_Ray_Container(ray, Fake_Interior(0)), 0);  // the lower index
    // Removing entry 0 from (0, 1, 0) moves the later ones down in order, leaving (1, 0) and a
    // last index of 1.
    Ray_Exit(ray, 0);
    EXPECT_EQ(ray.Interior_Index, 1);
    EXPECT_EQ(ray.Interiors[0], Fake_Interior(1));
    EXPECT_EQ(ray.Interiors[1], Fake_Interior(0));

    // A copy, and Copy_Ray_Containers, take only the used entries.
    Ray_Struct copy(ray);
    EXPECT_EQ(copy.Interior_Index, 1);
    EXPECT_EQ(copy.Interiors[1], Fake_Interior(0));
    Ray_Struct reflected;
    // Set beforehand to show that Copy_Ray_Containers leaves the destination's flags alone.
    reflected.Ray_Flags = LIGHT_RAY_FLAG;
    Copy_Ray_Containers(reflected, ray);
    EXPECT_EQ(reflected.Interior_Index, 1);
    EXPECT_EQ(reflected.Ray_Flags, LIGHT_RAY_FLAG);
    Initialize_Ray_Containers(ray, 0);
    Copy_Ray_Containers(reflected, ray);
    EXPECT_EQ(reflected.Interior_Index, -1);
    // An interior held before the empty copy must no longer be found, whatever the array still
    // contains.
    EXPECT_EQ(Interior_In_Ray_Container(reflected, Fake_Interior(0)), -1);
}

TEST(RayContainers, LimitsAreFatal)
{
    Ray_Struct ray;
    for (int i = 0; i < MAX_CONTAINING_OBJECTS; i++)
        Ray_Enter(ray, Fake_Interior(i % 4));
    // Indices count from 0, so a full stack ends at 99. The same interior may be entered
    // repeatedly and takes an entry each time.
    EXPECT_EQ(ray.Interior_Index, 99);
    // The statement runs in a child process, so the fatal exit ends neither this test nor those
    // after it.
    EXPECT_EXIT(Ray_Enter(ray, Fake_Interior(0)), testing::ExitedWithCode(1), "Too many nested refracting objects\\.");

    Ray_Struct empty;
    EXPECT_EXIT(Ray_Exit(empty, 0), testing::ExitedWithCode(1), "Too many exits from refractions\\.");

    Ray_Struct broken;
    // One past the last valid index, a state that Ray_Enter refuses to produce and so has to be
    // set by hand.
    broken.Interior_Index = MAX_CONTAINING_OBJECTS;
    Ray_Struct dest;
    EXPECT_EXIT(Copy_Ray_Containers(dest, broken), testing::ExitedWithCode(1), "Containing index too high\\.");
}

}  // namespace
