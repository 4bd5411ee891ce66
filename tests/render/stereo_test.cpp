// Stereo pairs: two images side by side in one file twice as wide. Without the cache and jitter each half
// is the picture a mono camera at that eye takes; the supported cameras render with and without the
// cache, in both anti-aliasing methods, wide and continued; unsupported cameras stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

const std::string STEREO_HEADER = "#version unofficial ridaruver 0.2;\n";

const std::string OBJECTS = "light_source { <-5, 8, -6> color rgb 1 }\n"
                            "light_source { <3, 4, -5> color rgb 0.5 }\n"
                            "plane { y, -1 pigment { checker rgb 1 rgb 0.3 } finish { reflection 0.2 } }\n"
                            "sphere { <-1, 0, 4>, 1 pigment { rgb <1, 0.2, 0.2> } finish { specular 0.6 } }\n"
                            "box { <-0.5, -1, -0.5>, <0.5, 0, 0.5> rotate y * 30 translate <1.5, 0, 3> "
                            "pigment { rgb <0.2, 1, 0.2> } }\n"
                            "sphere { <0.3, 0.8, 6>, 0.6 pigment { rgbf <1, 1, 1, 0.8> } interior { ior 1.4 } }\n";

struct Image
{
    int width = 0, height = 0;
    std::string pixels;  // three bytes a pixel, row after row

    // The columns from x0 on, width w, of every row.
    std::string Columns(int x0, int w) const
    {
        std::string part;
        for (int y = 0; y < height; y++)
            part += pixels.substr((static_cast<size_t>(y) * width + x0) * 3, static_cast<size_t>(w) * 3);
        return part;
    }
};

Image Read_PPM(const std::string& data)
{
    Image image;
    int maxval = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxval, &consumed) != 3)
        return {};
    image.pixels = data.substr(static_cast<size_t>(consumed) + 1);
    return image;
}

struct Output
{
    Run_Result run;
    Image image;
};

Output Render(const std::string& scene, int width, int height, std::vector<std::string> extra = {},
              const std::string& header = STEREO_HEADER)
{
    Sandbox box;
    box.write("scene.qvx", header + scene);
    std::vector<std::string> arguments = {
        "+Iscene.qvx", "-D", "+FP", "+Oout.ppm", "+W" + std::to_string(width), "+H" + std::to_string(height)};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Output output{box.run(arguments), {}};
    if (box.exists("out.ppm"))
        output.image = Read_PPM(box.read("out.ppm"));
    return output;
}

TEST(Stereo, EachHalfIsTheMonoPictureOfItsEye)
{
    // Base 0.4 along Right (unit x): the eyes stand at x = -0.2 and 0.2 and look at the window at z = 1.
    const std::string stereo = "camera { location 0 direction z right x * 1.33 up y stereo_base 0.4 }\n";
    const std::string left = "camera { location <-0.2, 0, 0> direction <0.2, 0, 1> right x * 1.33 up y }\n";
    const std::string right = "camera { location <0.2, 0, 0> direction <-0.2, 0, 1> right x * 1.33 up y }\n";
    const std::vector<std::string> samplings[] = {
        {},
        {"+A0.1", "+R2"},
        {"+A0.1", "+AM2", "+R2"},
    };
    for (const auto& sampling : samplings) {
        std::vector<std::string> options = sampling;
        options.insert(options.end(), {"-J", "Stereo_Cache=off"});
        const std::string what = sampling.empty() ? "no anti-aliasing" : sampling.back() + " " + sampling.front();
        const Output pair = Render(stereo + OBJECTS, 40, 30, options);
        ASSERT_EQ(pair.run.exit_code, 0) << what << "\n" << pair.run.err;
        EXPECT_TRUE(Contains(pair.run.err, "switching to STEREO-trace-mode")) << pair.run.err;
        ASSERT_EQ(pair.image.width, 80) << what;
        const Output mono_left = Render(left + OBJECTS, 40, 30, options);
        const Output mono_right = Render(right + OBJECTS, 40, 30, options);
        ASSERT_EQ(mono_left.image.width, 40) << what;
        EXPECT_TRUE(pair.image.Columns(0, 40) == mono_left.image.pixels) << what;
        EXPECT_TRUE(pair.image.Columns(40, 40) == mono_right.image.pixels) << what;
        EXPECT_FALSE(mono_left.image.pixels == mono_right.image.pixels) << what;
    }
}

