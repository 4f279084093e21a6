#!/usr/bin/env python3
"""Writes the section "Cancel latency under Wine" of the benchmark report.

  cancel_report.py RAW_DIR REPORT

RAW_DIR holds cancel-TREE.tsv from quelp_cancel_bench (bench/cancel.sh) and
environment.txt. The section replaces the one already in REPORT, or goes in
front of "## Logic, native" (at the end when there is none), so that a
cancel run alone updates its figures without re-running the rest.
"""

import csv
import os
import statistics
import sys

from report import read_env  # the same environment.txt as the main report

TITLE = "## Cancel latency under Wine"
TREES = [("t100k", "100k tree (the walk benchmark's)"),
         ("flat1m", "one folder of 1,000,000 empty files")]
LIMIT_MS = 50


def section(raw):
    env = read_env(raw)
    md = [TITLE, ""]
    w = md.append
    w(f"Measured by `tools/bench.sh --cancel` (`bench/cancel.sh`) on "
      f"{env.get('date', '?')}, commit {env.get('commit', '?')}, load "
      f"{env.get('load', '?')} at the start; {env.get('wine', 'Wine ?')}. "
      "`quelp_cancel_bench` calls `search_quelp` with the extension `zzq`, "
      "which nothing has, so the figures are the walk's. After one warm-up "
      "search, one search runs to its end (\"full search\"). Then, in "
      "\"word already 1\", the word holds 1 when the call starts, and the "
      "figure is the whole call; in \"word set mid-search\" another thread "
      "sets the word with `InterlockedExchange` after 5% to 90% of the full "
      "time, spread evenly over the rounds, and the figure runs from that "
      "store to the call's return (a round whose search was over before the "
      "store is left out). \"First FindFirstFileExW\" times that one call "
      "on the root alone: Wine reads a whole folder in it, so a word set "
      "during it is seen only when it returns, and the last column gives the "
      "worst of the rounds whose word was set after it. Milliseconds; the "
      f"target is {LIMIT_MS} ms at worst.")
    w("")
    w("| tree | full search | first FindFirstFileExW | rounds | "
      "word already 1: median | worst | word set mid-search: median | "
      "worst | verdict | worst, set after the first FindFirstFileExW |")
    w("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- | ---: |")
    for tree, label in TREES:
        path = os.path.join(raw, f"cancel-{tree}.tsv")
        if not os.path.exists(path):
            continue
        rows = list(csv.DictReader(open(path, encoding="utf-8"),
                                   delimiter="\t"))
        full = [float(r["latency_s"]) for r in rows if r["kind"] == "full"]
        preset = [1000 * float(r["latency_s"]) for r in rows
                  if r["kind"] == "preset"]
        first = [float(r["latency_s"]) for r in rows
                 if r["kind"] == "first_call"][0]
        mids = [r for r in rows if r["kind"] == "mid"]
        mid = [1000 * float(r["latency_s"]) for r in mids]
        after = [1000 * float(r["latency_s"]) for r in mids
                 if float(r["delay_s"]) > first]
        worst = max(preset + mid)
        after_cell = f"{max(after):.1f}" if after else "—"
        w(f"| {label} | {full[0]:.2f} s | {1000 * first:.0f} ms | "
          f"{len(mid)} | {statistics.median(preset):.1f} | "
          f"{max(preset):.1f} | {statistics.median(mid):.1f} | "
          f"{max(mid):.1f} | {'met' if worst <= LIMIT_MS else '**missed**'} | "
          f"{after_cell} |")
    w("")
    return md


def main():
    raw, report = sys.argv[1], sys.argv[2]
    lines = []
    if os.path.exists(report):
        lines = open(report, encoding="utf-8").read().split("\n")
    if TITLE in lines:
        start = lines.index(TITLE)
        end = next((i for i in range(start + 1, len(lines))
                    if lines[i].startswith("## ")), len(lines))
        del lines[start:end]
    else:
        start = next((i for i, line in enumerate(lines)
                      if line.startswith("## Logic, native")), len(lines))
    lines[start:start] = section(raw)
    with open(report, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
