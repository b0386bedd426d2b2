#!/usr/bin/env python3
"""Starts each tool on a virtual display under a real window manager and checks
that the window's frame, as the window manager drew it, stands at the centre
of the screen: half the screen less half the frame, each half truncated, as
the tools always placed their windows.
    centre_under_window_manager.py PROGRAM_FOLDER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = (1024, 768)


def start_virtual_display():
    """An Xvfb on a display number it picks itself, so a display another test
    or user holds is never taken; it tells the number once it accepts
    connections, or closes the pipe when it cannot start."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
         "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as told:
        number = told.readline().strip()
    if not number:
        server.wait()
        raise SystemExit("the virtual display did not start")
    return server, number


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return None


def frame_of(title, env):
    """The outer frame (x, y, width, height) of the mapped top-level window
    named title: its client area widened by the frame the window manager
    reports drawing around it (_NET_FRAME_EXTENTS)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                          text=True).stdout
    for window in re.findall(r"^\s+(0x[0-9a-f]+) \"" + re.escape(title) + r"\"", tree, re.M):
        info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True,
                              text=True).stdout
        if "IsViewable" not in info:
            continue
        numbers = [int(re.search(r"^\s+" + key + r":\s+(-?\d+)", info, re.M).group(1))
                   for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env=env,
                                 capture_output=True, text=True).stdout
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", extents)
        if not found:
            return None  # not framed yet
        left, right, top, bottom = (int(n) for n in found.groups())
        x, y, width, height = numbers
        return (x - left, y - top, width + left + right, height + top + bottom)
    return None


def main():
    program = sys.argv[1]
    work = tempfile.mkdtemp()
    children = []
    failures = []
    server, display = start_virtual_display()
    children.append(server)
    env = dict(os.environ, DISPLAY=f":{display}", QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    if "ASAN_OPTIONS" in env:
        # Qt's X11 keyboard library strndup()s a name that has no NUL within
        # the length given, as strndup allows; the strict string check takes
        # that read for an overflow before the window can open.
        env["ASAN_OPTIONS"] += " strict_string_checks=0"
    try:
        children.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        # A copy of the program folder, so the tools' MySet.ini is this test's.
        folder = os.path.join(work, "Dormivo")
        os.makedirs(folder)
        for tool in ("Safrendo", "Setvanta"):
            shutil.copy2(os.path.join(program, tool), folder)
        for sub in ("database", "log", "update"):
            os.makedirs(os.path.join(folder, sub))
        for tool, title in (("Setvanta", "数据库连接设置"),
                            ("Safrendo", "Qarvel软件数据库备份与恢复工具 - Dormivo管理系统")):
            run = subprocess.Popen([os.path.join(folder, tool)], env=env, cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                expected = None
                frame = None
                # The window manager frames the window and the tool moves it once
                # it knows the frame: wait until the frame stands still.
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline:
                    frame = frame_of(title, env)
                    if frame:
                        expected = (SCREEN[0] // 2 - frame[2] // 2, SCREEN[1] // 2 - frame[3] // 2)
                        if frame[:2] == expected:
                            break
                    time.sleep(0.2)
                if not frame:
                    failures.append(f"{tool}: no window")
                elif frame[2:] == (0, 0) or frame[:2] != expected:
                    failures.append(f"{tool}: frame {frame}, expected its corner at {expected}")
                else:
                    print(f"{tool}: frame {frame[2]}x{frame[3]} at {frame[0]},{frame[1]}")
            finally:
                run.kill()
                run.wait()
    finally:
        for child in reversed(children):
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
