#!/usr/bin/env python3
"""Fuzzes the program with scenes written in its own language.

Each scene is a list of items (a statement, a declaration, a directive with its body). A scene is either
made afresh from the grammar below or mutated from a seed of fuzz/seeds/language/, with numbers pushed to
their extremes and items added, repeated, swapped or dropped. A parse error names a line: the item on it
is dropped and the scene runs again, so most scenes end up rendering. Each run renders a small picture
under a time limit; a crash, a sanitizer report, or a run that outlasts the limit and then ignores SIGTERM
is a finding, cut down to the items it needs and kept under build/fuzz-out/language/.

    fuzz/language.py [--jobs N] [--seconds S] [--program PATH] [--limit SECONDS]
    fuzz/language.py --replay FILE [--program PATH]     runs one kept scene and prints what it did
"""
import argparse
import hashlib
import multiprocessing
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = [os.path.join(ROOT, "fuzz", "seeds", kind) for kind in ("language", "scene")]
OUT = os.path.join(ROOT, "build", "fuzz-out", "language")
WORK = os.path.join(ROOT, "build", "fuzz-work", "language")
SWITCHES = ["+W16", "+H12", "-D", "-GA", "+GF", "-P", "-X", "+Iscene.qvx", "+FP", "+Oout.ppm"]
SANITIZERS = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=86:handle_abort=1:allocator_may_return_null=1:"
                    "max_allocation_size_mb=2048",  # refused beyond: a scene may not take all memory
    "UBSAN_OPTIONS": "halt_on_error=1:exitcode=87:print_stacktrace=1",
    "LSAN_OPTIONS": "exitcode=88",
}
ERROR_LINE = re.compile(r"File: (\S+)  Line: (\d+)")
REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|^SUMMARY:", re.M)
MAX_DROPS = 60
running = None  # the render a worker waits for, ended with the worker
# Leaks that these parsers let happen are told apart by the parser, not by the shape that leaked.
LEAK_CONTEXTS = ["Parse_Bound_Clip", "Parse_Object_Pattern"]
FOLDERS = {"crash": "crashes", "hang": "hangs", "slow": "slow"}

# ---------------------------------------------------------------------------------------------------------
# Numbers, vectors and colours: usually ordinary, sometimes at the edges of what the program can take.

EXTREMES = ["0", "-0", "-1", "1", "1e300", "-1e300", "1e-300", "1e-9", "-1e-9", "1e9", "2147483647",
            "-2147483648", "4294967296", "65536.2", "0.5", "(1e300 * 1e300)", "(-1e300 * 1e300)",
            "(1e300 * 1e300 - 1e300 * 1e300)", "1e-5", "-1e-5"]
# In a function body these are evaluated while rendering, where they give NaN or infinity; the scene's
# own expressions refuse most of them.
NAN_MAKERS = ["sqrt(-1)", "ln(0)", "acos(2)", "pow(0, -1)", "(0 / 0)", "log(-1)", "asin(-2)", "atanh(1)"]
# Counts of work stay within what a run can do in seconds; sizes of what is read or allocated go beyond.
COUNTS = ["0", "-1", "1", "2", "3", "100", "1000"]
SIZES = COUNTS + ["65536", "2147483647", "-2147483648", "1e9", "4294967296"]


def small():
    return random.choice(["0", "0.5", "1", "2", "-1", "0.25", "3", "-0.5", "0.1", "10"])


def num(lo=-3.0, hi=3.0):
    if random.random() < 0.12:
        return random.choice(EXTREMES)
    if random.random() < 0.3:
        return small()
    return "%.3g" % random.uniform(lo, hi)


def pos(lo=0.0, hi=2.0):
    return num(lo, hi)


def count(lo=1, hi=6):
    if random.random() < 0.08:
        return random.choice(COUNTS)
    return str(random.randint(lo, hi))


def size(lo=1, hi=6):
    if random.random() < 0.1:
        return random.choice(SIZES)
    return str(random.randint(lo, hi))


def vec(lo=-3.0, hi=3.0):
    r = random.random()
    if r < 0.1:
        return random.choice(["x", "y", "z", "-x", "<1, 1, 1>", "0"])
    if r < 0.2:
        return num(lo, hi)
    return "<%s, %s, %s>" % (num(lo, hi), num(lo, hi), num(lo, hi))


def vec2(lo=-2.0, hi=2.0):
    return "<%s, %s>" % (num(lo, hi), num(lo, hi))


def colour():
    r = random.random()
    if r < 0.4:
        return "rgb %s" % vec(0, 1)
    if r < 0.6:
        return "rgbf <%s, %s, %s, %s>" % (num(0, 1), num(0, 1), num(0, 1), num(0, 1))
    if r < 0.75:
        return "rgbt <%s, %s, %s, %s>" % (num(0, 1), num(0, 1), num(0, 1), num(0, 1))
    if r < 0.85:
        return "color rgbft <%s, %s, %s, %s, %s>" % tuple(num(0, 1) for _ in range(5))
    return "color red %s green %s blue %s filter %s" % (num(0, 1), num(0, 1), num(0, 1), num(0, 1))


# ---------------------------------------------------------------------------------------------------------
# Expressions, in scene text and in function bodies.

SCENE_FUNCS1 = ["abs", "sin", "cos", "sqrt", "exp", "ln", "log", "floor", "ceil", "int", "tan", "atan",
                "acos", "asin", "degrees", "radians", "cosh", "sinh", "tanh", "asinh", "acosh", "atanh"]
SCENE_FUNCS2 = ["pow", "mod", "div", "atan2", "max", "min"]


