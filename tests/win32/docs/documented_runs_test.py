#!/usr/bin/env python3
"""Runs every example that a document marks as checked, the way a reader
would type it, and compares what it prints with what the document shows.

usage: documented_runs_test.py --source DIR --build DIR --release ZIP
                               --pending FILE DOCUMENT...

In the Markdown, a line `<!-- checked: NAME -->` (or `<!-- checked: NAME;
exit code N -->`; the default is 0) stands before the code block with the
command. A code block right after it (blank lines between at most) is its
standard output, whole; a block after `<!-- NAME: standard error -->` is its
standard error (without one, standard error must stay empty), and one after
`<!-- NAME: file PATH -->` the contents of PATH after the run. In an
expected block, a line of `...` stands for any lines and `...` within a line
for any text; trailing blanks do not count.

Each document's commands run in order in a folder of their own, laid out as
the reader has it: the release zip unpacked (host.exe and the plug-ins,
examples/, docs/), with build/win32 as this build tree and programs/,
scripts/ and run-demo.sh of the source tree. `host.exe` runs under Wine, and
the scripts that would build the tree first are given --build-dir build/win32
instead.

A check named in the pending file (its lines: NAME and why) waits for the host
to print what the document shows: it runs and is reported, and fails nothing.
NAME:PART keeps one part of it pending, and the rest is checked: PART is
exit, stdout, stderr or the path of a file the check shows. A name there
that no document checks fails the run (so give every document that has
checks). Upper-case names are constants that the native document test keeps
pending.
"""
import argparse
import difflib
import os
import pathlib
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import zipfile

COMMAND_TIMEOUT_SECONDS = 300
CHECKED = re.compile(r"^<!-- checked: ([a-z0-9-]+)(?:; exit code (\d+))? -->$")
EXTRA = re.compile(r"^<!-- ([a-z0-9-]+): (standard error|file (\S+)) -->$")
FENCE = re.compile(r"^```")
CONSTANT_NAME = re.compile(r"^[A-Z][A-Z0-9_]*$")

# What the reader types, and what it becomes here: the scripts that build
# the tree when they run use this one as it stands.
COMMAND_PREFIXES = [
    ("./run-demo.sh", "./run-demo.sh --build-dir build/win32"),
    ("scripts/run-program.sh", "scripts/run-program.sh --build-dir build/win32"),
]

# Every Wine process the command starts itself is bounded, and the whole
# command too (with whatever the scripts it runs start); host.exe is the
# release folder's.
SHELL_PRELUDE = """set -e
wine() {{ timeout {seconds} {wine} "$@"; }}
host.exe() {{ wine ./host.exe "$@"; }}
"""


class Check:
    def __init__(self, document, line, name, exit_code):
        self.document = document
        self.line = line
        self.name = name
        self.exit_code = exit_code
        self.command = None
        self.standard_output = None
        self.standard_error = ""
        self.files = {}

    def where(self):
        return f"{self.document}:{self.line}"

    def parts(self):
        return ["exit", "stdout", "stderr", *self.files]


def fenced_blocks(lines):
    """(first line index, text, index after the block) of each code block."""
    index = 0
    while index < len(lines):
        if FENCE.match(lines[index]):
            end = index + 1
            while end < len(lines) and not FENCE.match(lines[end]):
                end += 1
            if end == len(lines):
                raise ValueError(f"line {index + 1}: a code block that never ends")
            yield index, "".join(line + "\n" for line in lines[index + 1:end]), end + 1
            index = end + 1
        else:
            index += 1


def parse_document(path):
    lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    blocks = {start: (text, after) for start, text, after in fenced_blocks(lines)}
    checks = {}
    errors = []

    def block_after(index):
        """The block that starts after line index, with blank lines between."""
        index += 1
        while index < len(lines) and not lines[index].strip():
            index += 1
        return (index, *blocks[index]) if index in blocks else None

    for index, line in enumerate(lines):
        where = f"{path}:{index + 1}"
        if match := CHECKED.match(line):
            name = match.group(1)
            if name in checks:
                errors.append(f"{where}: a second check named {name}")
                continue
            check = Check(path, index + 1, name, int(match.group(2) or 0))
            command = block_after(index)
            if command is None:
                errors.append(f"{where}: no code block with the command of {name}")
                continue
            check.command = command[1]
            output = block_after(command[2] - 1)
            if output is not None:
                check.standard_output = output[1]
            checks[name] = check
        elif match := EXTRA.match(line):
            name, what, file = match.groups()
            block = block_after(index)
            if name not in checks:
                errors.append(f"{where}: no check named {name} before this")
            elif block is None:
                errors.append(f"{where}: no code block after this")
            elif file:
                checks[name].files[file] = block[1]
            else:
                checks[name].standard_error = block[1]
    return list(checks.values()), errors


def read_pending(path):
    pending = {}
    for line in pathlib.Path(path).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            name, _, why = line.partition(" ")
            pending[name] = why.strip()
    return pending


def expected_pattern(expected):
    parts = []
    for line in expected.splitlines():
        line = line.rstrip()
        if line.strip() == "...":
            parts.append(r"(?:[^\n]*\n)*?")
        else:
            parts.append(r"[^\n]*?".join(re.escape(part) for part in line.split("...")) + r"\n")
    return re.compile("".join(parts))


def normalized(text):
    lines = text.replace("\r\n", "\n").replace("\r", "\n").splitlines()
    return "".join(line.rstrip() + "\n" for line in lines)


