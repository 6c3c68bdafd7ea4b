"""A stack of ten pages in the document feeder of SANE's test backend, copied
with one press of COPY to the PDF file printer at 150 dpi, against ten bare
scans of the same device and settings (`scanimage --batch` from the feeder).
The test device is slowed to a real feeder's pace (its read delay, about 1.5 s
a page), so that the scanning sets the time: what the copier adds beyond it
(printing each page, and the wait for the window's one-second timer between
jobs) should hide behind the next page's scan. The copier and the reference
take turns in one run. Also the peak memory of the first and the last page of
the stack: a stack must not grow page by page.

Usage: bench_stack.py DRIVER [benchmark options, ignored]
VEL_BENCH_QUICK=1 runs one stack at the test device's own speed, to prove the
benchmark works.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_copier import private_sane

GOAL_RATIO = 1.2         # stack / ten bare scans
GOAL_GROWTH_PER_PAGE_MIB = 0.5  # peak memory a page adds over the one before
PAGES = 10               # what the test backend's feeder holds
DELAY_US = 37000         # after each buffer: about 1.5 s a page at 150 dpi

SETTINGS = {
    "source": "Automatic Document Feeder",
    "mode": "Color",
    "resolution": "150",
    "test-picture": "Color pattern",
    "tl-x": "0", "tl-y": "0", "br-x": "200", "br-y": "200",
}


def settings(quick):
    s = dict(SETTINGS)
    if not quick:
        s.update({"read-delay": "1", "read-delay-duration": str(DELAY_US)})
    return s


def stack(driver, root, run, quick):
    """One press of COPY on a full feeder; the time of the stack and each page's line."""
    home = os.path.join(root, "home-%d" % run)
    os.makedirs(home)
    env = dict(os.environ)
    env.update({
        "VELMORA_PREFIX": os.path.join(root, "prefix-%d" % run),
        "HOME": home,
        "CUPS_SERVER": "127.0.0.1:9",  # no print system: the PDF file printer
        "VELMORA_TWAIN_SELECT": "test:0",
        "VEL_DRIVER_SETTINGS": ";".join("%s=%s" % kv for kv in settings(quick).items()),
    })
    env.pop("XDG_CONFIG_HOME", None)
    out = subprocess.run([driver, "stack", "1"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, timeout=600).stdout
    pages = [dict(re.findall(r"(\w+)=(\S+)", l)) for l in out.splitlines() if l.startswith("page=")]
    printed = [l for l in out.splitlines() if l.startswith("printed=")]
    m = re.search(r"^stack_ms=(\S+)", out, re.M)
    if not m or len(pages) != PAGES or len(printed) != PAGES:
        raise SystemExit("the copier did not copy the stack (%d pages scanned, %d printed):\n%s"
                         % (len(pages), len(printed), out[-3000:]))
    return float(m.group(1)), pages


def bare_scans(root, quick):
    """The ten pages of a full feeder with scanimage, as fast as the device gives them."""
    out = os.path.join(root, "bare")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    s = settings(quick)
    command = ["scanimage", "-d", "test:0", "--source", s["source"], "--mode", s["mode"],
               "--resolution", s["resolution"], "--test-picture", s["test-picture"],
               "-l", "0", "-t", "0", "-x", "200", "-y", "200", "--format=pnm",
               "--batch=" + os.path.join(out, "page%d.pnm"), "--batch-count=%d" % PAGES]
    if not quick:
        command += ["--read-delay=yes", "--read-delay-duration=%d" % DELAY_US]
    start = time.monotonic()
    # scanimage can wedge at its exit on the test backend's reader thread:
    # the pages are what counts, so it gets a bound and is then let go.
    try:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    ms = (time.monotonic() - start) * 1000.0
    if len([f for f in os.listdir(out) if f.endswith(".pnm")]) != PAGES:
        return None
    return ms


def main():
    driver = sys.argv[1]
    quick = os.environ.get("VEL_BENCH_QUICK") == "1"
    root = tempfile.mkdtemp(prefix="velmora-bench-stack-")
    try:
        os.environ["SANE_CONFIG_DIR"] = private_sane(root)
        rounds = 1 if quick else 3
        ours, reference, runs = [], [], []
        for r in range(rounds):
            ms, pages = stack(driver, root, r, quick)
            ours.append(ms)
            runs.append(pages)
            if shutil.which("scanimage"):
                bare = bare_scans(root, quick)
                if bare is not None:
                    reference.append(bare)
        stack_ms = statistics.median(ours)
        label = "a %d-page stack at 150 dpi%s" % (PAGES, "" if quick else " (read delay %d us)" % DELAY_US)
        if reference:
            bare_ms = statistics.median(reference)
            goal = "report: " if quick else ""
            print("%sstack against %d bare scans, %s: %.0f ms vs %.0f ms = %.2f times%s"
                  % (goal, PAGES, label, stack_ms, bare_ms, stack_ms / bare_ms,
                     "" if quick else " (goal <= %.1f)" % GOAL_RATIO))
        else:
            print("report: %s took %.0f ms; no scanimage to compare" % (label, stack_ms))
        # Peak memory page by page, in the run with the median time. The first
        # page's figure is taken before anything printed, the second's while
        # the second page's bitmap is first made; from the third page on every
        # page does the same work in the same two bitmaps, so the growth from
        # there on is what a stack adds per page.
        pages = runs[ours.index(stack_ms)] if stack_ms in ours else runs[0]
        peaks = [int(p["peak_kb"]) / 1024.0 for p in pages]
        per_page = (peaks[-1] - peaks[2]) / (len(peaks) - 3)
        print("peak memory growth per page over the stack, page 3 to page %d: %.2f MiB (goal <= %.1f)"
              % (len(peaks), per_page, GOAL_GROWTH_PER_PAGE_MIB))
        print("report: peak memory of the first page %.1f MiB, the second %.1f MiB, the third %.1f MiB, "
              "the last %.1f MiB, any page %.1f MiB" % (peaks[0], peaks[1], peaks[2], peaks[-1], max(peaks)))
        sys.stdout.flush()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
