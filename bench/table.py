#!/usr/bin/env python3
"""Prints the bench table (Markdown) from the raw outputs of bench/run.sh."""
import datetime
import glob
import json
import os
import platform
import re
import subprocess
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench-out"
FILES = ("typical", "large")
WATCH_BATCH = 64  # keep-alives per timed batch (bench_main.cpp)
LABEL = {
    "CConfig": "libCFS `CConfig`",
    "inih": "inih `ini_parse` + copying handler",
    "iniparser": "iniparser",
    "SimpleIni": "SimpleIni `CSimpleIniA`",
    "fgets": "floor: `fgets` lines, 320-byte buffer",
    "fwrite": "floor: one `fwrite` of the text",
}


def load_timings():
    with open(os.path.join(OUT, "timings.json")) as f:
        data = json.load(f)
    # The least disturbed repetition ("min") of every figure; medians for the
    # save onto the disk, whose fsync varies with the device more than with
    # the machine's load.
    best, medians = {}, {}
    for b in data["benchmarks"]:
        name = b["run_name"].replace("/manual_time", "")
        if b.get("aggregate_name") == "min":
            best[name] = b
        elif b.get("aggregate_name") == "median":
            medians[name] = b
    return data["context"], best, medians


def load_counts():
    counts = {}
    for path in glob.glob(os.path.join(OUT, "callgrind", "cg.out.*")):
        name = total = None
        with open(path) as f:
            for line in f:
                m = re.match(r"desc: Trigger: Client Request: (\S+)", line)
                if m:
                    name = m.group(1)
                m = re.match(r"summary: (\d+)", line)
                if m:
                    total = int(m.group(1))
                if name and total is not None:
                    break
        if name and total is not None:
            counts[name] = total
    return counts


def load_memory():
    rows = {}
    with open(os.path.join(OUT, "memory.tsv")) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] != "memory":
                continue
            who, corpus = parts[1], parts[2]
            size, keys, allocs, peak, live = map(int, parts[3:8])
            rows[(who, corpus)] = dict(size=size, keys=keys, allocs=allocs, peak=peak, live=live)
    return rows


def strace_counts(path):
    calls = {}
    with open(path) as f:
        for line in f:
            tokens = line.split()
            if len(tokens) < 5 or not re.match(r"^[\d.]+$", tokens[0]):
                continue
            name = tokens[-1]
            if name == "total":
                continue
            calls[name] = int(tokens[3])
    return calls


def load_syscalls():
    result = {}
    with open(os.path.join(OUT, "syscalls.list")) as f:
        for line in f:
            what, n = line.split()
            n = int(n)
            base = strace_counts(os.path.join(OUT, f"strace-{what}-0.txt"))
            full = strace_counts(os.path.join(OUT, f"strace-{what}-{n}.txt"))
            per = {}
            for name in set(base) | set(full):
                d = (full.get(name, 0) - base.get(name, 0)) / n
                if abs(d) >= 0.005:
                    per[name] = d
            result[what] = per
    return result


def build_line():
    try:
        with open(os.path.join(OUT, "build.txt")) as f:
            return f.read().strip() or "unknown"
    except OSError:
        return "unknown"


# Document shapes of the scaling table (bench_main.cpp, kShapes), in order.
def scaling_shapes(counts):
    shapes = set()
    for name in counts:
        m = re.match(r"scale-get/CConfig/scale-(\d+)x(\d+)$", name)
        if m:
            shapes.add((int(m.group(1)), int(m.group(2))))
    return sorted(shapes, key=lambda sk: (sk[0] * sk[1], sk[0]))


SCALE_SAMPLED = 1000  # keys looked up and set per shape (bench_main.cpp)

# System calls per operation, and the most each may make.
SYSCALL_OPS = [
    ("cfs-load", "`LoadFile`, typical file", 5),
    ("cfs-load-large", "`LoadFile`, large file", 8),
    ("cfs-get", "`GetValue`", 0),
    ("cfs-set", "`SetValue`", 0),
    ("cfs-save", "`SetValue` + `SaveAsFile`, typical file", 10),
    ("cfs-savefile", "`SetValue` + `SaveFile` with \"-bak\", typical file", 14),
    ("cfs-update", "`UpdateCfg` (one key changes), typical file", None),
    ("ddt", "libddt lookup (both files read)", 8),
]


def machine_line():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cores = os.cpu_count()
    return f"{model}, {cores} cores, Linux {platform.release()} ({platform.machine()})"


def compiler_line():
    try:
        text = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
        return text.splitlines()[0]
    except (OSError, IndexError):
        return "c++"