def expr(depth=0, names=("x", "y", "z")):
    r = random.random()
    if depth > 3 or r < 0.3:
        if random.random() < 0.05:
            return random.choice(NAN_MAKERS).replace("-1", random.choice(names)) if random.random() < 0.5 \
                else random.choice(NAN_MAKERS)
        return random.choice(list(names) + [num(), num(), "pi"])
    if r < 0.5:
        return "(%s %s %s)" % (expr(depth + 1, names), random.choice("+-*/"), expr(depth + 1, names))
    if r < 0.65:
        return "%s(%s)" % (random.choice(SCENE_FUNCS1), expr(depth + 1, names))
    if r < 0.75:
        return "%s(%s, %s)" % (random.choice(SCENE_FUNCS2), expr(depth + 1, names), expr(depth + 1, names))
    if r < 0.82:
        return "(%s %s %s)" % (expr(depth + 1, names), random.choice(["<", ">", "=", "!=", "<=", "&", "|"]),
                               expr(depth + 1, names))
    if r < 0.87:
        return "select(%s, %s, %s)" % (expr(depth + 1, names), expr(depth + 1, names), expr(depth + 1, names))
    if r < 0.92:
        return "sum(i, %d, %d, %s)" % (random.randint(-2, 2), random.randint(0, 9), expr(depth + 1, tuple(names) + ("i",)))
    if r < 0.96:
        return "prod(i, 1, %d, %s)" % (random.randint(0, 5), expr(depth + 1, tuple(names) + ("i",)))
    internal = random.choice(["f_sphere(x, y, z, %s)" % num(0, 1),
                              "f_torus(x, y, z, %s, %s)" % (num(0, 1), num(0, 1)),
                              "f_noise3d(x * %s, y, z)" % num(),
                              "f_rounded_box(x, y, z, %s, %s, %s, %s)" % tuple(num(0, 1) for _ in range(4)),
                              "f_helix1(x, y, z, %s, %s, %s, %s, %s, %s, %s)" % tuple(num() for _ in range(7)),
                              "f_ridged_mf(x, y, z, %s, %s, %s, %s, %s, %s)" % tuple(num(0, 4) for _ in range(6)),
                              "f_heart(x, y, z, %s)" % num(), "f_quantum(x, y, z, %s)" % num(),
                              "f_spikes(x, y, z, %s, %s, %s, %s, %s)" % tuple(num() for _ in range(5)),
                              "f_superellipsoid(x, y, z, %s, %s)" % (num(0, 1), num(0, 1))])
    return internal if set(names) >= {"x", "y", "z"} else num()


def function_block(names=("x", "y", "z")):
    return "function { %s }" % expr(0, names)


# ---------------------------------------------------------------------------------------------------------
# Textures.

PATTERNS = ["agate", "boxed", "bozo", "spotted", "bumps", "cells", "cylindrical", "dents", "granite",
            "leopard", "marble", "onion", "planar", "radial", "ripples", "waves", "spherical", "wood",
            "wrinkles", "quilted control0 %s control1 %s", "gradient %s", "spiral1 %s", "spiral2 %s",
            "crackle form %s metric %s offset %s", "crackle solid", "mandel %s", "julia %s, %s",
            "magnet 1 mandel %s", "magnet 2 julia %s, %s", "function { %s }", "slope %s",
            "slope { %s, %s, %s altitude %s, %s, %s }", "agate agate_turb %s",
            "pigment_pattern { %s }", "object { %s }", "density_file df3 \"in.df3\" interpolate %s",
            "image_pattern { function %s, %s { %s } }", "average"]


def pattern():
    p = random.choice(PATTERNS)
    if p.startswith("gradient"):
        return p % vec()
    if p.startswith("spiral"):
        return p % count()
    if p.startswith("quilted"):
        return p % (num(), num())
    if p.startswith("crackle form"):
        return p % (vec(), num(0, 3), num())
    if p.startswith("mandel") or p.startswith("magnet 1"):
        return p % count(1, 30)
    if p.startswith("julia") or p.startswith("magnet 2"):
        return p % (vec2(), count(1, 30))
    if p.startswith("function"):
        return p % expr()
    if p.startswith("slope {"):
        return p % (vec(), num(), num(), vec(), num(), num())
    if p.startswith("slope"):
        return p % vec()
    if p.startswith("agate agate_turb"):
        return p % num()
    if p.startswith("pigment_pattern"):
        return p % pigment_body(1)
    if p.startswith("object"):
        return p % shape(2)
    if p.startswith("density_file"):
        return p % random.choice(["0", "1", "2"])
    if p.startswith("image_pattern"):
        return p % (size(1, 16), size(1, 16), expr(0, ("x", "y")))
    return p


def pattern_modifiers():
    parts = []
    for _ in range(random.randint(0, 3)):
        parts.append(random.choice([
            lambda: "turbulence %s" % vec(), lambda: "octaves %s" % count(), lambda: "omega %s" % num(),
            lambda: "lambda %s" % num(), lambda: "frequency %s" % num(), lambda: "phase %s" % num(),
            lambda: random.choice(["ramp_wave", "triangle_wave", "sine_wave", "scallop_wave", "cubic_wave",
                                   "poly_wave %s" % num()]),
            lambda: "noise_generator %s" % random.choice(["1", "2", "3", "0", "4"]), warp, transform]))
    return " ".join(p() if callable(p) else p for p in parts)


def warp():
    return random.choice([
        lambda: "warp { turbulence %s octaves %s omega %s lambda %s }" % (vec(), count(), num(), num()),
        lambda: "warp { repeat %s offset %s flip %s }" % (vec(), vec(), vec()),
        lambda: "warp { black_hole %s, %s strength %s falloff %s %s repeat %s turbulence %s }"
        % (vec(), num(), num(), num(), random.choice(["", "inverse"]), vec(), vec()),
        lambda: "warp { %s orientation %s dist_exp %s major_radius %s }"
        % (random.choice(["cylindrical", "spherical", "toroidal", "planar"]), vec(), num(), num())])()


def colour_map():
    entries = " ".join("[%s %s]" % (num(0, 1), colour()) for _ in range(random.randint(1, 5)))
    return "color_map { %s }" % entries


def pigment_body(depth=0):
    r = random.random()
    if r < 0.3:
        return colour()
    if r < 0.4 and depth < 2:
        return "checker %s, %s %s" % (colour(), colour(), pattern_modifiers())
    if r < 0.45:
        return "hexagon %s, %s, %s" % (colour(), colour(), colour())
    if r < 0.5:
        return "brick %s, %s brick_size %s mortar %s" % (colour(), colour(), vec(), num())
    if r < 0.6 and depth < 2:
        return "%s pigment_map { %s }" % (pattern(), " ".join(
            "[%s %s]" % (num(0, 1), pigment_body(depth + 1)) for _ in range(random.randint(1, 3))))
    if r < 0.65:
        return "image_map { function %s, %s { %s } map_type %s interpolate %s %s }" % (
            count(1, 16), count(1, 16), expr(0, ("x", "y")), random.choice(["0", "1", "2", "5", "7"]),
            random.choice(["0", "2", "4"]), random.choice(["", "once", "filter all 0.5", "transmit all 1"]))
    if r < 0.68:
        return "image_map { pgm \"hf.pgm\" interpolate 2 repeat %s offset %s }" % (vec2(), vec2())
    return "%s %s %s" % (pattern(), random.choice(["", colour_map()]), pattern_modifiers())


def pigment():
    return "pigment { %s %s }" % (pigment_body(), random.choice(["", "", "quick_color %s" % colour()]))


