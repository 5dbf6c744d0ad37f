#!/usr/bin/env python3
"""Mutation testing: plants one-line faults in the engine's sources and reports which ones the tests miss.

Each mutant is planted in a scratch copy of the repository (never in the work tree), rebuilt incrementally,
and run against the test program of its own folder first (tests marked Slow left out); only a mutant that
survives those runs the remaining test programs, Slow tests included. A mutant that does not compile is
skipped; one that runs past the time limit counts as caught and is listed as a hang. A mutant that a
signature test (SIGNATURE_TESTS) catches goes on through the other tests without the signature tests: if
none of those fails, it is reported as caught only by a signature test. Every result is appended to the
results file as it comes, so a stopped run resumes where it ended.

    scripts/mutate.py                               # every file under src/
    scripts/mutate.py --jobs 2 --sample 40 src/eval # 40 mutants per folder, chosen with --seed
    scripts/mutate.py --report-only                 # the report of the results file alone
"""

import argparse
import fnmatch
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FOLDERS = ["base", "board", "eval", "book", "search", "threads", "diag", "shell"]
# Programs whose tests count for every folder once a mutant has survived its own folder's.
EXTRA_PROGRAMS = ["process", "clients"]
# Signature tests: each folds what the engine makes of a great many positions (a search's node count, the
# evaluations of random games) into one recorded number. They catch faults no other test sees, but name none,
# and a deliberate change of play re-records them: a mutant that only they catch is a class of its own. The
# checksums of a published table (the piece-square table, the move importance table) are not among them: they
# name their fault, a table that is not the published one, and no change of play re-records them.
SIGNATURE_TESTS = ["EngineSearch.BenchSignature*", "Evaluate.SignatureOverRandomGames"]
SOURCE_SUFFIXES = (".cpp", ".h")

# ---------------------------------------------------------------------------------------------------------
# Generating mutants


def mask_code(lines):
    """The lines with comments, string and character literals blanked out (same lengths), and whether each
    line is a preprocessor line. Blanking keeps columns, so a match in the mask is a position in the line."""
    masked, preprocessor = [], []
    in_block = False
    for line in lines:
        out = []
        i, n = 0, len(line)
        stripped = line.lstrip()
        preprocessor.append(not in_block and stripped.startswith("#"))
        while i < n:
            c = line[i]
            if in_block:
                if line.startswith("*/", i):
                    in_block = False
                    out.append("  ")
                    i += 2
                else:
                    out.append(" ")
                    i += 1
            elif line.startswith("//", i):
                out.append(" " * (n - i))
                break
            elif line.startswith("/*", i):
                in_block = True
                out.append("  ")
                i += 2
            elif c == '"' and line.startswith('R"', i - 1) and (i < 2 or not line[i - 2].isalnum()):
                # Raw string literal on one line: R"delim( ... )delim"
                m = re.match(r'"([^(\s]*)\(', line[i:])
                end = line.find(")" + (m.group(1) if m else "") + '"', i) if m else -1
                stop = n if end < 0 else end + len(m.group(1)) + 2
                out.append('"' + " " * (stop - i - 2) + '"' if stop - i >= 2 else " " * (stop - i))
                i = stop
            elif c in "\"'":
                if c == "'" and i > 0 and line[i - 1].isalnum() and (i + 1 < n and line[i + 1].isalnum()):
                    out.append(c)  # digit separator, as in 1'000
                    i += 1
                    continue
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                j = min(j, n - 1)
                out.append(c + " " * (j - i - 1) + c if j > i else c)
                i = j + 1
            else:
                out.append(c)
                i += 1
        masked.append("".join(out)[:n].ljust(n))
    return masked, preprocessor


def _spaced(op):
    # Binary operators are written with a blank on each side (clang-format), templates and << are not.
    return re.compile(r"(?<=\S) " + re.escape(op) + r" (?=\S)")


