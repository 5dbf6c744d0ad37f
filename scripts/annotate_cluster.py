#!/usr/bin/python3
"""Annotate a PGN collection on a Dask cluster, byte for byte as `ormolith annotate` does on one machine.

The collection is cut into ranges of consecutive games; each range's PGN text goes to a worker, which runs
`ormolith annotate ... -` over it, and the annotated ranges are written back in input order as they finish.
Workers need no shared file system, only the engine binary (--ormolith, a path valid on the workers).

Usage: scripts/annotate_cluster.py (--scheduler tcp://HOST:PORT | --local N) [--ormolith PATH] [-o OUT.pgn]
           [--games A-B] [--depth N | --nodes N | --movetime MS] [--threads T] [--hash MB] [--jobs J]
           [--option Name=Value]... [--report FILE.html] [--quiet] [--range-size G] [--retries R] IN.pgn|-

Exit status: 0 done, 2 a bad option or an unreadable input, 130 interrupted, 1 any other failure.
"""

import argparse
import asyncio
import concurrent.futures
import ctypes
import logging
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import uuid
from dataclasses import dataclass
from pathlib import Path

DEFAULT_ENGINE = Path(__file__).resolve().parent.parent / "build" / "release" / "ormolith"
MAX_RANGE_GAMES = 50  # a lost worker costs at most this many games of work


# ---------------------------------------------------------------------------------------------------------------
# Reading the collection: the games as the engine's reader cuts them, so that a range's text read alone gives
# the same games as the whole input, and game numbers mean the same to both.

@dataclass
class Game:
    start: int  # byte offset where its text begins: where the game before it ended (0 for the first)
    line: int  # 1-based line number of the line holding that offset
    positions: int  # the start and the main-line moves (for progress only)


_SPACE = re.compile(rb"[ \t\n\v\f\r]*")
# One character that means something to the reader, or a plain token: a move, number, NAG or result.
_TOKEN = re.compile(rb"[{};()\[\]\0]|[^ \t\n\v\f\r{};()\[\]\0]+")
_MOVE = re.compile(rb"^\d*\.*([A-Za-z]|0-0)")
_RESULTS = {b"1-0", b"0-1", b"1/2-1/2", b"*"}


class _MovetextScan:
    """Follows one game's movetext line by line: comments, variation depth, whether the result was seen."""

    def __init__(self):
        # A comment before the first tag pair is no movetext: it goes with the tags after it.
        self.in_comment = self.has_tags = self.has_movetext = self.ended = False
        self.depth = self.moves = 0

    def scan(self, line):
        in_tag = False  # a tag before the movetext, read again by the parser; it ends with its line
        for token in _TOKEN.findall(line):
            if self.in_comment:
                self.in_comment = token != b"}"
            elif in_tag:
                in_tag = token != b"]"
            elif token == b";":
                self.has_movetext |= self.has_tags
                return
            elif token == b"{":
                self.in_comment = True
                self.has_movetext |= self.has_tags
            elif token == b"(" or token == b")":
                self.depth += 1 if token == b"(" else -1
            elif token == b"[" and not self.has_movetext:
                in_tag = self.has_tags = True
            else:
                self.has_movetext = True
                if self.depth <= 0:
                    if token in _RESULTS:
                        self.ended = True
                        return
                    self.moves += bool(_MOVE.match(token))


def _starts_tag(line):
    return line[_SPACE.match(line).end():].startswith(b"[")


def _lines(data):
    """The lines of data without their "\n", one at a time: a collection may be larger than a list of its lines."""
    start = 0
    while (end := data.find(b"\n", start)) >= 0:
        yield data[start:end]
        start = end + 1
    yield data[start:]