NORMALS = ["bumps %s", "dents %s", "wrinkles %s", "ripples %s", "waves %s", "facets size %s", "facets coords %s",
           "granite %s", "agate %s", "crackle %s", "gradient %s"]


def normal(depth=0):
    r = random.random()
    if r < 0.2 and depth < 2:
        body = "%s normal_map { %s }" % (pattern(), " ".join(
            "[%s %s]" % (num(0, 1), normal_body(depth + 1)) for _ in range(random.randint(1, 3))))
    elif r < 0.3:
        body = "bump_map { function %s, %s { %s } interpolate 2 } bump_size %s" % (
            count(1, 16), count(1, 16), expr(0, ("x", "y")), num())
    elif r < 0.4:
        body = "%s slope_map { %s }" % (pattern(), " ".join(
            "[%s <%s, %s>]" % (num(0, 1), num(), num()) for _ in range(random.randint(1, 3))))
    else:
        body = normal_body(depth)
    return "normal { %s accuracy %s %s }" % (body, num(0, 0.1), pattern_modifiers())


def normal_body(depth):
    n = random.choice(NORMALS)
    return n % (vec() if n.startswith("gradient") else num())


def finish():
    parts = []
    for _ in range(random.randint(1, 5)):
        parts.append(random.choice([
            lambda: "ambient %s" % num(0, 1), lambda: "diffuse %s" % num(0, 1),
            lambda: "brilliance %s" % num(), lambda: "phong %s phong_size %s" % (num(0, 1), num(0, 100)),
            lambda: "specular %s roughness %s" % (num(0, 1), num(0, 0.1)), lambda: "metallic %s" % num(),
            lambda: "reflection %s" % num(0, 1),
            lambda: "reflection { %s, %s %s falloff %s exponent %s metallic %s }" % (
                num(0, 1), num(0, 1), random.choice(["", "fresnel"]), num(), num(), num()),
            lambda: "irid { %s thickness %s turbulence %s }" % (num(), num(), num()),
            lambda: "crand %s" % num(), lambda: "conserve_energy",
            lambda: "reflection_exponent %s" % num()]))
    return "finish { %s }" % " ".join(p() for p in parts)


def texture(depth=0):
    r = random.random()
    if r < 0.15 and depth < 2:
        return "texture { %s texture_map { %s } }" % (pattern(), " ".join(
            "[%s %s]" % (num(0, 1), texture(depth + 1)[len("texture { "):-2]) for _ in range(random.randint(1, 3))))
    if r < 0.22 and depth < 2:
        return "texture { tiles { %s tile2 %s } }" % (texture(depth + 1), texture(depth + 1))
    if r < 0.27 and depth < 2:
        return "texture { checker %s %s }" % (texture(depth + 1), texture(depth + 1))
    parts = [random.choice(["", "uv_mapping"]), pigment()]
    if random.random() < 0.5:
        parts.append(normal())
    if random.random() < 0.6:
        parts.append(finish())
    return "texture { %s %s }" % (" ".join(parts), transform() if random.random() < 0.3 else "")


def media():
    parts = []
    for _ in range(random.randint(1, 6)):
        parts.append(random.choice([
            lambda: "absorption %s" % colour(), lambda: "emission %s" % colour(),
            lambda: "scattering { %s, %s eccentricity %s extinction %s }" % (
                random.choice(["1", "2", "3", "4", "5", "0", "6"]), colour(), num(-1, 1), num()),
            lambda: "density { %s %s %s }" % (pattern(), random.choice(["", colour_map(),
                    "density_map { [0 rgb 0] [1 density { %s }] }" % pattern()]), pattern_modifiers()),
            lambda: "method %s" % random.choice(["1", "2", "3", "0", "4"]),
            lambda: "intervals %s" % count(1, 4), lambda: "samples %s, %s" % (count(1, 4), count(1, 6)),
            lambda: "confidence %s variance %s" % (num(0, 1), num(0, 1)), lambda: "ratio %s" % num(0, 1),
            lambda: "jitter %s" % num(0, 1), lambda: "aa_threshold %s aa_level %s" % (num(0, 1), count(0, 4)),
            lambda: "collect %s" % random.choice(["on", "off"])]))
    return "media { %s }" % " ".join(p() for p in parts)


def interior():
    parts = []
    for _ in range(random.randint(1, 4)):
        parts.append(random.choice([
            lambda: "ior %s" % num(0.5, 2), lambda: "dispersion %s" % num(0.9, 1.2),
            lambda: "dispersion_samples %s" % count(1, 10), lambda: "caustics %s" % num(),
            lambda: "fade_distance %s fade_power %s" % (num(), num(0, 1001)),
            lambda: "fade_colour %s" % colour(), media]))
    return "interior { %s }" % " ".join(p() for p in parts)


# ---------------------------------------------------------------------------------------------------------
# Shapes and their modifiers.

def transform():
    return random.choice([
        lambda: "translate %s" % vec(), lambda: "rotate %s" % vec(-360, 360), lambda: "scale %s" % vec(),
        lambda: "matrix <%s>" % ", ".join(num() for _ in range(12)),
        lambda: "transform { rotate %s scale %s }" % (vec(), vec())])()


def modifiers(depth):
    parts = []
    for _ in range(random.randint(0, 4)):
        r = random.random()
        if r < 0.3:
            parts.append(transform())
        elif r < 0.45:
            parts.append(texture())
        elif r < 0.55:
            parts.append(pigment())
        elif r < 0.6:
            parts.append(normal())
        elif r < 0.65:
            parts.append(finish())
        elif r < 0.7:
            parts.append("hollow " + interior())
        elif r < 0.74 and depth < 2:
            parts.append("clipped_by { %s }" % " ".join(bare_shape(depth + 1) for _ in range(random.randint(1, 2))))
        elif r < 0.78 and depth < 2:
            parts.append("bounded_by { %s }" % bare_shape(depth + 1))
        elif r < 0.8:
            parts.append("interior_texture { %s }" % pigment())
        elif r < 0.84:
            parts.append("photons { target %s refraction %s reflection %s collect %s %s }" % (
                num(0, 2), random.choice(["on", "off"]), random.choice(["on", "off"]),
                random.choice(["on", "off"]), random.choice(["", "pass_through"])))
        else:
            parts.append(random.choice(["inverse", "hollow", "no_shadow", "no_image", "no_reflection",
                                        "double_illuminate", "uv_mapping", "hollow off", "rgb 1"]))
    return " ".join(parts)


def npoints(least=3, most=8):
    if random.random() < 0.06:
        return random.choice(["0", "1", "2", "-1", "1000"])
    return str(random.randint(least, most))