SWAPS = [
    ("comparison", _spaced("<"), "<="),
    ("comparison", _spaced("<="), "<"),
    ("comparison", _spaced(">"), ">="),
    ("comparison", _spaced(">="), ">"),
    ("comparison", _spaced("=="), "!="),
    ("comparison", _spaced("!="), "=="),
    ("boolean", _spaced("&&"), "||"),
    ("boolean", _spaced("||"), "&&"),
]
COLOUR_SWAPS = {"us": "them", "them": "us", "Us": "Them", "Them": "Us", "White": "Black", "Black": "White"}
WORD = re.compile(r"\b[A-Za-z_]\w*\b")
NUMBER = re.compile(r"(?<![\w.'])(\d[\d']*|0[xX][0-9a-fA-F']+)([uUlL]*)(?![\w.'])")
STATEMENT = re.compile(r"^(\+\+|--)?[A-Za-z_][\w.:\[\]>-]*(\(|\s*([-+*/|&^]|<<|>>)?=\s|\+\+;|--;)")
NEUTRAL = {"0", "false", "nullptr", "{}", "0.0", "NoMove", "ValueDraw"}


class Mutant:
    __slots__ = ("file", "line", "kind", "description", "original", "mutated", "occurrence")

    def __init__(self, file, line, kind, description, original, mutated, occurrence):
        self.file, self.line, self.kind, self.description = file, line, kind, description
        self.original, self.mutated, self.occurrence = original, mutated, occurrence

    def key(self):
        """Names the mutant by its file, the text of its line and the change, not by line number alone."""
        return f"{self.file}:{self.line}:{self.description}#{self.occurrence}:{self.original.strip()}"

    def to_dict(self):
        return {"file": self.file, "line": self.line, "kind": self.kind, "mutation": self.description,
                "occurrence": self.occurrence, "source": self.original.strip()}


def _balanced_end(masked, start):
    """Index just past the parenthesis that closes the one at start, or -1 if it closes on a later line."""
    depth = 0
    for i in range(start, len(masked)):
        if masked[i] == "(":
            depth += 1
        elif masked[i] == ")":
            depth -= 1
            if depth == 0:
                return i + 1
    return -1


def line_mutations(line, masked):
    """Yields (kind, description, mutated line) for one line of code."""
    for kind, pattern, replacement in SWAPS:
        op = pattern.pattern.split(" ")[1].replace("\\", "")
        for m in pattern.finditer(masked):
            s, e = m.start() + 1, m.end() - 1
            if kind == "comparison" and op in ("<", ">") and re.search(r"\btemplate\s*$", masked[:s]):
                continue
            yield kind, f"`{op}` -> `{replacement}`", line[:s] + replacement + line[e:]
    for m in re.finditer(r"(?<=\S) ([+-]) 1(?![\w.'])", masked):
        other = "-" if m.group(1) == "+" else "+"
        yield "arithmetic", f"`{m.group(1)} 1` -> `{other} 1`", line[:m.start() + 1] + other + line[m.start() + 2:]
    for m in re.finditer(r"(?<=\S) ([*/])(=?) (?=(\d|[A-Z]\w*\b))", masked):
        other = "/" if m.group(1) == "*" else "*"
        op = m.group(1) + m.group(2)
        yield "arithmetic", f"`{op}` -> `{other}{m.group(2)}`", line[:m.start() + 1] + other + line[m.start() + 2:]
    for m in re.finditer(r"\b(if|while) \(", masked):
        if masked[m.start():].startswith("if constexpr"):
            continue
        open_at = m.end() - 1
        close = _balanced_end(masked, open_at)
        if close < 0:
            continue
        cond = line[open_at + 1:close - 1]
        yield "negation", f"`{m.group(1)} (c)` -> `{m.group(1)} (!(c))`", \
            line[:open_at + 1] + "!(" + cond + ")" + line[close - 1:]
    for m in WORD.finditer(masked):
        if m.group() in COLOUR_SWAPS:
            to = COLOUR_SWAPS[m.group()]
            yield "colour", f"`{m.group()}` -> `{to}`", line[:m.start()] + to + line[m.end():]
    for m in NUMBER.finditer(masked):
        digits = m.group(1).replace("'", "")
        value = int(digits, 16) if digits[:2] in ("0x", "0X") else int(digits, 10)
        upper = digits[2:].upper() == digits[2:]
        width = len(digits) - 2

        def text(v):
            if digits[:2] not in ("0x", "0X"):
                return str(v)
            return digits[:2] + (f"{v:0{width}X}" if upper else f"{v:0{width}x}")

        for delta in (1, -1):
            if value + delta < 0:
                continue
            yield "constant", f"`{m.group(1)}` -> `{text(value + delta)}`", \
                line[:m.start(1)] + text(value + delta) + line[m.end(1):]
    stripped = masked.strip()
    ret = re.match(r"^return (.+);$", stripped)
    if ret and ret.group(1).strip() not in NEUTRAL:
        indent = line[:len(line) - len(line.lstrip())]
        yield "return", "returns `{}`", indent + "return {};" + ("\n" if line.endswith("\n") else "")