def split_games(data):
    """The games of a PGN text: a game ends with its result outside comments and variations, or where the tags
    of the next one begin once it has movetext. Blank lines before a game and '%' escape lines belong to none;
    comments before a game's tags belong to it, and comments after the last game to the last game."""
    games, scan = [], None
    offset, cut, cut_line = 0, 0, 1  # where the text of the next game begins
    for number, raw in enumerate(_lines(data), start=1):
        here, offset = offset, offset + len(raw) + 1
        line = raw[:-1] if raw.endswith(b"\r") else raw
        if line.startswith(b"%") or (scan is None and not line.strip()):
            continue
        if scan is not None and scan.has_movetext and not scan.in_comment and _starts_tag(line):
            games[-1].positions += scan.moves
            scan, cut, cut_line = None, here, number
        if scan is None:
            games.append(Game(cut, cut_line, 1))
            scan = _MovetextScan()
        scan.scan(line)
        if scan.ended:
            games[-1].positions += scan.moves
            scan, cut, cut_line = None, min(offset, len(data)), number + 1
    if scan is not None and not (scan.has_tags or scan.has_movetext):
        games.pop()  # text after the last game, which the last game's bytes take in
    elif scan is not None:
        games[-1].positions += scan.moves
    return games


def game_bytes(data, games, first, last):
    """The text of games first..last (0-based, inclusive)."""
    end = games[last + 1].start if last + 1 < len(games) else len(data)
    return data[games[first].start:end]


# ---------------------------------------------------------------------------------------------------------------
# The task a worker runs. Dask pickles it by value, so it may only use the standard library.

class EngineFailed(RuntimeError):
    """The engine died of a signal (a crash, the out-of-memory killer) or lost one of its own worker processes:
    worth another try, unlike a refusal of its options."""


def annotate_range(engine, arguments, pgn):
    """Runs the engine over one range's PGN; returns (exit status 0 or 2, standard output, standard error)."""
    # The engine dies with the worker thread that waits for it, so a killed worker leaves nothing running; in a
    # session of its own it is out of reach of a Ctrl-C meant for the script on the same terminal.
    prctl = None
    if sys.platform.startswith("linux"):
        try:
            prctl = ctypes.CDLL(None, use_errno=True).prctl
        except (OSError, AttributeError):
            prctl = None

    def die_with_parent():
        prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG

    proc = subprocess.run([engine, "annotate", *arguments, "-"], input=pgn, capture_output=True,
                          start_new_session=True, preexec_fn=die_with_parent if prctl is not None else None)
    if proc.returncode not in (0, 2):
        how = f"died of signal {-proc.returncode}" if proc.returncode < 0 else f"exited with status {proc.returncode}"
        raise EngineFailed(f"{engine} {how}: {proc.stderr.decode(errors='replace').strip()[-500:]}")
    return proc.returncode, proc.stdout, proc.stderr