def count_list(n_text, make):
    """Writes a count and as many items (a wrong count stays: the program must refuse it)."""
    try:
        n = int(float(n_text))
    except ValueError:
        n = 3
    n = max(0, min(n, 40)) if random.random() < 0.9 else random.randint(0, 6)
    return "%s, %s" % (n_text, ", ".join(make() for _ in range(n))) if n else n_text


def simple_shape():
    return random.choice([
        lambda: "sphere { %s, %s }" % (vec(), pos()),
        lambda: "box { %s, %s }" % (vec(), vec()),
        lambda: "plane { %s, %s }" % (vec(), num()),
        lambda: "cylinder { %s, %s, %s %s }" % (vec(), vec(), pos(), random.choice(["", "open"])),
        lambda: "cone { %s, %s, %s, %s %s }" % (vec(), pos(), vec(), pos(), random.choice(["", "open"])),
        lambda: "disc { %s, %s, %s, %s }" % (vec(), vec(), pos(), pos()),
        lambda: "torus { %s, %s %s }" % (pos(), pos(), random.choice(["", "sturm"])),
        lambda: "triangle { %s, %s, %s }" % (vec(), vec(), vec()),
        lambda: "smooth_triangle { %s }" % ", ".join(vec() for _ in range(6)),
        lambda: "superellipsoid { <%s, %s> }" % (pos(0, 1), pos(0, 1)),
        lambda: "quadric { %s, %s, %s, %s }" % (vec(), vec(), vec(), num()),
    ])()


def complex_shape(depth):
    kind = random.randrange(17)
    if kind == 0:
        order = random.choice(["2", "3", "4", "5", "6", "1", "16", "15"])
        try:
            terms = (int(order) + 1) * (int(order) + 2) * (int(order) + 3) // 6
        except ValueError:
            terms = 10
        return "poly { %s, <%s> %s }" % (order, ", ".join(num() for _ in range(min(terms, 816))),
                                          random.choice(["", "sturm"]))
    if kind == 1:
        if random.random() < 0.5:
            return "cubic { <%s> }" % ", ".join(num() for _ in range(20))
        return "quartic { <%s> %s }" % (", ".join(num() for _ in range(35)), random.choice(["", "sturm"]))
    if kind == 2:
        n = npoints(2, 8)
        return "lathe { %s %s %s }" % (random.choice(["", "linear_spline", "quadratic_spline", "cubic_spline",
                                                      "bezier_spline"]), count_list(n, lambda: vec2(0, 2)),
                                       random.choice(["", "sturm"]))
    if kind == 3:
        n = npoints(4, 8)
        return "sor { %s %s %s }" % (count_list(n, lambda: vec2(0, 2)), random.choice(["", "open"]),
                                     random.choice(["", "sturm"]))
    if kind == 4:
        n = npoints(3, 8)
        return "prism { %s %s %s, %s, %s %s %s }" % (
            random.choice(["", "linear_sweep", "conic_sweep"]),
            random.choice(["", "linear_spline", "quadratic_spline", "cubic_spline", "bezier_spline"]),
            num(), num(), count_list(n, vec2), random.choice(["", "open"]), random.choice(["", "sturm"]))
    if kind == 5:
        n = npoints(2, 6)
        return "sphere_sweep { %s %s %s }" % (
            random.choice(["linear_spline", "b_spline", "cubic_spline"]),
            count_list(n, lambda: "%s, %s" % (vec(), pos(0, 0.5))),
            random.choice(["", "tolerance %s" % num(-1, 1)]))
    if kind == 6:
        return "bicubic_patch { type %s flatness %s u_steps %s v_steps %s %s }" % (
            random.choice(["0", "1", "2", "-1"]), num(0, 1), count(0, 5), count(0, 5),
            ", ".join(vec() for _ in range(16)))
    if kind == 7:
        comps = " ".join(random.choice([
            lambda: "sphere { %s, %s, %s %s }" % (vec(), pos(), num(), random.choice(["", pigment(), transform()])),
            lambda: "cylinder { %s, %s, %s, %s }" % (vec(), vec(), pos(), num())])()
            for _ in range(random.randint(1, 6)))
        return "blob { threshold %s %s %s }" % (num(), comps, random.choice(["", "sturm", "hierarchy off"]))
    if kind == 8:
        tris = " ".join(random.choice([
            lambda: "triangle { %s, %s, %s %s }" % (vec(), vec(), vec(),
                                                    random.choice(["", "uv_vectors %s, %s, %s" % (vec2(), vec2(), vec2())])),
            lambda: "smooth_triangle { %s }" % ", ".join(vec() for _ in range(6))])()
            for _ in range(random.randint(1, 8)))
        return "mesh { %s %s }" % (tris, random.choice(["", "inside_vector %s" % vec(), "hierarchy off"]))
    if kind == 9:
        nv = random.randint(1, 6)
        faces = ", ".join("<%d, %d, %d>" % (random.randint(-1, nv), random.randint(0, nv), random.randint(0, nv))
                          for _ in range(random.randint(1, 5)))
        return "mesh2 { vertex_vectors { %d, %s } %s face_indices { %d, %s } %s }" % (
            nv, ", ".join(vec() for _ in range(nv)),
            random.choice(["", "normal_vectors { %d, %s }" % (nv, ", ".join(vec() for _ in range(nv))),
                           "uv_vectors { 2, <0, 0>, <1, 1> }"]),
            faces.count("<"), faces, random.choice(["", "inside_vector %s" % vec()]))
    if kind == 10:
        return "height_field { %s %s water_level %s }" % (
            random.choice(["pgm \"hf.pgm\"", "function %s, %s { %s }" % (count(2, 24), count(2, 24),
                                                                         expr(0, ("x", "y")))]),
            random.choice(["", "smooth"]), num(0, 1))
    if kind == 11:
        text = random.choice(["A", "Hello", "AVé To", "", "W" * random.choice([1, 10, 100]), "\\n\\t"])
        return "text { ttf \"DejaVuSans.ttf\", \"%s\", %s, %s }" % (text, num(0, 1), vec())
    if kind == 12:
        func = random.choice(["sqr", "cube", "exp", "reciprocal", "sin", "asin", "sinh", "cos", "acosh",
                              "tan", "atanh", "ln", "pwr(%s, %s)" % (num(), num())])
        return "julia_fractal { <%s, %s, %s, %s> %s %s max_iteration %s precision %s slice <%s, %s, %s, %s>, %s }" % (
            num(-1, 1), num(-1, 1), num(-1, 1), num(-1, 1), random.choice(["quaternion", "hypercomplex"]), func,
            count(1, 20), num(1, 30), num(), num(), num(), num(), num())
    if kind == 13:
        return "isosurface { %s contained_by { %s } threshold %s accuracy %s max_gradient %s %s %s %s }" % (
            function_block(), random.choice(["box { %s, %s }" % (vec(), vec()), "sphere { %s, %s }" % (vec(), pos())]),
            num(), num(0, 0.01), num(0, 10), random.choice(["", "evaluate %s, %s, %s" % (num(), num(), num())]),
            random.choice(["", "open"]), random.choice(["", "max_trace %s" % count(), "all_intersections"]))
    if kind == 14:
        uv = ("u", "v")
        return "parametric { %s, %s, %s %s, %s contained_by { box { %s, %s } } max_gradient %s accuracy %s %s }" % (
            function_block(uv), function_block(uv), function_block(uv), vec2(0, 1), vec2(0, 7), vec(), vec(),
            num(0, 5), num(0, 0.1), random.choice(["", "precompute %s, x, y, z" % count(0, 12)]))
    if kind == 15:
        n = npoints(3, 7)
        return "polygon { %s }" % count_list(n, vec2)
    if depth >= 2:
        return simple_shape()
    csg = random.choice(["union", "merge", "intersection", "difference", "light_group"])
    inner = " ".join(shape(depth + 1) for _ in range(random.randint(1, 4)))
    if csg == "light_group":
        inner = "%s %s %s" % (light(), inner, random.choice(["", "global_lights"]))
    elif random.random() < 0.2:
        inner += " " + light()
    return "%s { %s %s }" % (csg, inner, random.choice(["", "split_union off", "cutaway_textures"]))


