#!/usr/bin/env python3
"""Whole batch conversion against the floor (inflating the worksheet and shared strings).

For every size: generate (cached) a price list, then run alternately, three times each,
the batch conversion (read, convert, save with archive) and the floor (`unzip -p` of the two
parts to /dev/null), and print the medians, the ratio, peak memory and rows per second; and
the same figures for xlsx2csv where it is installed. Then the split of our time into reading,
converting and saving (bench_pipeline), and one run in the main window (bench_window_run) with
its time against the batch's. Beside each workbook lies the same list as CSV: its batch
conversion is timed too (same repeats, alternating), its data files must equal the workbook's,
and its row gives time and peak memory against the workbook's. The same holds for the same list as
an OpenDocument spreadsheet (.ods), read by our own .ods reader; and a list of 65,535 rows (all that
an .xls holds below its heading) as .xlsx and as .xls saved by LibreOffice (cached beside it):
both conversions timed alternately, with peak memory, and their data files compared. Then the
start: a one-row list converted and `--version` answered, alternately (ZZ_BENCH_START_REPEAT
times, 0 leaves it out), their medians and the shared libraries a batch loads. Last, once, the
long-text workbook (bench/gen_longtext.py: rows sharing one 32,767-character text, a small
workbook and an article file of gigabytes): its time, peak memory and exit status.
"""
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CACHE = os.path.join(ROOT, "bench", "cache")
BUILD = os.environ.get("ZZ_BUILD_DIR", os.path.join(ROOT, "build"))
EXE = os.path.join(BUILD, "src", "zurezere")
PIPELINE = os.path.join(BUILD, "bench", "bench_pipeline")
WINDOW = os.path.join(BUILD, "bench", "bench_window_run")
SIZES = [int(s) for s in os.environ.get("ZZ_BENCH_SIZES", "10000,100000,1000000").split(",")]
REPEAT = int(os.environ.get("ZZ_BENCH_REPEAT", "3"))
XLS_ROWS = int(os.environ.get("ZZ_BENCH_XLS_ROWS", "65535"))  # 0: no .xls row
START_REPEAT = int(os.environ.get("ZZ_BENCH_START_REPEAT", "30"))  # 0: no start row
# Rows of the long-text workbook (all sharing one 32,767-character text); 0: no such row.
LONGTEXT_ROWS = int(os.environ.get("ZZ_BENCH_LONGTEXT_ROWS", "100000"))
LONGTEXT_PEAK_GOAL = 1 << 30


def workbook(rows):
    """The cached workbook of `rows` rows and the same list as CSV and as .ods."""
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, f"pricelist-{rows}.xlsx")
    text = os.path.join(CACHE, f"pricelist-{rows}.csv")
    ods = os.path.join(CACHE, f"pricelist-{rows}.ods")
    if not all(os.path.exists(p) for p in (path, text, ods)):
        print(f"generating {path}, {text} and {ods} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_pricelist.py"), str(rows), path, text,
                        ods], check=True)
    return path, text, ods


DATA_FILES = ["ZUREZERE.001", "ZUREZERE.WRG", "ZUREZERE.RAB", "DATPREIS.001"]


def xls_form(path):
    """The workbook saved as .xls by LibreOffice, cached beside it; None without LibreOffice."""
    xls = os.path.splitext(path)[0] + ".xls"
    if os.path.exists(xls):
        return xls
    soffice = shutil.which("soffice")
    if not soffice:
        return None
    print(f"saving {path} as {xls} with LibreOffice ...", flush=True)
    profile = tempfile.mkdtemp(prefix="zz-bench-soffice-")
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                    "--convert-to", "xls", "--outdir", os.path.dirname(xls), path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(profile, ignore_errors=True)
    return xls if os.path.exists(xls) else None


def xls_row(env):
    """Time and peak memory of the .xls form of a list against its .xlsx form."""
    if XLS_ROWS <= 0:
        return None
    wb, _, _ = workbook(XLS_ROWS)
    xls = xls_form(wb)
    if not xls:
        print("no .xls row: LibreOffice (soffice) is not installed to save the list as .xls")
        return None
    outs = [tempfile.mkdtemp(prefix="zz-bench-xlsx-out-"), tempfile.mkdtemp(prefix="zz-bench-xls-out-")]
    times, peaks = [[], []], [[], []]
    for _ in range(REPEAT):
        for i, path in enumerate([wb, xls]):
            t, peak, rc = timed([EXE, f"InFile={path}", f"OutDir={outs[i]}"], env)
            if rc != 0:
                sys.exit(f"conversion of {path} failed with status {rc}")
            times[i].append(t)
            peaks[i].append(peak)
    row = {"rows": XLS_ROWS, "xlsx": statistics.median(times[0]), "xls": statistics.median(times[1]),
           "xlsx_mib": max(peaks[0]) / 1024, "xls_mib": max(peaks[1]) / 1024,
           "same": same_data_files(outs[0], outs[1]), "bytes": (os.path.getsize(wb), os.path.getsize(xls))}
    for out in outs:
        shutil.rmtree(out, ignore_errors=True)
    return row