def check_engine(engine):
    """Run on every worker before the job: None if the engine there can annotate, else why not."""
    try:
        probe = subprocess.run([engine, "annotate", "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"cannot run {engine}: {error}"
    if probe.returncode != 0 or b"Unknown command" in probe.stdout:
        return f"{engine} has no annotate command"
    return None


# ---------------------------------------------------------------------------------------------------------------
# Progress on standard error, drawn as `ormolith annotate` draws its own: a bar on a terminal, a plain line
# every ten seconds otherwise, nothing when quiet.

def _clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}" if seconds >= 3600 \
        else f"{seconds // 60}:{seconds % 60:02}"


class Progress:
    BAR_EVERY, LINE_EVERY, BAR_WIDTH = 0.25, 10.0, 24

    def __init__(self, total_games, quiet, stream=sys.stderr):
        self.total, self.games, self.positions = total_games, 0, 0
        self.quiet, self.stream = quiet, stream
        self.terminal = stream.isatty()
        self.started = time.monotonic()
        self.last_drawn = None  # None: nothing drawn since the start or the last finish()

    def start(self):
        self.started = time.monotonic()

    def advance(self, games, positions):
        self.games += games
        self.positions += positions

    def status(self):
        seconds = max(time.monotonic() - self.started, 0.001)
        text = (f"games {self.games}/{self.total}, positions {self.positions}, "
                f"{int(self.positions / seconds)} positions/s")
        if self.games:
            text += f", {_clock(seconds * (self.total - self.games) / self.games)} left"
        return text

    def show(self, force=False):
        now = time.monotonic()
        every = self.BAR_EVERY if self.terminal else self.LINE_EVERY
        if self.quiet or not (force or self.last_drawn is None or now - self.last_drawn >= every):
            return
        self.last_drawn = now
        if self.terminal:
            filled = self.games * self.BAR_WIDTH // max(self.total, 1)
            bar = "[" + "#" * filled + "." * (self.BAR_WIDTH - filled) + "] "
            self.stream.write(f"\r{bar}{self.status()}\033[K")  # \033[K clears what a longer line left
        else:
            self.stream.write(f"annotate: {self.status()}\n")
        self.stream.flush()

    def finish(self):
        """Shows the last state; on a terminal it ends the bar's line, so that what follows starts a line."""
        if self.quiet:
            return
        self.show(force=True)
        if self.terminal:
            self.stream.write("\n")
            self.stream.flush()
        self.last_drawn = None

    def message(self, text):
        """Lines of their own; on a terminal they take the bar's place, and the next show() draws it below."""
        if self.terminal and not self.quiet and self.last_drawn is not None:
            self.stream.write("\r\033[K")
        self.stream.write(text if text.endswith("\n") else text + "\n")
        self.stream.flush()


# ---------------------------------------------------------------------------------------------------------------
# The command line.

class UsageError(Exception):
    pass


def parse_games(text):
    """"A-B", "A-" or "A" (1-based, inclusive) to a pair; None for the end."""
    match = re.fullmatch(r"(\d+)(?:-(\d*))?", text)
    if not match:
        raise argparse.ArgumentTypeError(f"bad game range '{text}' (want A-B)")
    first = int(match.group(1))
    last = first if match.group(2) is None else (int(match.group(2)) if match.group(2) else None)
    if first < 1 or (last is not None and last < first):
        raise argparse.ArgumentTypeError(f"bad game range '{text}' (want 1 <= A <= B)")
    return first, last


def whole_number(low):
    def read(text):
        try:
            value = int(text)
        except ValueError:
            value = low - 1
        if value < low:
            raise argparse.ArgumentTypeError(f"'{text}' is not a whole number of at least {low}")
        return value
    return read


positive = whole_number(1)


class OneLineErrors(argparse.ArgumentParser):
    """A bad option gets one line, as `ormolith annotate` gives it, not the whole usage."""

    def error(self, message):
        say(f"{message} (annotate_cluster.py --help lists the options)")
        sys.exit(2)


def parse_arguments(argv):
    parser = OneLineErrors(
        prog="annotate_cluster.py", description="Annotate a PGN collection with ormolith on a Dask cluster.")
    parser.add_argument("input", metavar="IN.pgn|-")
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="tcp://HOST:PORT", help="the Dask scheduler to use")
    where.add_argument("--local", type=positive, metavar="N", help="start a cluster of N workers on this machine")
    parser.add_argument("--ormolith", default=str(DEFAULT_ENGINE), metavar="PATH",
                        help="the engine binary on the workers (default: %(default)s)")
    parser.add_argument("-o", dest="output", metavar="OUT.pgn", help="write here instead of standard output")
    parser.add_argument("--games", type=parse_games, metavar="A-B", help="only these games (1-based, inclusive)")
    limit = parser.add_mutually_exclusive_group()
    limit.add_argument("--depth", type=positive, metavar="N")
    limit.add_argument("--nodes", type=positive, metavar="N")
    limit.add_argument("--movetime", type=positive, metavar="MS")
    parser.add_argument("--threads", type=positive, metavar="T")
    parser.add_argument("--hash", type=positive, metavar="MB")
    parser.add_argument("--jobs", type=positive, metavar="J",
                        help="searches at once per task (default: the worker's cores; with --local, cores / N)")
    parser.add_argument("--option", action="append", default=[], metavar="Name=Value")
    parser.add_argument("--report", metavar="FILE.html")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--range-size", type=positive, metavar="G",
                        help=f"games per task (default: enough tasks to share out, at most {MAX_RANGE_GAMES})")
    parser.add_argument("--retries", type=whole_number(0), default=3, metavar="R",
                        help="extra tries of a range whose engine failed (default: %(default)s)")
    return parser.parse_args(argv)