TEST(Stereo, EverySupportedCameraRendersAPair)
{
    const struct
    {
        const char* camera;
        bool cache;  // the camera can use the stereo cache
    } cameras[] = {
        {"perspective location <0, 1, -2> look_at <0, 0, 3>", true},
        {"orthographic location <0, 1, -2> look_at <0, 0, 3> right x * 8 up y * 6", true},
        {"fisheye location <0, 1, -2> look_at <0, 0, 3> angle 150", false},
        {"ultra_wide_angle 2 location <0, 1, -2> look_at <0, 0, 3> angle 120", true},
        {"cylinder 5 location <0, 1, -2> look_at <0, 0, 3> angle 120", true},
    };
    const std::vector<std::string> variants[] = {
        {},
        {"Stereo_Cache=off"},
        {"+A0.1", "+R3"},
        {"+A0.1", "+AM2", "+R2"},
        {"+A0.1", "+AM2", "+R2", "Stereo_Cache=off"},
    };
    for (const auto& [camera, cache] : cameras)
        for (const auto& options : variants) {
            std::string what = camera;
            for (const std::string& option : options)
                what += " " + option;
            const Output pair =
                Render(std::string("camera { ") + camera + " stereo_base 0.3 }\n" + OBJECTS, 32, 24, options);
            ASSERT_EQ(pair.run.exit_code, 0) << what << "\n" << pair.run.err;
            ASSERT_EQ(pair.image.width, 64) << what;
            ASSERT_EQ(pair.image.height, 24) << what;
            EXPECT_FALSE(pair.image.Columns(0, 32) == pair.image.Columns(32, 32)) << what;
            const bool cache_off = !options.empty() && options.back() == "Stereo_Cache=off";
            const bool cached = Contains(pair.run.out + pair.run.err, "\nStereo Cache ");
            EXPECT_EQ(cached, cache && !cache_off) << what;
            EXPECT_EQ(Contains(pair.run.err, "can't use StereoCache"), !cache && !cache_off) << what;
        }
}

// Wider than one table of the cache holds, so that finished columns move out of it; and an orthographic
// view along a floor, whose far hits have disparities beyond any cell.
TEST(Stereo, WideImagesAndFarHitsKeepTheCacheSound)
{
    const struct
    {
        const char* camera;
        std::vector<std::string> options;
    } cases[] = {
        {"location <0, 1, -2> look_at <0, 0, 3>", {"+A0.0", "+R3"}},
        {"location <0, 1, -2> look_at <0, 0, 3>", {"+A0.0", "+AM2", "+R3"}},
        {"orthographic location <0, 0, -2> look_at <0, -0.9, 3> right x * 8 up y * 2", {"+A0.0", "+R3"}},
    };
    for (const auto& [camera, options] : cases) {
        const Output pair =
            Render(std::string("camera { ") + camera + " stereo_base 0.3 }\n" + OBJECTS, 900, 2, options);
        EXPECT_EQ(pair.run.exit_code, 0) << camera << "\n" << pair.run.err;
        EXPECT_EQ(pair.image.width, 1800) << camera;
        EXPECT_TRUE(Contains(pair.run.out + pair.run.err, "Int.fed to cache")) << camera;
    }
}