def removable_statement(masked, previous):
    """A whole statement on one line that a statement boundary precedes: a call, an assignment, ++/--,
    break or continue. Declarations are left alone (their removal would rarely compile)."""
    stripped = masked.strip()
    if not stripped.endswith(";") or previous not in (";", "{", "}", ":", ""):
        return False
    if stripped in ("break;", "continue;"):
        return True
    if re.match(r"^(return|using|typedef|static_assert|case|default|goto|const|constexpr|static|auto|"
                r"friend|extern|template|delete|new)\b", stripped):
        return False
    if stripped.count("(") != stripped.count(")") or stripped.count("{") != stripped.count("}"):
        return False
    return bool(STATEMENT.match(stripped))


def generate(path, text):
    """Every mutant of one source file's text; path is the name the report uses."""
    lines = text.splitlines(keepends=True)
    masked, preprocessor = mask_code(lines)
    mutants = []
    previous = ""
    for number, (line, mask, pre) in enumerate(zip(lines, masked, preprocessor), start=1):
        code = mask.strip()
        if pre or not code:
            continue
        if re.match(r"^(static_assert|template|namespace|#)", code) or "[[" in code:
            previous = code[-1:]
            continue
        seen = {}
        found = list(line_mutations(line, mask))
        if removable_statement(mask, previous):
            found.append(("removal", "statement removed", "\n" if line.endswith("\n") else ""))
        for kind, description, mutated in found:
            if mutated == line:
                continue
            occurrence = seen.get(description, 0) + 1
            seen[description] = occurrence
            mutants.append(Mutant(path, number, kind, description, line, mutated, occurrence))
        previous = code[-1:]
    return mutants


# ---------------------------------------------------------------------------------------------------------
# The reviewed list of equivalent mutants


def load_equivalents(path):
    """Entries `file | mutation | source line | reason`. A mutant matches an entry when its file, its
    mutation and the stripped text of its line agree, wherever the line has moved to. Where the same text
    stands on several lines of the file, the mutation ends in `@N`, and the entry holds for the one of
    those lines nearest to line N."""
    entries = {}
    if not path.exists():
        return entries
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        if not raw.strip() or raw.lstrip().startswith("#"):
            continue
        first = raw.find(" | ")
        second = raw.find(" | ", first + 3)
        last = raw.rfind(" | ")
        if first < 0 or second < 0 or last <= second:
            raise SystemExit(f"{path}:{number}: expected `file | mutation | source line | reason`")
        file, mutation = raw[:first].strip(), raw[first + 3:second].strip()
        source, reason = raw[second + 3:last].strip(), raw[last + 3:].strip()
        if not reason:
            raise SystemExit(f"{path}:{number}: an equivalent mutant needs its reason")
        hint = re.search(r" @(\d+)$", mutation)
        if hint:
            mutation = mutation[:hint.start()]
        entries.setdefault((file, mutation, source), []).append((int(hint.group(1)) if hint else None, reason))
    return entries


def equivalent_reason(mutant, entries, lines_with=None):
    """The reason of the entry the mutant matches, or None. lines_with(file, text) gives the numbers of the
    lines of the file whose stripped text is text (default: the file as it is now)."""
    source = mutant.original.strip()
    found = entries.get((mutant.file, f"{mutant.description}#{mutant.occurrence}", source)) or \
        (entries.get((mutant.file, mutant.description, source)) if mutant.occurrence == 1 else None)
    if not found:
        return None
    lines = (lines_with or lines_in_file)(mutant.file, source)
    for hint, reason in found:
        if len(lines) <= 1:
            return reason
        if hint is not None and min(lines, key=lambda n: abs(n - hint)) == mutant.line:
            return reason
    return None


_file_lines = {}


def lines_in_file(file, text):
    if file not in _file_lines:
        index = {}
        path = ROOT / file
        if path.exists():
            for number, line in enumerate(path.read_text().splitlines(), start=1):
                index.setdefault(line.strip(), []).append(number)
        _file_lines[file] = index
    return _file_lines[file].get(text, [])


