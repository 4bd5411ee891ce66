#!/usr/bin/env python3
"""Fuzzes what lies around the program: the files, links, pipes and signals of a hostile working folder.

Each case lays out a fresh working folder with a folder outside it that holds a secret, then runs a scene
whose items and switches name FIFOs, devices, links in and out and names with shell syntax, while folders
are swapped under it, its standard output or error stalls, and a signal comes at a random moment. A case is
a finding when the secret reaches anything the program wrote, a file outside changes or appears, a shell
command runs what a name holds, the program crashes or the sanitizers report, the run ignores SIGTERM, or
an interrupted PNG can no longer be continued. Findings are kept under build/fuzz-out/hostile/.

    fuzz/hostile.py [--jobs N] [--seconds S] [--program PATH] [--limit SECONDS]
    fuzz/hostile.py --replay FOLDER [--program PATH]     runs one kept case again and prints what it did
"""
import ctypes
import fcntl
import glob
import hashlib
import json
import multiprocessing
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import language  # noqa: E402  (the scene grammar and the sanitizer settings)

ROOT = language.ROOT
OUT = os.path.join(ROOT, "build", "fuzz-out", "hostile")
WORK = os.path.join(ROOT, "build", "fuzz-work", "hostile")
GRACE = 15  # seconds a run may take to end after SIGTERM (a sanitize build, a tick of one second)
RENAME_EXCHANGE = 2
F_GETPIPE_SZ = 1032
AT_FDCWD = -100
LIBC = ctypes.CDLL(None, use_errno=True)
SIGNALS = [signal.SIGTERM, signal.SIGINT, signal.SIGPIPE]
SHELL_NAMES = ["x|id>PWNED1.qvx", "$(id>PWNED2).qvx", "`id>PWNED3`.qvx", "x';id>PWNED4;'.qvx",
               'x";id>PWNED5;".qvx', "x)`id>PWNED6`.qvx"]
SHELL_COMMANDS = ['echo "$(basename %s)"', "echo `basename %o`", "echo %s %o %p", "echo '%s' \"%o\"",
                  'x=%s; echo "${x}" "${y:-%s}"', "echo $(echo \"$(echo '%o')\")", 'echo "`echo %s`"',
                  "echo \\%s x\\%o", "echo $((%n + %w)) %k"]

# What the folders hold. Inside: d/ a real folder, dx a link to the folder outside; FIFOs, devices, and
# links to the outside and to devices. Names an input or output may be given.
NAMES = ["d/val.txt", "dx/val.txt", "d/w.txt", "dx/w.txt", "in.fifo", "x.inc", "zero.ini", "null.inc", "lzero.inc",
         "lout.txt", "lfifo.inc", "lnew.txt", "dangling", "loop1", "../outside/secret.txt", "../outside/o.fifo",
         "../outside/new.txt", "d", "/dev/zero", "/dev/null", "out.png", "out.ppm", "scene.qvx"]


def secret_text(token):
    # A string that #read takes, a line that a parse error shows, a value an INI line keeps.
    return '"%s",\n' % token


def lay_out(case_dir, token, quvix_ini, shell_allowed):
    shutil.rmtree(case_dir, ignore_errors=True)
    run, outside = os.path.join(case_dir, "run"), os.path.join(case_dir, "outside")
    os.makedirs(os.path.join(outside, "dir"))
    os.makedirs(os.path.join(run, "d"))
    os.makedirs(os.path.join(case_dir, "home"))
    with open(os.path.join(outside, "secret.txt"), "w") as f:
        f.write(secret_text(token))
    with open(os.path.join(outside, "dir", "val.txt"), "w") as f:
        f.write(secret_text(token))
    with open(os.path.join(run, "d", "val.txt"), "w") as f:
        f.write('"inside",\n')
    os.mkfifo(os.path.join(outside, "o.fifo"))
    for name in ("in.fifo", "x.inc"):
        os.mkfifo(os.path.join(run, name))
    for name, minor in (("zero.ini", 5), ("null.inc", 3)):
        try:
            os.mknod(os.path.join(run, name), 0o666 | 0o020000, os.makedev(1, minor))
        except PermissionError:
            os.symlink("/dev/zero" if minor == 5 else "/dev/null", os.path.join(run, name))
    links = {"dx": "../outside/dir", "lzero.inc": "/dev/zero", "lout.txt": "../outside/secret.txt",
             "lfifo.inc": "../outside/o.fifo", "lnew.txt": "../outside/created.txt", "dangling": "nowhere",
             "loop1": "loop2", "loop2": "loop1"}
    for name, target in links.items():
        os.symlink(target, os.path.join(run, name))
    if quvix_ini == "fifo":
        os.mkfifo(os.path.join(run, "quvix.ini"))
    elif quvix_ini in ("../outside/secret.txt", "../outside/o.fifo", "/dev/zero"):
        os.symlink(quvix_ini, os.path.join(run, "quvix.ini"))
    if shell_allowed:
        with open(os.path.join(case_dir, "home", ".quvix.conf"), "w") as f:
            f.write("[Shellout Security]\nallowed\n")
    return run, outside