// A camera looking straight down at a floor under a ceiling: every camera ray hits the floor once. An eye
// that reuses the other eye's hit also takes the layer colours, the radiosity and the photons found there.
TEST(Stereo, TheCacheCarriesLayersRadiosityAndPhotonsToTheOtherEye)
{
    const std::string camera = "camera { location <0, 4, 0> direction y * -1 up z right x * 1.33 stereo_base 0.2 }\n"
                               "light_source { <0.3, 4.6, 0.2> color rgb 1 }\n"
                               "plane { y, 0 pigment { rgb 1 } }\n";
    const auto counts = [](const Output& run, const char* label) {
        return Statistic(run.run.err + run.run.out, label);
    };

    // Each floor hit evaluates the granite once, with the same number of noise calls; a reused hit not at all.
    const std::string granite = camera + "plane { y, 0.01 pigment { granite } }\n";
    const Output evaluated = Render(granite, 16, 12, {"Stereo_Cache=off"});
    const Output copied = Render(granite, 16, 12);
    ASSERT_EQ(copied.run.exit_code, 0) << copied.run.err;
    const long hits = counts(copied, "Stereo Cache");
    const long copies = Statistic(copied.run.err + copied.run.out, "Stereo Cache", 1);
    ASSERT_GT(copies, 0) << copied.run.err;
    EXPECT_EQ(counts(copied, "Calls to Noise:") * hits, counts(evaluated, "Calls to Noise:") * (hits - copies));

    // With no nested radiosity each floor hit asks for its ambient light once; a reused hit not at all.
    const std::string radiosity = "global_settings { radiosity { count 20 recursion_limit 1 } }\n" + camera +
                                  "box { <-6, 5, -6>, <6, 5.1, 6> pigment { rgb 1 } }\n";
    const auto ambient_calls = [&](const Output& run) {
        return counts(run, "Radiosity samples calculated:") + counts(run, "Radiosity samples reused:");
    };
    const Output plain = Render(radiosity, 16, 12, {"Stereo_Cache=off"});
    const Output cached = Render(radiosity, 16, 12);
    ASSERT_EQ(cached.run.exit_code, 0) << cached.run.err;
    const long reused = Statistic(cached.run.err + cached.run.out, "Stereo Cache", 1);
    ASSERT_GT(reused, 0) << cached.run.err;
    EXPECT_EQ(ambient_calls(cached), ambient_calls(plain) - reused) << cached.run.err;

    // Photons from the mirror ceiling fall on the floor; a reused hit gathers nothing anew.
    const std::string photons = "global_settings { photons { count 20000 gather 0, 20 radius 0.5 } }\n" + camera +
                                "box { <-6, 5, -6>, <6, 5.1, 6> pigment { rgb 1 } finish { reflection 1 } "
                                "photons { target reflection on } }\n";
    const Output gathered = Render(photons, 16, 12, {"Stereo_Cache=off"});
    const Output shared = Render(photons, 16, 12);
    ASSERT_EQ(shared.run.exit_code, 0) << shared.run.err;
    const double photon_hits = counts(shared, "Stereo Cache");
    const double shared_hits = Statistic(shared.run.err + shared.run.out, "Stereo Cache", 1);
    const double inserts = counts(gathered, "Priority queue insert:");
    ASSERT_GT(inserts, 0) << gathered.run.err;
    // At least half of the reusing eye's share of the gathering is saved.
    EXPECT_LT(counts(shared, "Priority queue insert:"), inserts * (1.0 - 0.5 * shared_hits / photon_hits))
        << shared.run.err;
}

TEST(Stereo, AContinuedPairEqualsAnUninterruptedOne)
{
    const std::string scene = "camera { location 0 direction z right x * 1.33 up y stereo_base 0.4 }\n" + OBJECTS;
    for (const std::vector<std::string>& sampling :
         {std::vector<std::string>{}, {"+A0.1", "+R2"}, {"+A0.1", "+AM2", "+R2"}}) {
        std::vector<std::string> options = sampling;
        options.insert(options.end(), {"-J", "Stereo_Cache=off"});
        const Output whole = Render(scene, 24, 16, options);
        ASSERT_EQ(whole.run.exit_code, 0) << whole.run.err;

        Sandbox box;
        box.write("scene.qvx", STEREO_HEADER + scene);
        std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+FP", "+Oout.ppm", "+W24", "+H16"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> first = arguments;
        first.push_back("+ER7");
        ASSERT_EQ(box.run(first).exit_code, 0);
        arguments.push_back("+C");
        const Run_Result rest = box.run(arguments);
        ASSERT_EQ(rest.exit_code, 0) << rest.err;
        EXPECT_TRUE(Read_PPM(box.read("out.ppm")).pixels == whole.image.pixels) << options.size();
    }
}

TEST(Stereo, EveryFrameStartsFromTheUsersOptions)
{
    // Frame 1 has a mono camera, frame 2 a stereo one.
    const std::string scene = "camera { location 0 direction z right x * 1.33 up y\n"
                              "#if (frame_number = 2) stereo_base 0.4 #end }\n" +
                              OBJECTS;
    Sandbox box;
    box.write("scene.qvx", STEREO_HEADER + scene);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+FP", "+Oout.ppm", "+W16", "+H12", "+KFI1", "+KFF2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Read_PPM(box.read("out1.ppm")).width, 16);
    EXPECT_EQ(Read_PPM(box.read("out2.ppm")).width, 32);
    EXPECT_FALSE(Contains(run.err, "suppressed by explicit option setting")) << run.err;
}