def engine_arguments(args):
    """The options every task passes to `ormolith annotate`, in a fixed order."""
    out = []
    for name in ("depth", "nodes", "movetime", "threads", "hash", "jobs"):
        value = getattr(args, name)
        if value is not None:
            out += [f"--{name}", str(value)]
    for option in args.option:
        out += ["--option", option]
    # Quiet engines would not report the games they cannot read either; their progress lines are dropped.
    return out + (["--quiet"] if args.quiet else [])


def read_input(name):
    try:
        if name == "-":
            return sys.stdin.buffer.read()
        return Path(name).read_bytes()
    except OSError as error:
        raise UsageError(f"cannot read {name}: {error.strerror}")


def select_games(games, selection):
    """0-based (first, last) of the chosen games."""
    if not games:
        return 0, -1
    first, last = selection or (1, None)
    last = len(games) if last is None else last
    if first > len(games) or last > len(games):
        raise UsageError(f"--games {first}-{last}: the input has {len(games)} games")
    return first - 1, last - 1


# ---------------------------------------------------------------------------------------------------------------
# Running the job.

@dataclass
class Range:
    first: int  # 0-based game indices, inclusive
    last: int
    positions: int


def make_ranges(games, first, last, size):
    return [Range(a, min(a + size, last + 1) - 1, sum(g.positions for g in games[a:min(a + size, last + 1)]))
            for a in range(first, last + 1, size)]


def default_range_size(count, slots):
    """Four tasks per worker thread to share out uneven games, but small enough that a lost worker costs
    little."""
    return max(1, min(MAX_RANGE_GAMES, math.ceil(count / (4 * max(slots, 1)))))


_GAME_LINE = re.compile(r"\bgame (\d+), line (\d+)")
_PROGRESS_LINE = re.compile(r"^annotate: games ")


def whole_input_message(text, games, first):
    """What an engine said about a range, as it would have said it about the whole input: its game and line
    numbers counted from the input's start, and its progress lines left out."""
    def renumber(match):
        line = games[first].line + int(match.group(2)) - 1
        return f"game {first + int(match.group(1))}, line {line}"
    lines = (line for line in text.splitlines() if not _PROGRESS_LINE.match(line))
    return "".join(_GAME_LINE.sub(renumber, line) + "\n" for line in lines)


class JobFailed(Exception):
    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


