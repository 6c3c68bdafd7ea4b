#!/usr/bin/env python3
"""The copier's window as a screen reader reads it over AT-SPI.

Runs the real program under its own Xvfb with Qt's accessibility bridge on,
inside the session bus that dbus-run-session gives this script (the
accessibility bus is started from it on demand), and checks the names, roles
and states of the controls, that a button can be pressed through AT-SPI, and
that the scale display announces its new value.

    dbus-run-session -- python3 test_accessibility.py PATH/TO/velmora-copier
"""
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("test_accessibility: python3-pyatspi is missing (scripts/packages lists it)")
    sys.exit(1)

PROGRAM = sys.argv[1]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        display = f.readline().strip()
    if not display:
        sys.exit("test_accessibility: Xvfb did not start")
    return xvfb, ":" + display


def find_app(pid, seconds=20):
    seen = set()
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            seen.add(app.name)
            try:
                if app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    print("applications on the bus:", sorted(seen))
    return None


def walk(node, out):
    out.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, out)
    return out


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def main():
    xvfb, display = start_xvfb()
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "NO_AT_BRIDGE": "0",
    })
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())
    os.environ["DISPLAY"] = display
    # A fresh prefix: the scale starts at 100.
    prefix = env.get("VELMORA_PREFIX")
    if prefix:
        subprocess.run(["rm", "-rf", prefix], check=False)
    copier = subprocess.Popen([PROGRAM], env=env)
    try:
        check(copier)
    finally:
        copier.terminate()
        try:
            copier.wait(10)
        except subprocess.TimeoutExpired:
            copier.kill()
        xvfb.terminate()
        xvfb.wait()
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("accessibility: names, roles and states as a screen reader reads them")


def check(copier):
    app = find_app(copier.pid)
    if app is None:
        fail("the copier did not show up on the accessibility bus")
        return
    # The window with its controls.
    deadline = time.time() + 20
    nodes = []
    while time.time() < deadline:
        nodes = walk(app, [])
        if any(n.name == "Copy" for n in nodes):
            break
        time.sleep(0.2)
    by_name = {}
    for n in nodes:
        by_name.setdefault(n.name, []).append(n)

    def one(name, role):
        found = [n for n in by_name.get(name, []) if n.getRoleName() == role]
        if not found:
            fail("no %s named %r (found: %s)" % (role, name, ", ".join(describe(n) for n in by_name.get(name, [])) or "nothing"))
            return None
        return found[0]

    for name in ("Copy", "Quit", "Decrease scale", "Increase scale", "TWAIN Source ...", "Printer Settings ..."):
        one(name, "push button")
    for name in ("One page to one sheet", "Two pages on one sheet", "Portrait", "Landscape"):
        one(name, "radio button")
    for name in ("Scan Page 1", "Print Page 1", "Display Scanner GUI", "Save Copy to (Image) File"):
        one(name, "check box")
    one("Scale", "slider")
    spin = one("Number of Copies :", "spin button")
    if spin is not None:
        labels = [r for r in spin.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        if not labels:
            fail("the copies spin box has no labelled-by relation")
    display = one("Scale 100 percent", "filler") or (by_name.get("Scale 100 percent") or [None])[0]
    if display is None:
        fail("the scale display does not expose its value")

    # Every button and option has a name; no name shows a mnemonic's "&".
    for n in nodes:
        role = n.getRoleName()
        if role in ("push button", "check box", "radio button", "spin button", "slider") and not n.name:
            fail("a %s without a name" % role)
        if "&" in n.name:
            fail("%s shows the mnemonic marker" % describe(n))
    # The hidden page control's tab strip is not there.
    for n in nodes:
        if n.getRoleName() in ("page tab", "page tab list"):
            fail("the hidden tab strip is exposed: %s" % describe(n))
        if n.name in ("1 -> 1", "2 -> 1"):
            fail("a tab of the hidden strip is exposed: %s" % describe(n))
    # Tooltips as descriptions where they help.
    copy = one("Copy", "push button")
    if copy is not None and not copy.description:
        fail("COPY has no description")
    link = by_name.get("Visit our website : Documentation", [])
    if not link:
        fail("the web site link is not exposed")
    elif not link[0].getState().contains(pyatspi.STATE_FOCUSABLE):
        fail("the web site link cannot take the focus")

    # Pressing plus through AT-SPI steps the scale; the display says so.
    plus = one("Increase scale", "push button")
    if plus is not None:
        action = plus.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        index = names.index("Press") if "Press" in names else 0
        action.doAction(index)
        deadline = time.time() + 10
        while time.time() < deadline:
            if any(n.name == "Scale 101 percent" for n in walk(app, [])):
                break
            time.sleep(0.2)
        else:
            fail("after pressing plus the display does not say 'Scale 101 percent'")
    if copier.poll() is not None:
        fail("the copier ended early with status %s" % copier.returncode)


if __name__ == "__main__":
    main()
