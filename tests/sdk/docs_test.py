"""Follows one document as a user would: runs its command blocks as written,
in order, on the packages, and checks what it says about the files; and
that every file a document inside a package names is in that package.

    docs_test.py DOCUMENT [--name NAME] [--repository DIR] --sdk NAME
                 --packages FILE... --work DIR --wine-script WINE_SH
                 --prefix PREFIX --toolchain FILE

A document for developers (--repository) names files of the repository,
not of the SDK: each such path in its prose must exist there.

Every fenced block in a command language (sh, bash, bat, cmd, cmake, ...,
or none given) carries a mark on the line before it, an HTML comment:

    <!-- docs-test: run -->              run it as written
    <!-- docs-test: file PATH -->        write it to PATH (a CMakeLists.txt)
    <!-- docs-test: skip WHY -->         not run, for the reason given

A command block without a mark fails the test, so that no command reaches
a document untested. Blocks in other languages (python, csharp, c, text)
are code and need no mark.

The document's drive C: is a fresh folder, WORK/c, holding the user's
folders C:\\Users\\me\\{Downloads,Pictures,Documents}; the packages lie in
Downloads, where every session starts. Under Wine the folder is a drive of
its own (its letter stands for C: in the commands); for the Linux tools
C:\\ and C:/ become the folder's path. bat blocks run line by line: cd moves
the session, tar, cmake and x86_64-w64-mingw32-gcc run on Linux (bsdtar is
the tar that Windows ships; cmake gets a toolchain file that stands in for
a compiler on Windows), everything else runs in Wine's cmd, and each line
must exit with 0. sh and bash blocks run in bash with HOME at C:\\Users\\me,
stopping at the first failing command. Both kinds share the session's
folder.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

COMMAND_LANGUAGES = {"", "sh", "bash", "shell", "console", "bat", "cmd",
                     "batch", "doscon", "powershell", "ps1", "pwsh", "cmake"}
SHELL_LANGUAGES = {"sh", "bash", "shell"}
CMD_LANGUAGES = {"bat", "cmd", "batch"}
# cmd commands that run on Linux, and the program that stands in.
LINUX_STAND_INS = {
    "tar": "bsdtar",
    "cmake": "cmake",
    "x86_64-w64-mingw32-gcc": "x86_64-w64-mingw32-gcc",
}
MARK = re.compile(r"^<!--\s*docs-test:\s*(run|file|skip)\b\s*(.*?)\s*-->$")
# Fences may be indented, inside a list item.
FENCE = re.compile(r"^(\s*)(```+|~~~+)\s*([^\s`]*)")
# A path on drive C:, also glued to an option (-IC:/..., -LC:/...).
DRIVE_C = re.compile(r"(?:(?<![A-Za-z0-9])|(?<=-[A-Z]))[Cc]:(?=[\\/])")
DRIVE_C_PATH = re.compile(
    r"(?:(?<![A-Za-z0-9])|(?<=-[A-Z]))[Cc]:([\\/][^\s\"'`*<>|]*)")
SDK_TOP_FOLDERS = ("bin/", "include/", "lib/", "bindings/", "examples/",
                   "docs/")
REPOSITORY_TOP_FOLDERS = (".ci/", ".github/", "bench/", "bindings/", "cmake/",
                          "docs/", "examples/", "fuzz/", "include/",
                          "packaging/", "src/", "tests/", "third_party/",
                          "tools/")
TIMEOUT = 240

failures = []


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    failures.append(message)


class Block:
    def __init__(self, line, language, text, mark, argument):
        self.line, self.language, self.text = line, language, text
        self.mark, self.argument = mark, argument


def read_blocks(lines):
    """The fenced blocks, each with the mark on the line before it."""
    blocks, index = [], 0
    while index < len(lines):
        fence = FENCE.match(lines[index])
        if not fence:
            index += 1
            continue
        indent, opening = len(fence.group(1)), fence.group(2)
        language = fence.group(3).lower()
        start, body = index, []
        index += 1
        while index < len(lines) and \
                not lines[index].strip().startswith(opening):
            body.append(lines[index][indent:])
            index += 1
        index += 1
        previous = start - 1
        while previous >= 0 and not lines[previous].strip():
            previous -= 1
        mark = MARK.match(lines[previous].strip()) if previous >= 0 else None
        blocks.append(Block(start + 1, language, "\n".join(body) + "\n",
                            mark.group(1) if mark else None,
                            mark.group(2) if mark else ""))
    return blocks


def prose(lines):
    """The document without its fenced blocks and HTML comments."""
    kept, fence = [], None
    for line in lines:
        opened = FENCE.match(line)
        if fence:
            if line.strip().startswith(fence):
                fence = None
        elif opened:
            fence = opened.group(2)
        else:
            kept.append(line)
    return re.sub(r"<!--.*?-->", "", "\n".join(kept), flags=re.S)


class Session:
    """The user's machine: drive C: in WORK/c, Wine's drive for it, and the
    folder the commands run in."""

    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.root = os.path.join(self.work, "c")
        shutil.rmtree(self.work, ignore_errors=True)
        me = os.path.join(self.root, "Users", "me")
        self.home = me
        for folder, files in USER_FOLDERS.items():
            for name in files:
                path = os.path.join(me, folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as out:
                    out.write(name + "\n")
        downloads = os.path.join(me, "Downloads")
        os.makedirs(downloads, exist_ok=True)
        for package in args.packages:
            shutil.copy(package, downloads)
        self.cwd = downloads
        self.letter = self.map_drive()
        self.remove_results()

    def map_drive(self):
        """A drive letter of the prefix for WORK/c. The prefix's folders come
        from wine.sh, which knows which Wine's prefix they are."""
        c_drive = subprocess.run(
            [self.args.wine_script, "drive", self.args.prefix],
            check=True, capture_output=True, text=True).stdout.strip()
        devices = os.path.join(os.path.dirname(c_drive), "dosdevices")
        for letter in "qrstuvwxy":
            link = os.path.join(devices, letter + ":")
            if os.path.islink(link) and os.readlink(link) == self.root:
                os.remove(link)
            if not os.path.lexists(link):
                os.symlink(self.root, link)
                self.link = link
                return letter.upper()
        raise SystemExit(f"no free drive letter in {devices}")

    def results_files(self):
        """The results files on the prefix's Desktop, where the searches of
        the blocks write."""
        desktop = subprocess.run(
            [self.args.wine_script, "desktop", self.args.prefix],
            check=True, capture_output=True, text=True).stdout.strip()
        return [os.path.join(desktop, "results_search." + kind)
                for kind in ("txt", "csv")]

    def remove_results(self):
        for path in self.results_files():
            if os.path.exists(path):
                os.remove(path)

    def close(self):
        os.remove(self.link)
        self.remove_results()

    def linux_path(self, text):
        """C:\\... and C:/... as paths in WORK/c."""
        return DRIVE_C_PATH.sub(
            lambda m: self.root + m.group(1).replace("\\", "/"), text)

    def windows_path(self, text):
        return DRIVE_C.sub(self.letter + ":", text)

    def windows_cwd(self):
        """The session's folder on Wine's drive; None off drive C:."""
        relative = os.path.relpath(self.cwd, self.root)
        if relative.startswith(".."):
            return None
        return self.letter + ":\\" + ("" if relative == "." else
                                       relative.replace("/", "\\"))

    def run(self, argv, env=None):
        print("  $ " + " ".join(argv), flush=True)
        try:
            done = subprocess.run(argv, cwd=self.cwd, env=env,
                                  stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return f"timed out after {TIMEOUT} s"
        return None if done.returncode == 0 else f"exit code {done.returncode}"


# The user's folders and files on drive C:, below C:\Users\me.
USER_FOLDERS = {
    "Pictures": ["holiday.jpg", "Beach.JPG", "2024/party.jpg", "notes.txt"],
    "Documents": ["budget.xlsx", "letter.txt", "old/report.xlsx"],
}


def cmd_words(line):
    """cmd's words: split at blanks outside double quotes, quotes dropped."""
    words, word, quoted, any_text = [], "", False, False
    for char in line:
        if char == '"':
            quoted, any_text = not quoted, True
        elif char in " \t" and not quoted:
            if word or any_text:
                words.append(word)
            word, any_text = "", False
        else:
            word += char
    if word or any_text:
        words.append(word)
    return words


def cmd_lines(text):
    """The commands of a bat block: ^ continues a line; rem and :: lines
    and blank ones are no commands."""
    commands, pending = [], ""
    for line in text.splitlines():
        if line.endswith("^"):
            pending += line[:-1]
            continue
        line, pending = pending + line, ""
        stripped = line.strip()
        if not stripped or stripped.lower().startswith(("rem ", "::")):
            continue
        commands.append(stripped)
    return commands


def run_cmd_block(session, block, where):
    for line in cmd_lines(block.text):
        words = cmd_words(line)
        program = words[0].lower()
        if program in ("cd", "chdir"):
            target = [w for w in words[1:] if w.lower() != "/d"]
            path = session.linux_path(target[0]) if target else session.cwd
            path = os.path.normpath(os.path.join(session.cwd,
                                                 path.replace("\\", "/")))
            print(f"  > {line}", flush=True)
            if not os.path.isdir(path):
                return f"{where}: '{line}': no such folder"
            session.cwd = path
            continue
        if program in LINUX_STAND_INS:
            # The stand-in's arguments are options and paths: backslashes
            # are Windows' separators.
            argv = [LINUX_STAND_INS[program]] + [
                session.linux_path(w).replace("\\", "/") for w in words[1:]]
            env = dict(os.environ)
            if program == "cmake":
                env["CMAKE_TOOLCHAIN_FILE"] = session.args.toolchain
            error = session.run(argv, env=env)
        elif session.windows_cwd() is None:
            return f"{where}: '{line}' runs in {session.cwd}, not on drive C:"
        else:
            script = os.path.join(session.work, "line.bat")
            with open(script, "w", newline="") as out:
                out.write("@echo off\r\n"
                          f"cd /d {session.windows_cwd()}\r\n"
                          f"{session.windows_path(line)}\r\n"
                          "exit /b %errorlevel%\r\n")
            print(f"  > {session.windows_path(line)}", flush=True)
            error = session.run([session.args.wine_script, "run",
                                 session.args.prefix, "cmd", "/c",
                                 "Z:" + script.replace("/", "\\")])
        if error:
            return f"{where}: '{line}': {error}"
    return None


def run_shell_block(session, block, where):
    script = os.path.join(session.work, "block.sh")
    state = os.path.join(session.work, "block.cwd")
    with open(script, "w") as out:
        out.write("set -e -o pipefail\n" + session.linux_path(block.text) +
                  f'\npwd >"{state}"\n')
    print("  " + block.text.rstrip().replace("\n", "\n  "), flush=True)
    env = dict(os.environ, HOME=session.home)
    error = session.run(["bash", script], env=env)
    if error:
        return f"{where}: {error}"
    with open(state) as cwd:
        session.cwd = cwd.read().strip()
    return None


def run_blocks(session, blocks, name):
    counts = {"run": 0, "file": 0, "skip": 0}
    for block in blocks:
        where = f"{name}:{block.line}"
        command = block.language in COMMAND_LANGUAGES
        if block.mark is None:
            if command:
                fail(f"{where}: a {block.language or 'plain'} block without "
                     "a docs-test mark (run, file PATH or skip WHY)")
            continue
        counts[block.mark] += 1
        print(f"== {where} ({block.language or 'plain'}): {block.mark} "
              f"{block.argument}".rstrip(), flush=True)
        if block.mark == "skip":
            if not block.argument:
                fail(f"{where}: skipped without a reason")
            continue
        if block.mark == "file":
            if not block.argument:
                fail(f"{where}: 'file' names no file")
                continue
            path = os.path.join(session.cwd, block.argument)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(session.linux_path(block.text))
            continue
        if block.language in CMD_LANGUAGES:
            error = run_cmd_block(session, block, where)
        elif block.language in SHELL_LANGUAGES:
            error = run_shell_block(session, block, where)
        else:
            error = (f"{where}: a {block.language or 'plain'} block cannot "
                     "be run here: mark it 'file PATH' or 'skip WHY'")
        if error:
            fail(error)
            return counts
    return counts


def heading_anchors(path):
    """GitHub's anchors for the headings of a Markdown file."""
    anchors = set()
    with open(path, encoding="utf-8") as text:
        for line in text:
            heading = re.match(r"^#+\s+(.*?)\s*$", line)
            if heading:
                slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower())
                anchors.add(slug.replace(" ", "-"))
    return anchors