class Job:
    """Submits the ranges a few at a time and writes their results in input order as they come."""

    def __init__(self, client, args, data, games, ranges, out, progress):
        self.client, self.args, self.data, self.games = client, args, data, games
        self.ranges, self.out, self.progress = ranges, out, progress
        self.arguments = engine_arguments(args)
        self.next_submit = 0  # index into ranges
        self.next_write = 0
        self.running = {}  # future -> range index
        self.finished = {}  # range index -> stdout, waiting for the ranges before it
        self.token = uuid.uuid4().hex  # task keys of this job, apart from other jobs on the same scheduler

    def _slots(self):
        return max(sum(self.client.nthreads().values()), 1)

    def _fill(self):
        ahead = 4 * self._slots()  # bounds the scheduler's load and the results held back
        while self.next_submit < len(self.ranges) and \
                len(self.running) + len(self.finished) < ahead:
            index = self.next_submit
            r = self.ranges[index]
            pgn = game_bytes(self.data, self.games, r.first, r.last)
            future = self.client.submit(annotate_range, self.args.ormolith, self.arguments, pgn,
                                        key=f"annotate-games-{r.first + 1}-{r.last + 1}-{self.token}",
                                        retries=self.args.retries, pure=False)
            self.running[future] = index
            self.next_submit += 1

    def _collect(self, future):
        index = self.running.pop(future)
        r = self.ranges[index]
        try:
            status, output, errors = future.result()
        except Exception as error:  # the engine failed on every try, or every worker that took it died
            raise JobFailed(f"games {r.first + 1}-{r.last + 1} failed: {error}")
        errors = whole_input_message(errors.decode(errors="replace"), self.games, r.first)
        if errors:
            self.progress.message(errors)
        if status != 0:
            raise JobFailed(f"games {r.first + 1}-{r.last + 1}: ormolith annotate refused its options", status=2)
        self.finished[index] = output
        self.progress.advance(r.last - r.first + 1, r.positions)

    def _write_ready(self):
        while self.next_write in self.finished:
            try:
                self.out.write(self.finished.pop(self.next_write))
                self.out.flush()
            except OSError as error:  # a full disk, a closed pipe
                raise JobFailed(f"cannot write {self.args.output or 'standard output'}: "
                                f"{error.strerror or error}")
            self.next_write += 1

    def run(self):
        """Raises KeyboardInterrupt on Ctrl-C, but only between two ranges written, never inside one."""
        interrupted = []
        previous = signal.signal(signal.SIGINT, lambda *_: interrupted.append(True))
        try:
            self.progress.start()
            self._fill()
            while self.running and not interrupted:
                for future in _wait_completed(list(self.running), timeout=0.25):
                    self._collect(future)
                self._write_ready()
                self.progress.show()
                self._fill()
        except JobFailed:
            raise
        except Exception as error:  # the scheduler went away, or dropped the tasks
            detail = "" if isinstance(error, concurrent.futures.CancelledError) else f": {error}"
            raise JobFailed(f"lost the cluster ({type(error).__name__}{detail})")
        finally:
            signal.signal(signal.SIGINT, previous)
            self.progress.finish()
        if interrupted:
            raise KeyboardInterrupt

    def written_games(self):
        """1-based number of the last game written completely (0 for none)."""
        return self.ranges[self.next_write - 1].last + 1 if self.next_write else self.ranges[0].first

    def cancel(self):
        """Drops the ranges still out, if the scheduler still hears: they would only run for nothing."""
        try:
            self.client.cancel(list(self.running))
        except Exception:  # noqa: BLE001 (a scheduler that is gone has nothing left to drop)
            pass


def _wait_completed(futures, timeout):
    from distributed import wait
    try:
        return wait(futures, timeout=timeout, return_when="FIRST_COMPLETED").done
    except (TimeoutError, asyncio.TimeoutError):  # nothing finished yet (one class from Python 3.11 on)
        return set()


def connect(args):
    """A client of the given scheduler, or of a cluster started here (closed with the client)."""
    from distributed import Client, LocalCluster
    # Dask's log lines, and those of the event loop it runs, would repeat as tracebacks what the script says in
    # one line.
    for name in ["distributed", "asyncio", *logging.root.manager.loggerDict]:
        if name.split(".")[0] in ("distributed", "asyncio"):
            logging.getLogger(name).setLevel(logging.CRITICAL)
    if args.scheduler:
        try:
            return Client(args.scheduler, timeout="30s")
        except ValueError as error:  # no address Dask can read
            raise UsageError(f"--scheduler {args.scheduler}: {error}")
        except OSError as error:
            raise JobFailed(f"cannot reach the scheduler at {args.scheduler}: {error}")
    # Workers started here ignore Ctrl-C, which the script handles: they stop when it closes the cluster.
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None)
    finally:
        signal.signal(signal.SIGINT, previous)
    client = Client(cluster)
    client.cluster_to_close = cluster
    return client


WORKER_WAIT = 120  # seconds for a first worker to join the scheduler


def check_workers(client, engine):
    try:
        client.wait_for_workers(1, timeout=WORKER_WAIT)
    except (TimeoutError, asyncio.TimeoutError):
        raise JobFailed(f"no worker joined the scheduler within {WORKER_WAIT} s")
    # A worker lost meanwhile is no problem of the engine's: the job goes on with the others.
    answers = client.run(check_engine, engine, on_error="ignore")
    problems = {worker: why for worker, why in answers.items() if why}
    if problems:
        raise JobFailed("the engine cannot annotate on some workers:\n" +
                        "\n".join(f"  {worker}: {why}" for worker, why in sorted(problems.items())))