# ---------------------------------------------------------------------------------------------------------
# Planting and testing


def folder_of(file):
    parts = Path(file).parts
    return parts[1] if len(parts) > 2 and parts[0] == "src" else "base"


def run_group(cmd, cwd, timeout):
    """Runs cmd in its own process group; returns (exit code or None on time-out, output, seconds)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True, text=True, errors="replace")
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out, time.monotonic() - start
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return None, out, time.monotonic() - start


def first_failure(output):
    m = re.search(r"^\[  FAILED  \] (\S+)", output, re.M)
    return m.group(1) if m else None


class Scratch:
    """One scratch copy of the repository with its own quick build, used by one job at a time."""

    def __init__(self, base, index, build_jobs):
        self.dir = base / f"job{index}"
        self.build = self.dir / "build"
        self.build_jobs = build_jobs
        self.planted = None  # (relative path, original text) of the file changed last
        self.baseline = {}  # program name -> digest of the unmutated build

    def prepare(self):
        self.dir.mkdir(parents=True, exist_ok=True)
        # Only files whose text differs are written (with a fresh time), so the incremental build stays
        # right after a resume, even where a stopped run left a mutant planted.
        for name in ("src", "tests", "cmake", "CMakeLists.txt", "README.md"):  # a test reads the README
            source = ROOT / name
            for f in ([source] if source.is_file() else sorted(p for p in source.rglob("*") if p.is_file())):
                target = self.dir / f.relative_to(ROOT)
                data = f.read_bytes()
                if not target.exists() or target.read_bytes() != data:
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_bytes(data)
        if not (self.build / "build.ninja").exists() and not (self.build / "Makefile").exists():
            generator = ["-G", "Ninja"] if shutil.which("ninja") else []
            # Without LTO or debug information, so one changed file relinks quickly.
            subprocess.run(["cmake", "-S", str(self.dir), "-B", str(self.build), *generator, "-Wno-dev",
                            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG",
                            "-DORMOLITH_TESTS=ON"], check=True, stdout=subprocess.DEVNULL)
        code, out, _ = run_group(["cmake", "--build", str(self.build), f"-j{max(4, self.build_jobs)}"], self.dir,
                                 3600)
        if code != 0:
            raise SystemExit(f"the unmutated scratch copy does not build:\n{out[-3000:]}")
        self.baseline = {p.name: self.digest(p) for p in self.build.glob("*") if p.name == "ormolith" or
                         p.name.endswith("_tests")}

    @staticmethod
    def digest(path):
        return hashlib.sha256(path.read_bytes()).hexdigest() if path.exists() else None

    def unchanged(self, target):
        """Whether the target linked to the very program the unmutated sources give."""
        return self.baseline.get(target) is not None and self.digest(self.build / target) == self.baseline[target]

    def plant(self, mutant):
        path = self.dir / mutant.file
        if self.planted and self.planted[0] != mutant.file:
            self.restore()
        if not self.planted:
            self.planted = (mutant.file, path.read_text())
        lines = self.planted[1].splitlines(keepends=True)
        lines[mutant.line - 1] = mutant.mutated
        path.write_text("".join(lines))

    def restore(self):
        if self.planted:
            (self.dir / self.planted[0]).write_text(self.planted[1])
            self.planted = None

    def build_target(self, target, timeout):
        cmd = ["cmake", "--build", str(self.build), f"-j{self.build_jobs}"] + (["--target", target] if target else [])
        code, out, _ = run_group(cmd, self.dir, timeout)
        return code == 0

    def program(self, folder):
        return self.build / f"{folder}_tests"


def test_programs(build):
    return [f for f in FOLDERS + EXTRA_PROGRAMS if (build / f"{f}_tests").exists()]


def is_signature(test):
    """Whether a result's test (`program:Suite.Name`) is one of the signature tests."""
    name = (test or "").partition(":")[2]
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in SIGNATURE_TESTS)


def gtest_filter(only, without_signatures=False):
    """The filter of a quick (Slow tests left out) or slow (those alone) run, the signature tests left out too
    when asked."""
    excluded = (["*Slow*"] if only == "quick" else []) + (SIGNATURE_TESTS if without_signatures else [])
    return "--gtest_filter=" + ("" if only == "quick" else "*Slow*") + ("-" + ":".join(excluded) if excluded else "")


