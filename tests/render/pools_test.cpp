// The scratch pools of the lighting code, called directly: the per-level light, texture and weight lists,
// their growth, and the recycled scratch records of the layer loops.
#include <gtest/gtest.h>
#include <vector>

#include "parser/frame.h"
#include "render/lightgrp.h"
#include "render/lighting.h"

namespace {

// Each test gets freshly set up pools and releases them afterwards. The pools, their sizes and the
// current lists are globals, so without this pairing one test's growth would show up in the next.
class Lighting_Pools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Frame.Number_Of_Light_Sources = 0;  // still one tested-light entry per level
        max_LLight_length = 0;
        Initialize_Lighting_Code();
    }
    void TearDown() override { Deinitialize_Lighting_Code(); }
};

TEST_F(Lighting_Pools, FrameStartTakesLevelZero)
{
    // The current lists are not separate storage: they point at the pool entries of the level in
    // LightingPoolIndex, here 0.
    EXPECT_EQ(LightingPoolIndex, 0);
    EXPECT_EQ(MaxLightPoolDepth, 20);
    EXPECT_EQ(Number_Of_Textures_And_Weights, 16);
    EXPECT_EQ(Light_List, LightListPool[0]);
    EXPECT_EQ(Texture_List, TextureListPool[0]);
    EXPECT_EQ(Weight_List, WeightListPool[0]);
    for (int level = 0; level < MaxLightPoolDepth; level++)
        EXPECT_NE(LightListPool[level], nullptr) << level;
}

TEST_F(Lighting_Pools, DoublingKeepsTheEarlierLevelsLists)
{
    // Copies the pointers themselves, because growing may move the outer arrays while the lists
    // they point to must stay where they are.
    std::vector<Light_Tested_Struct*> lights(LightListPool, LightListPool + 20);
    std::vector<double*> weights(WeightListPool, WeightListPool + 20);
    // Marks the last entry of the last level, index 15 of 16, where a copy that stops short would
    // show.
    WeightListPool[19][15] = 0.75;
    ResizeLightMallocPools(40);
    EXPECT_EQ(MaxLightPoolDepth, 40);
    for (int level = 0; level < 20; level++) {
        EXPECT_EQ(LightListPool[level], lights[level]);
        EXPECT_EQ(WeightListPool[level], weights[level]);
    }
    EXPECT_EQ(WeightListPool[19][15], 0.75);
    for (int level = 20; level < 40; level++) {
        TextureListPool[level][15] = nullptr;  // each new level holds lists of the current size
        WeightListPool[level][15] = 1.0;
        LightListPool[level][0].Tested = 0;
    }
}

TEST_F(Lighting_Pools, GrowingTheTextureListsKeepsContentsAndTestedLights)
{
    Light_Tested_Struct* const lights = Light_List;
    // Kept to the end of the test: after the lists have grown, this old list must still be
    // readable and hold the 3 written for level 3.
    double* const old_weights = WeightListPool[3];
    // Each level stores its own number in its last entry, so a lost entry or mixed-up levels show
    // after growing.
    for (int level = 0; level < MaxLightPoolDepth; level++)
        WeightListPool[level][15] = level;

    // Local copies stand in for a caller's list pointers. They are passed by address, so growing
    // can redirect them along with the globals.
    Texture_Struct** textures = Texture_List;
    double* weights = Weight_List;
    Reinitialize_Lighting_Code(10, &textures, &weights);  // smaller: nothing changes
    EXPECT_EQ(Number_Of_Textures_And_Weights, 16);
    EXPECT_EQ(weights, WeightListPool[0]);

    Reinitialize_Lighting_Code(40, &textures, &weights);
    EXPECT_EQ(Number_Of_Textures_And_Weights, 40);
    EXPECT_EQ(textures, TextureListPool[0]);
    EXPECT_EQ(weights, WeightListPool[0]);
    EXPECT_EQ(Texture_List, textures);
    EXPECT_EQ(Weight_List, weights);
    EXPECT_EQ(Light_List, lights);
    EXPECT_EQ(LightListPool[0], lights);
    for (int level = 0; level < MaxLightPoolDepth; level++) {
        EXPECT_EQ(WeightListPool[level][15], level);
        WeightListPool[level][39] = 1.0;
        TextureListPool[level][39] = nullptr;
    }
    // A level further out that still holds its old list reads what it wrote.
    EXPECT_EQ(old_weights[15], 3.0);
}

TEST_F(Lighting_Pools, TooManyTexturesIsFatal)
{
    // The exit happens in a child process, so this process keeps its pools for TearDown.
    EXPECT_EXIT(Reinitialize_Lighting_Code(1073741823, &Texture_List, &Weight_List), testing::ExitedWithCode(1),
                "Too many entries in texture and weight lists\\.");
}

TEST_F(Lighting_Pools, ScratchRecordsAreRecycled)
{
    ComTexData_Struct* first = NewComTexData();
    ComTexData_Struct* second = NewComTexData();
    EXPECT_NE(first, second);
    FreeComTexData(first);
    // Null is accepted and adds nothing to the free records, so the next request still returns
    // first.
    FreeComTexData(nullptr);
    EXPECT_EQ(NewComTexData(), first);
    FreeComTexData(second);
    FreeComTexData(first);
    EXPECT_EQ(NewComTexData(), first);  // newest first
    EXPECT_EQ(NewComTexData(), second);
    // Both recycled records are in use again, so this request must not hand out first a second
    // time.
    EXPECT_NE(NewComTexData(), first);
}

TEST_F(Lighting_Pools, ReleaseTwiceIsSafe)
{
    // TearDown adds a third release.
    Deinitialize_Lighting_Code();
    Deinitialize_Lighting_Code();
    EXPECT_EQ(LightListPool, nullptr);
    EXPECT_EQ(TextureListPool, nullptr);
    EXPECT_EQ(WeightListPool, nullptr);
    EXPECT_EQ(Light_List, nullptr);
    EXPECT_EQ(Texture_List, nullptr);
}

}  // namespace
