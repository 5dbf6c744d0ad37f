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
import math
import os
import re
import signal
import sys
import time
from dataclasses import dataclass
from pathlib import Path

DEFAULT_ENGINE = Path(__file__).resolve().parent.parent / "build" / "release" / "ormolith"
MAX_RANGE_GAMES = 50  # a lost worker costs at most this many games of work


# ---------------------------------------------------------------------------------------------------------------
# Reading the collection: where each game starts, and roughly how many positions it has (for progress only).

@dataclass
class Game:
    start: int  # byte offset of its first line; the first game also owns any text before its tags
    line: int  # 1-based line number of that line
    positions: int  # main-line moves


_COMMENT_START = re.compile(rb"[{;]")
_TOKEN = re.compile(rb"\(|\)|[^\s()]+")
_MOVE_NUMBER = re.compile(rb"^\d+\.*")
_RESULTS = {b"1-0", b"0-1", b"1/2-1/2", b"*"}


def _count_moves(text, depth):
    """Main-line moves among movetext without comments; returns (moves, variation depth after the text)."""
    moves = 0
    for token in _TOKEN.findall(text):
        if token == b"(":
            depth += 1
        elif token == b")":
            depth = max(depth - 1, 0)
        elif depth == 0:
            token = _MOVE_NUMBER.sub(b"", token)
            if token and token not in _RESULTS and (token[:1].isalpha() or token.startswith(b"0-0")):
                moves += 1
    return moves, depth


def split_games(data):
    """The games of a PGN text. A game starts at a tag line outside comments that follows a line other than a
    tag line, once the game before it has tags or moves; text between games stays with the game before."""
    games = [Game(0, 1, 0)]
    has_content = False  # the current game has a tag or a move
    after_tag = False  # the last line (escape lines aside) was a tag line
    in_comment = False
    depth = 0
    offset = 0
    for number, line in enumerate(data.splitlines(keepends=True), start=1):
        here, offset = offset, offset + len(line)
        if not in_comment and line.startswith(b"%"):
            continue
        if not in_comment and line.lstrip().startswith(b"["):
            if has_content and not after_tag:
                games.append(Game(here, number, 0))
                depth = 0
            has_content = after_tag = True
            continue
        after_tag = False
        position = 0
        while position < len(line):
            if in_comment:
                end = line.find(b"}", position)
                if end < 0:
                    break
                in_comment, position = False, end + 1
                continue
            found = _COMMENT_START.search(line, position)
            movetext = line[position:found.start() if found else len(line)]
            moves, depth = _count_moves(movetext, depth)
            games[-1].positions += moves
            has_content = has_content or bool(movetext.strip())
            if not found or found.group() == b";":
                break
            in_comment, position = True, found.end()
    return games


def game_bytes(data, games, first, last):
    """The text of games first..last (0-based, inclusive)."""
    end = games[last + 1].start if last + 1 < len(games) else len(data)
    return data[games[first].start:end]


# ---------------------------------------------------------------------------------------------------------------
# The task a worker runs. Dask pickles it by value, so it may only use the standard library.

class EngineKilled(RuntimeError):
    """The engine died of a signal (a crash, the out-of-memory killer): worth another try."""


def annotate_range(engine, arguments, pgn):
    """Runs the engine over one range's PGN; returns (exit status, standard output, standard error)."""
    import ctypes
    import signal
    import subprocess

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
    if proc.returncode < 0:
        raise EngineKilled(f"{engine} died of signal {-proc.returncode}: "
                           f"{proc.stderr.decode(errors='replace').strip()[-500:]}")
    return proc.returncode, proc.stdout, proc.stderr