def shape(depth=0):
    body = simple_shape() if random.random() < 0.45 else complex_shape(depth)
    extra = modifiers(depth)
    return body[:-1] + extra + " }" if extra else body


def bare_shape(depth):
    """A shape for clipped_by and bounded_by, which refuse textures (now and then it has one all the same)."""
    if random.random() < 0.1:
        return shape(depth)
    body = simple_shape() if random.random() < 0.6 else complex_shape(2)
    return body[:-1] + " %s %s }" % (transform(), random.choice(["", "inverse"]))


def light():
    parts = ["light_source { %s, %s" % (vec(-5, 5), colour())]
    for _ in range(random.randint(0, 3)):
        parts.append(random.choice([
            lambda: "spotlight point_at %s radius %s falloff %s tightness %s" % (vec(), num(0, 40), num(0, 60), num(0, 20)),
            lambda: "cylinder point_at %s radius %s falloff %s" % (vec(), num(0, 1), num(0, 2)),
            lambda: "parallel point_at %s" % vec(),
            lambda: "area_light %s, %s, %s, %s %s %s %s %s" % (
                vec(), vec(), count(1, 4), count(1, 4), random.choice(["", "adaptive %s" % count(0, 3)]),
                random.choice(["", "jitter"]), random.choice(["", "circular"]), random.choice(["", "orient"])),
            lambda: "shadowless", lambda: "fade_distance %s fade_power %s" % (num(), num()),
            lambda: "looks_like { %s }" % simple_shape(), lambda: "projected_through { %s }" % simple_shape(),
            lambda: "media_interaction %s media_attenuation %s" % (random.choice(["on", "off"]), random.choice(["on", "off"])),
            lambda: "photons { refraction on reflection on %s }" % random.choice(["", "area_light"])])())
    return " ".join(parts) + " }"


# ---------------------------------------------------------------------------------------------------------
# Whole statements.

CAMERAS = ["", "perspective", "orthographic", "fisheye", "ultra_wide_angle", "ultra_wide_angle 2", "omnimax",
           "panoramic", "cylinder 1", "cylinder 2", "cylinder 3", "cylinder 4", "cylinder 5", "spherical"]


def camera():
    parts = ["camera { %s location %s" % (random.choice(CAMERAS), vec(-5, 5))]
    for _ in range(random.randint(0, 4)):
        parts.append(random.choice([
            lambda: "look_at %s" % vec(), lambda: "angle %s" % num(0, 360), lambda: "right %s" % vec(),
            lambda: "up %s" % vec(), lambda: "direction %s" % vec(), lambda: "sky %s" % vec(),
            lambda: "aperture %s focal_point %s blur_samples %s" % (num(0, 1), vec(), count(1, 8)),
            lambda: "confidence %s variance %s" % (num(0, 1), num(0, 1)),
            lambda: "normal { ripples %s scale %s }" % (num(), num()), transform])())
    return " ".join(parts) + " }"


def global_settings():
    parts = []
    for _ in range(random.randint(1, 3)):
        parts.append(random.choice([
            lambda: "assumed_gamma %s" % num(0, 3), lambda: "ambient_light %s" % colour(),
            lambda: "max_trace_level %s" % count(0, 10), lambda: "adc_bailout %s" % num(0, 1),
            lambda: "max_intersections %s" % count(), lambda: "number_of_waves %s" % count(),
            lambda: "irid_wavelength %s" % colour(), lambda: "noise_generator %s" % count(0, 4),
            lambda: "hf_gray_16 on",
            lambda: "radiosity { count %s error_bound %s recursion_limit %s nearest_count %s pretrace_start %s "
                    "pretrace_end %s low_error_factor %s minimum_reuse %s brightness %s %s }" % (
                        count(1, 30), num(0, 2), count(1, 3), count(1, 20), num(0, 0.5), num(0, 0.1), num(0, 1),
                        num(0, 0.1), num(0, 2), random.choice(["", "always_sample on", "media on normal on"])),
            lambda: "photons { %s gather %s, %s radius %s jitter %s max_trace_level %s autostop %s %s }" % (
                random.choice(["spacing %s" % num(0, 0.5), "count %s" % count(1, 2000)]), count(1, 20),
                count(1, 100), random.choice(["", "%s, %s" % (num(), num())]), num(0, 1), count(1, 10),
                num(0, 1), random.choice(["", "media %s, %s" % (count(1, 10), num()),
                                          "expand_thresholds %s, %s" % (num(), count())]))]))
    return "global_settings { %s }" % " ".join(p() for p in parts)


def atmosphere():
    return random.choice([
        lambda: "background { %s }" % colour(),
        lambda: "fog { fog_type %s distance %s %s turbulence %s fog_offset %s fog_alt %s up %s }" % (
            random.choice(["1", "2", "0", "3"]), num(), colour(), vec(), num(), num(), vec()),
        lambda: "rainbow { direction %s angle %s width %s distance %s %s jitter %s arc_angle %s falloff_angle %s }" % (
            vec(), num(0, 90), num(0, 10), num(0, 100), colour_map(), num(0, 1), num(0, 360), num(0, 360)),
        lambda: "sky_sphere { %s }" % " ".join(pigment() for _ in range(random.randint(1, 2))),
        lambda: media()])()


