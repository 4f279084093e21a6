#!/usr/bin/env python3
"""Turns the raw benchmark output into report.md and time-vs-size.png.

  report.py RAW_DIR OUT_DIR
  report.py --targets RAW_DIR   the per-entry targets of a native run alone

RAW_DIR holds what tools/bench.sh collected: environment.txt, tN.json (tree
manifests), tN.tsv (walk timings under Wine), logic.json (Google Benchmark),
search.tsv (whole searches over listings from memory), memory.tsv,
call_cost.md (the price of one call) and guard.txt (the results file's guard,
quelp_guard_bench's output). Every verdict is a ratio of two figures taken in the same
round (walk) or the same repetition (logic), given as the median over the
rounds with its min-max spread.
"""

import csv
import json
import os
import re
import statistics
import subprocess
import sys

MIB = 1 << 20

VARIANTS = [
    ("bare_enumeration", "bare FindFirstFileExW/FindNextFileW loop"),
    ("bare_with_attributes", "bare loop + GetFileAttributesExW per file "
     "(>= 1 MiB counted)"),
    ("quelp_no_hits", "search_quelp, no hits (extension zzq)"),
    ("quelp_all_utf8", "search_quelp, every entry a hit, UTF-8"),
    ("quelp_all_sjis", "search_quelp, every entry a hit, Shift_JIS"),
    ("quelp_ext", "search_quelp, extension dat (~5%)"),
    ("quelp_ext_size", "search_quelp, extension dat and >= 1 MiB"),
    ("quelp_size_only", "search_quelp, >= 1 MiB alone (every file examined)"),
    ("filesystem_loop", "std::filesystem loop, extension dat, ofstream"),
    ("filesystem_all", "std::filesystem loop, every entry a hit, ofstream"),
    ("cmd_dir", "cmd /c dir /s /b > file"),
    ("cmd_start", "cmd /c rem (cmd's start-up alone)"),
    ("lock_pairs", "2000 LockFileEx+UnlockFileEx pairs on one byte"),
    ("known_folders", "100 × the seven known-folder lookups left out"),
    ("bare_empty", "100 bare loops over an empty folder"),
    ("quelp_empty", "100 search_quelp calls on an empty folder"),
]

# Whole searches over listings from memory (search.tsv).
SEARCH_VARIANTS = [
    ("no_hits", "no hits (extension zzq): every entry rejected"),
    ("ext_dat", "extension dat (~5% hits)"),
    ("files_only", "every file a hit, folders rejected, UTF-8"),
    ("all_utf8", "every entry a hit, UTF-8"),
    ("all_sjis", "every entry a hit, Shift_JIS"),
]
SEARCH_TREES = [
    ("t100k", "the Wine benchmark's 100k tree (a tenth of the names "
     "Japanese)"),
    ("t1m", "1M entries of the same mix"),
    ("ascii100k", "100k, every name ASCII"),
    ("japanese100k", "100k, every name Japanese (paths of ~160 units)"),
    ("t10k", "the 10k tree (quick run)"),
]
# Targets per delivered entry, ns, net of the listing: (tree, variant).
SEARCH_TARGETS = [
    ("rejected entry", [("t100k", "no_hits"), ("t1m", "no_hits"),
                        ("ascii100k", "no_hits"),
                        ("japanese100k", "no_hits")], 25),
    ("ASCII hit, UTF-8 or Shift_JIS", [("ascii100k", "all_utf8"),
                                       ("ascii100k", "all_sjis")], 60),
    ("Japanese hit", [("japanese100k", "all_utf8"),
                      ("japanese100k", "all_sjis")], 100),
]

# One entry judged again and again (logic.json): (benchmark, entry, ns).
LOGIC_TARGETS = [
    ("BM_JudgeRejected/0", "rejected, ASCII", 25),
    ("BM_JudgeRejected/1", "rejected, Japanese", 25),
    ("BM_JudgeAndWrite/0/0", "ASCII hit, UTF-8", 60),
    ("BM_JudgeAndWrite/0/1", "ASCII hit, Shift_JIS", 60),
    ("BM_JudgeAndWrite/1/0", "Japanese hit, UTF-8", 100),
    ("BM_JudgeAndWrite/1/1", "Japanese hit, Shift_JIS", 100),
]


def read_env(raw):
    env = {}
    path = os.path.join(raw, "environment.txt")
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            key, _, value = line.partition(": ")
            env[key.strip()] = value.strip()
    return env


def spread(values, digits=2):
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


class Walk:
    """The rounds of one tree: seconds and results bytes per variant."""

    def __init__(self, tsv, manifest):
        self.manifest = manifest
        self.rounds = {}
        for row in csv.DictReader(open(tsv, encoding="utf-8"), delimiter="\t"):
            r = self.rounds.setdefault(int(row["round"]), {})
            r[row["variant"]] = (float(row["seconds"]),
                                 int(row["results_bytes"]))

    def has(self, variant):
        """Whether every round timed the variant (older runs lack some)."""
        return all(variant in r for r in self.rounds.values())

    def seconds(self, variant):
        return [r[variant][0] for _, r in sorted(self.rounds.items())]

    def ratios(self, top, bottom):
        """top/bottom per round; each may be a function of the round."""
        out = []
        for _, r in sorted(self.rounds.items()):
            t = top(r) if callable(top) else r[top][0]
            b = bottom(r) if callable(bottom) else r[bottom][0]
            out.append(t / b)
        return out