def check_links(text, base, name):
    """Relative links lead to files that exist, to headings that exist, and
    never to a template whose @NAME@ fields are not filled in."""
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target) or target.startswith("#"):
            continue
        path, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(base, path))
        if not os.path.exists(full):
            fail(f"{name}: the link {target} leads nowhere")
            continue
        if os.path.isdir(full):
            continue
        with open(full, "rb") as linked:
            content = linked.read()
        # A picture's bytes can spell @x@ by chance: only text is a template.
        if b"\0" in content:
            continue
        placeholder = re.search(r"@[A-Za-z_]+@",
                                content.decode("utf-8", "replace"))
        if placeholder:
            fail(f"{name}: the link {target} opens a template "
                 f"({placeholder.group(0)})")
        if anchor and full.endswith(".md") and \
                anchor not in heading_anchors(full):
            fail(f"{name}: the link {target} names no heading of {path}")


def check_files(session, whole, text, name):
    """What the document and the shipped sources say about the unpacked
    SDK: the C: paths they name exist (in skipped blocks too), the SDK
    paths in the prose exist,
    VBA modules have CRLF line ends and open the results file without a
    text qualifier, and one that runs quelp-search reads its report from
    stderr and cancels it without ending its process."""
    sdk = os.path.join(session.root, session.args.sdk)
    shipped = {name: whole}
    for folder in ("bindings", "examples", "docs"):
        for directory, _, files in os.walk(os.path.join(sdk, folder)):
            for file_name in files:
                path = os.path.join(directory, file_name)
                with open(path, encoding="utf-8", errors="replace",
                          newline="") as source:
                    shipped[os.path.relpath(path, session.root)] = source.read()
    for source, content in shipped.items():
        for match in DRIVE_C_PATH.finditer(content):
            named = match.group(0).rstrip(".,;:)")
            if not re.match(r"[Cc]:[\\/]quelp", named):
                continue
            if not os.path.exists(session.linux_path(named)):
                fail(f"{source} names {named}, which the unpacked SDK "
                     "does not hold")
        for call in re.finditer(r"Workbooks\.OpenText", content):
            statement = content[call.end():call.end() + 300]
            statement = re.split(r"Workbooks\.OpenText", statement)[0]
            if "TextQualifier:=xlTextQualifierNone" not in statement:
                fail(f"{source}: a Workbooks.OpenText without "
                     "TextQualifier:=xlTextQualifierNone")
        if source.endswith(".bas") and "quelp-search" in content:
            # The tool's report goes to stderr; stdout holds hits only, and
            # only with --print, -p or -0.
            if ".StdOut." in content and \
                    not re.search(r"--print|--paths| -p| -0", content):
                fail(f"{source}: reads quelp-search's stdout, which holds "
                     "no report")
            # Ending the tool's process loses the lines still on their way
            # to the file; --cancel-on-eof and StdIn.Close keep them.
            if re.search(r"\.Terminate\b", content):
                fail(f"{source}: cancels quelp-search by ending its process")
        if source.endswith(".bas") and re.search(r"(?<!\r)\n", content):
            fail(f"{source}: lines that end without CR (the VBA editor's "
                 "Import wants CRLF)")
    for path in set(re.findall(r"`((?:%s)[^`\s]*)`" %
                               "|".join(SDK_TOP_FOLDERS), text)):
        if not os.path.exists(os.path.join(sdk, path)):
            fail(f"{name} names {path}, which the unpacked SDK does not hold")
    if re.search(r"@[A-Za-z_]+@", text):
        fail(f"{name} holds a template field that is not filled in")