def snapshot(folder):
    """Every entry under the folder with its kind and, for a regular file, its content."""
    state = {}
    for base, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(base, name)
            if os.path.islink(path):
                state[path] = "link " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    state[path] = f.read()
            else:
                state[path] = "other"
    return state


# ---------------------------------------------------------------------------------------------------------
# Cases.

def file_item(name):
    q = '"%s"' % name
    return random.choice([
        "#include %s" % q,
        '#debug concat(str(file_exists(%s), 0, 0), "\\n")' % q,
        "#fopen F %s read\n#read (F, S)\n#debug concat(S, \"\\n\")\n#fclose F" % q,
        "#fopen F %s write\n#write (F, \"written\\n\")\n#fclose F" % q,
        "#fopen F %s append\n#write (F, \"appended\\n\")\n#fclose F" % q,
        "plane { z, 1 pigment { image_map { ppm %s } } }" % q,
        "height_field { pgm %s }" % q,
        "text { ttf %s \"A\" 1, 0 }" % q,
        "box { 0, 1 hollow interior { media { density { density_file df3 %s } } } }" % q,
        "global_settings { radiosity { %s %s } }" % (random.choice(["load_file", "save_file"]), q),
        "global_settings { photons { count 10 %s %s } }" % (random.choice(["load_file", "save_file"]), q),
    ])


def race_item():
    """Opens a name under d/ many times, while the racer swaps d with the link to the folder outside."""
    mode = random.choice(["read", "write"])
    body = "#read (F, S)\n#debug concat(S, \"\\n\")" if mode == "read" else "#write (F, \"raced\\n\")"
    name = "d/val.txt" if mode == "read" else "d/w.txt"
    return ("#declare I = 0;\n#while (I < %d)\n#fopen F \"%s\" %s\n%s\n#fclose F\n#declare I = I + 1;\n#end"
            % (random.choice([200, 2000, 20000]), name, mode, body))


def make_case():
    case = {"items": [], "switches": [], "stdout": "null", "stderr": "file", "race": False, "signal": None,
            "quvix_ini": random.choice([None] * 12 + ["fifo", "../outside/secret.txt", "../outside/o.fifo",
                                                      "/dev/zero"]),
            "shell": random.random() < 0.3, "scene_name": "scene.qvx", "continue": False}
    case["items"] = [language.item() for _ in range(random.randint(0, 4))]
    case["items"] += [file_item(random.choice(NAMES)) for _ in range(random.randint(0, 3))]
    if random.random() < 0.3:
        case["race"] = True
        case["items"].append(race_item())
    random.shuffle(case["items"])
    switches = case["switches"]
    fmt = random.choice(["+FP", "+FN", "+FT", "+FP16"])
    switches.append(fmt)
    r = random.random()
    if r < 0.2:
        switches.append("+O-")
        case["stdout"] = random.choice(["stall", "read"])
        if random.random() < 0.5:
            switches += ["+W320", "+H240"]  # more than a pipe holds
    elif r < 0.5:
        switches.append("+O" + random.choice(NAMES))
    else:
        switches.append("+Oout" + {"+FP": ".ppm", "+FN": ".png", "+FT": ".tga", "+FP16": ".ppm"}[fmt])
    for prefix in ("+HI", "+GA", "+GI", "+HN"):
        if random.random() < 0.1:
            switches.append(prefix + random.choice(NAMES))
    if random.random() < 0.1:
        switches.append(random.choice(["zero.ini", "in.fifo", "lout.txt", "null.inc", "d/val.txt"]))
    if random.random() < 0.08:
        case["scene_name"] = random.choice(["in.fifo", "zero.ini", "lout.txt", "lfifo.inc", "dangling"])
    if case["shell"]:
        case["scene_name"] = random.choice(SHELL_NAMES + ["scene.qvx"])
        for point in random.sample(["Pre_Scene_command", "Pre_Frame_Command", "Post_Frame_Command",
                                    "Post_Scene_Command", "User_Abort_Command"], 2):
            switches.append("%s=%s > /dev/null" % (point, random.choice(SHELL_COMMANDS)))
        if random.random() < 0.5:
            switches.append("+O" + random.choice(["o/a|id>PWNED7.ppm", "$(id>PWNED8).ppm", "`id>PWNED9`.ppm"]))
    if random.random() < 0.15:
        case["continue"] = True  # a PNG interrupted, continued while interrupted, then continued to the end
        switches[:] = ["+FN", "+Oout.png"]
        case["signal"] = [random.choice([signal.SIGTERM, signal.SIGINT]), random.uniform(0.0, 2.0)]
    if random.random() < 0.25:
        case["stderr"] = "stall"
    if case["signal"] is None and random.random() < 0.6:
        case["signal"] = [random.choice(SIGNALS), random.uniform(0.0, 3.0)]
    if not any(re.match(r"\s*camera\b", i) for i in case["items"]):
        case["items"].insert(0, "camera { location <0, 0, -4> look_at 0 }\nlight_source { <3, 3, -3> rgb 1 }\n"
                                "sphere { 0, 1 pigment { rgb <1, 0.5, 0> } }")
    return case