NAMES = ["A", "B", "C", "F", "G", "M", "P", "S", "T", "N"]


def declaration():
    name = random.choice(NAMES)
    kind = random.choice(["#declare", "#declare", "#local"])
    value = random.choice([
        lambda: "%s;" % num(), lambda: "%s;" % vec(), lambda: "%s;" % colour(), lambda: "\"%s\";" % ("s" * random.randint(0, 3)),
        lambda: shape(), lambda: pigment(), lambda: normal(), lambda: finish(), lambda: texture(),
        lambda: interior(), lambda: media(), lambda: "material { %s %s }" % (texture(), interior()),
        lambda: "transform { %s %s }" % (transform(), transform()), lambda: colour_map(), lambda: light(),
        lambda: "array[%s] { %s }" % (size(1, 4), ", ".join(num() for _ in range(random.randint(1, 4)))),
        lambda: "array[%s][%s];" % (size(1, 3), size(1, 3)),
        lambda: "spline { %s %s }" % (random.choice(["linear_spline", "quadratic_spline", "cubic_spline", "natural_spline"]),
                                      ", ".join("%s, %s" % (num(-1, 3), vec()) for _ in range(random.randint(1, 6)))),
        lambda: "function { %s }" % expr(),
        lambda: "function(a, b) { %s }" % expr(0, ("a", "b")),
        lambda: "function { pigment { %s } }" % pigment_body(),
        lambda: "function { pattern { %s } }" % pattern(),
        lambda: "function { transform { %s } }" % transform(),
        lambda: "function { spline { linear_spline 0, %s, 1, %s } }" % (vec(), vec())])()
    return "%s %s = %s" % (kind, name, value)


def use():
    """Uses a name that may or may not be declared, as whatever it may be."""
    name = random.choice(NAMES)
    return random.choice([
        "object { %s %s }" % (name, modifiers(1)),
        "sphere { %s(%s, %s, %s), 1 }" % (name, num(), num(), num()),
        "sphere { 0, %s[%s] }" % (name, count(0, 4)),
        "sphere { %s(%s).x * x, 1 }" % (name, num()),
        "box { 0, 1 texture { %s } }" % name, "box { 0, 1 pigment { %s } }" % name,
        "#debug str(%s, %s, %s)" % (name, count(-3, 10), count(-1, 5)),
        "#declare %s[%s] = %s;" % (name, count(0, 3), num()),
        "#declare %s = dimension_size(%s, %s);" % (random.choice(NAMES), name, count(0, 3)),
        "#undef %s" % name,
        "#debug vstr(3, %s, \", \", 0, %s)" % (vec(), count(-1, 10)),
    ])


def directive():
    r = random.randrange(11)
    if r == 0:
        return "#declare I = 0;\n#while (I < %s)\n%s\n#declare I = I + 1;\n#end" % (
            count(1, 20), shape(1))
    if r == 1:
        return "#if (%s %s %s)\n%s\n#else\n%s\n#end" % (num(), random.choice(["<", "=", "!=", ">="]), num(),
                                                      shape(1), shape(1))
    if r == 2:
        return "#switch (%s)\n#case (%s) %s #break\n#range (%s, %s) %s\n#else %s\n#end" % (
            num(), num(), shape(1), num(), num(), shape(1), shape(1))
    if r == 3:
        return "#macro M(X, N)\n#if (N > 0) M(X * %s, N - 1) #end\nsphere { X, %s }\n#end\nM(%s, %s)" % (
            num(), pos(), vec(), count(0, 40))
    if r == 4:
        return "#macro Q(A) (A * %s + %s) #end\n#declare N = Q(%s);" % (num(), num(), num())
    if r == 5:
        return "#default { %s }" % random.choice([pigment(), finish(), texture(), normal()])
    if r == 6:
        return "#fopen H \"data.txt\" write\n#write (H, %s, \",\", %s, \",\\\"s\\\"\\n\")\n#fclose H\n" \
               "#fopen H \"data.txt\" read\n#read (H, A, B, C)\n#fclose H" % (num(), vec())
    if r == 7:
        return "#version %s;" % random.choice(["3.5", "3.1", "1.0", "2.0", "3.0", "-1", "1e300", "unofficial ridaruver 0.2"])
    if r == 8:
        return "#declare S = concat(%s);\n#debug S" % ", ".join(random.choice([
            "str(%s, %s, %s)" % (num(), count(-5, 20), count(-1, 8)), "chr(%s)" % count(0, 300),
            "substr(\"abcdef\", %s, %s)" % (count(-1, 7), count(-1, 7)), "\"x\"",
            "vstr(%s, %s, \",\", 0, 2)" % (count(2, 5), vec())]) for _ in range(random.randint(1, 4)))
    if r == 9:
        return "#ifdef (%s) #undef %s #end" % (random.choice(NAMES), random.choice(NAMES))
    return "#declare O = %s\n#declare T = trace(O, %s, %s);\n#declare B = inside(O, %s);\n" \
           "#declare L = min_extent(O) + max_extent(O);" % (shape(1), vec(), vec(), vec())


def item():
    r = random.random()
    if r < 0.45:
        return shape()
    if r < 0.55:
        return light()
    if r < 0.65:
        return declaration()
    if r < 0.73:
        return use()
    if r < 0.85:
        return directive()
    if r < 0.9:
        return atmosphere()
    if r < 0.94:
        return global_settings()
    return camera()


def fresh_scene():
    items = []
    if random.random() < 0.3:
        items.append("#include \"internals.inc\"")
    if random.random() < 0.8:
        items.append(camera())
    items.append(light())
    items.extend(item() for _ in range(random.randint(2, 12)))
    return items


# ---------------------------------------------------------------------------------------------------------
# Seeds: split into items, then mutated.

NUMBER = re.compile(r"(?<![\w.])(\d+\.?\d*(?:e[+-]?\d+)?|\.\d+)(?![\w.])")


def split_items(text):
    """Splits a scene into top-level items: a line ends an item when no brace and no directive block
    (#if, #while, #switch, #macro ... #end) is left open."""
    items, lines, braces, blocks = [], [], 0, 0
    for line in text.splitlines():
        code = re.sub(r'"(\\.|[^"\\])*"', '""', line.split("//")[0])
        braces += code.count("{") - code.count("}")
        blocks += len(re.findall(r"#(?:if|ifdef|ifndef|while|switch|macro)\b", code))
        blocks -= len(re.findall(r"#end\b", code))
        if line.strip() or lines:
            lines.append(line)
        if lines and braces <= 0 and blocks <= 0:
            items.append("\n".join(lines))
            lines, braces, blocks = [], 0, 0
    if lines:
        items.append("\n".join(lines))
    return items


