#!/usr/bin/python3
"""Drives vellmark.exe under Wine on an X display, as a user would.

Starts the program, types the demo mod's path into "Mod Path" (with "/"
between its components), presses "Start", dismisses the failure box of the
mod's broken mesh, right-clicks the first row, picks "Copy To Clipboard",
reads the clipboard from X and compares it with the first row's path. Then
it sends the window a close request, as a window manager's close button
does, and waits for the program to end. Screenshots go to the output folder.

    win32_window_smoke.py EXE MOD_DIR OUT_DIR

DISPLAY and the Wine variables come from the caller. Every wait is for a
condition, with a time limit; nothing waits for a fixed long time.
"""

import os
import subprocess
import sys
import time

from Xlib import X, display, protocol

MAIN_TITLE = r"^Vellmark 1\.0\.0$"
BOX_TITLE = r"^Vellmark$"

# Points in the window's client area, in pixels at 96 DPI (a new Wine
# prefix's DPI): the middle of "Mod Path", of "Start", and of the list's
# first row (below the tabs and the column headers).
MOD_PATH_AT = (200, 17)
SUB_PATH_AT = (150, 41)
START_AT = (452, 20)
FIRST_ROW_AT = (300, 106)


class Failure(Exception):
    pass


def run(*args, timeout=30, check=True):
    out = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    if check and out.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({out.returncode}): {out.stderr.strip()}")
    return out.stdout


def wait_for(what, condition, timeout, every=0.1):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(every)


def windows(title):
    """Visible top-level windows whose name matches title."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                         capture_output=True, text=True, timeout=10)
    return [int(w) for w in out.stdout.split()]


def windows_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True, timeout=10)
    return {int(w) for w in out.stdout.split()}


def click(window, at, button=1):
    run("xdotool", "mousemove", "--sync", "--window", str(window), str(at[0]), str(at[1]))
    run("xdotool", "click", str(button))


def screenshot(out_dir, name):
    path = os.path.join(out_dir, name)
    run("import", "-window", "root", path)
    print(f"screenshot {path}")


def close_request(window):
    """WM_DELETE_WINDOW, what a window manager sends for its close button."""
    d = display.Display()
    try:
        w = d.create_resource_object("window", window)
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        if delete not in (w.get_wm_protocols() or []):
            raise Failure("the window does not take WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        d.flush()
    finally:
        d.close()


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10)
    return out.stdout.decode("utf-8", "replace") if out.returncode == 0 else None


def smoke(exe, mod, out_dir, log):
    # The first row in scan order: the demo mod's first file, by name order.
    first = os.path.join(mod, "objects", "buildings", "house.staticmesh")
    if not os.path.isfile(first):
        raise Failure(f"{first} is missing: the demo mod changed?")
    typed_root = "Z:" + mod  # the mod root with "/" between its components
    want = "Z:" + first.replace("/", "\\")

    # Something on the clipboard already, so a copy that never happens shows.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=b"(nothing copied)",
                   timeout=10, check=True)

    app = subprocess.Popen(["wine", exe], stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        main = wait_for("the main window", lambda: windows(MAIN_TITLE), 120)[0]
        print(f"main window {main:#x}")
        time.sleep(1.0)  # painting is asynchronous: a moment for the first paint
        screenshot(out_dir, "01-opened.png")

        # "Mod Path": replace the proposed root by the demo mod's.
        # The window remembers its inputs: an earlier session's Sub Path goes.
        click(main, SUB_PATH_AT)
        run("xdotool", "key", "--clearmodifiers", "End", "shift+Home", "BackSpace")
        click(main, MOD_PATH_AT)
        run("xdotool", "key", "--clearmodifiers", "End", "shift+Home", "BackSpace")
        run("xdotool", "type", "--delay", "15", typed_root)
        click(main, START_AT)

        # The broken mesh's failure box; Esc closes it. Wine may take a few
        # seconds to give the box the key: another Esc sent meanwhile would
        # reach the main window and stop the scan, so each waits long.
        box = wait_for("the failure box", lambda: windows(BOX_TITLE), 60)[0]
        time.sleep(0.5)
        screenshot(out_dir, "02-failure-box.png")
        for _ in range(8):
            if box not in windows(BOX_TITLE):
                break
            run("xdotool", "windowfocus", "--sync", str(box), check=False)
            run("xdotool", "key", "Escape", check=False)
            try:
                wait_for("the box to go", lambda: box not in windows(BOX_TITLE), 6)
            except Failure:
                pass
        else:
            raise Failure("the failure box does not go away")

        # The first row's context menu: a window of the program's own.
        before = windows_of(app.pid)
        for attempt in range(3):
            click(main, FIRST_ROW_AT, button=3)
            try:
                menu = wait_for("the context menu", lambda: windows_of(app.pid) - before - {main}, 5)
                break
            except Failure:
                if attempt == 2:
                    raise
        time.sleep(0.3)
        screenshot(out_dir, "03-context-menu.png")
        # "Copy To Clipboard" is the third entry: Down from none selected reaches the first.
        run("xdotool", "key", "Down", "Down", "Down", "Return")  # the third entry
        wait_for("the menu to close", lambda: not (windows_of(app.pid) & menu), 10)
        got = wait_for("the path on the clipboard", lambda: (c := clipboard()) != "(nothing copied)" and c, 10)
        screenshot(out_dir, "04-copied.png")
        if got != want:
            raise Failure(f"clipboard holds {got!r}, expected {want!r}")
        print(f"ok clipboard: {got}")

        # A close request. One during a scan only stops it; the next closes.
        for attempt in range(3):
            close_request(main)
            try:
                app.wait(timeout=15)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise Failure("the program did not end after three close requests")
        if app.returncode != 0:
            raise Failure(f"the program ended with exit code {app.returncode}")
        if windows(MAIN_TITLE):
            raise Failure("the window is still there")
        print("ok the close request ended the program")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    exe, mod, out_dir = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "wine.log"), "wb") as log:
        try:
            smoke(exe, mod, out_dir, log)
        except (Failure, subprocess.TimeoutExpired) as e:
            try:
                screenshot(out_dir, "failure.png")
            except Exception:
                pass
            sys.exit(f"FAIL {e}")
    print("Win32 window smoke test passed.")


if __name__ == "__main__":
    main()