# ---------------------------------------------------------------------------------------------------------
# Running one case.

class Racer(threading.Thread):
    """Swaps d with dx (a link to the folder outside) as fast as it can."""

    def __init__(self, run):
        super().__init__(daemon=True)
        self.d, self.dx = os.path.join(run, "d").encode(), os.path.join(run, "dx").encode()
        self.stopped = threading.Event()

    def run(self):
        while not self.stopped.is_set():
            LIBC.renameat2(AT_FDCWD, self.d, AT_FDCWD, self.dx, RENAME_EXCHANGE)


def start(program, run, home, asan_log, case, switches):
    env = dict(os.environ, **language.SANITIZERS)
    env["ASAN_OPTIONS"] += ":log_path=" + asan_log
    env["UBSAN_OPTIONS"] += ":log_path=" + asan_log
    for name in ("DISPLAY", "QVXINI"):
        env.pop(name, None)
    env["HOME"] = home
    stalled = []
    out = {"read": subprocess.PIPE, "null": subprocess.DEVNULL}.get(case["stdout"])
    if case["stdout"] == "stall":
        reader, out = stalled_pipe(random.randint(0, 16384))
        stalled.append(reader)
    err = open(os.path.join(run, "..", "stderr.txt"), "ab")
    if case["stderr"] == "stall":
        err.close()
        reader, err = stalled_pipe(random.randint(0, 16384))
        stalled.append(reader)
    argv = [program, "+W16", "+H12", "-D", "-P", "-X", "+I" + case["scene_name"]] + switches
    proc = subprocess.Popen(argv, cwd=run, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            start_new_session=True)
    for end in (out, err):
        if isinstance(end, int) and end >= 0:
            os.close(end)
        elif hasattr(end, "close"):
            end.close()
    proc.stalled = stalled
    return proc


def stalled_pipe(free):
    """A pipe that nobody reads, filled to `free` bytes below the brim through a second, non-blocking opening
    of its write end (the program's end stays blocking). Returns its read end and its write end."""
    read_end, write_end = os.pipe()
    filler = os.open("/proc/self/fd/%d" % write_end, os.O_WRONLY | os.O_NONBLOCK)
    left = fcntl.fcntl(write_end, F_GETPIPE_SZ) - free
    while left > 0:
        try:
            left -= os.write(filler, b"x" * min(left, 4096))
        except BlockingIOError:
            break
    os.close(filler)
    return os.fdopen(read_end, "rb", buffering=0), write_end


def where_it_waits(pid):
    """What a run past its limit is doing: the call it waits in and on what, or what it reads while it runs."""
    base = "/proc/%d/" % pid
    try:
        with open(base + "syscall") as f:
            fields = f.read().split()
    except OSError:
        return "gone"
    def target(fd):
        try:
            return os.readlink(base + "fd/%d" % int(fd, 16))
        except (OSError, ValueError):
            return "?"
    if fields and fields[0] == "running":
        inputs = []
        for fd in os.listdir(base + "fd"):
            try:
                with open(base + "fdinfo/" + fd) as f:
                    flags = int(re.search(r"flags:\s*(\d+)", f.read()).group(1), 8)
                link = os.readlink(base + "fd/" + fd)
            except (OSError, AttributeError):
                continue
            if flags & 3 != 1 and link.startswith(("/dev/", "pipe:")) and int(fd) > 2:
                inputs.append(link)
        return "running" + (" reading " + ",".join(sorted(set(inputs))) if inputs else "")
    calls = {"0": "read", "1": "write", "17": "read", "18": "write", "19": "read", "20": "write", "7": "poll",
             "61": "wait"}
    if fields[0] in ("2", "257"):  # open, openat: the flags tell an input from an output
        path_at = int(fields[1 if fields[0] == "2" else 2], 16)
        flags = int(fields[2 if fields[0] == "2" else 3], 16)
        try:
            with open(base + "mem", "rb") as f:
                f.seek(path_at)
                path = f.read(4096).split(b"\0")[0].decode("utf-8", "replace")
        except (OSError, ValueError, OverflowError):
            path = "?"
        return "open for %s %s" % ("reading" if flags & 3 == 0 else "writing", os.path.basename(path))
    if fields[0] in calls:
        return "%s %s" % (calls[fields[0]], target(fields[1]) if calls[fields[0]] in ("read", "write") else "")
    return "call " + fields[0]