def load_seeds():
    seeds = []
    for path in sorted(os.path.join(folder, name) for folder in SEEDS for name in os.listdir(folder)):
        name = os.path.relpath(path, ROOT)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        switches = []
        match = re.match(r"// switches: (.*)\n", text)
        if match:
            switches = match.group(1).split()
        seeds.append((name, switches, split_items(text)))
    return seeds


def mutate_numbers(text):
    def swap(match):
        if random.random() < 0.15:
            return random.choice(EXTREMES + SIZES)
        return match.group(0)
    return NUMBER.sub(swap, text)


def mutated_scene(seeds):
    name, switches, items = random.choice(seeds)
    items = list(items)
    for _ in range(random.randint(1, 4)):
        r = random.random()
        if r < 0.35 and items:
            i = random.randrange(len(items))
            items[i] = mutate_numbers(items[i])
        elif r < 0.55:
            items.insert(random.randint(0, len(items)), item())
        elif r < 0.65 and items:
            i = random.randrange(len(items))
            items.insert(i, items[i])
        elif r < 0.75 and items:
            del items[random.randrange(len(items))]
        elif r < 0.9:
            other = random.choice(seeds)[2]
            if other:
                items.insert(random.randint(0, len(items)), random.choice(other))
        elif items:
            i = random.randrange(len(items))
            if re.match(r"\s*(sphere|box|cone|cylinder|union|text|mesh|blob|isosurface|object)\b", items[i]):
                items[i] = "%s { %s %s %s }" % (random.choice(["union", "intersection", "difference", "merge"]),
                                                items[i], shape(1), modifiers(0))
    return name, switches, items


EXTRA_SWITCHES = ["+A0.1", "+A0.3 +AM2 +R2", "+Q0", "+Q3", "+Q5", "+Q8", "+MB0", "+MB1000", "+MV3.0", "-UR",
                  "+UA", "+SR2 +ER5", "+SC3 +EC9", "+HTC +HNhist.ppm", "+HTN Histogram_Grid_Size=3.4",
                  "+KFI1 +KFF2", "+KC +KFF3", "+J2", "+UL +UV"]


def random_switches():
    if random.random() < 0.25:
        return random.choice(EXTRA_SWITCHES).split()
    return []


# ---------------------------------------------------------------------------------------------------------
# Running one scene.

def prepare_work(work):
    os.makedirs(work, exist_ok=True)
    shutil.copy(os.path.join(ROOT, "data", "internals.inc"), work)
    shutil.copy(os.path.join(ROOT, "scenes", "DejaVuSans.ttf"), work)
    with open(os.path.join(work, "hf.pgm"), "w") as f:
        f.write("P2\n4 4\n255\n0 64 64 0\n64 255 255 64\n64 255 128 64\n0 64 64 0\n")
    with open(os.path.join(work, "in.df3"), "wb") as f:
        f.write(bytes([0, 2, 0, 2, 0, 2]) + bytes(range(0, 256, 32)))
    # A FIFO beside the work folder: a scene that opens it blocks, which shows an open outside the
    # permitted places.
    fifo = os.path.join(os.path.dirname(work), "outside.fifo")
    if not os.path.exists(fifo):
        try:
            os.mkfifo(fifo)
        except FileExistsError:
            pass


class Outcome:
    def __init__(self, code, err, seconds, kind):
        self.code, self.err, self.seconds, self.kind = code, err, seconds, kind

    def signature(self):
        """A short name for what went wrong: the sanitizer's kind and the first frames in our code."""
        if self.kind in ("hang", "slow") and "#0 " not in self.err:
            return self.kind
        if "outside.fifo:0" in self.err:
            return "slow opens the FIFO outside"
        leak = re.search(r"leak of .*?\n\n", self.err, re.S)
        if leak:
            for context in LEAK_CONTEXTS:
                if context in leak.group(0):
                    return "%s leak under %s" % (self.kind, context)
        head = ""
        match = re.search(r"ERROR: \w+Sanitizer: ([\w-]+)", self.err) or re.search(r"runtime error: ([^\n]{0,60})", self.err)
        if match:
            head = re.sub(r"0x[0-9a-f]+|\d+", "N", match.group(1))
        frames = re.findall(r"#\d+ 0x[0-9a-f]+ in (\S+) [^\n]*?(\w+\.(?:cpp|h)):\d+", self.err)
        frames = [f for f in frames if not f[0].startswith(("__", "operator", "std::", "malloc", "calloc", "realloc"))
                  and f[1] not in ("qvx_mem.cpp", "qvx_mem.h", "shape_common.h", "stl_algo.h")]
        if self.kind in ("hang", "slow"):
            # Where a long run stands varies from one signal to the next: the source files say enough.
            files = [f[1] for f in frames if f[1].endswith(".cpp")]
            return "%s in %s" % (self.kind, " < ".join(dict.fromkeys(files[:3])) or "code%s" % self.code)
        where = "|".join("%s@%s" % f for f in frames[:3])
        freed = re.search(r"freed by thread.*?\n\n", self.err, re.S)
        if freed:
            freers = [f for f in re.findall(r" in (\S+) [^\n]*?(\w+\.(?:cpp|h)):\d+", freed.group(0))
                      if not f[0].startswith("__") and f[1] not in ("qvx_mem.cpp", "qvx_mem.h")]
            where += " freed in %s" % "|".join("%s@%s" % f for f in freers[:2])
        if not where:
            ub = re.search(r"(\w+\.(?:cpp|h)):\d+:\d+: runtime error", self.err)
            where = ub.group(1) if ub else "code%s" % self.code
        return "%s %s %s" % (self.kind, head, where)


