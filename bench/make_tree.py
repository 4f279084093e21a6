#!/usr/bin/env python3
"""Generates a benchmark tree of a given size, reproducibly.

  make_tree.py ROOT ENTRIES [--seed N] [--japanese SHARE] [--plan]

ENTRIES is the number of files and folders a search delivers below ROOT
(the root itself not counted). The mix: about one folder in sixty entries,
depth up to 12, a few large listings, names of 5 to 40 characters (paths
below 260), a tenth
of them Japanese (kana and common kanji, all with a Shift_JIS form), about
5% .dat files of which half are sparse 2 MiB files. On top come entries the
search prunes: dot-files, dot-folders (.git, .cache) and the excluded
folders (node_modules, AppData ...) with content, about 2% more.

Writes ROOT.json beside the tree with the counts the benchmark checks its
hit counts against. A tree whose manifest matches the arguments is kept.

--japanese sets the share of Japanese names (0.1 by default). --plan makes
no files: it writes ROOT.plan instead, one line per entry below ROOT in the
order made (D, TAB, relative path for a folder; F, TAB, relative path, TAB,
size for a file; '\\' separates), which the native search benchmark loads
into memory, and ROOT.json as usual.
"""

import argparse
import json
import os
import random
import shutil
import sys

MAX_DEPTH = 12
# Paths stay below MAX_PATH, as in trees that classic Windows programs made,
# so that every program compared can reach every entry (mingw's opendir,
# under std::filesystem, cannot open longer folder paths). ROOT_UNITS is
# what C:\bench\tNNNk\ takes.
ROOT_UNITS = 16
MAX_FOLDER_UNITS = 200
MAX_PATH_UNITS = 259
BIG_SIZE = 2 << 20
ASCII = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
ASCII_EXTRA = "_- "
KANA = ("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
        "やゆよらりるれろわをんアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモヤユヨラリルレロワヲン")
KANJI = "日本語写真資料報告書会議事録年月週予算計画設定画像音楽動映旧新版社内外部"
# Weighted extensions for the files that are not .dat.
EXTENSIONS = [("txt", 12), ("jpg", 10), ("png", 8), ("pdf", 6), ("docx", 5),
              ("xlsx", 4), ("cpp", 6), ("h", 6), ("js", 6), ("json", 5),
              ("xml", 3), ("log", 5), ("md", 4), ("html", 3), ("mp3", 2),
              ("zip", 2), ("py", 4), ("csv", 3), ("", 2)]
DAT_SHARE = 0.05
PRUNED_FOLDERS = [".git", ".cache", ".vscode", "node_modules", "AppData",
                  "$RECYCLE.BIN", "System Volume Information"]


class Names:
    """Unique names per folder, compared case-insensitively as Windows does."""

    def __init__(self, rng):
        self.rng = rng
        self.taken = {}

    def make(self, folder, length, japanese, ext, longest=40):
        taken = self.taken.setdefault(folder, set())
        while True:
            stem_length = max(1, length - (len(ext) + 1 if ext else 0))
            if japanese:
                alphabet = KANA + KANJI
                stem = "".join(self.rng.choice(alphabet)
                               for _ in range(stem_length))
            else:
                chars = [self.rng.choice(ASCII) for _ in range(stem_length)]
                # A few separators inside, never first or last.
                for i in range(1, stem_length - 1):
                    if self.rng.random() < 0.06:
                        chars[i] = self.rng.choice(ASCII_EXTRA)
                stem = "".join(chars)
            name = f"{stem}.{ext}" if ext else stem
            if name.lower() not in taken and not name.startswith("."):
                taken.add(name.lower())
                return name
            # Short names run out in large folders: lengthen on a clash.
            length = min(longest, length + 1)


