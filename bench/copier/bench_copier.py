"""One copy from SANE's test backend (colour pattern over the whole 200 x 200 mm
bed) to the PDF file printer, against `scanimage | img2pdf` with the same device
and settings, at 300, 600 and 1200 dpi. The copier and the pipeline take turns
in one run: the copier's driver runs the pipeline after each of its copies.
Also the memory of a copy (peak and held above the idle process) divided by the
raw page (width x height x 3).

Usage: bench_copier.py DRIVER [benchmark options, ignored]
VEL_BENCH_QUICK=1 runs one small copy only, to prove the benchmark works;
VEL_BENCH_DPI=300,600 measures only those resolutions.
"""
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

GOAL_TIME = 0.7   # copy / (scanimage | img2pdf)
GOAL_PEAK = 3.0   # peak above idle / raw page
GOAL_HELD = 1.5   # held above idle after the copy / raw page
GOAL_GROWTH_MIB = 5.0  # memory growth over a long session, after its first copies
SETTLE = 10       # the first copies of a session, after which nothing more may grow


def private_sane(root):
    conf = os.path.join(root, "sane")
    os.makedirs(conf)
    with open(os.path.join(conf, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(conf, "test.conf"), "w") as f:
        f.write("number_of_devices 1\n")
    return conf


def pipeline(dpi, out):
    scan = ("scanimage -d test:0 --mode Color --resolution %d --test-picture 'Color pattern' "
            "-l 0 -t 0 -x 200 -y 200 --format=pnm" % dpi)
    return [scan + " > /dev/null", scan + " | img2pdf -o " + shlex.quote(out)]


def run(driver, root, dpi, copies, reference):
    env = dict(os.environ)
    home = os.path.join(root, "home-%d" % dpi)
    os.makedirs(home, exist_ok=True)
    env.update({
        "VELMORA_PREFIX": os.path.join(root, "prefix-%d" % dpi),
        "HOME": home,
        "CUPS_SERVER": "127.0.0.1:9",  # no print system: the PDF file printer
        "VELMORA_TWAIN_SELECT": "test:0",
        "VEL_DRIVER_WARMUP": "resolution=50;test-picture=Color pattern;tl-x=0;tl-y=0;br-x=20;br-y=20",
        "VEL_DRIVER_SETTINGS": "resolution=%d;test-picture=Color pattern" % dpi,
    })
    env.pop("XDG_CONFIG_HOME", None)
    if reference:
        env["VEL_DRIVER_BETWEEN"] = "\n".join(pipeline(dpi, os.path.join(root, "reference.pdf")))
    out = subprocess.run([driver, "copies", str(copies)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=900).stdout
    result = {"copies": [], "scan_only": [], "pipeline": []}
    for line in out.splitlines():
        if line.startswith("copy="):
            result["copies"].append({k: v for k, v in re.findall(r"(\w+)=(\S+)", line)})
        m = re.match(r"between=(\d+) ms=(\S+) rc=(\d+)", line)
        if m:
            if m.group(3) != "0":
                raise SystemExit("the reference pipeline failed at %d dpi" % dpi)
            (result["scan_only"] if m.group(1) == "0" else result["pipeline"]).append(float(m.group(2)))
    if len(result["copies"]) != copies:
        raise SystemExit("the copier did not make its copies at %d dpi:\n%s" % (dpi, out[-3000:]))
    return result


class print_stack:
    """The tests' private print server (cupsd with a queue on an IPP printer
    simulator), started for a session and stopped after it; its environment,
    or None when it cannot start here."""

    def __init__(self, root):
        here = os.path.dirname(os.path.abspath(__file__))
        self.script = os.path.join(here, "..", "..", "tests", "print", "fixtures", "print-stack.sh")
        self.folder = os.path.join(root, "print-stack")

    def __enter__(self):
        if not shutil.which("cupsd") or not shutil.which("ippeveprinter"):
            return None
        run = subprocess.run(["sh", self.script, "start", self.folder], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stdout)
            return None
        env = {}
        for line in run.stdout.splitlines():
            name, _, value = line.partition("=")
            if name in ("CUPS_SERVER", "DBUS_SYSTEM_BUS_ADDRESS"):
                env[name] = value
        return env

    def __exit__(self, *exc):
        subprocess.run(["sh", self.script, "stop", self.folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return False


def session(driver, root, copies, name, env_extra, documents):
    """A long session of copies in one copier: memory growth after the first
    copies, descriptors and threads, and what is left in temporary folders."""
    env = dict(os.environ)
    tmp = os.path.join(root, "tmp-" + name)
    home = os.path.join(root, "home-" + name)
    os.makedirs(tmp)
    os.makedirs(home)
    env.update({"VELMORA_PREFIX": os.path.join(root, "prefix-" + name), "HOME": home, "TMPDIR": tmp})
    env.pop("XDG_CONFIG_HOME", None)
    env.update(env_extra)
    out = subprocess.run([driver, "copies", str(copies)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=3600).stdout
    lines = [dict(re.findall(r"(\w+)=(\S+)", l)) for l in out.splitlines() if l.startswith("copy=")]
    if len(lines) != copies:
        raise SystemExit("the %s session did not make its copies:\n%s" % (name, out[-3000:]))
    settle = min(SETTLE, copies - 1)
    growth = (int(lines[-1]["held_kb"]) - int(lines[settle - 1]["held_kb"])) / 1024.0
    changes = sum(1 for l in lines[settle - 1:] if (l["fds"], l["threads"]) !=
                  (lines[settle - 1]["fds"], lines[settle - 1]["threads"]))
    left = os.listdir(tmp)
    if documents:
        folder = os.path.join(home, "Documents", "Velmora Copier")
        left += [f for f in os.listdir(folder) if f.startswith(".")] if os.path.isdir(folder) else []
    print("%d-copy session (%s): memory growth after the first %d copies %.2f MiB (goal <= %.0f)"
          % (copies, name, settle, growth, GOAL_GROWTH_MIB))
    print("%d-copy session (%s): copies whose descriptors or threads differ from copy %d: %d (goal <= 0)"
          % (copies, name, settle, changes))
    print("%d-copy session (%s): files left in temporary folders: %d (goal <= 0)" % (copies, name, len(left)))
    print("report: %d-copy session (%s): descriptors %s, threads %s, held above idle %s kB at the end"
          % (copies, name, lines[-1]["fds"], lines[-1]["threads"], lines[-1]["held_kb"]))
    sys.stdout.flush()


def main():
    driver = sys.argv[1]
    quick = os.environ.get("VEL_BENCH_QUICK") == "1"
    root = tempfile.mkdtemp(prefix="velmora-bench-copier-")
    try:
        os.environ["SANE_CONFIG_DIR"] = private_sane(root)
        have_reference = shutil.which("img2pdf") and shutil.which("scanimage")
        plan = [(75, 1)] if quick else [(300, 6), (600, 5), (1200, 3)]
        if os.environ.get("VEL_BENCH_DPI"):  # e.g. "300,600": only these
            wanted = [int(d) for d in os.environ["VEL_BENCH_DPI"].split(",")]
            plan = [(d, n) for d, n in plan if d in wanted]
        for dpi, copies in plan:
            r = run(driver, root, dpi, copies, have_reference and not quick)
            w, h = (int(v) for v in r["copies"][0]["page"].split("x"))
            raw = w * h * 3 / 1024.0
            # The first copy at a resolution pays for mapping its memory; the rest are the daily figure.
            steady = r["copies"][1:] or r["copies"]
            ours = statistics.median(float(c["ms"]) for c in steady)
            scan = statistics.median(float(c["scan_ms"]) for c in steady)
            cpu = statistics.median(float(c["cpu_ms"]) for c in steady)
            peak = max(int(c["peak_kb"]) for c in r["copies"]) / raw
            held = max(int(c["held_kb"]) for c in r["copies"]) / raw
            label = "%d dpi (%d x %d)" % (dpi, w, h)
            if r["pipeline"]:
                ref = statistics.median(r["pipeline"])
                alone = statistics.median(r["scan_only"])
                print("copy against scanimage | img2pdf at %s: %.0f ms vs %.0f ms = %.2f times (goal <= %.1f)"
                      % (label, ours, ref, ours / ref, GOAL_TIME))
                print("report: at %s the copier's time beyond its scan %.0f ms (scan to preview %.0f ms, "
                      "scanimage alone %.0f ms, copier CPU %.0f ms)" % (label, ours - scan, scan, alone, cpu))
            else:
                print("report: copy at %s %.0f ms (scan to preview %.0f ms, CPU %.0f ms); no img2pdf to compare"
                      % (label, ours, scan, cpu))
            # A small page only proves the benchmark runs: the process's own overhead outweighs it.
            goal = "report: " if quick else ""
            print("%speak memory of a copy above idle / raw page at %s: %.2f%s"
                  % (goal, label, peak, "" if quick else " (goal <= %.1f)" % GOAL_PEAK))
            print("%sheld memory after a copy above idle / raw page at %s: %.2f%s"
                  % (goal, label, held, "" if quick else " (goal <= %.1f)" % GOAL_HELD))
            sys.stdout.flush()
        if os.environ.get("VEL_BENCH_DPI"):
            return
        copies = 3 if quick else 200
        session(driver, root, copies, "virtual scanner to PDF file", {"CUPS_SERVER": "127.0.0.1:9"}, True)
        with print_stack(root) as stack:
            if stack is None:
                print("report: no private print server could be started; the SANE to print queue session was skipped")
            else:
                stack.update({"VELMORA_TWAIN_SELECT": "test:0",
                              "VEL_DRIVER_SETTINGS": "resolution=150;test-picture=Color pattern"})
                session(driver, root, copies, "SANE test scanner to a print queue", stack, False)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