def run_program(scratch, folder, only, timeout, without_signatures=False):
    """(verdict, test) for one test program: 'caught' with the failing test, 'hung', or 'passed'.
    only is 'quick' (Slow tests left out) or 'slow' (those alone)."""
    args = [str(scratch.program(folder)), "--gtest_fail_fast", "--gtest_brief=1",
            gtest_filter(only, without_signatures)]
    code, out, _ = run_group(args, scratch.dir, timeout)
    if code is None:
        return "hung", f"{folder}_tests"
    if code != 0:
        return "caught", f"{folder}_tests:" + (first_failure(out) or f"exit {code}")
    return "passed", None


def run_in_turn(runs, run, signature=None):
    """Runs (program, only) pairs in turn until one does not pass. The first failing test that is a signature
    test is set aside (signature: one set aside already), and the runs go on without the signature tests: the
    verdict is that of the first other test to fail, or 'signature' with the signature test when none does.
    run(program, only, without_signatures) gives (verdict, test). Returns (verdict, test, signature)."""
    for program, only in runs:
        verdict, test = run(program, only, signature is not None)
        if verdict == "caught" and signature is None and is_signature(test):
            signature = test
            verdict, test = run(program, only, True)  # the tests the fail-fast run did not reach
        if verdict != "passed":
            return verdict, test, signature
    return ("signature", signature, signature) if signature else ("passed", None, None)


def try_mutant(scratch, mutant, limits):
    start = time.monotonic()
    result = mutant.to_dict()
    scratch.plant(mutant)
    folder = folder_of(mutant.file)
    own = folder if (scratch.build / f"{folder}_tests").exists() else None
    target = f"{own}_tests" if own else "ormolith"

    def run(program, only, without_signatures):
        return run_program(scratch, program, only, limits[program, only], without_signatures)

    if not scratch.build_target(target, limits["build"]):
        result.update(status="uncompilable")
    elif scratch.unchanged(target) and scratch.unchanged("ormolith"):
        # Dead on this platform (another system's #if branch) or folded away by the compiler.
        result.update(status="equivalent", reason="compiles to the same program")
    else:
        verdict, test, signature = run_in_turn([(own, "quick")] if own else [], run)
        if verdict in ("passed", "signature"):
            # The survivor meets every other test: the own program's Slow tests and the other programs.
            if not scratch.build_target(None, limits["build"]):
                verdict = "uncompilable"
            else:
                # Slow tests first: the benchmark's node count catches most of what a folder's own tests miss.
                programs = test_programs(scratch.build)
                runs = [(p, "slow") for p in programs] + [(p, "quick") for p in programs if p != own]
                verdict, test, signature = run_in_turn(runs, run, signature)
        status = {"passed": "survived", "signature": "signature-only"}.get(verdict, verdict)
        result.update(status=status, test=test)
        if signature and status != "signature-only":
            result["signature"] = signature
    result["seconds"] = round(time.monotonic() - start, 1)
    return result


def measure_limits(scratch, factor, minimum):
    """Time limits from the unmutated programs' own run times."""
    limits = {"build": 1800}
    for folder in test_programs(scratch.build):
        for only in ("quick", "slow"):
            start = time.monotonic()
            verdict, test = run_program(scratch, folder, only, 3600)
            if verdict != "passed":
                raise SystemExit(f"the unmutated {folder}_tests fails ({test}): mend the tests first")
            limits[folder, only] = max(minimum, factor * (time.monotonic() - start))
    return limits


# ---------------------------------------------------------------------------------------------------------
# Reporting