def plan(entries, seed, japanese_share=0.1):
    """The tree as lists of folders and files (relative paths), plus counts."""
    rng = random.Random(seed)
    names = Names(rng)
    folder_count = max(60, entries // 60)
    file_count = entries - folder_count
    folders = [("", 0)]  # (relative path, depth); "" is the root
    while len(folders) <= folder_count:
        # Half the time below a recent folder, which makes deep chains.
        if rng.random() < 0.5:
            pool = folders[-40:]
        else:
            pool = folders
        parent, depth = rng.choice(pool)
        if depth >= MAX_DEPTH:
            parent, depth = rng.choice(folders[: max(1, len(folders) // 2)])
            if depth >= MAX_DEPTH:
                parent, depth = folders[0]
        length = rng.randint(5, 24)
        if ROOT_UNITS + len(parent) + 1 + length > MAX_FOLDER_UNITS:
            continue
        japanese = rng.random() < japanese_share
        name = names.make(parent, length, japanese, "")
        folders.append((os.path.join(parent, name), depth + 1))
    # Listing sizes follow a heavy tail: most folders hold a few dozen
    # entries, a few hold thousands.
    weights = [min(rng.paretovariate(1.2), 150.0) for _ in folders]
    files = []
    dat = big = 0
    ext_names = [e for e, _ in EXTENSIONS]
    ext_weights = [w for _, w in EXTENSIONS]
    choices = rng.choices(range(len(folders)), weights=weights, k=file_count)
    for index in choices:
        parent = folders[index][0]
        if rng.random() < DAT_SHARE:
            ext = "dat"
            size = BIG_SIZE if rng.random() < 0.5 else 0
            dat += 1
            big += size > 0
        else:
            ext = rng.choices(ext_names, weights=ext_weights)[0]
            size = 0
        japanese = rng.random() < japanese_share
        room = MAX_PATH_UNITS - ROOT_UNITS - len(parent) - 1
        name = names.make(parent, min(rng.randint(5, 40), room), japanese, ext,
                          room)
        files.append((os.path.join(parent, name), size))
    # What the search prunes: about 2% extra entries.
    hidden = []
    for parent, depth in rng.sample(folders, max(3, len(folders) // 40)):
        top = rng.choice(PRUNED_FOLDERS)
        if top.lower() in names.taken.setdefault(parent, set()):
            continue
        names.taken[parent].add(top.lower())
        base = os.path.join(parent, top)
        hidden.append((base, None))
        sub = os.path.join(base, "objects")
        hidden.append((sub, None))
        for i in range(rng.randint(5, 40)):
            hidden.append((os.path.join(rng.choice([base, sub]),
                                        f"item{i:03d}.dat"), BIG_SIZE))
    for parent, _ in rng.sample(folders, max(3, len(folders) // 10)):
        name = rng.choice([".env", ".gitignore", ".DS_Store", ".profile.dat"])
        if name.lower() in names.taken.setdefault(parent, set()):
            continue
        names.taken[parent].add(name.lower())
        hidden.append((os.path.join(parent, name), 0))
    counts = {
        "entries": len(folders) - 1 + len(files),
        "folders": len(folders) - 1,
        "files": len(files),
        "dat_files": dat,
        "big_dat_files": big,
        "pruned_entries": len(hidden),
        # dir without /a leaves out the entries Wine marks hidden, those
        # whose own name begins with a dot (it still lists what they hold).
        "listed_by_dir": len(folders) - 1 + len(files) + sum(
            not os.path.basename(p).startswith(".") for p, _ in hidden),
        "max_depth": max(d for _, d in folders),
    }
    return folders, files, hidden, counts


def write_plan(root, manifest_path, wanted, planned):
    folders, files, hidden, counts = planned
    with open(root + ".plan", "w", encoding="utf-8", newline="\n") as f:
        for rel, _ in folders[1:]:
            f.write(f"D\t{rel.replace('/', chr(92))}\n")
        for rel, size in files + hidden:
            rel = rel.replace("/", chr(92))
            f.write(f"D\t{rel}\n" if size is None else f"F\t{rel}\t{size}\n")
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(dict(wanted, **counts), f, indent=1)
    print(f"{root}.plan: {counts['entries']} entries, "
          f"{counts['folders']} folders, depth {counts['max_depth']}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("entries", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--japanese", type=float, default=0.1)
    parser.add_argument("--plan", action="store_true")
    args = parser.parse_args()
    manifest_path = args.root.rstrip("/") + ".json"
    wanted = {"entries_requested": args.entries, "seed": args.seed,
              "generator": 5}
    if args.japanese != 0.1:
        wanted["japanese"] = args.japanese
    if args.plan:
        return write_plan(args.root.rstrip("/"), manifest_path, wanted,
                          plan(args.entries, args.seed, args.japanese))
    if os.path.isdir(args.root) and os.path.exists(manifest_path):
        with open(manifest_path, encoding="utf-8") as f:
            old = json.load(f)
        if all(old.get(k) == v for k, v in wanted.items()):
            print(f"{args.root}: kept ({old['entries']} entries)")
            return 0
    shutil.rmtree(args.root, ignore_errors=True)
    folders, files, hidden, counts = plan(args.entries, args.seed)
    os.makedirs(args.root)
    for rel, _ in folders[1:]:
        os.mkdir(os.path.join(args.root, rel))
    for rel, size in files + hidden:
        path = os.path.join(args.root, rel)
        if size is None:
            os.mkdir(path)
            continue
        with open(path, "wb") as f:
            if size:
                f.truncate(size)  # sparse: costs no disk space
    manifest = dict(wanted, **counts)
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
    print(f"{args.root}: {counts['entries']} entries, "
          f"{counts['folders']} folders, depth {counts['max_depth']}, "
          f"{counts['pruned_entries']} pruned")
    return 0


if __name__ == "__main__":
    sys.exit(main())