def check_repository_paths(text, repository, name):
    """The repository's paths that a developers' document names exist
    (a name with * stands for the files it matches)."""
    pattern = r"`((?:%s)[^`\s]*)`" % "|".join(
        re.escape(folder) for folder in REPOSITORY_TOP_FOLDERS)
    for path in sorted(set(re.findall(pattern, text))):
        if not glob.glob(os.path.join(repository, path)):
            fail(f"{name} names {path}, which the repository does not hold")


# The source tree's top-level names: a packaged document that names a path
# below one of them means a file of its package.
SOURCE_TOP = os.path.normpath(os.path.join(os.path.dirname(
    os.path.abspath(__file__)), "..", ".."))
# A document that is a history of the source tree names its files as they
# were, not as the package holds them.
HISTORIES = ("CHANGELOG.md",)


def packaged_documents(package):
    """The package's member names (below its one top folder for the ZIP)
    and its documents: each .md file, and the wheel's METADATA, which holds
    the Python README."""
    import zipfile
    with zipfile.ZipFile(package) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        top = ""
        if package.endswith(".zip"):
            top = names[0].split("/")[0] + "/"
        members = {n[len(top):] for n in names if n.startswith(top)}
        documents = {}
        for name in names:
            relative = name[len(top):]
            if os.path.basename(relative) in HISTORIES:
                continue
            if relative.endswith(".md") or \
                    relative.endswith(".dist-info/METADATA"):
                documents[relative] = archive.read(name).decode(
                    "utf-8", "replace")
    return members, documents