def start_row(env):
    """A small list's start: a one-row list converted and `--version`, alternately, their
    medians in seconds, and how many shared libraries the batch loads (glibc's LD_DEBUG)."""
    if START_REPEAT <= 0:
        return None
    wb, _, _ = workbook(1)
    out = tempfile.mkdtemp(prefix="zz-bench-start-out-")
    batch = dict(env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        batch.pop(name, None)
    convert, version = [], []
    for _ in range(START_REPEAT):
        for times, cmd in ((convert, [EXE, f"InFile={wb}", f"OutDir={out}"]), (version, [EXE, "--version"])):
            start = time.perf_counter()
            rc = subprocess.run(cmd, env=batch, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
            times.append(time.perf_counter() - start)
            if rc != 0:
                sys.exit(f"{' '.join(cmd)} failed with status {rc}")
    libraries = None
    with tempfile.TemporaryDirectory(prefix="zz-bench-ld-") as ld:
        subprocess.run([EXE, f"InFile={wb}", f"OutDir={out}"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(batch, LD_DEBUG="libs", LD_DEBUG_OUTPUT=os.path.join(ld, "ld")))
        names = set()
        for name in os.listdir(ld):
            with open(os.path.join(ld, name), errors="replace") as text:
                names |= set(re.findall(r"calling init: (\S+)", text.read()))
        if names:
            libraries = len(names)
    shutil.rmtree(out, ignore_errors=True)
    return {"convert": statistics.median(convert), "version": statistics.median(version), "libraries": libraries}
def longtext_row(env):
    """Time, peak memory and article file of the long-text workbook (bench/gen_longtext.py)."""
    if LONGTEXT_ROWS <= 0:
        return None
    os.makedirs(CACHE, exist_ok=True)
    path = os.path.join(CACHE, f"longtext-{LONGTEXT_ROWS}.xlsx")
    if not os.path.exists(path):
        print(f"generating {path} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_longtext.py"), str(LONGTEXT_ROWS), path],
                       check=True)
    out = tempfile.mkdtemp(prefix="zz-bench-longtext-out-")
    t, peak, rc = timed([EXE, f"InFile={path}", f"OutDir={out}"], env)
    data = os.path.join(out, "ZUREZERE.001")
    size = os.path.getsize(data) if os.path.exists(data) else 0
    shutil.rmtree(out, ignore_errors=True)
    return {"rows": LONGTEXT_ROWS, "s": t, "peak_mib": peak / 1024, "status": rc, "data": size,
            "book": os.path.getsize(path)}


def same_data_files(a, b):
    """The data files of two output folders are equal (the header lines carry the same day)."""
    return all(filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False) for n in DATA_FILES)


