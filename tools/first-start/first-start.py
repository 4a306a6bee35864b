#!/usr/bin/env python3
"""A first start of marlix as a new user meets it, under Xvfb, with and without a window manager.

For each screen size and each of "wm" (openbox) and "no-wm": a fresh HOME and XDG_RUNTIME_DIR, the
program started with what scripts/run hands it on a first start (scripts/first-start), then, once
its start-up has offered (or not offered) the account window and the windows have stopped moving,
the geometry of every visible top-level window read from the X server. A window in front of the
chart window that meets its menu bar and toolbar band is a fault, and so are a chart window of which
the windows in front leave less than 60 % in sight, a window half hidden behind the chart window
(behind it, meeting it, not wholly within it) and two windows in front that meet. A screenshot of
the screen goes to docs/images/first-start-<size>-<wm|no-wm>.png.

  tools/first-start/first-start.py [--marlix build/release/marlix] [--sizes 1366x768,1600x1000,1920x1080]
                                    [--wm both|wm|no-wm] [--images docs/images]

The band's height (menu bar and toolbar) is the one the program placed its windows by: it logs it
(marlix.platform debug). Its top is checked against the chart window's frame as X has it.
Exit status 1 when any run found a covered band or did not settle.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SETTLE_LIMIT_S = 180


def wait_for(what, condition, limit_s):
    """Polls `condition` until it answers something true; raises when `limit_s` passes."""
    end = time.monotonic() + limit_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(what)
        time.sleep(0.1)


def x(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True).stdout


def start_xvfb(size, env):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    env["DISPLAY"] = ":" + number.decode().strip()
    return xvfb


def client_windows(env):
    """Visible top-level client windows: (id, name)."""
    ids = x(env, "xdotool", "search", "--onlyvisible", "--name", ".").split()
    found = []
    for wid in ids:
        info = x(env, "xwininfo", "-id", wid)
        if "Map State: IsViewable" not in info:
            continue
        name = x(env, "xdotool", "getwindowname", wid).strip()
        found.append((int(wid), name))
    return found


def geometry(env, wid):
    """The client's absolute rect and its frame (with the window manager's decoration)."""
    info = x(env, "xwininfo", "-id", str(wid))
    def field(label):
        return int(re.search(label + r":\s+(-?\d+)", info).group(1))
    cx, cy, w, h = field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")
    extents = x(env, "xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
    m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", extents)
    left, right, top, bottom = (int(v) for v in m.groups()) if m else (0, 0, 0, 0)
    return (cx, cy, w, h), (cx - left, cy - top, w + left + right, h + top + bottom)


def stacking(env):
    """Client ids from the bottom of the stack to the top."""
    listed = x(env, "xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    if "window id" in listed:
        return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", listed)]
    tree = x(env, "xwininfo", "-root", "-children")
    # xwininfo lists the root's children top-most first.
    return [int(v, 16) for v in reversed(re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M))]


def is_chart(name):
    """The chart window's title: "Chart - Soundings: ..." (or the program's name before it has one)."""
    return re.match(r"^(Chart( - |$)|Marlix$)", name) is not None


def meets(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def contains(a, b):
    """Whether rect `a` holds all of rect `b`."""
    return a[0] <= b[0] and a[1] <= b[1] and b[0] + b[2] <= a[0] + a[2] and b[1] + b[3] <= a[1] + a[3]


def uncovered_share(frame, over):
    """The share of `frame` (x, y, w, h) that none of the rects `over` covers."""
    x0, y0, x1, y1 = frame[0], frame[1], frame[0] + frame[2], frame[1] + frame[3]
    clipped = [(max(x0, r[0]), max(y0, r[1]), min(x1, r[0] + r[2]), min(y1, r[1] + r[3])) for r in over]
    clipped = [c for c in clipped if c[0] < c[2] and c[1] < c[3]]
    xs = sorted({x0, x1} | {c[0] for c in clipped} | {c[2] for c in clipped})
    ys = sorted({y0, y1} | {c[1] for c in clipped} | {c[3] for c in clipped})
    covered = 0
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            cx, cy = xs[i], ys[j]
            if any(c[0] <= cx < c[2] and c[1] <= cy < c[3] for c in clipped):
                covered += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j])
    return 1 - covered / float(frame[2] * frame[3])


def one_run(marlix, size, wm, images):
    home, runtime = tempfile.mkdtemp(prefix="first-start-home."), tempfile.mkdtemp(prefix="first-start-rt.")
    os.chmod(runtime, 0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
               QT_LOGGING_RULES="marlix.platform.debug=true", MARLIX_STARTUP_TRACE=os.path.join(home, "trace.txt"),
               ASAN_OPTIONS="detect_leaks=0")
    procs = []
    label = f"{size}-{'wm' if wm else 'no-wm'}"
    try:
        procs.append(start_xvfb(size, env))
        if wm:
            procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for("openbox", lambda: "window id" in x(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), 30)
        args = subprocess.run(["bash", "-c", '. "$1/scripts/first-start"; args=(); first_start_args "$1"; '
                               'printf "%s\\0" "${args[@]}"', "-", REPO], env=env, capture_output=True, check=True)
        args = [a for a in args.stdout.decode().split("\0") if a]
        log = open(os.path.join(home, "marlix.log"), "w")
        procs.append(subprocess.Popen([marlix] + args, env=env, stdout=log, stderr=subprocess.STDOUT))
        trace = os.path.join(home, "trace.txt")

        def offered():
            text = open(trace).read() if os.path.exists(trace) else ""
            return "account offered" in text or "account not offered" in text
        wait_for("the account offer", offered, SETTLE_LIMIT_S)
        last = [None, 0]

        def settled():
            seen = sorted((wid, name, geometry(env, wid)[1]) for wid, name in client_windows(env))
            names = [n for _, n, _ in seen]
            chart = any(is_chart(n) for n in names)
            if seen == last[0] and chart and "Chart Settings" in names:
                last[1] += 1
            else:
                last[0], last[1] = seen, 0
            return seen if last[1] >= 10 else None
        windows = wait_for("windows at rest", settled, SETTLE_LIMIT_S)
        shot = os.path.join(images, f"first-start-{label}.png")
        subprocess.run(["import", "-window", "root", shot], env=env, check=True)

        chart = next(w for w in windows if is_chart(w[1]))
        client, frame = geometry(env, chart[0])
        placed = re.findall(r"in sight (-?\d+),(-?\d+) (\d+)x(\d+)", open(os.path.join(home, "marlix.log")).read())
        if placed:
            band = tuple(int(v) for v in placed[-1])
            estimated = ""
        else:
            band = (frame[0], frame[1], frame[2], client[1] - frame[1] + 70)
            estimated = " (estimated)"
        order = stacking(env)
        faults = []
        if band[1] != frame[1]:
            faults.append(f"the band's top {band[1]} is not the chart frame's top {frame[1]}")
        print(f"{label}: chart window \"{chart[1]}\" frame {frame}, band {band}{estimated}")
        in_front, in_front_named = [], []
        for wid, name, other in windows:
            if wid == chart[0]:
                continue
            above = wid in order and chart[0] in order and order.index(wid) > order.index(chart[0])
            covers = meets(other, band)
            half_hidden = not above and meets(other, frame) and not contains(frame, other)
            state = "covers the band" if covers and above else ("behind, meets the band" if covers else "clear")
            print(f"  {name!r:40} frame {other} {'above' if above else 'below'} the chart window: {state}")
            if covers and above:
                faults.append(f"{name} covers the chart window's menus or toolbar")
            if half_hidden:
                faults.append(f"{name} lies half hidden behind the chart window")
            if above:
                for other_name, earlier in in_front_named:
                    if meets(other, earlier):
                        faults.append(f"{name} and {other_name} meet in front of the chart window")
                in_front.append(other)
                in_front_named.append((name, other))
        share = uncovered_share(frame, in_front)
        print(f"  the chart window {100 * share:.1f} % uncovered")
        if share < 0.6:
            faults.append(f"only {100 * share:.1f} % of the chart window is uncovered (60 % at least)")
        if not (0 <= frame[0] and 0 <= frame[1]):
            faults.append("the chart window is not wholly on the screen")
        print(f"  screenshot {os.path.relpath(shot, REPO)}")
        for f in faults:
            print(f"  FAULT: {f}")
        return not faults
    except TimeoutError as e:
        print(f"{label}: FAULT: no {e} within {SETTLE_LIMIT_S} s")
        return False
    finally:
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--marlix", default=os.path.join(REPO, "build", "release", "marlix"))
    parser.add_argument("--sizes", default="1366x768,1600x1000,1920x1080")
    parser.add_argument("--wm", choices=["both", "wm", "no-wm"], default="both")
    parser.add_argument("--images", default=os.path.join(REPO, "docs", "images"))
    a = parser.parse_args()
    os.makedirs(a.images, exist_ok=True)
    ok = True
    for size in a.sizes.split(","):
        for wm in ([True, False] if a.wm == "both" else [a.wm == "wm"]):
            ok = one_run(os.path.abspath(a.marlix), size, wm, a.images) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