TEST(Stereo, OptionsAndCamerasThatPreventIt)
{
    const std::string perspective = "camera { location 0 direction z right x * 1.33 up y stereo_base 0.4 }\n";
    // Switched off by the user: a mono picture with the warning.
    const Output off = Render(perspective + OBJECTS, 16, 12, {"Stereo_Trace=off"});
    EXPECT_EQ(off.run.exit_code, 0) << off.run.err;
    EXPECT_EQ(off.image.width, 16);
    EXPECT_TRUE(Contains(off.run.err, "suppressed by explicit option setting")) << off.run.err;

    // A camera without a base is mono, without a banner.
    const Output mono = Render("camera { location 0 direction z }\n" + OBJECTS, 16, 12);
    EXPECT_EQ(mono.image.width, 16);
    EXPECT_FALSE(Contains(mono.run.err, "Stereoscopic Camera")) << mono.run.err;

    // A fatal error while a camera ray's hit is shaded, with the cache's light list lent to the shading:
    // the run stops with the message and frees every block once (the sanitized build checks the once).
    const Output fatal = Render(perspective + "light_source { <-5, 8, -6> color rgb 1 }\n"
                                              "sphere { <0, 0, 4>, 1 pigment { rgb 1 } "
                                              "normal { facets normal_map { [0 bumps 0.5] [1 dents 0.5] } } }\n",
                                16, 12);
    EXPECT_EQ(fatal.run.exit_code, 1) << fatal.run.err;
    EXPECT_TRUE(Contains(fatal.run.err, "Problem in Evaluate_TPat.")) << fatal.run.err;
    EXPECT_FALSE(Contains(fatal.run.err, "AddressSanitizer")) << fatal.run.err;
    // The same error in a reflected ray's hit, after a ray that the camera ray's shading passed through
    // the surface was shaded at the deeper level and ended there.
    const Output deeper = Render(
        "camera { location <0, 0, -3> look_at 0 stereo_base 0.3 }\n"
        "torus { 0.972, 1.79 rotate <59.2, -317, 3> rotate <14, 0.5, 81.8> texture { pigment { checker "
        "color rgbft <0.9, 0.1, 0.5, 0.285, 0.1>, color rgbft <0.379, 1, 0.0576, -1, 0> } finish { "
        "reflection { 1, 4294967296 fresnel falloff 1.93 exponent 2 metallic 2 } diffuse 0.658 conserve_energy } } "
        "matrix <-1, -0.637, 2147483647, -1.64, 0.591, 2.3, -1, 0.185, 1, 0.323, 1.18, -1.88> }\n"
        "sphere { 0, 1 pigment { rgb 1 } normal { facets normal_map { [0 bumps 0.5] [1 dents 0.5] } } }\n",
        16, 12);
    EXPECT_EQ(deeper.run.exit_code, 1) << deeper.run.err;
    EXPECT_TRUE(Contains(deeper.run.err, "Problem in Evaluate_TPat.")) << deeper.run.err;
    EXPECT_FALSE(Contains(deeper.run.err, "AddressSanitizer")) << deeper.run.err;

    // A tolerance of any size: the column search stops at the table's edge, and its range fits an int.
    for (const char* tolerance : {"Stereo_Cache_Tolerance=1e9", "Stereo_Cache_Tolerance=1e300"}) {
        const Output wide = Render(perspective + OBJECTS, 16, 12, {"+A0.1", "+R3", tolerance});
        EXPECT_EQ(wide.run.exit_code, 0) << tolerance << "\n" << wide.run.err;
        EXPECT_EQ(wide.image.width, 32) << tolerance;
        EXPECT_TRUE(Contains(wide.run.err, "Int.fed to cache")) << wide.run.err;
    }

    const Output spherical = Render("camera { spherical location 0 look_at z stereo_base 0.4 }\n" + OBJECTS, 16, 12);
    EXPECT_EQ(spherical.run.exit_code, 1);
    EXPECT_TRUE(Contains(spherical.run.err, "Camera type used is not supported for STEREO-tracing."))
        << spherical.run.err;
}

}  // namespace
