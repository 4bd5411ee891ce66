// The render status message: where the render stands, built from the options and the renderer's state.
#include <gtest/gtest.h>

#include "foundation/bbox.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/qvxms.h"
#include "frontend/qvxmsend.h"
#include "render/render.h"

namespace {

uint32_t Four_CC_Text(const char* key)
{
    return (uint32_t(uint8_t(key[0])) << 24) | (uint32_t(uint8_t(key[1])) << 16) | (uint32_t(uint8_t(key[2])) << 8) |
           uint32_t(uint8_t(key[3]));
}

int32_t Int_Of(QVXMSData& object, const char* key)
{
    int32_t value = -12345;
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC_Text(key), &value), QVXMS_OK) << key;
    return value;
}

float Float_Of(QVXMSData& object, const char* key)
{
    float value = -12345.0f;
    EXPECT_EQ(QVXMSUtil_GetFloat(&object, Four_CC_Text(key), &value), QVXMS_OK) << key;
    return value;
}

}  // namespace

TEST(RenderStatus, NamesTheLineTheObjectsAndTheFrame)
{
    ASSERT_NE(QVXMS_Initialize(nullptr), nullptr);
    Set_Default_Options();
    opts.Start_Row = 10;
    opts.End_Row = 50;
    Current_Line_Number = 14;
    numberOfFiniteObjects = 7;
    numberOfInfiniteObjects = 2;

    // Outside the trace the current line counts 0; a single frame names no frame.
    Stage = STAGE_PARSE;
    QVXMSData single{};
    ASSERT_EQ(QVXMSObject_New(&single, Four_CC("RSta")), QVXMS_OK);
    ASSERT_EQ(BuildRenderStatus(&single), QVXMS_OK);
    EXPECT_EQ(Int_Of(single, "CurL"), 0);
    EXPECT_EQ(Int_Of(single, "LCnt"), 40);
    EXPECT_EQ(Int_Of(single, "AbsL"), 14);
    EXPECT_EQ(Int_Of(single, "FiOb"), 7);
    EXPECT_EQ(Int_Of(single, "InOb"), 2);
    EXPECT_EQ(QVXMSObject_Exist(&single, Four_CC("CurF")), 1);
    QVXMSObject_Delete(&single);

    // While tracing, line 14 of a window from row 10 is its fifth line; frame 3 of 2..6 is its second.
    Stage = STAGE_RENDERING;
    opts.Animation_Mode = 1;
    opts.Initial_Frame = 2;
    opts.Final_Frame = 6;
    opts.Frame_Number = 3;
    opts.Initial_Clock = 0.0;
    opts.Clock = 0.25;
    opts.Final_Clock = 1.0;
    QVXMSData animated{};
    ASSERT_EQ(QVXMSObject_New(&animated, Four_CC("RSta")), QVXMS_OK);
    ASSERT_EQ(BuildRenderStatus(&animated), QVXMS_OK);
    EXPECT_EQ(Int_Of(animated, "CurL"), 5);
    EXPECT_EQ(Int_Of(animated, "CurF"), 2);
    EXPECT_EQ(Int_Of(animated, "FCnt"), 5);
    EXPECT_EQ(Int_Of(animated, "AbsF"), 3);
    EXPECT_EQ(Float_Of(animated, "FirC"), 0.0f);
    EXPECT_EQ(Float_Of(animated, "CurC"), 0.25f);
    EXPECT_EQ(Float_Of(animated, "LasC"), 1.0f);
    QVXMSObject_Delete(&animated);

    EXPECT_EQ(BuildRenderStatus(nullptr), QVXMS_ERR_PARAM);
}