def report(results):
    """Tables per folder and per file, then the survivors, the mutants only signature tests catch, and the hangs
    with line and mutation."""
    rows = {}
    for r in results:
        for name in (f"src/{folder_of(r['file'])}", r["file"]):
            row = rows.setdefault(name, {"tried": 0, "caught": 0, "signature-only": 0, "hung": 0, "survived": 0,
                                         "equivalent": 0, "uncompilable": 0, "seconds": 0.0})
            row["tried"] += 1
            row[r["status"]] += 1
            row["seconds"] += r.get("seconds", 0.0)
    out = []

    def share(part, whole):
        return f"{100.0 * part / whole:.1f}" if whole else "-"

    def table(title, names):
        out.append(f"\n{title}\n")
        out.append(f"{'':36} {'tried':>6} {'caught':>6} {'sig.':>5} {'hung':>5} {'surv.':>6} {'equiv.':>6} "
                   f"{'no-cc':>6} {'caught%':>8} {'behav%':>7} {'time':>8}")
        for name in names:
            row = rows[name]
            behaviour = row["caught"] + row["hung"]
            scored = behaviour + row["signature-only"] + row["survived"]
            out.append(f"{name:36} {row['tried']:6} {row['caught']:6} {row['signature-only']:5} {row['hung']:5} "
                       f"{row['survived']:6} {row['equivalent']:6} {row['uncompilable']:6} "
                       f"{share(behaviour + row['signature-only'], scored):>8} {share(behaviour, scored):>7} "
                       f"{row['seconds']:7.0f}s")

    folders = sorted((n for n in rows if n.count("/") == 1), key=lambda n: FOLDERS.index(n[4:])
                     if n[4:] in FOLDERS else 99)
    table("Per folder (sig. = caught only by a signature test; caught% = caught, sig. and hung among the mutants "
          "that compiled and are not equivalent; behav% = the same without sig.)", folders)
    table("Per file", sorted(n for n in rows if n.count("/") > 1))
    by_test = {}
    for r in results:
        if r["status"] in ("caught", "hung"):
            by_test[r["test"]] = by_test.get(r["test"], 0) + 1
    out.append("\nCaught by (a signature test's catches count for the first other test that failed too)\n")
    for test, count in sorted(by_test.items(), key=lambda kv: -kv[1]):
        out.append(f"{count:6}  {test}")
    for status, title in (("survived", "Survivors"),
                          ("signature-only", "Caught only by a signature test (no behaviour test names the fault)"),
                          ("hung", "Hangs (caught, but a test should fail fast)"),
                          ("equivalent", "Equivalent (from the reviewed list)")):
        chosen = sorted((r for r in results if r["status"] == status), key=lambda r: (r["file"], r["line"]))
        out.append(f"\n{title}: {len(chosen)}\n")
        for r in chosen:
            extra = f"  [{r.get('reason') or r.get('test') or ''}]" if status != "survived" else ""
            out.append(f"{r['file']}:{r['line']}: {r['mutation']}#{r['occurrence']}: {r['source']}{extra}")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------------------


def to_try_again(results, retry_survivors):
    """The results to try again: survivors and signature-only mutants when asked, and always a mutant caught
    by a signature test in a run that did not go on to the other tests (results of an older tool)."""
    retried = ("survived", "signature-only") if retry_survivors else ()
    return [r for r in results if r["status"] in retried or (r["status"] == "caught" and is_signature(r.get("test")))]


def collect(paths):
    files = []
    for p in paths:
        p = (ROOT / p).resolve()
        if p.is_dir():
            files += sorted(f for f in p.rglob("*") if f.suffix in SOURCE_SUFFIXES)
        elif p.suffix in SOURCE_SUFFIXES:
            files.append(p)
    mutants = []
    for f in files:
        mutants += generate(str(f.relative_to(ROOT)), f.read_text())
    return mutants