def differences(what, expected, actual):
    """Empty when actual is what the document shows, else a description."""
    if expected_pattern(expected).fullmatch(normalized(actual)):
        return ""
    diff = difflib.unified_diff(normalized(expected).splitlines(), normalized(actual).splitlines(),
                                "document", "run", lineterm="")
    return f"{what} differs from the document:\n" + "\n".join(diff) + "\n"


def command_to_run(command):
    text = command
    for prefix, replacement in COMMAND_PREFIXES:
        text = re.sub(rf"(?<!\S){re.escape(prefix)}(?!\S)", replacement, text)
    return SHELL_PRELUDE.format(seconds=COMMAND_TIMEOUT_SECONDS, wine=shutil.which("wine")) + text


def run_check(check, folder):
    """What differs from the document, by part of the run: exit, stdout,
    stderr, or the path of a file; empty when nothing does."""
    with tempfile.TemporaryDirectory() as streams:
        out_path = pathlib.Path(streams, "out")
        err_path = pathlib.Path(streams, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # Files, not pipes: a wineserver started by the run would hold a
            # pipe open after it ended.
            process = subprocess.Popen(["bash", "-c", command_to_run(check.command)], cwd=folder, stdout=out,
                                       stderr=err, stdin=subprocess.DEVNULL, start_new_session=True,
                                       env={"WINEDEBUG": "-all", **os.environ})
            try:
                status = process.wait(timeout=COMMAND_TIMEOUT_SECONDS + 30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                return {"exit": f"did not end within {COMMAND_TIMEOUT_SECONDS + 30} s\n"}
        standard_output = out_path.read_text(encoding="utf-8", errors="replace")
        standard_error = err_path.read_text(encoding="utf-8", errors="replace")
    report = {}
    if status != check.exit_code:
        report["exit"] = f"exit code {status}, the document says {check.exit_code}\n"
    if check.standard_output is not None:
        report["stdout"] = differences("standard output", check.standard_output, standard_output)
    report["stderr"] = differences("standard error", check.standard_error, standard_error)
    for file, expected in check.files.items():
        path = pathlib.Path(folder, file)
        if not path.is_file():
            report[file] = f"the run wrote no {file}\n"
        else:
            report[file] = differences(file, expected, path.read_text(encoding="utf-8", errors="replace"))
    report = {part: text for part, text in report.items() if text}
    if report and check.standard_output is None:
        report["exit"] = report.get("exit", "") + "standard output:\n" + normalized(standard_output)
    return report


def report_pending(name, where, why, differs):
    state = "still differs" if differs else "matches now: take it off the pending list"
    print(f"pending {name} ({where}, {why}): {state}")


def judge(check, report, pending):
    """Prints what the run of check showed; True when it fails."""
    if check.name in pending:
        report_pending(check.name, check.where(), pending[check.name], report)
        print("".join(report.values()), end="")
        return False
    waiting = [part for part in check.parts() if f"{check.name}:{part}" in pending]
    for part in waiting:
        report_pending(f"{check.name}:{part}", check.where(), pending[f"{check.name}:{part}"], part in report)
        print(report.get(part, ""), end="")
    failing = [text for part, text in report.items() if part not in waiting]
    if failing:
        print(f"FAIL {check.name} ({check.where()}):\n" + "".join(failing), end="")
    elif not waiting:
        print(f"ok {check.name} ({check.where()})")
    return bool(failing)


def unpack_release(zip_path, into):
    """The release folder, with the modes its files carry in the zip."""
    with zipfile.ZipFile(zip_path) as archive:
        for member in archive.infolist():
            path = archive.extract(member, into)
            mode = member.external_attr >> 16
            if mode and not member.is_dir():
                os.chmod(path, stat.S_IMODE(mode))
    folders = [entry for entry in pathlib.Path(into).iterdir() if entry.is_dir()]
    if len(folders) != 1:
        raise ValueError(f"{zip_path} does not hold one folder")
    return folders[0]


def reader_folder(work, zip_path, source, build):
    folder = unpack_release(zip_path, work)
    (folder / "build").mkdir()
    (folder / "build" / "win32").symlink_to(pathlib.Path(build).resolve())
    for name in ("programs", "scripts", "run-demo.sh"):
        (folder / name).symlink_to(pathlib.Path(source, name).resolve())
    return folder


def main(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--release", required=True)
    parser.add_argument("--pending", required=True)
    parser.add_argument("documents", nargs="+")
    options = parser.parse_args(arguments)
    if not shutil.which("wine") or not os.environ.get("DISPLAY"):
        print("documented runs: Wine and DISPLAY are needed (run under scripts/with-display.sh)")
        return 1

    pending = read_pending(options.pending)
    failures = 0
    count = 0
    names = set()  # of the checks and their parts, as the pending list names them
    for document in options.documents:
        checks, errors = parse_document(document)
        for error in errors:
            print(f"FAIL {error}")
        failures += len(errors)
        count += len(checks)
        for check in checks:
            names.add(check.name)
            names.update(f"{check.name}:{part}" for part in check.parts())
        with tempfile.TemporaryDirectory() as work:
            folder = reader_folder(work, options.release, options.source, options.build)
            for check in checks:
                failures += judge(check, run_check(check, folder), pending)
    for name in sorted(set(pending) - names):
        if not CONSTANT_NAME.match(name):
            failures += 1
            print(f"FAIL the pending list names {name}, which no document checks")
    if not names:
        failures += 1
        print("FAIL the documents mark no checked example")
    print(f"documented runs: {count} checks, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