def sheet_parts(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
    parts = [n for n in names if n.startswith("xl/worksheets/") and n.endswith(".xml")][:1]
    parts += [n for n in names if n == "xl/sharedStrings.xml"]
    return parts


def timed(cmd, env=None):
    """Runs cmd under /usr/bin/time -v; returns (seconds, peak KiB, returncode)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as tf:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-v", "-o", tf.name] + cmd, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        peak = 0
        for line in tf.read().splitlines():
            if "Maximum resident set size" in line:
                peak = int(line.split(":")[1])
        if proc.returncode not in (0,):
            sys.stderr.write(proc.stderr.decode(errors="replace")[-2000:])
        return elapsed, peak, proc.returncode


def window_run(wb, env, batch, split):
    """One run in the main window; its summary line with the ratio to the batch median.

    The batch figure is the whole process: reading, converting and saving with the archive. So
    the window's run and its save are added before dividing. Where the split is known, the run
    alone is also set against the batch's reading and converting."""
    if not os.path.exists(WINDOW):
        return ""
    proc = subprocess.run([WINDOW, wb], env=env, capture_output=True, text=True)
    lines = [l for l in proc.stdout.splitlines() if l.startswith("window run ")]
    if proc.returncode != 0 or not lines:
        sys.stderr.write(proc.stdout[-2000:] + proc.stderr[-2000:])
        return f"failed with status {proc.returncode}"
    summary = lines[-1]
    m = re.search(r"window run ([0-9.]+) s, save ([0-9.]+) s", summary)
    if not m or not batch:
        return summary
    run, save = float(m.group(1)), float(m.group(2))
    text = (f"{summary}, ratio to batch {(run + save) / batch:.3f}"
            " (run + save against the batch, both with saving)")
    s = re.search(r"read ([0-9.]+) s, convert ([0-9.]+) s", split)
    if s and float(s.group(1)) + float(s.group(2)) > 0:
        text += f", run alone against read + convert {run / (float(s.group(1)) + float(s.group(2))):.2f}"
    return text


def main():
    if not os.path.exists(EXE):
        sys.exit(f"{EXE} is missing: run scripts/setup first")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    config_home = tempfile.mkdtemp(prefix="zz-bench-config-")
    env["XDG_CONFIG_HOME"] = config_home
    rows_out = []
    for rows in SIZES:
        wb, text, ods = workbook(rows)
        out = tempfile.mkdtemp(prefix="zz-bench-out-")
        text_out = tempfile.mkdtemp(prefix="zz-bench-csv-out-")
        ods_out = tempfile.mkdtemp(prefix="zz-bench-ods-out-")
        ods_times, ods_peaks = [], []
        parts = sheet_parts(wb)
        ours, floor, peer = [], [], []
        peaks = []
        text_times, text_peaks = [], []
        for _ in range(REPEAT):
            t, peak, rc = timed([EXE, f"InFile={wb}", f"OutDir={out}"], env)
            if rc != 0:
                sys.exit(f"conversion of {wb} failed with status {rc}")
            ours.append(t)
            peaks.append(peak)
            t, peak, rc = timed([EXE, f"InFile={text}", f"OutDir={text_out}"], env)
            if rc != 0:
                sys.exit(f"conversion of {text} failed with status {rc}")
            text_times.append(t)
            text_peaks.append(peak)
            t, peak, rc = timed([EXE, f"InFile={ods}", f"OutDir={ods_out}"], env)
            if rc != 0:
                sys.exit(f"conversion of {ods} failed with status {rc}")
            ods_times.append(t)
            ods_peaks.append(peak)
            t, _, _ = timed(["sh", "-c", 'unzip -p "$0" "$@" > /dev/null', wb] + parts)
            floor.append(t)
            if shutil.which("xlsx2csv"):
                t, ppeak, _ = timed(["xlsx2csv", wb, "/dev/null"])
                peer.append((t, ppeak))
        med = statistics.median(ours)
        fmed = statistics.median(floor)
        line = {
            "rows": rows, "ours": med, "floor": fmed, "ratio": med / fmed if fmed else float("nan"),
            "peak_mib": max(peaks) / 1024, "rows_s": rows / med,
        }
        if peer:
            line["peer"] = statistics.median(p[0] for p in peer)
            line["peer_peak_mib"] = max(p[1] for p in peer) / 1024
        tmed = statistics.median(text_times)
        line["csv"] = tmed
        line["csv_peak_mib"] = max(text_peaks) / 1024
        line["csv_same"] = same_data_files(out, text_out)
        shutil.rmtree(text_out, ignore_errors=True)
        line["ods"] = statistics.median(ods_times)
        line["ods_peak_mib"] = max(ods_peaks) / 1024
        line["ods_same"] = same_data_files(out, ods_out)
        shutil.rmtree(ods_out, ignore_errors=True)
        rows_out.append(line)
        split = ""
        if os.path.exists(PIPELINE):
            proc = subprocess.run([PIPELINE, wb, out], env=env, capture_output=True, text=True)
            split = proc.stdout.strip()
        line["split"] = split
        line["window"] = window_run(wb, env, med, split)
        shutil.rmtree(out, ignore_errors=True)
    print()
    print(f"{'rows':>9} {'conversion s':>13} {'floor s':>8} {'ratio':>6} {'peak MiB':>9} {'rows/s':>10}"
          f" {'xlsx2csv s':>11} {'xlsx2csv MiB':>13}")
    for r in rows_out:
        peer = f"{r['peer']:11.2f} {r['peer_peak_mib']:13.0f}" if "peer" in r else f"{'-':>11} {'-':>13}"
        print(f"{r['rows']:>9} {r['ours']:13.2f} {r['floor']:8.2f} {r['ratio']:6.2f} {r['peak_mib']:9.0f}"
              f" {r['rows_s']:10.0f} {peer}")
    print()
    print(f"{'rows':>9} {'CSV s':>8} {'workbook s':>11} {'ratio':>6} {'CSV MiB':>8} {'workbook MiB':>13}"
          f" {'CSV rows/s':>11}  same files")
    for r in rows_out:
        print(f"{r['rows']:>9} {r['csv']:8.2f} {r['ours']:11.2f} {r['csv'] / r['ours']:6.2f}"
              f" {r['csv_peak_mib']:8.0f} {r['peak_mib']:13.0f} {r['rows'] / r['csv']:11.0f}"
              f"  {'yes' if r['csv_same'] else 'NO'}")
    print()
    print(f"{'rows':>9} {'.ods s':>8} {'workbook s':>11} {'ratio':>6} {'.ods MiB':>9} {'workbook MiB':>13}"
          f" {'.ods rows/s':>12}  same files")
    for r in rows_out:
        print(f"{r['rows']:>9} {r['ods']:8.2f} {r['ours']:11.2f} {r['ods'] / r['ours']:6.2f}"
              f" {r['ods_peak_mib']:9.0f} {r['peak_mib']:13.0f} {r['rows'] / r['ods']:12.0f}"
              f"  {'yes' if r['ods_same'] else 'NO'}")
    for r in rows_out:
        if r["split"]:
            print(f"split {r['rows']:>9}: {r['split']}")
    for r in rows_out:
        if r["window"]:
            print(f"window {r['rows']}: {r['window']}")
    xls = xls_row(env)
    if xls:
        print()
        print(f"{'rows':>9} {'.xls s':>8} {'.xlsx s':>8} {'ratio':>6} {'.xls MiB':>9} {'.xlsx MiB':>10}"
              f" {'.xls MB':>8} {'.xlsx MB':>9}  same files")
        print(f"{xls['rows']:>9} {xls['xls']:8.2f} {xls['xlsx']:8.2f} {xls['xls'] / xls['xlsx']:6.2f}"
              f" {xls['xls_mib']:9.0f} {xls['xlsx_mib']:10.0f} {xls['bytes'][1] / 1e6:8.1f}"
              f" {xls['bytes'][0] / 1e6:9.1f}  {'yes' if xls['same'] else 'NO'}")
    start = start_row(env)
    if start:
        print()
        print(f"start, medians of {START_REPEAT}: one-row list {start['convert'] * 1000:.1f} ms, --version"
              f" {start['version'] * 1000:.1f} ms; the batch loads"
              f" {start['libraries'] if start['libraries'] is not None else '?'} shared libraries")
    longtext = longtext_row(env)
    if longtext:
        print()
        print(f"{'rows':>9} {'long-text s':>12} {'peak MiB':>9} {'status':>7} {'ZUREZERE.001 MB':>16}"
              f" {'workbook MB':>12}")
        print(f"{longtext['rows']:>9} {longtext['s']:12.2f} {longtext['peak_mib']:9.0f} {longtext['status']:>7}"
              f" {longtext['data'] / 1e6:16.0f} {longtext['book'] / 1e6:12.1f}")
    print_goals(rows_out, longtext)
    shutil.rmtree(config_home, ignore_errors=True)


# What we aim for, per size: the batch against the floor, peak memory in bytes, CSV against the
# workbook, and the window against the batch. None: no goal at that size.
GOALS = {
    10_000: {"ratio": 2.0, "peak": None, "csv": None, "window": 1.3},
    100_000: {"ratio": 1.0, "peak": 100_000_000, "csv": None, "window": 1.3},
    1_000_000: {"ratio": 1.0, "peak": 400_000_000, "csv": 1.0, "window": 1.3},
}


def print_goals(rows_out, longtext=None):
    """One line per measure and size: the figure, the goal, and whether it is met."""
    print()
    print(f"{'rows':>9}  {'measure':<34} {'figure':>9} {'goal':>9}  met")
    for r in rows_out:
        goals = GOALS.get(r["rows"], {})
        lines = [
            ("batch / floor", r["ratio"], goals.get("ratio"), "{:.2f}"),
            ("peak memory, MB", r["peak_mib"] * 1024 * 1024 / 1e6,
             goals["peak"] / 1e6 if goals.get("peak") else None, "{:.0f}"),
            ("CSV / workbook", r["csv"] / r["ours"], goals.get("csv"), "{:.2f}"),
        ]
        m = re.search(r"ratio to batch ([0-9.]+)", r["window"] or "")
        if m:
            lines.append(("window (run + save) / batch", float(m.group(1)), goals.get("window"), "{:.2f}"))
        for name, figure, goal, fmt in lines:
            shown_goal = f"<= {fmt.format(goal)}" if goal is not None else "-"
            met = "-" if goal is None else ("yes" if figure <= goal else "NO")
            print(f"{r['rows']:>9}  {name:<34} {fmt.format(figure):>9} {shown_goal:>9}  {met}")
    if longtext:
        # Converted, or refused with status 3; either way within the limit.
        peak = longtext["peak_mib"] * 1024 * 1024 / 1e6
        met = "yes" if peak <= LONGTEXT_PEAK_GOAL / 1e6 and longtext["status"] in (0, 3) else "NO"
        print(f"{longtext['rows']:>9}  {'long-text peak memory, MB':<34} {peak:9.0f}"
              f" {'<= ' + format(LONGTEXT_PEAK_GOAL / 1e6, '.0f'):>9}  {met}")


if __name__ == "__main__":
    main()