def sample(mutants, count, seed):
    """count mutants per folder, the same ones for the same seed and sources."""
    rng = random.Random(seed)
    by_folder = {}
    for m in mutants:
        by_folder.setdefault(folder_of(m.file), []).append(m)
    chosen = []
    for folder in sorted(by_folder):
        group = by_folder[folder]
        chosen += rng.sample(group, min(count, len(group)))
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", default=["src"], help="files or folders to mutate (default: src)")
    parser.add_argument("--jobs", type=int, default=2, help="mutants tried at once (default 2)")
    parser.add_argument("--build-jobs", type=int, default=1,
                        help="compiler processes per mutant (default 1; the first build of a copy uses 4)")
    parser.add_argument("--sample", type=int, metavar="N", help="try N mutants per folder of src/")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--results", default="build/mutants/results.jsonl", help="results file, resumed if present")
    parser.add_argument("--report", default="build/mutants/report.txt", help="where the report is written")
    parser.add_argument("--scratch", default="build/mutants", help="folder of the scratch copies")
    parser.add_argument("--equivalents", default="scripts/mutants_equivalent.txt")
    parser.add_argument("--timeout-factor", type=float, default=3.0,
                        help="time limit of a test program as a multiple of its unmutated run time (default 3)")
    parser.add_argument("--timeout-min", type=float, default=20.0, help="least time limit in seconds (default 20)")
    parser.add_argument("--retry-survivors", action="store_true",
                        help="try again the survivors of the results file and the mutants only a signature test "
                             "caught (after new tests were written)")
    parser.add_argument("--list", action="store_true", help="print the mutants and exit")
    parser.add_argument("--report-only", action="store_true", help="print the report of the results file")
    args = parser.parse_args()

    results_path = ROOT / args.results
    done = {}
    if results_path.exists():
        for raw in results_path.read_text().splitlines():
            if raw.strip():
                r = json.loads(raw)
                done[r["key"]] = r
    again = {id(r) for r in to_try_again(done.values(), args.retry_survivors)}
    if again and not args.report_only:
        done = {k: r for k, r in done.items() if id(r) not in again}
        results_path.write_text("".join(json.dumps(r) + "\n" for r in done.values()))
    if args.report_only:
        # Survivors that the reviewed list has marked since they ran count as equivalent.
        entries = load_equivalents(ROOT / args.equivalents)
        for r in done.values():
            if r["status"] == "survived":
                m = Mutant(r["file"], r["line"], r["kind"], r["mutation"], r["source"], "", r["occurrence"])
                reason = equivalent_reason(m, entries)
                if reason:
                    r.update(status="equivalent", reason=reason)
        text = report(list(done.values()))
        print(text, end="")
        return

    mutants = collect(args.paths)
    if args.sample:
        mutants = sample(mutants, args.sample, args.seed)
    if args.list:
        for m in mutants:
            print(f"{m.file}:{m.line}: {m.description}#{m.occurrence}: {m.mutated.strip() or '(removed)'}")
        return

    entries = load_equivalents(ROOT / args.equivalents)
    wanted = {m.key() for m in mutants}
    results = [r for k, r in done.items() if k in wanted]
    pending = []
    for m in mutants:
        if m.key() in done:
            continue
        reason = equivalent_reason(m, entries)
        if reason:
            r = m.to_dict()
            r.update(key=m.key(), status="equivalent", reason=reason, seconds=0.0)
            results.append(r)
        else:
            pending.append(m)
    print(f"{len(mutants)} mutants: {len(mutants) - len(pending)} known, {len(pending)} to try", flush=True)

    results_path.parent.mkdir(parents=True, exist_ok=True)
    lock = threading.Lock()
    jobs = max(1, args.jobs)
    # Each job works through whole files in turn, so most rebuilds touch one file.
    pending.sort(key=lambda m: (m.file, m.line))
    by_file = {}
    for m in pending:
        by_file.setdefault(m.file, []).append(m)
    queues = [[] for _ in range(jobs)]
    for group in sorted(by_file.values(), key=len, reverse=True):
        min(queues, key=len).extend(group)

    scratches = [Scratch(ROOT / args.scratch, i, args.build_jobs) for i in range(jobs)]
    # The first builds of the copies are independent: run them side by side.
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(Scratch.prepare, scratches))
    limits = {}
    if pending:
        # The unmutated run times are measured once per scratch folder; delete limits.json to measure again.
        saved = ROOT / args.scratch / "limits.json"
        if saved.exists():
            limits = {tuple(k.split("|")) if "|" in k else k: v for k, v in json.loads(saved.read_text()).items()}
        else:
            limits = measure_limits(scratches[0], args.timeout_factor, args.timeout_min)
            saved.write_text(json.dumps({"|".join(k) if isinstance(k, tuple) else k: v for k, v in limits.items()}))
    started = time.monotonic()
    total = len(pending)
    finished = [0]

    def work(index):
        scratch = scratches[index]
        try:
            for m in queues[index]:
                r = try_mutant(scratch, m, limits)
                r["key"] = m.key()
                with lock:
                    with results_path.open("a") as f:
                        f.write(json.dumps(r) + "\n")
                    results.append(r)
                    finished[0] += 1
                    print(f"[{finished[0]}/{total} {time.monotonic() - started:.0f}s] {r['status']:12} "
                          f"{m.file}:{m.line} {m.description}  {r.get('test') or ''}", flush=True)
        finally:
            scratch.restore()

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(work, range(jobs)))
    text = report(results)
    (ROOT / args.report).parent.mkdir(parents=True, exist_ok=True)
    (ROOT / args.report).write_text(text)
    print(text, end="")


if __name__ == "__main__":
    main()