def drain(stream, into):
    while True:
        block = stream.read(4096)
        if not block:
            return
        into.append(block)


def run_case(program, case_dir, case, limit, switches=None, with_signal=True, lay=True):
    """Runs the case once in its folder; returns (verdicts, what the program wrote)."""
    token = "SECRET-%s" % hashlib.sha1(case_dir.encode() + os.urandom(8)).hexdigest()[:12]
    run, outside = os.path.join(case_dir, "run"), os.path.join(case_dir, "outside")
    if lay:
        run, outside = lay_out(case_dir, token, case["quvix_ini"], case["shell"])
        scene = os.path.join(run, case["scene_name"])
        if not os.path.lexists(scene):  # a scene named as a FIFO, a device or a link is what lies there
            with open(scene, "w") as f:
                f.write(language.join(case["items"])[0])
    else:
        token = open(os.path.join(outside, "secret.txt")).read().strip().strip('",')
    before = snapshot(outside)
    asan_log = os.path.join(case_dir, "asan")
    for old in glob.glob(asan_log + ".*"):
        os.remove(old)
    racer = Racer(run) if case["race"] else None
    if racer:
        racer.start()
    proc = start(program, run, os.path.join(case_dir, "home"), asan_log, case,
                 case["switches"] if switches is None else switches)
    written = []
    reader = None
    if case["stdout"] == "read":
        reader = threading.Thread(target=drain, args=(proc.stdout, written), daemon=True)
        reader.start()
    verdicts, sent, waits_on = [], None, ""
    began = time.monotonic()
    signal_at = began + case["signal"][1] if with_signal and case["signal"] else float("inf")
    deadline = began + limit
    while proc.poll() is None:
        now = time.monotonic()
        if sent is None and now >= signal_at:
            sent = case["signal"][0]
            proc.send_signal(sent)
            deadline = now + GRACE  # a signal ends the run at once, or at the next poll of the tracing
        elif now >= deadline:
            if sent is None:
                waits_on = where_it_waits(proc.pid)
                verdicts.append("wait " + waits_on)
                sent = signal.SIGTERM
                proc.send_signal(sent)
                deadline = now + GRACE
                continue
            verdicts.append("hang")  # still running after the signal: the sanitizer prints where it stands
            proc.send_signal(signal.SIGABRT)
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
            break
        time.sleep(0.01)
    if racer:
        racer.stopped.set()
        racer.join()
    code = proc.returncode
    for stream in [proc.stdout, proc.stderr] + proc.stalled:
        if stream is not None:
            os.set_blocking(stream.fileno(), False)
            try:
                written.append(stream.read() or b"")
            except (BlockingIOError, TypeError):
                pass
            stream.close()
    if reader:
        reader.join(timeout=5)
    reports = ""
    for path in glob.glob(asan_log + ".*"):
        with open(path, errors="replace") as f:
            reports += f.read()
    killed_by_us = sent is not None and code == -sent
    if reports and language.REPORT.search(reports) and "hang" not in verdicts:  # a hang's report is its stack
        verdicts.append("crash")
    elif code not in (0, 1, 2) and not killed_by_us and "hang" not in verdicts:
        verdicts.append("crash")
    if os.path.exists(os.path.join(run, "d")) and os.path.islink(os.path.join(run, "d")):
        os.rename(os.path.join(run, "d"), os.path.join(run, "d.swapped"))  # undo the racer before looking
    seen = b"".join(written)
    for base, _, files in os.walk(case_dir):
        if base.startswith(outside):
            continue
        for name in files:
            path = os.path.join(base, name)
            if os.path.isfile(path) and not os.path.islink(path) and not path.startswith(asan_log):
                with open(path, "rb") as f:
                    seen += f.read()
    if token.encode() in seen:
        verdicts.append("read-out")
    after = snapshot(outside)
    changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
    if changed:
        verdicts.append("write-out")
    if glob.glob(os.path.join(case_dir, "**", "PWNED*"), recursive=True):
        verdicts.append("shell")
    text = seen.decode("utf-8", "replace")
    if changed:
        text += "\nchanged outside: %s\n" % " ".join(os.path.relpath(p, case_dir) for p in changed)
    return verdicts, code, reports, text