def check_packaged_names(packages):
    """Every file that a packaged document names, as a path below one of
    the package's or the source tree's top-level names, or as another
    document (X.md), is in that package: a reader of the package has
    nothing else."""
    source_top = {n for n in os.listdir(SOURCE_TOP)
                  if not n.startswith(".") and n != "build"}
    for package in packages:
        members, documents = packaged_documents(package)
        package_top = {m.split("/")[0] for m in members}
        folders = {m.rsplit("/", 1)[0] + "/" for m in members if "/" in m}
        folders |= {f[:i + 1] for f in list(folders)
                    for i in range(len(f)) if f[i] == "/"}
        for document, text in documents.items():
            here = os.path.dirname(document)
            named = set(re.findall(r"`([^`\s]+)`", text))
            named |= {t.partition("#")[0] for t in
                      re.findall(r"\]\(([^)\s:]+)\)", text)}
            for path in named:
                path = path.rstrip(".,;:")
                if not path or re.search(r"[<>$~*:\\]", path) or \
                        path.startswith(("/", ".", "-")):
                    continue
                first = path.split("/")[0]
                if "/" in path:
                    if first not in package_top | source_top:
                        continue
                elif not path.endswith(".md"):
                    continue
                candidates = {path, os.path.normpath(
                    os.path.join(here, path)).replace(os.sep, "/")}
                if not any(c in members or (c.endswith("/") and c in folders)
                           for c in candidates):
                    fail(f"{os.path.basename(package)}: {document} names "
                         f"{path}, which the package does not hold")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("document")
    parser.add_argument("--name", help="what the messages call it")
    parser.add_argument("--repository",
                        help="a developers' document: its paths are here")
    parser.add_argument("--sdk", required=True)
    parser.add_argument("--packages", nargs="+", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine-script", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--toolchain", required=True)
    args = parser.parse_args()

    with open(args.document, encoding="utf-8") as document:
        lines = document.read().splitlines()
    name = args.name or os.path.basename(args.document)
    session = Session(args)
    try:
        counts = run_blocks(session, read_blocks(lines), name)
    finally:
        session.close()
    text = prose(lines)
    whole = re.sub(r"<!--.*?-->", "", "\n".join(lines), flags=re.S)
    check_links(text, os.path.dirname(os.path.abspath(args.document)), name)
    if args.repository:
        check_repository_paths(text, args.repository, name)
    else:
        check_files(session, whole, text, name)
        check_packaged_names(args.packages)
    if failures:
        return 1
    print(f"{name}: {counts['run']} blocks run, {counts['file']} written as "
          f"files, {counts['skip']} skipped with their reasons; every path "
          "and link it names is there")
    return 0


if __name__ == "__main__":
    sys.exit(main())