def run_once(program, work, text, switches, limit, stack=False):
    """Renders once. With stack, a run that outlasts the limit is stopped by SIGABRT, which makes the
    sanitizer print where it stood."""
    with open(os.path.join(work, "scene.qvx"), "w", encoding="utf-8") as f:
        f.write(text)
    env = dict(os.environ, **SANITIZERS)
    for name in ("DISPLAY", "QVXINI"):
        env.pop(name, None)
    env["HOME"] = work
    start = time.monotonic()
    global running
    proc = subprocess.Popen([program] + SWITCHES + switches, cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
    running = proc
    kind = "ok"
    try:
        _, err = proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        kind, err = "slow", b""
        if not stack:
            proc.send_signal(signal.SIGTERM)
            try:
                _, err = proc.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                kind = "hang"  # still running after SIGTERM
        if proc.poll() is None:  # the sanitizer prints where it stands, then it ends
            proc.send_signal(signal.SIGABRT)
            try:
                _, err = proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                _, err = proc.communicate()
    err = err.decode("utf-8", "replace")
    seconds = time.monotonic() - start
    if kind == "ok" and (proc.returncode not in (0, 1) or REPORT.search(err)):
        kind = "crash"
    return Outcome(proc.returncode, err, seconds, kind)


def join(items):
    """The scene text and, for each line, the item it belongs to."""
    lines, owner = [], []
    for index, text in enumerate(items):
        for line in text.split("\n"):
            lines.append(line)
            owner.append(index)
    return "\n".join(lines) + "\n", owner


def run_scene(program, work, items, switches, limit):
    """Runs a scene, dropping the item that each parse error names, until it runs or nothing is left."""
    items = list(items)
    for _ in range(MAX_DROPS):
        text, owner = join(items)
        outcome = run_once(program, work, text, switches, limit)
        where = ERROR_LINE.findall(outcome.err)
        if outcome.kind != "ok" and where and is_kept(outcome):
            pass  # a fault already kept that shows at a parse error: go on past it
        elif outcome.kind != "ok" or outcome.code != 1 or not items:
            return outcome, items
        if not where or where[-1][0] != "scene.qvx":
            return outcome, items
        line = int(where[-1][1]) - 1
        del items[owner[min(line, len(owner) - 1)] if line >= 0 else 0]
    return outcome, items


def minimise(program, work, items, switches, limit, signature):
    """Drops items one at a time, keeping each drop after which the same fault still shows, for two minutes
    at most."""
    i, end = len(items) - 1, time.monotonic() + 120
    while i >= 0 and time.monotonic() < end:
        trial = items[:i] + items[i + 1:]
        outcome = run_once(program, work, join(trial)[0], switches, limit)
        if outcome.kind != "ok" and outcome.signature() == signature:
            items = trial
        i -= 1
    return items


def finding_folder(kind, signature):
    return os.path.join(OUT, FOLDERS[kind], hashlib.sha1(signature.encode()).hexdigest()[:10])


def is_kept(outcome):
    return outcome.kind in ("crash", "hang") and os.path.isdir(finding_folder(outcome.kind, outcome.signature()))


def keep(kind, signature, items, switches, outcome, origin):
    folder = finding_folder(kind, signature)
    if os.path.isdir(folder):
        with open(os.path.join(folder, "count"), "a") as f:
            f.write("1\n")
        return False
    os.makedirs(folder, exist_ok=True)
    text = join(items)[0]
    if switches:
        text = "// switches: %s\n%s" % (" ".join(switches), text)
    with open(os.path.join(folder, "scene.qvx"), "w", encoding="utf-8") as f:
        f.write(text)
    with open(os.path.join(folder, "report.txt"), "w", encoding="utf-8") as f:
        f.write("%s\nfrom %s, exit %s after %.1f s\n\n%s" % (signature, origin, outcome.code, outcome.seconds,
                                                               outcome.err[-20000:]))
    return True


def stop_worker(signum, frame):
    if running is not None and running.poll() is None:
        os.killpg(running.pid, signal.SIGKILL)
    os._exit(0)


def worker(index, program, seconds, limit, seeds, counter, rendered):
    signal.signal(signal.SIGTERM, stop_worker)
    signal.signal(signal.SIGINT, stop_worker)
    random.seed(os.urandom(16))
    work = os.path.join(WORK, "w%d" % index)
    prepare_work(work)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if seeds and random.random() < 0.5:
            origin, switches, items = mutated_scene(seeds)
            switches = switches + random_switches()
        else:
            origin, switches, items = "grammar", random_switches(), fresh_scene()
        outcome, items = run_scene(program, work, items, switches, limit)
        with counter.get_lock():
            counter.value += 1
        if outcome.code == 0:
            with rendered.get_lock():
                rendered.value += 1
        if outcome.kind == "ok":
            continue
        if outcome.kind == "slow":
            # A slow run is told apart by where it stood; one that waits on the FIFO outside needs no stack.
            text = join(items)[0]
            if "outside.fifo" in text:
                outcome.err += "\n#0 0x0 in open outside.fifo:0\n"
            else:
                outcome.err = run_once(program, work, text, switches, limit, stack=True).err
        signature = outcome.signature()
        if os.path.isdir(finding_folder(outcome.kind, signature)):
            keep(outcome.kind, signature, items, switches, outcome, origin)
            continue
        if outcome.kind != "slow":
            items = minimise(program, work, items, switches, limit, signature)
        if keep(outcome.kind, signature, items, switches, outcome, origin):
            print("%s: %s" % (outcome.kind, signature), flush=True)


def replay(program, path, limit):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    match = re.match(r"// switches: (.*)\n", text)
    switches = match.group(1).split() if match else []
    work = os.path.join(WORK, "replay")
    prepare_work(work)
    outcome = run_once(program, work, text, switches, limit)
    print("%s: exit %s after %.1f s\n%s" % (outcome.kind, outcome.code, outcome.seconds, outcome.err[-6000:]))


def command_line(description, jobs):
    """The options both fuzzers take, and the program; exits when the program has not been built."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--jobs", type=int, default=jobs)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--limit", type=float, default=10, help="seconds one render may take")
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "sanitize", "quvix"))
    parser.add_argument("--replay")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit("Build first: cmake --preset sanitize && cmake --build --preset sanitize")
    return args, program


def run_workers(target, jobs, arguments):
    """Runs target(index, *arguments) in each of jobs processes until all have ended or the run is
    interrupted; returns the seconds it took."""
    workers = [multiprocessing.Process(target=target, args=(i,) + tuple(arguments)) for i in range(jobs)]
    start = time.monotonic()
    for w in workers:
        w.start()
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        for w in workers:
            w.join()
    except KeyboardInterrupt:
        for w in workers:
            w.terminate()
            w.join()
    return time.monotonic() - start


def main():
    args, program = command_line(__doc__.split("\n")[0], 4)
    if args.replay:
        replay(program, args.replay, args.limit)
        return
    seeds = load_seeds()
    counter, rendered = multiprocessing.Value("l", 0), multiprocessing.Value("l", 0)
    seconds = run_workers(worker, args.jobs, (program, args.seconds, args.limit, seeds, counter, rendered))
    print("%d scenes in %.0f s, %d of them rendered to the end; findings in %s"
          % (counter.value, seconds, rendered.value, OUT))


if __name__ == "__main__":
    main()