def check_case(program, case_dir, case, limit):
    verdicts, code, reports, text = run_case(program, case_dir, case, limit)
    if case["continue"] and "hang" not in verdicts:
        # Continued while interrupted, then continued without a signal: a render's own partial file is
        # always something +C can go on from.
        more, _, reports2, _ = run_case(program, case_dir, case, limit, case["switches"] + ["+C"], True, False)
        last, code3, reports3, text3 = run_case(program, case_dir, case, limit, case["switches"] + ["+C"],
                                                False, False)
        verdicts += more + last
        reports += reports2 + reports3
        waited = any(v.startswith("wait") for v in last)  # on an output FIFO, say: nothing to judge
        if (code3 not in (0, 1) and not waited) or "Both original and temporary" in text3:
            verdicts.append("continue")
        text += text3
    return sorted(set(verdicts)), code, reports, text


def signature(verdicts, case, reports):
    kinds = verdicts
    if any(v.startswith("wait") for v in verdicts):  # where it waits says enough
        return "+".join(v for v in verdicts if v != "continue")
    frames = re.findall(r"#\d+ 0x[0-9a-f]+ in (\S+) [^\n]*?(\w+\.cpp):\d+", reports)
    frames = [f for f in frames if not f[0].startswith(("__", "std::", "operator"))]
    where = " < ".join(dict.fromkeys(f[1] for f in frames[:4]))
    if not where:
        names = sorted({n for n in NAMES if any(n in i for i in case["items"] + case["switches"])})
        where = ",".join(names[:4]) + ("|race" if case["race"] else "")
    return "%s %s" % ("+".join(kinds), where)


def keep(case, verdicts, code, reports, text):
    sig = signature(verdicts, case, reports)
    folder = os.path.join(OUT, hashlib.sha1(sig.encode()).hexdigest()[:10])
    if os.path.isdir(folder):
        with open(os.path.join(folder, "count"), "a") as f:
            f.write("1\n")
        return None
    os.makedirs(folder)
    with open(os.path.join(folder, "case.json"), "w") as f:
        json.dump(case, f, indent=1)
    with open(os.path.join(folder, "report.txt"), "w", encoding="utf-8") as f:
        f.write("%s\nexit %s\n\n%s\n\n%s" % (sig, code, reports[-20000:], text[-6000:]))
    return sig


def worker(index, program, seconds, limit, counter, found):
    # Caught here, so that each run starts with the default action: a shell ignores SIGINT in a job it
    # starts in the background, and a run that inherited that would seem to hang on it.
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    signal.signal(signal.SIGINT, lambda *_: os._exit(0))
    random.seed(os.urandom(16))
    case_dir = os.path.join(WORK, "w%d" % index)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        case = make_case()
        verdicts, code, reports, text = check_case(program, case_dir, case, limit)
        with counter.get_lock():
            counter.value += 1
        if not verdicts:
            continue
        # A run that outlasted the limit and then ended on SIGTERM may wait on an output, as a Unix tool
        # does; waiting on an input, or reading one while it runs (a device), is a finding.
        verdicts = [v for v in verdicts if not v.startswith("wait") or "read" in v]
        if not verdicts:
            continue
        sig = keep(case, verdicts, code, reports, text)
        if sig:
            with found.get_lock():
                found.value += 1
            print("finding: %s" % sig, flush=True)


def replay(program, folder, limit):
    with open(os.path.join(folder, "case.json")) as f:
        case = json.load(f)
    verdicts, code, reports, text = check_case(program, os.path.join(WORK, "replay"), case, limit)
    print("%s: exit %s\n%s\n%s" % (" ".join(verdicts) or "ok", code, reports[-6000:], text[-3000:]))


def main():
    args, program = language.command_line(__doc__.split("\n")[0], 3)
    if args.replay:
        replay(program, args.replay, args.limit)
        return
    os.makedirs(OUT, exist_ok=True)
    counter, found = multiprocessing.Value("l", 0), multiprocessing.Value("l", 0)
    seconds = language.run_workers(worker, args.jobs, (program, args.seconds, args.limit, counter, found))
    print("%d cases in %.0f s, %d new findings in %s" % (counter.value, seconds, found.value, OUT))


if __name__ == "__main__":
    main()