def fmt(x, digits=3):
    if x is None:
        return "—"
    if x >= 100:
        return f"{x:,.0f}"
    if x >= 10:
        return f"{x:.1f}"
    return f"{x:.{digits - 1}f}" if x >= 1 else f"{x:.{digits}f}"


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def rfmt(x):
    return "—" if x is None else f"{x:.2f}"


def mark(ok):
    return "met" if ok else "**missed**"


def main():
    context, t, t_median = load_timings()
    counts = load_counts()
    memory = load_memory()
    syscalls = load_syscalls()

    def time_us(name):
        b = t.get(name)
        return None if b is None else b["real_time"]

    def counter(name, key, table=None):
        b = (table if table is not None else t).get(name)
        return None if b is None else b.get(key)

    sizes = {c: memory[("CConfig", c)]["size"] for c in FILES}
    keys = {c: memory[("CConfig", c)]["keys"] for c in FILES}

    print(f"Measured {datetime.date.today().isoformat()} on {machine_line()}; "
          f"{compiler_line()}, Release build of `{build_line()}`.")
    print()
    print(f"Files: typical = 30 sections × 20 keys ({sizes['typical']:,} bytes), "
          f"large = 2,000 sections × 50 keys ({sizes['large']:,} bytes); both open with "
          "`[system]` `dvr=plexa9000` and close with `[end]` `dvr=plexa9000`.")
    print()
    print("Times are the least disturbed of the repetitions (each the mean wall clock of the "
          "operation alone over many calls); "
          "Ir is callgrind's count of user-space instructions for one operation, the "
          "stable figure on this shared 2-core machine. ×CConfig columns give CConfig's "
          "figure divided by the row's: below 1, CConfig is cheaper.")
    print()

    # ---- Load
    print("### Load: the whole file into memory")
    print()
    print("| | typical µs | ×CConfig | typical Ir | ×CConfig | large ms | ×CConfig | large Ir | ×CConfig |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    load = {}
    for who in ("CConfig", "inih", "iniparser", "SimpleIni", "fgets"):
        cells = []
        for c in FILES:
            us = time_us(f"Load/{who}/{c}")
            ir = counts.get(f"load/{who}/{c}")
            load[(who, c)] = (us, ir)
        for c in FILES:
            us, ir = load[(who, c)]
            cus, cir = load[("CConfig", c)]
            shown = us if c == "typical" else (None if us is None else us / 1000)
            cells += [fmt(shown), rfmt(ratio(cus, us)), f"{ir:,}" if ir else "—",
                      rfmt(ratio(cir, ir))]
        print(f"| {LABEL[who]} | " + " | ".join(cells) + " |")
    print()

    # ---- Get
    print("### Get: every key once, text form")
    print()
    print("| | typical ns/key | ×CConfig | typical Ir/key | ×CConfig | large ns/key | ×CConfig | large Ir/key | ×CConfig |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    get = {}
    for who in ("CConfig", "iniparser", "SimpleIni"):
        for c in FILES:
            us = time_us(f"Get/{who}/{c}")
            ir = counts.get(f"get/{who}/{c}")
            get[(who, c)] = (None if us is None else us * 1000 / keys[c],
                             None if ir is None else ir / keys[c])
        cells = []
        for c in FILES:
            ns, ir = get[(who, c)]
            cns, cir = get[("CConfig", c)]
            cells += [fmt(ns), rfmt(ratio(cns, ns)), fmt(ir), rfmt(ratio(cir, ir))]
        label = {"CConfig": "libCFS `CConfig::GetValue`", "iniparser": "`iniparser_getstring`",
                 "SimpleIni": "`CSimpleIniA::GetValue`"}[who]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()

    # ---- Save
    print("### Set one key, then save to tmpfs")
    print()
    print("| | typical µs | of which fsync+rename | without them | ×CConfig | Ir | "
          "large ms | of which fsync+rename | without them | ×CConfig | Ir |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    save = {}
    for who in ("CConfig", "iniparser", "SimpleIni", "fwrite"):
        for c in FILES:
            us = time_us(f"Save/{who}/{c}")
            dur = counter(f"Save/{who}/{c}", "fsync_rename_ns")
            dur_us = 0.0 if dur is None else dur / 1000
            bare = None if us is None else us - dur_us
            save[(who, c)] = (us, dur_us, bare, counts.get(f"save/{who}/{c}"))
    for who in ("CConfig", "iniparser", "SimpleIni", "fwrite"):
        cells = []
        for c in FILES:
            us, dur_us, bare, ir = save[(who, c)]
            cbare = save[("CConfig", c)][2]
            scale = 1 if c == "typical" else 1 / 1000
            cells += [fmt(None if us is None else us * scale), fmt(dur_us * scale),
                      fmt(None if bare is None else bare * scale), rfmt(ratio(cbare, bare)),
                      f"{ir:,}" if ir else "—"]
        label = {"CConfig": "libCFS `SetValue` + `SaveAsFile` (durable)",
                 "iniparser": "`iniparser_set` + `iniparser_dump_ini`",
                 "SimpleIni": "`CSimpleIniA::SetValue` + `SaveFile`",
                 "fwrite": LABEL["fwrite"]}[who]
        print(f"| {label} | " + " | ".join(cells) + " |")
    def breakdown(per):
        return ", ".join(f"{k} {round(v, 1):g}"
                         for k, v in sorted(per.items(), key=lambda kv: (-kv[1], kv[0])))

    disk_b = t_median.get("SaveDisk/CConfig/typical")
    disk = None if disk_b is None else disk_b["real_time"]
    disk_dur = counter("SaveDisk/CConfig/typical", "fsync_rename_ns", t_median)
    print()
    print("fsync+rename is the time spent inside `fsync()` (file and directory) and "
          "`rename()`, timed by wrappers the bench program exports in front of the C "
          "library's; \"without them\" subtracts it. The other libraries write in place.")
    if disk is not None and disk_dur is not None:
        print(f"The same CConfig save of the typical file onto the build tree's disk takes "
              f"{fmt(disk)} µs, {fmt(disk_dur / 1000)} µs of it in fsync+rename (medians).")
    print()

    # ---- System calls
    print("### System calls per operation (strace, per call)")
    print()
    print("| operation | calls | of which | at most |")
    print("|---|---:|---|---:|")
    for what, text, limit in SYSCALL_OPS:
        per = syscalls.get(what)
        if per is None:
            continue
        total = round(sum(per.values()), 1)
        print(f"| {text} | {total:g} | {breakdown(per) or '—'} | "
              f"{'—' if limit is None else limit} |")
    print()

    # ---- Scaling
    shapes = scaling_shapes(counts)
    if shapes:
        print(f"### Get and set scaling: {SCALE_SAMPLED:,} keys spread over the document, "
              "Ir per call")
        print()
        print("| sections × keys | CConfig get | SimpleIni get | ×SimpleIni | "
              "CConfig set | SimpleIni set | ×SimpleIni |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for sections, keys_per in shapes:
            cells = []
            for op in ("get", "set"):
                c = counts.get(f"scale-{op}/CConfig/scale-{sections}x{keys_per}")
                o = counts.get(f"scale-{op}/SimpleIni/scale-{sections}x{keys_per}")
                c = None if c is None else c / SCALE_SAMPLED
                o = None if o is None else o / SCALE_SAMPLED
                cells += [fmt(c), fmt(o), rfmt(ratio(c, o))]
            print(f"| {sections:,} × {keys_per:,} | " + " | ".join(cells) + " |")
        print()

    # ---- Memory
    print("### Heap of a loaded document (counting allocator, glibc chunk sizes)")
    print()
    print("| | typical peak B per file byte | kept B per file byte | allocations per key | "
          "large peak B per file byte | kept B per file byte | allocations per key |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for who in ("CConfig", "inih", "iniparser", "SimpleIni", "fgets"):
        cells = []
        for c in FILES:
            m = memory[(who, c)]
            cells += [f"{m['peak'] / m['size']:.2f}", f"{m['live'] / m['size']:.2f}",
                      f"{m['allocs'] / m['keys']:.2f}"]
        print(f"| {LABEL[who]} | " + " | ".join(cells) + " |")
    print()

    # ---- libddt
    ddt_us = time_us("DDT/GetDeviceDescriptionByID")
    floor_us = time_us("DDT/floor")
    ddt_sys = syscalls.get("ddt", {})
    floor_sys = syscalls.get("ddt-floor", {})
    print("### libddt: `ORVIKS_DDT_GetDeviceDescriptionByID(0x201a)`, both INI files present")
    print()
    print("| | µs per call | ×floor | system calls per call | of which |")
    print("|---|---:|---:|---:|---|")

    print(f"| lookup (customer name, then `bSupportCGI` and `DeviceModel` of [CGI]) | "
          f"{fmt(ddt_us)} | {rfmt(ratio(ddt_us, floor_us))} | {sum(ddt_sys.values()):g} | "
          f"{breakdown(ddt_sys)} |")
    print(f"| floor: open, read, close each file once | {fmt(floor_us)} | 1.00 | "
          f"{sum(floor_sys.values()):g} | {breakdown(floor_sys)} |")
    print()

    # ---- libwatch
    def per_call_ns(name):
        b = t.get(name)
        return None if b is None else b["real_time"] * 1000 / WATCH_BATCH

    notify = per_call_ns("Watch/NotifyTaskLive")
    bare = per_call_ns("Watch/msgsnd")
    print("### libwatch: one keep-alive")
    print()
    print("| | ns per call | ×msgsnd | system calls per call |")
    print("|---|---:|---:|---:|")
    print(f"| `WATCH_NotifyTaskLive` | {fmt(notify)} | {rfmt(ratio(notify, bare))} | "
          f"{sum(syscalls.get('watch', {}).values()):g} |")
    print(f"| bare `msgsnd` of the same 144-byte body | {fmt(bare)} | 1.00 | "
          f"{sum(syscalls.get('msgsnd', {}).values()):g} |")
    print()

    # ---- Goals
    print("### Goals")
    print()
    print("| goal | measured (time; Ir) | |")
    print("|---|---|---|")

    def load_goal(text, anchor, limit):
        parts, ok = [], True
        for c in FILES:
            rt = ratio(load[("CConfig", c)][0], load[(anchor, c)][0])
            ri = ratio(load[("CConfig", c)][1], load[(anchor, c)][1])
            parts.append(f"{c} {rfmt(rt)}; {rfmt(ri)}")
            ok = ok and rt is not None and rt <= limit
        print(f"| {text} | " + ", ".join(parts) + f" | {mark(ok)} |")

    load_goal("Load ≤ inih with copying (×inih ≤ 1)", "inih", 1.0)
    load_goal("Load ≤ half of SimpleIni (×SimpleIni ≤ 0.5)", "SimpleIni", 0.5)
    load_goal("Load within 4× the fgets floor", "fgets", 4.0)
    rt = ratio(get[("CConfig", "typical")][0], get[("SimpleIni", "typical")][0])
    ri = ratio(get[("CConfig", "typical")][1], get[("SimpleIni", "typical")][1])
    print(f"| Get on the typical file ≤ SimpleIni | typical {rfmt(rt)}; {rfmt(ri)} | "
          f"{mark(rt is not None and rt <= 1)} |")
    ri = ratio(get[("CConfig", "large")][1], get[("SimpleIni", "large")][1])
    print(f"| Get on the large file ≤ 1.5× SimpleIni (Ir) | large {rfmt(ri)} | "
          f"{mark(ri is not None and ri <= 1.5)} |")
    for goal, ops in (("loads, lookups and libddt", ("cfs-load", "cfs-load-large", "cfs-get",
                                                     "cfs-set", "ddt")),
                      ("saves", ("cfs-save", "cfs-savefile"))):
        parts, ok = [], True
        for what, text, limit in SYSCALL_OPS:
            per = syscalls.get(what)
            if what not in ops or per is None or limit is None:
                continue
            total = sum(per.values())
            parts.append(f"{what} {round(total, 1):g} (≤ {limit})")
            ok = ok and total <= limit + 0.05
        print(f"| System calls of {goal} within their limits | " + ", ".join(parts) +
              f" | {mark(ok)} |")
    parts, ok = [], True
    for c in FILES:
        r = ratio(save[("CConfig", c)][2], save[("SimpleIni", c)][2])
        parts.append(f"{c} {rfmt(r)}")
        ok = ok and r is not None and r <= 1
    print(f"| Save without fsync+rename ≤ SimpleIni | " + ", ".join(parts) + f" | {mark(ok)} |")
    total = sum(ddt_sys.values())
    opens = ddt_sys.get("openat", 0) + ddt_sys.get("open", 0)
    seeks = ddt_sys.get("lseek", 0) + ddt_sys.get("_llseek", 0)
    # Two files per call (the customer's name, then bSupportCGI and
    # DeviceModel of [CGI]); a seek per byte would show as hundreds of seeks.
    print(f"| libddt lookup reads each file once, no seeking | {total:g} calls, "
          f"{opens:g} opens for 2 files, {seeks:g} seeks | "
          f"{mark(opens <= 2 and seeks == 0)} |")
    r = ratio(notify, bare)
    print(f"| libwatch keep-alive within 1.2× bare msgsnd | {rfmt(r)} | "
          f"{mark(r is not None and r <= 1.2)} |")


if __name__ == "__main__":
    main()