def guard_seconds(r, variant):
    """What the results file's guard (its lock calls) cost in round r: one
    lock and unlock per buffer written, at this round's price."""
    pair = r["lock_pairs"][0] / 2000
    writes = -(-r[variant][1] // 8192)
    return writes * pair


def fmt_ratio(values, digits=2):
    return spread(values, digits) + "×"


def verdict(values, limit, at_most):
    median = statistics.median(values)
    ok = median <= limit if at_most else median >= limit
    return "met" if ok else "**missed**"


def read_strace(path):
    counts = {}
    for line in open(path, encoding="utf-8"):
        tokens = line.split()
        if len(tokens) < 5 or not tokens[3].isdigit():
            continue
        counts[tokens[-1]] = int(tokens[3])
    return counts


def strace_counts(raw):
    """Calls of two walks per (tree, variant): three rounds less one."""
    out = {}
    for name in os.listdir(raw):
        if not (name.startswith("strace-") and name.endswith("-3.txt")):
            continue
        _, tree, rest = name.split("-", 2)
        variant = rest[: -len("-3.txt")]
        three = read_strace(os.path.join(raw, name))
        one = read_strace(os.path.join(raw, f"strace-{tree}-{variant}-1.txt"))
        out[(tree, variant)] = {k: (three[k] - one.get(k, 0)) / 2
                                for k in three}
    return out


def logic_runs(path):
    data = json.load(open(path, encoding="utf-8"))
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        runs.setdefault(b["run_name"], {})[b["repetition_index"]] = b
    return data.get("context", {}), runs


def logic_ratio(runs, top, bottom):
    common = sorted(set(runs[top]) & set(runs[bottom]))
    return [runs[top][i]["real_time"] / runs[bottom][i]["real_time"]
            for i in common]


def logic_median(runs, name):
    return statistics.median(b["real_time"] for b in runs[name].values())


class Searches:
    """search.tsv: per (tree, variant) the rounds' figures."""

    def __init__(self, tsv):
        self.rows = {}
        for row in csv.DictReader(open(tsv, encoding="utf-8"), delimiter="\t"):
            key = (row["tree"], row["variant"])
            # The thread's CPU time: what other work on the shared machine
            # takes of the wall clock is not counted.
            seconds = float(row.get("cpu_seconds") or row["seconds"])
            self.rows.setdefault(key, {})[int(row["round"])] = {
                "ns": seconds / int(row["entries"]) * 1e9,
                "entries": int(row["entries"]),
                "allocations": int(row["allocations"]),
                "listings": int(row["listings"]),
            }
        self.trees = [t for t, _ in SEARCH_TREES
                      if (t, "bare_listing") in self.rows]

    def gross(self, tree, variant):
        return [r["ns"] for _, r in sorted(self.rows[(tree, variant)].items())]

    def net(self, tree, variant):
        bare = self.rows[(tree, "bare_listing")]
        return [r["ns"] - bare[k]["ns"]
                for k, r in sorted(self.rows[(tree, variant)].items())]

    def best_net(self, tree, variant):
        """The best round less the bare loop's best round: on a shared
        machine the same work only ever takes longer, so each minimum is
        the nearest to the undisturbed cost."""
        return min(self.gross(tree, variant)) - min(
            self.gross(tree, "bare_listing"))

    def first(self, tree, variant):
        return next(iter(self.rows[(tree, variant)].values()))


def search_target_rows(searches):
    """(target, tree, variant, median net, best net, limit) per case
    measured; the verdict is on the median of the rounds."""
    for label, cases, limit in SEARCH_TARGETS:
        for tree, variant in cases:
            if (tree, variant) not in searches.rows:
                continue
            yield (label, tree, variant,
                   statistics.median(searches.net(tree, variant)),
                   searches.best_net(tree, variant), limit)


def logic_target_rows(runs):
    """(entry, median, min, max, limit) per target benchmark run."""
    for name, label, limit in LOGIC_TARGETS:
        if name not in runs:
            continue
        times = [b["real_time"] for b in runs[name].values()]
        yield label, statistics.median(times), min(times), max(times), limit


def search_section(searches, w):
    w("## Whole searches, native, listings from memory")
    w("")
    w("`quelp_search_bench` runs search() over an `Os` that serves each "
      "tree's records from memory (make_tree.py --plan: the same generator "
      "and seed as the Wine trees, no files made) and counts and drops every "
      "write, so that a search costs what quelp's own logic costs: the walk, "
      "the filter, the lines and the buffer. The same rounds run a bare "
      "loop over the same listings through the same seam (FindFirstFileExW "
      "and FindNextFileW as the Os answers them, dot-names and the five "
      "folders skipped): what the listings themselves cost here. "
      "\"Net\" is, per delivered entry, the search's round less the bare "
      "loop's in the same round: the median of the rounds, on which the "
      "targets are, with the best round less the bare loop's best round "
      "beside it (on a machine shared with other builds the same work only "
      "ever takes longer). Times are the search thread's CPU time, so that "
      "what the shared machine gives to other work is not counted; the "
      "process is pinned to one core. Fifteen rounds after a warm-up, "
      "variants rotated, hit counts checked against the manifests. The heap "
      "is counted by replacing the global allocation functions; what the Os "
      "allocates is not counted.")
    w("")
    for tree, label in SEARCH_TREES:
        if tree not in searches.trees:
            continue
        bare = searches.gross(tree, "bare_listing")
        entries = searches.first(tree, "no_hits")["entries"]
        w(f"{tree}: {label}; {entries} delivered entries, the bare loop "
          f"{spread(bare, 1)} ns per entry.")
        w("")
        w("| variant | ns per entry | net ns per entry, median (best) | "
          "heap allocations per entry | per listing read |")
        w("| --- | ---: | ---: | ---: | ---: |")
        for variant, vlabel in SEARCH_VARIANTS:
            first = searches.first(tree, variant)
            w(f"| {vlabel} | {spread(searches.gross(tree, variant), 1)} | "
              f"{statistics.median(searches.net(tree, variant)):.1f} "
              f"({searches.best_net(tree, variant):.1f}) | "
              f"{first['allocations'] / first['entries']:.3f} | "
              f"{first['allocations'] / max(1, first['listings']):.1f} |")
        w("")
    w("| target, net per delivered entry | measured in | ns, median (best) | "
      "target | verdict |")
    w("| --- | --- | ---: | --- | --- |")
    for label, tree, variant, median, best, limit in search_target_rows(
            searches):
        w(f"| {label} | {tree}, {variant} | {median:.1f} ({best:.1f}) | "
          f"≤ {limit} ns | {'met' if median <= limit else '**missed**'} |")
    for tree in searches.trees:
        hits = searches.first(tree, "all_utf8")
        none = searches.first(tree, "no_hits")
        per_hit = (hits["allocations"] - none["allocations"]) / hits["entries"]
        ok = per_hit < 0.001
        w(f"| no heap allocation per entry: allocations of every-hit less "
          f"no-hit search, per entry | {tree} | {per_hit:.4f} | 0 (a "
          f"listing's own: {none['allocations'] / none['listings']:.1f}) | "
          f"{'met' if ok else '**missed**'} |")
    w("")
    w("The Japanese tree is the worst case: every folder and file name is "
      "Japanese, so a line holds some 200 UTF-16 units, most of them kana "
      "and kanji (some 520 bytes of UTF-8), against 68 in the typical "
      "Japanese entry of the logic benchmark above.")
    w("")


def windows_estimate(searches, w):
    """The ratios Windows would show, from a published listing cost."""
    w("## What Windows would see: an estimate, not a measurement")
    w("")
    w("Nothing here ran on Windows. The enumeration cost per entry is taken "
      "from a public measurement: the Reloaded-III project's file-system "
      "benchmark (docs/Research/FileSystem-Performance.md in "
      "github.com/Reloaded-Project/Reloaded-III) counts a store of 100,000 "
      "small files, one file per item, in 223 ms on Windows 11 NTFS without "
      "Defender and 197 ms with it, against 24 ms on Linux BTRFS: about "
      "2.0–2.2 µs per listed entry on Windows, warm, for one large folder "
      "(our reading: that len() lists the store's folder). quelp's own "
      "cost per entry q is the best net figure of the native run above "
      "(100k tree); the estimated ratio is (E + q) / E for a listing cost E. "
      "The last column asks what a four times cheaper listing (0.5 µs, "
      "an assumption, not a measurement) would give.")
    w("")
    w("| search | q, net ns per entry | estimated ratio, E = 2.2 µs | "
      "E = 2.0 µs | E = 0.5 µs (assumed) |")
    w("| --- | ---: | ---: | ---: | ---: |")
    for variant, label in SEARCH_VARIANTS:
        if ("t100k", variant) not in searches.rows:
            continue
        q = searches.best_net("t100k", variant)
        cells = [f"{(e + q) / e:.3f}×" for e in (2200.0, 2000.0, 500.0)]
        w(f"| {label} | {q:.0f} | " + " | ".join(cells) + " |")
    w("")
    w("FIND_FIRST_EX_LARGE_FETCH, which the listing call now passes, lets "
      "Windows fill 64 KiB of records per kernel call instead of a few; it "
      "lowers E on Windows, most on network shares, and changes nothing "
      "under Wine, where the same records come back in the same order "
      "with and without it (windows_os_test, 1,503 records).")
    w("")


def carry_cancel_section(report_path, md):
    """The cancel latency section of the report being replaced, kept in
    front of the logic section: its own run (bench/cancel.sh) writes it,
    after this report in a full run and alone with --cancel."""
    if not os.path.exists(report_path):
        return md
    old = open(report_path, encoding="utf-8").read().split("\n")
    title = "## Cancel latency under Wine"
    if title not in old:
        return md
    start = old.index(title)
    end = next((i for i in range(start + 1, len(old))
                if old[i].startswith("## ")), len(old))
    section = old[start:end]
    logic = next((i for i, line in enumerate(md)
                  if line.startswith("## Logic, native")), len(md))
    return md[:logic] + section + md[logic:]


def plot(walks, out_dir):
    data = os.path.join(out_dir, "time-vs-size.dat")
    # Each variant keeps its line style whichever others a run lacks.
    labels = dict(VARIANTS)
    plotted = ("bare_enumeration", "quelp_no_hits", "quelp_all_utf8",
               "quelp_all_sjis", "quelp_ext", "quelp_ext_size",
               "quelp_size_only", "filesystem_loop", "cmd_dir",
               "bare_with_attributes")
    shown = [(style, variant, labels[variant])
             for style, variant in enumerate(plotted, 1)
             if all(walk.has(variant) for walk in walks.values())]
    with open(data, "w", encoding="utf-8") as f:
        f.write("# entries " + " ".join(v for _, v, _ in shown) + "\n")
        for entries, walk in sorted(walks.items()):
            f.write(str(entries))
            for _, variant, _ in shown:
                f.write(f" {statistics.median(walk.seconds(variant)):.6f}")
            f.write("\n")
    png = os.path.join(out_dir, "time-vs-size.png")
    lines = []
    for i, (style, _, label) in enumerate(shown):
        lines.append(f"'{data}' using 1:{i + 2} with linespoints "
                     f"ls {style} title '{label}'")
    script = f"""
set terminal pngcairo size 1100,700 font 'Sans,11' noenhanced
set output '{png}'
set title 'Search time against tree size under Wine (median of the rounds)'
set xlabel 'entries in the tree'
set ylabel 'seconds'
set logscale xy
set xrange [8000:400000]
set format x '%.0s%c'
set grid
set key top left
set style line 1 lc rgb '#000000' lw 2 pt 7 dt 2
set style line 2 lc rgb '#1f77b4' lw 2 pt 5
set style line 3 lc rgb '#2ca02c' lw 2 pt 9
set style line 4 lc rgb '#17becf' lw 2 pt 11
set style line 5 lc rgb '#9467bd' lw 2 pt 13
set style line 6 lc rgb '#8c564b' lw 2 pt 4
set style line 7 lc rgb '#d62728' lw 2 pt 6
set style line 8 lc rgb '#ff7f0e' lw 2 pt 8
set style line 9 lc rgb '#e377c2' lw 2 pt 10
set style line 10 lc rgb '#7f7f7f' lw 2 pt 12 dt 3
plot {", ".join(lines)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)


def header_section(env, w):
    """Where and when the figures were made."""
    w("# quelp benchmark report")
    w("")
    w(f"Written by `tools/bench.sh` on {env.get('date', '?')} "
      f"(commit {env.get('commit', '?')}): {env.get('cpu', '?')}, "
      f"{env.get('cores', '?')} cores, load {env.get('load', '?')} at the "
      f"start; {env.get('wine', 'Wine ?')}, mingw-w64 g++ "
      f"{env.get('mingw', '?')} and host g++ {env.get('gcc', '?')}, both "
      "-O2. The machine is shared, so every time below is a median over "
      "rounds with its min–max spread, and every verdict is a ratio of two "
      "figures taken in the same round.")
    w("")
    if "native_date" in env:
        w(f"The native sections (logic, whole searches over listings from "
          f"memory, memory) were run again on {env['native_date']} (commit "
          f"{env.get('native_commit', '?')}, load "
          f"{env.get('native_load', '?')} at the start) with "
          "`tools/bench.sh --native`, on a quieter machine; the Wine "
          "sections are those of the full run above.")
        w("")


def walk_section(walks, sizes, w):
    """The trees and the seconds of every variant under Wine."""
    w("## Walk under Wine, the real quelp.dll")
    w("")
    w("One Windows process per tree runs every variant once per round, in an "
      "order rotated from round to round, after a warm-up round that is not "
      "counted. Each search's hit count (and dir's line count) is checked "
      "against the tree's manifest. The results file is deleted before each "
      "search, outside the timing.")
    w("")
    w("| tree | entries | folders | depth | pruned entries | .dat | "
      ".dat ≥ 1 MiB | rounds |")
    w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for entries in sizes:
        m = walks[entries].manifest
        w(f"| {entries // 1000}k | {m['entries']} | {m['folders']} | "
          f"{m['max_depth']} | {m['pruned_entries']} | {m['dat_files']} | "
          f"{m['big_dat_files']} | {len(walks[entries].rounds)} |")
    w("")
    w("Seconds, median (min–max):")
    w("")
    w("| variant | " + " | ".join(f"{s // 1000}k" for s in sizes) + " |")
    w("| --- | " + " | ".join("---:" for _ in sizes) + " |")
    for variant, label in VARIANTS:
        if not all(walks[e].has(variant) for e in sizes):
            continue
        cells = []
        for entries in sizes:
            cells.append(spread(walks[entries].seconds(variant), 3))
        w(f"| {label} | " + " | ".join(cells) + " |")
    w("")
    w("![time against tree size](time-vs-size.png)")
    w("")


def targets_section(walks, sizes, headline, w):
    """Each ratio against its target, and what the guard costs Wine."""
    w("## Targets")
    w("")
    w("Ratios of two figures of the same round, median (min–max) over the "
      "rounds.")
    w("")
    w("| ratio | " + " | ".join(f"{s // 1000}k" for s in sizes) +
      " | target | verdict |")
    w("| --- | " + " | ".join("---:" for _ in sizes) + " | --- | --- |")

    def row(label, top, bottom, limit, at_most, only_headline=False,
            target_text=None):
        cells = []
        for entries in sizes:
            cells.append(fmt_ratio(walks[entries].ratios(top, bottom)))
        ratios = walks[headline].ratios(top, bottom)
        if limit is None:
            target, result = "—", "—"
        else:
            target = target_text or (f"≤ {limit}×" if at_most
                                     else f"≥ {limit}× at 100k")
            checked = [walks[e].ratios(top, bottom) for e in sizes]
            if only_headline:
                result = verdict(ratios, limit, at_most)
            else:
                results = [verdict(c, limit, at_most) for c in checked]
                result = ("met" if all(r == "met" for r in results)
                          else "**missed** at " + ", ".join(
                              f"{s // 1000}k" for s, r in zip(sizes, results)
                              if r != "met"))
        w(f"| {label} | " + " | ".join(cells) + f" | {target} | {result} |")

    row("no hits / bare", "quelp_no_hits", "bare_enumeration", 1.05, True)
    row("every hit, UTF-8 / bare", "quelp_all_utf8", "bare_enumeration",
        1.15, True)
    row("every hit, Shift_JIS / bare", "quelp_all_sjis", "bare_enumeration",
        1.15, True)

    def less_guard(variant):
        def top(r, variant=variant):
            return r[variant][0] - guard_seconds(r, variant)
        return top

    row("every hit, UTF-8, less the guard's Wine cost / bare",
        less_guard("quelp_all_utf8"), "bare_enumeration", 1.15, True)
    row("every hit, Shift_JIS, less the guard's Wine cost / bare",
        less_guard("quelp_all_sjis"), "bare_enumeration", 1.15, True)
    row("extension dat / bare", "quelp_ext", "bare_enumeration", None, True)
    row("extension dat, ≥ 1 MiB / bare", "quelp_ext_size",
        "bare_enumeration", None, True)
    row("≥ 1 MiB alone / bare (every file's size asked)", "quelp_size_only",
        "bare_enumeration", 2.0, True)
    size_floor = all(walks[e].has("bare_with_attributes") for e in sizes)
    if size_floor:
        row("bare walk + GetFileAttributesExW per file / bare",
            "bare_with_attributes", "bare_enumeration", None, True)
        row("≥ 1 MiB alone / (bare walk + GetFileAttributesExW per file)",
            "quelp_size_only", "bare_with_attributes", None, True)
    row("100 calls on an empty folder / 100 bare loops over it",
        "quelp_empty", "bare_empty", None, True)
    row("std::filesystem loop / quelp (extension dat)", "filesystem_loop",
        "quelp_ext", 5, False, only_headline=True)
    if all(walks[e].has("filesystem_all") for e in sizes):
        row("std::filesystem loop / quelp (every entry a hit, UTF-8)",
            "filesystem_all", "quelp_all_utf8", 5, False,
            only_headline=True)
    row("dir /s /b / quelp (every hit, UTF-8)", "cmd_dir", "quelp_all_utf8",
        None, False)
    row("dir /s /b less cmd's start-up / quelp (every hit, UTF-8)",
        lambda r: r["cmd_dir"][0] - r["cmd_start"][0], "quelp_all_utf8", 3,
        False, only_headline=True)
    w("")
    if size_floor:
        w("\"Bare walk + GetFileAttributesExW per file\" is the bare loop "
          "with one GetFileAttributesExW(path, GetFileExInfoStandard) on the "
          "full path of every listed file that is no reparse point, as the "
          "size-only search asks it, and nothing else: what one exact size "
          "query per file costs Wine by itself, so the size-only search "
          "over it is the share of quelp's own work above that floor.")
        w("")
    pair_us = [r["lock_pairs"][0] / 2000 * 1e6
               for walk in walks.values() for r in walk.rounds.values()]
    w("The guard: the results file's writes take turns on an exclusive "
      "byte-range lock of one byte of the file far past its data, one "
      "LockFileEx and one UnlockFileEx per 8 KiB buffer written, through a "
      "second, read-only handle opened at the first write. Under Wine each "
      "is a round trip to wineserver; measured in the same rounds, a pair "
      f"costs {spread(pair_us, 1)} µs here. The \"less the guard\" rows "
      "subtract, per round, that round's price times the buffers the search "
      "wrote (its results file's size / 8192, rounded up). The next section "
      "measures the guard as the search really takes it. On Windows an "
      "uncontended lock and unlock are two kernel calls without a context "
      "switch; this report does not measure Windows.")
    w("")


def read_guard(path):
    """quelp_guard_bench's output: per round the seconds with and without
    the guard, and the blocks a search writes."""
    rounds, writes, hits, tree = [], None, None, "t100k"
    for line in open(path, encoding="utf-8"):
        if line.startswith("tree: "):
            tree = line.split()[1]
        m = re.match(r"round \d+: with the guard ([\d.]+) ms, without "
                     r"([\d.]+) ms", line)
        if m:
            rounds.append((float(m.group(1)) / 1e3, float(m.group(2)) / 1e3))
        m = re.match(r"(\d+) hits, (\d+) writes", line)
        if m:
            hits, writes = int(m.group(1)), int(m.group(2))
    return rounds, hits, writes, tree


def guard_section(raw, w):
    """The guard's cost per block against the same search without it."""
    path = os.path.join(raw, "guard.txt")
    if not os.path.exists(path):
        return
    rounds, hits, writes, tree = read_guard(path)
    if not rounds or not writes:
        return
    shares = [100 * (a - b) / b for a, b in rounds]
    per_block = [(a - b) / writes * 1e6 for a, b in rounds]
    with_ms = [a * 1e3 for a, _ in rounds]
    without_ms = [b * 1e3 for _, b in rounds]
    share = statistics.median(shares)
    w("## The results file's guard")
    w("")
    w("`quelp_guard_bench` runs an every-entry search (folders too, UTF-8) "
      f"of the {tree[1:]} tree under Wine through the real system layer, once "
      "with the guard and once with its LockFileEx and UnlockFileEx left "
      "out (they then succeed without a system call), in one process, the "
      "two in alternating order round after round after a warm-up; "
      "everything else, the guard's read-only handle included, is the "
      f"same. {len(rounds)} rounds; {hits} hits, {writes} blocks of 8 KiB "
      "written a search. The share and the cost per block are each round's "
      "own, median (min–max) over the rounds.")
    w("")
    w("| | median (min–max) |")
    w("| --- | ---: |")
    w(f"| search with the guard, ms | {spread(with_ms, 1)} |")
    w(f"| search without it, ms | {spread(without_ms, 1)} |")
    w(f"| the guard, µs a block | {spread(per_block, 1)} |")
    w("")
    w("| target | measured, median (min–max) | target | verdict |")
    w("| --- | ---: | --- | --- |")
    w(f"| the guard's share of an every-entry search of {tree[1:]} "
      "entries | "
      f"{spread(shares, 2)} % | ≤ 3 % | "
      f"{'met' if share <= 3 else '**missed**'} |")
    w("")
    if share <= 3:
        w(f"Met: the guard adds {share:.1f} % to the search it guards.")
    else:
        block_us = statistics.median(without_ms) * 1e3 / writes
        w(f"Missed: the guard adds {share:.1f} % to the search it guards, "
          "more than the 3 % allowed. Under Wine each LockFileEx and each "
          "UnlockFileEx is a request to wineserver, two for every block: "
          f"at {statistics.median(per_block):.0f} µs a block against the "
          f"{block_us:.0f} µs the search spends on a block's lines without "
          "the guard, 3 % would leave "
          f"{0.03 * block_us:.1f} µs a block for both requests.")
    w("")


def call_price_section(raw, walks, w):
    """What one call costs beyond its walk, and call by call."""
    w("## The price of one call")
    w("")
    w("Each tree's process also times 100 search_quelp calls on an empty "
      "folder (no filter, so no hit) and 100 bare FindFirstFileExW loops "
      "over it, once per round; microseconds per call, median (min–max) "
      "over the rounds of all trees:")
    w("")
    per_call = {v: [r[v][0] / 100 * 1e6 for walk in walks.values()
                    for r in walk.rounds.values()]
                for v in ("quelp_empty", "bare_empty", "known_folders")}
    extra = [r["quelp_empty"][0] / 100 * 1e6 - r["bare_empty"][0] / 100 * 1e6
             for walk in walks.values() for r in walk.rounds.values()]
    w("| | µs per call |")
    w("| --- | ---: |")
    w(f"| search_quelp on an empty folder | {spread(per_call['quelp_empty'], 0)} |")
    w(f"| bare loop over the same folder | {spread(per_call['bare_empty'], 0)} |")
    w(f"| difference: quelp's fixed price | {spread(extra, 0)} |")
    w(f"| the seven known-folder lookups a call no longer makes (Music, "
      f"Documents, Downloads, Pictures, Public, Templates, Videos) | "
      f"{spread(per_call['known_folders'], 0)} |")
    w("")
    w("What a call does before and after its walk: the method and root "
      "checks (the root resolved and examined once, with CreateFileW, "
      "GetFileInformationByHandleEx and CloseHandle), the profile and "
      "Desktop folders (SHGetKnownFolderPath, two lookups where there were "
      "nine), the results file's open (CreateFileW, GetFileType), the "
      "root's listing and the closes. A call that writes nothing takes no "
      "guard: its handle is opened at the first write. "
      "tests/search/search_calls_test.cpp lists the calls in order with "
      "their reasons. The last row is what the seven lookups a call no longer "
      "makes cost in the same rounds.")
    w("")
    cost_path = os.path.join(raw, "call_cost.md")
    if os.path.exists(cost_path):
        w("`quelp_call_cost_bench` times each of these system calls on its "
          "own, 100 times a round, beside the whole call and a bare loop "
          "over the same empty folder, rounds rotated; medians over the "
          "rounds:")
        w("")
        w(open(cost_path, encoding="utf-8").read().strip())
        w("")
        w("The two known-folder lookups are most of what is left: under "
          "Wine each opens and reads the shell-folder keys of the registry, "
          "a wineserver round trip per key and value. The contract needs "
          "both (-19 without a profile, -18 without a Desktop, where the "
          "results file lies) with flags 0, which verify that the folder "
          "exists; it needs the root's open and query (-1), the results "
          "file's open and type (-20) and the root's listing too. The last "
          "row is what a call would cost with these alone: since the guard "
          "went from a mutex made at the open to a lock taken at the first "
          "write, a search of an empty folder makes no request beyond them. "
          "The rows in brackets are not part of such a call and not of the "
          "sum: what a call with hits adds, its guard's read-only handle "
          "once and a lock and unlock per block (the guard's section above "
          "measures the whole of it).")
        w("")


def scaling_section(walks, sizes, w):
    """Time per entry as the trees grow."""
    w("## Scaling")
    w("")
    w("Microseconds per entry, median (min–max) over the rounds:")
    w("")
    w("| variant | " + " | ".join(f"{s // 1000}k" for s in sizes) +
      f" | {sizes[-1] // 1000}k / {sizes[0] // 1000}k |")
    w("| --- | " + " | ".join("---:" for _ in sizes) + " | ---: |")
    for variant in ("bare_enumeration", "quelp_no_hits", "quelp_all_utf8"):
        per = {e: [s / e * 1e6 for s in walks[e].seconds(variant)]
               for e in sizes}
        growth = (statistics.median(per[sizes[-1]]) /
                  statistics.median(per[sizes[0]]))
        label = dict(VARIANTS)[variant]
        w(f"| {label} | " + " | ".join(spread(per[e]) for e in sizes) +
          f" | {growth:.2f}× |")
    w("")
    if len(sizes) > 1:
        w("Per entry, quelp relative to the bare loop of the same round "
          "(the Wine enumeration's own cost per entry divided out):")
        w("")
        w("| ratio | " + " | ".join(f"{s // 1000}k" for s in sizes) + " |")
        w("| --- | " + " | ".join("---:" for _ in sizes) + " |")
        for variant in ("quelp_no_hits", "quelp_all_utf8"):
            w(f"| {variant} / bare | " + " | ".join(
                fmt_ratio(walks[e].ratios(variant, "bare_enumeration"))
                for e in sizes) + " |")
        w("")


def syscalls_section(raw, walks_by_name, w):
    """Linux system calls per entry under Wine, when strace counted them."""
    counted = strace_counts(raw)
    if counted:
        w("## What an entry costs under Wine")
        w("")
        w("Linux system calls per entry of the tree, counted with strace -c "
          "-f (one round against three; the difference is two walks, which "
          "takes Wine's start-up out). Untimed.")
        w("")
        calls = ("newfstatat", "getxattr", "openat", "getdents64")
        w("| tree | variant | " + " | ".join(calls) + " | all |")
        w("| --- | --- | " + " | ".join("---:" for _ in calls) + " | ---: |")
        for (tree, variant), per in sorted(counted.items()):
            entries = walks_by_name[tree].manifest["entries"]
            w(f"| {tree} | {dict(VARIANTS)[variant]} | " + " | ".join(
                f"{per.get(c, 0) / entries:.2f}" for c in calls) +
              f" | {per.get('total', 0) / entries:.2f} |")
        w("")
        w("Wine's FindNextFileW stats each entry it lists (and reads its "
          "DOS attributes from an extended attribute), so the enumeration "
          "itself, the floor every variant shares, already costs one "
          "file-system lookup per entry. The std::filesystem loop adds "
          "a status query per entry on top, a lookup of the whole path: "
          "mingw-w64's libstdc++, which builds it here, keeps no type in "
          "its directory entries and asks for each one. That query is most "
          "of its ratio to quelp above; a std::filesystem whose entries "
          "keep the listing record's attributes would not pay it. This "
          "report measures the loop as built here, under Wine only.")
        w("")
        sized = [(tree, per) for (tree, variant), per in counted.items()
                 if variant == "quelp_size_only"]
        for tree, per in sized:
            bare = counted.get((tree, "bare_enumeration"), {})
            files = walks_by_name[tree].manifest["files"]
            extra = per.get("total", 0) - bare.get("total", 0)
            w(f"The size-only search makes {extra / files:.2f} Linux calls "
              f"per file more than the bare loop on {tree}: Wine answers "
              "each GetFileAttributesExW with a lookup of the path and of "
              "its attributes, about what the listing costs per entry, so "
              "under Wine a size test on every file about doubles the floor "
              "whatever call asks for the size (the listing record's size, "
              "which costs nothing, is not exact for a file being written).")
            floor = counted.get((tree, "bare_with_attributes"))
            if floor is not None:
                floor_extra = floor.get("total", 0) - bare.get("total", 0)
                w("")
                w(f"The bare loop with one GetFileAttributesExW per file "
                  f"makes {floor_extra / files:.2f} Linux calls per file "
                  f"more than the bare loop on {tree}: the price of the "
                  "query itself, without quelp.")
            w("")


def logic_section(raw, walks, headline, w):
    """The native Google Benchmark figures, when they were run."""
    logic_path = os.path.join(raw, "logic.json")
    if os.path.exists(logic_path):
        context, runs = logic_runs(logic_path)
        w("## Logic, native (Google Benchmark)")
        w("")
        w(f"{context.get('library_version', 'Google Benchmark')}, "
          "repetitions randomly interleaved; "
          "nanoseconds per call, median (min–max) over the repetitions. "
          "A line is name, tab, path and LF of a typical entry (~110 UTF-16 "
          "units); a block is 64 such lines.")
        w("")
        w("| benchmark | what | ns |")
        w("| --- | --- | ---: |")
        for name, reps in sorted(runs.items()):
            label = next(iter(reps.values())).get("label", "")
            times = [b["real_time"] for b in reps.values()]
            w(f"| `{name}` | {label} | {spread(times, 1)} |")
        w("")
        w("| ratio (same repetition) | median (min–max) | target | verdict |")
        w("| --- | ---: | --- | --- |")
        for size, arg in (("line", "0"), ("block", "1")):
            r = logic_ratio(runs, f"BM_ShiftJisIconv/1/{arg}",
                            f"BM_ShiftJisQuelp/1/{arg}")
            w(f"| iconv CP932 / quelp Shift_JIS, Japanese {size} | "
              f"{fmt_ratio(r)} | ≥ 2× | {verdict(r, 2, False)} |")
        for size, arg in (("line", "0"), ("block", "1")):
            r = logic_ratio(runs, f"BM_ShiftJisIconv/0/{arg}",
                            f"BM_ShiftJisQuelp/0/{arg}")
            w(f"| iconv CP932 / quelp Shift_JIS, ASCII {size} | "
              f"{fmt_ratio(r)} | — | — |")
        r = logic_ratio(runs, "BM_JudgeAndWrite/0/1", "BM_JudgeAndWrite/0/0")
        w(f"| ASCII hit written in Shift_JIS mode / in UTF-8 mode | "
          f"{fmt_ratio(r)} | ≈ 1× (no conversion) | "
          f"{verdict(r, 1.1, True)} |")
        for size, arg in (("line", "0"), ("block", "1")):
            r = logic_ratio(runs, f"BM_Utf8/0/{arg}", f"BM_Memcpy/0/{arg}")
            w(f"| ASCII {size} to bytes / memcpy of the same bytes | "
              f"{fmt_ratio(r)} | — | — |")
        w("")
        w("One typical entry judged (and its line built and buffered) again "
          "and again, everything in cache: the median of the repetitions "
          "against the targets per entry, the best beside it.")
        w("")
        w("| entry | ns, median (best) | target | verdict |")
        w("| --- | ---: | --- | --- |")
        for label, median, best, _, limit in logic_target_rows(runs):
            w(f"| {label} | {median:.1f} ({best:.1f}) | "
              f"≤ {limit} ns | {'met' if median <= limit else '**missed**'} |")
        w("")
        per_entry = logic_median(runs, "BM_JudgeAndWrite/0/0")
        rejected = logic_median(runs, "BM_JudgeRejected/0")
        text = (f"A typical hit costs {per_entry:.0f} ns of logic (judged, "
                f"line built, buffered) and a rejected entry {rejected:.0f} "
                "ns")
        if walks:
            bare = statistics.median(walks[headline].seconds(
                "bare_enumeration")) / headline * 1e9
            text += (f", against {bare:,.0f} ns per entry for the "
                     "enumeration itself under Wine (the bare loop above, "
                     f"{headline // 1000}k tree)")
        w(text + ".")
        w("")


def native_search_section(raw, w):
    """Whole searches over listings from memory, and the Windows estimate."""
    search_path = os.path.join(raw, "search.tsv")
    if os.path.exists(search_path):
        searches = Searches(search_path)
        search_section(searches, w)
        if "t100k" in searches.trees:
            windows_estimate(searches, w)


def memory_section(raw, w):
    """Peak heap of the walk and of a whole search."""
    memory_path = os.path.join(raw, "memory.tsv")
    if os.path.exists(memory_path):
        w("## Memory, native")
        w("")
        w("Peak heap of the walk over the in-memory volume, counted by "
          "replacing the global allocation functions; the volume's own "
          "allocations inside each system call are left out. \"Whole "
          "search\" is search() with an extension that matches nothing "
          "(walk, filter, results writer).")
        w("")
        w("| case | entries | largest listing | depth | peak, walk | "
          "peak, whole search | per listed entry | budget | verdict |")
        w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- | --- |")
        for row_ in csv.DictReader(open(memory_path, encoding="utf-8"),
                                   delimiter="\t"):
            entries = int(row_["entries"])
            peak = int(row_["walk_peak"])
            search = int(row_["search_peak"])
            largest = int(row_["largest_listing"])
            names = int(row_["name_bytes"])
            if row_["case"].startswith("flat"):
                per = peak / entries
                budget_per = names / entries + 64
                budget = (f"name's UTF-16 bytes + 64 = "
                          f"{budget_per:.0f} B/entry")
                ok = per <= budget_per
                per_text = f"{per:.1f} B"
            else:
                budget = "< 16 MiB"
                ok = peak < 16 * MIB
                per_text = (f"{peak / (largest * int(row_['depth'])):.1f} B "
                            "per (largest listing × depth)")
            w(f"| {row_['case']} | {entries} | {largest} | {row_['depth']} | "
              f"{peak / MIB:.2f} MiB | {search / MIB:.2f} MiB | {per_text} | "
              f"{budget} | {'met' if ok else '**missed**'} |")
        w("")


def print_targets(raw):
    """The per-entry figures of a quick native run beside their targets,
    as plain text on stdout; a figure over its target is marked, never
    failed: a shared machine's figures are for a person to compare."""
    _, runs = logic_runs(os.path.join(raw, "logic.json"))
    print("One entry judged again and again (quelp_logic_bench), ns, "
          "median (min-max) of the repetitions:")
    for label, median, low, high, limit in logic_target_rows(runs):
        mark = "" if median <= limit else "   <-- over the target"
        print(f"  {label:<26} {median:7.1f} ({low:.1f}-{high:.1f})"
              f"   target <= {limit}{mark}")
    searches = Searches(os.path.join(raw, "search.tsv"))
    print("Whole searches (quelp_search_bench), net ns per delivered entry, "
          "median (best) of the rounds:")
    for label, tree, variant, median, best, limit in search_target_rows(
            searches):
        mark = "" if median <= limit else "   <-- over the target"
        print(f"  {label:<30} {tree + ', ' + variant:<24} {median:7.1f} "
              f"({best:.1f})   target <= {limit}{mark}")


def main():
    if sys.argv[1] == "--targets":
        print_targets(sys.argv[2])
        return
    raw, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    env = read_env(raw)
    walks = {}
    for name in sorted(os.listdir(raw)):
        if name.startswith("t") and name.endswith(".tsv"):
            manifest = json.load(open(os.path.join(raw, name[:-4] + ".json"),
                                      encoding="utf-8"))
            walks[manifest["entries"]] = Walk(os.path.join(raw, name),
                                              manifest)
    walks_by_name = {f"t{e // 1000}k": walk for e, walk in walks.items()}
    sizes = sorted(walks)
    headline = 100000 if 100000 in walks else sizes[-1]
    md = []
    w = md.append
    header_section(env, w)
    walk_section(walks, sizes, w)
    targets_section(walks, sizes, headline, w)
    guard_section(raw, w)
    call_price_section(raw, walks, w)
    scaling_section(walks, sizes, w)
    syscalls_section(raw, walks_by_name, w)
    logic_section(raw, walks, headline, w)
    native_search_section(raw, w)
    memory_section(raw, w)

    report_path = os.path.join(out_dir, "report.md")
    md = carry_cancel_section(report_path, md)
    with open(report_path, "w", encoding="utf-8") as f:
        f.write("\n".join(md))
    plot(walks, out_dir)



if __name__ == "__main__":
    main()