REPORT_FROM_ANNOTATED = "--report-only"  # `annotate` reads games it annotated back and writes only the report


def check_report_engine(engine):
    """The report is built here, from the merged output, by the engine on this machine; without a reader of
    annotated games it would mean searching the whole collection again, so it is refused before any work."""
    try:
        usage = subprocess.run([engine, "annotate", "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired) as error:
        raise UsageError(f"--report: cannot run {engine} here: {error}")
    if REPORT_FROM_ANNOTATED.encode() not in usage:
        raise UsageError(f"--report: {engine} cannot build a report from annotated games "
                         f"(annotate {REPORT_FROM_ANNOTATED}); run without --report")


def build_report(engine, annotated, report):
    done = subprocess.run([engine, "annotate", REPORT_FROM_ANNOTATED, "--report", report, annotated],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise JobFailed(f"the report {report} was not written: {done.stderr.decode(errors='replace').strip()}",
                        status=done.returncode)


class Tee:
    """Writes to the output and to a copy, for the report when the output is a pipe."""

    def __init__(self, *streams):
        self.streams = streams

    def write(self, data):
        for stream in self.streams:
            stream.write(data)

    def flush(self):
        for stream in self.streams:
            stream.flush()


def say(line):
    print(f"annotate_cluster: {line}", file=sys.stderr, flush=True)


def run(args, out):
    """Annotates the chosen games into out; returns the exit status."""
    data = read_input(args.input)
    games = split_games(data)
    first, last = select_games(games, args.games)
    if args.local and args.jobs is None:
        args.jobs = max(1, (os.cpu_count() or 1) // args.local)
    if os.sep in args.ormolith and os.path.exists(args.ormolith):
        args.ormolith = os.path.abspath(args.ormolith)  # workers run elsewhere; a bare name goes by their PATH
    if args.report:
        check_report_engine(args.ormolith)
    if last < first:
        return 0
    progress = Progress(last - first + 1, args.quiet)
    client, job = None, None
    with tempfile.NamedTemporaryFile(prefix="annotated-", suffix=".pgn") as copy:
        if args.report and not args.output:
            out = Tee(out, copy)
        try:
            client = connect(args)
            check_workers(client, args.ormolith)
            size = args.range_size or default_range_size(last - first + 1, sum(client.nthreads().values()))
            job = Job(client, args, data, games, make_ranges(games, first, last, size), out, progress)
            job.run()
        except (KeyboardInterrupt, JobFailed) as error:
            if job is None and isinstance(error, JobFailed):
                raise
            return stopped(error, job, args, first, last)
        finally:
            if client is not None:
                close(client)
        if args.report:
            build_report(args.ormolith, args.output or copy.name, args.report)
    return 0


def close(client):
    cluster = getattr(client, "cluster_to_close", None)
    try:
        client.close()
    except Exception:  # noqa: BLE001 (a lost scheduler cannot be said goodbye to)
        pass
    if cluster is not None:
        cluster.close()


def stopped(error, job, args, first, last):
    """Says what an interrupted or failed job has written and how to go on; returns the exit status."""
    why, status = ("interrupted", 130) if isinstance(error, KeyboardInterrupt) else (str(error), error.status)
    done = job.written_games() if job is not None else first
    say(f"{why}; " + (f"games {first + 1}-{done} are written complete" if done > first else "no game is written") +
        f". Resume with --games {done + 1}-{last + 1} into another file and append it.")
    if job is not None and not why.startswith("lost the cluster"):
        job.cancel()
    return status


def main(argv=None):
    args = parse_arguments(argv if argv is not None else sys.argv[1:])
    try:
        out = open(args.output, "wb") if args.output else sys.stdout.buffer
    except OSError as error:
        say(f"cannot write {args.output}: {error.strerror}")
        return 1
    try:
        with out:
            return run(args, out)
    except UsageError as error:
        say(str(error))
        return 2
    except JobFailed as error:
        say(str(error))
        return error.status


if __name__ == "__main__":
    sys.exit(main())