def check_engine(engine):
    """Run on every worker before the job: None if the engine there can annotate, else why not."""
    import subprocess
    try:
        probe = subprocess.run([engine, "annotate", "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"cannot run {engine}: {error}"
    if probe.returncode != 0 or b"Unknown command" in probe.stdout:
        return f"{engine} has no annotate command"
    return None


# ---------------------------------------------------------------------------------------------------------------
# Progress on standard error: a bar on a terminal, a plain line every few seconds otherwise.

def _clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02}:{seconds % 60:02}" if seconds >= 3600 \
        else f"{seconds // 60}:{seconds % 60:02}"


class Progress:
    PLAIN_EVERY = 10.0

    def __init__(self, games, positions, quiet, stream=sys.stderr):
        self.total_games, self.total_positions = games, positions
        self.games = self.positions = 0
        self.quiet, self.stream = quiet, stream
        self.terminal = stream.isatty()
        self.started = time.monotonic()
        self.last_shown = None

    def start(self):
        self.started = time.monotonic()

    def advance(self, games, positions):
        self.games += games
        self.positions += positions

    def _line(self):
        elapsed = max(time.monotonic() - self.started, 1e-9)
        rate = self.positions / elapsed
        left = (self.total_positions - self.positions) / rate if rate > 0 else None
        return (f"{self.games}/{self.total_games} games, {self.positions}/{self.total_positions} positions, "
                f"{rate:.0f} positions/s, {_clock(left) + ' left' if left is not None else 'time left unknown'}")

    def show(self, force=False):
        if self.quiet:
            return
        now = time.monotonic()
        if self.terminal:
            if force or self.last_shown is None or now - self.last_shown >= 0.2:
                done = self.positions / self.total_positions if self.total_positions else 1.0
                bar = "#" * int(done * 30)
                self.stream.write(f"\r\033[K[{bar:<30}] {self._line()}")
                self.stream.flush()
                self.last_shown = now
        elif force or self.last_shown is None or now - self.last_shown >= self.PLAIN_EVERY:
            self.stream.write(f"annotate: {self._line()}\n")
            self.stream.flush()
            self.last_shown = now

    def finish(self):
        """Shows the last state; on a terminal it ends the bar's line, so that what follows starts a line."""
        if self.quiet or self.last_shown is None:
            return
        self.show(force=True)
        if self.terminal:
            self.stream.write("\n")
            self.stream.flush()
        self.last_shown = None

    def message(self, text):
        """A line of its own; on a terminal it takes the bar's place, and the next show() draws the bar below."""
        if self.terminal and not self.quiet and self.last_shown is not None:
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


def positive(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not a positive number")
    return value


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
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
    parser.add_argument("--retries", type=int, default=3, metavar="R",
                        help="extra tries of a range whose engine died (default: %(default)s)")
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
    return out + ["--quiet"]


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


_GAME_LINE = re.compile(r"\bgame (\d+)(.*?)\bline (\d+)")


def renumber(text, games, first):
    """An engine message about a range, with game and line numbers counted from the start of the whole input."""
    def whole(match):
        game = first + int(match.group(1)) - 1
        line = games[game].line + int(match.group(3)) - 1 if game < len(games) else int(match.group(3))
        return f"game {game + 1}{match.group(2)}line {line}"
    return _GAME_LINE.sub(whole, text)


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
                                        key=f"annotate-games-{r.first + 1}-{r.last + 1}-{os.getpid()}-{id(self)}",
                                        retries=self.args.retries, pure=False)
            self.running[future] = index
            self.next_submit += 1

    def _collect(self, future):
        index = self.running.pop(future)
        r = self.ranges[index]
        try:
            status, output, errors = future.result()
        except Exception as error:  # the engine died on every try, or every worker that took it died
            raise JobFailed(f"games {r.first + 1}-{r.last + 1} failed: {error}")
        if errors:
            self.progress.message(renumber(errors.decode(errors="replace"), self.games, r.first).rstrip("\n"))
        if status != 0:
            raise JobFailed(f"games {r.first + 1}-{r.last + 1}: ormolith annotate exited with status {status}",
                            status=2 if status == 2 else 1)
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
                    if not interrupted:  # a Ctrl-C on the terminal also reaches local workers' engines
                        self._collect(future)
                self._write_ready()
                self.progress.show()
                self._fill()
        finally:
            signal.signal(signal.SIGINT, previous)
            self.progress.finish()
        if interrupted:
            raise KeyboardInterrupt

    def written_games(self):
        """1-based number of the last game written completely (0 for none)."""
        return self.ranges[self.next_write - 1].last + 1 if self.next_write else self.ranges[0].first

    def cancel(self):
        for future in self.running:
            future.cancel()


def _wait_completed(futures, timeout):
    from distributed import wait
    try:
        return wait(futures, timeout=timeout, return_when="FIRST_COMPLETED").done
    except (TimeoutError, asyncio.TimeoutError):  # nothing finished yet (one class from Python 3.11 on)
        return set()


def connect(args):
    """A client of the given scheduler, or of a cluster started here (closed with the client)."""
    from distributed import Client, LocalCluster
    if args.scheduler:
        try:
            return Client(args.scheduler, timeout="30s")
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


def check_workers(client, engine):
    client.wait_for_workers(1, timeout=120)
    # A worker lost meanwhile is no problem of the engine's: the job goes on with the others.
    answers = client.run(check_engine, engine, on_error="ignore")
    problems = {worker: why for worker, why in answers.items() if why}
    if problems:
        raise JobFailed("the engine cannot annotate on some workers:\n" +
                        "\n".join(f"  {worker}: {why}" for worker, why in sorted(problems.items())))


def run(args, out, progress_stream=sys.stderr):
    data = read_input(args.input)
    games = split_games(data)
    first, last = select_games(games, args.games)
    if args.local and args.jobs is None:
        args.jobs = max(1, (os.cpu_count() or 1) // args.local)
    count = last - first + 1
    progress = Progress(count, sum(g.positions for g in games[first:last + 1]), args.quiet, progress_stream)
    if count <= 0:
        return 0
    client = connect(args)
    job = None
    try:
        check_workers(client, args.ormolith)
        size = args.range_size or default_range_size(count, sum(client.nthreads().values()))
        job = Job(client, args, data, games, make_ranges(games, first, last, size), out, progress)
        job.run()
    except KeyboardInterrupt:
        done = first
        if job is not None:
            job.cancel()
            done = job.written_games()
        where = args.output or "standard output"
        progress.message(f"Interrupted: games {first + 1}-{done} are written to {where}." if done > first else
                         "Interrupted before any game was finished.")
        progress.message(f"To resume, run again with --games {done + 1}-{last + 1} and append its output" +
                         (f" to {args.output} (>> {args.output} instead of -o)." if args.output else "."))
        return 130
    finally:
        cluster = getattr(client, "cluster_to_close", None)
        client.close()
        if cluster is not None:
            cluster.close()
    return 0


def main(argv=None):
    args = parse_arguments(argv if argv is not None else sys.argv[1:])
    try:
        out = open(args.output, "wb") if args.output else sys.stdout.buffer
    except OSError as error:
        print(f"annotate_cluster.py: cannot write {args.output}: {error.strerror}", file=sys.stderr)
        return 2
    try:
        with out:
            return run(args, out)
    except UsageError as error:
        print(f"annotate_cluster.py: {error}", file=sys.stderr)
        return 2
    except JobFailed as error:
        print(f"annotate_cluster.py: {error}", file=sys.stderr)
        return error.status


if __name__ == "__main__":
    sys.exit(main())
