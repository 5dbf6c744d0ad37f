"""Tests of scripts/annotate_cluster.py on a real Dask scheduler and workers started here on 127.0.0.1.

python3 test_annotate_cluster.py standin   the splitter, and the cluster driving a stand-in engine
python3 test_annotate_cluster.py engine [ENGINE]   the cluster driving the engine (default build/release/ormolith)
Exits 77 when everything was skipped (no Dask here, or an engine without `annotate`).
"""

import importlib.util
import json
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import annotate_cluster  # noqa: E402

SCRIPT = HERE / "annotate_cluster.py"
HANG_GUARD = 180  # seconds; only against hangs, never a speed check

HAVE_DASK = importlib.util.find_spec("distributed") is not None

# A test double of `ormolith annotate`: each game comes back behind a comment naming the options it was given
# (--jobs aside: it changes no output), so that slicing, ordering and the options passed along all show in the
# output. Like the engine it ends a game at its result (here: a line ending in '*') and drops blank lines before
# a game. Markers in a game make it misbehave: {slow} sleeps, {crash-once} dies of a signal and {fail-once}
# exits 1 the first time, {bad-option} exits 2, {unreadable} reports the game and the marker's line on standard
# error as the engine does. Each run logs its parent's pid, its own and its first game's Event tag to STANDIN_LOG.
STANDIN = textwrap.dedent(r'''
    #!/usr/bin/python3
    import os, re, signal, sys, time
    args = sys.argv[2:]
    if args == ["--help"]:
        sys.exit(print("usage: standin annotate [options] IN.pgn|-" +
                       ("" if os.environ.get("STANDIN_NO_REPORT") else " | --report-only --report FILE IN.pgn")))
    source = args.pop()
    if args[:2] == ["--report-only", "--report"]:
        data = open(source, "rb").read()
        events = re.findall(rb'\[Event "([^"]*)"', data)
        open(args[2], "wb").write(b"<html>%d annotated: %s</html>" % (data.count(b"{annotated:"), b" ".join(events)))
        sys.exit(0)
    if "--quiet" in args:
        sys.stderr = open(os.devnull, "w")
    data = sys.stdin.buffer.read() if source == "-" else open(source, "rb").read()
    games, game = [], []
    for number, line in enumerate(data.splitlines(keepends=True), start=1):
        if game or line.strip():
            game.append((number, line))
        if line.rstrip().endswith(b"*"):
            games.append(game)
            game = []
    games += [game] if game else []
    first, last = 1, len(games)
    if "--games" in args:
        at = args.index("--games")
        first, last = map(int, args[at + 1].split("-"))
        del args[at:at + 2]
    shown = " ".join(a for i, a in enumerate(args)
                     if a not in ("--quiet", "--jobs") and (i == 0 or args[i - 1] != "--jobs"))
    event = re.search(rb'\[Event "([^"]*)"', b"".join(l for _, l in games[first - 1]) if games else b"")
    with open(os.environ["STANDIN_LOG"], "a") as log:
        log.write(f"{os.getppid()} {os.getpid()} {event.group(1).decode() if event else '?'}\n")
    sys.stderr.write("annotate: games 0, positions 0, 0 positions/s\n")  # progress, as the engine writes it
    out = []
    for number in range(first, last + 1):
        game = b"".join(line for _, line in games[number - 1])
        if b"{slow}" in game:
            time.sleep(float(os.environ.get("STANDIN_SLOW", "1")))
        if b"{bad-option}" in game:
            sys.stderr.write("annotate: bad option\n")
            sys.exit(2)
        marker = os.environ["STANDIN_LOG"] + ".failed"
        if (b"{crash-once}" in game or b"{fail-once}" in game) and not os.path.exists(marker):
            open(marker, "w").close()
            if b"{fail-once}" in game:
                sys.exit(print("annotate: a worker process ended unexpectedly", file=sys.stderr) or 1)
            os.kill(os.getpid(), signal.SIGSEGV)
        for line_number, line in games[number - 1]:
            if b"{unreadable}" in line:
                sys.stderr.write(f"annotate: game {number}, line {line_number}: unreadable move\n")
        out.append(b"{annotated: " + shown.encode() + b"}\n" + game)
    sys.stdout.buffer.write(b"".join(out))
''').lstrip()


def collection(count, marks=None):
    """A plain PGN collection of `count` games; marks maps a 1-based game number to a comment put in it."""
    marks = marks or {}
    games = []
    for number in range(1, count + 1):
        mark = f" {{{marks[number]}}}" if number in marks else ""
        games.append(f'[Event "g{number}"]\n[Result "*"]\n\n1. e4 e5 2. Nf3{mark} Nc6 *\n\n')
    return "".join(games).encode()


class DaskCluster:
    """A `dask scheduler` and workers on 127.0.0.1, each in its own process group so that killing one also
    ends what it started."""

    def __init__(self, workers, env, directory):
        self.env, self.directory = env, Path(directory)
        self.processes = []
        address_file = self.directory / "scheduler.json"
        self.scheduler = self._start(["dask", "scheduler", "--host", "127.0.0.1", "--port", "0",
                                      "--no-dashboard", "--scheduler-file", str(address_file)], "scheduler")
        deadline = time.monotonic() + HANG_GUARD
        while not address_file.exists() or not address_file.read_text().strip().endswith("}"):
            if time.monotonic() > deadline or self.scheduler.poll() is not None:
                self.close()
                raise RuntimeError(f"the scheduler did not start: {self._log('scheduler')}")
            time.sleep(0.1)
        self.address = json.loads(address_file.read_text())["address"]
        try:
            self.workers = [self.add_worker(f"worker{i}") for i in range(workers)]
            self.wait_for_workers(workers)
        except BaseException:
            self.close()
            raise

    def _start(self, argv, name):
        log = open(self.directory / f"{name}.log", "wb")
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env=self.env, start_new_session=True, cwd=self.directory)
        log.close()
        self.processes.append(process)
        return process

    def _log(self, name):
        return (self.directory / f"{name}.log").read_text(errors="replace")[-2000:]

    def add_worker(self, name):
        return self._start(["dask", "worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
                            "--no-dashboard", "--name", name, "--death-timeout", "60",
                            "--local-directory", str(self.directory / name)], name)

    def wait_for_workers(self, count):
        from distributed import Client
        with Client(self.address, timeout="60s") as client:
            client.wait_for_workers(count, timeout=HANG_GUARD)

    def kill(self, process):
        """Kills a worker outright, as a lost machine would."""
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(HANG_GUARD)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                    process.wait(10)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
            try:
                os.killpg(process.pid, signal.SIGKILL)  # and anything left in its group
            except (ProcessLookupError, PermissionError):
                pass
            process.wait(HANG_GUARD)


def run_cluster(*argv, stdin=None, env=None):
    return subprocess.run([sys.executable, str(SCRIPT), *argv], input=stdin, capture_output=True,
                          timeout=HANG_GUARD, env=env)


def start_cluster_job(test, *argv, env=None):
    """The script running in the background, for a test that acts while it works; ended when the test ends."""
    process = subprocess.Popen([sys.executable, str(SCRIPT), *argv], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

    def end():
        if process.poll() is None:
            process.kill()
        process.communicate()
    test.addCleanup(end)
    return process


# Texts and where the engine's reader cuts them into games.
SPLIT_CASES = [
    # (why, text, first line of each game's text, positions of each: the start and main-line moves)
    ("plain", b'[A "1"]\n[B "2"]\n\n1. e4 e5 2. Nf3 1-0\n\n[A "3"]\n\n1. d4 *\n', [1, 5], [4, 2]),
    ("comments before and between games go with the game after them, and after the last with that game",
     b'{a preamble}\n\n[A "1"]\n\n1. e4 *\n{between} ; more\n[A "2"]\n1. c4 *\n{the end}\n\n', [1, 6], [2, 2]),
    ("a comment alone is no game", b'\n{nothing but a comment}\n', [], []),
    ("a tag line inside a comment is no game",
     b'[A "1"]\n\n1. e4 {note\n[A "x"]\n} e5 (1... c5 2. Nf3) 2. Nf3 *\n\n[A "2"]\n\n1. d4 *\n',
     [1, 6], [4, 2]),
    ("braces in a tag and after ;, and % lines, open no comment",
     b'[A "{"]\n\n1. e4 ; {\n%{ escape\ne5 *\n\n[A "2"]\n\n1. d4 *\n', [1, 6], [3, 2]),
    ("tags without movetext end no game; a result does, with or without tags",
     b'[A "1"]\n\n[A "2"]\n\n1. e4 *\n1.e4 e5 0-1\n1. d4 (1. c4 *) d5 *', [1, 6, 7], [2, 3, 3]),
    ("CRLF line ends, castling and numbers joined to moves",
     b'[A "1"]\r\n\r\n1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 O-O 1/2-1/2\r\n\r\n[A "2"]\r\n\r\n1. e4 *\r\n',
     [1, 4], [9, 2]),
    ("an unreadable game among others",
     b'[A "1"]\n\n1. e4 e5 2. Qxe5 *\n\n[A "2"]\n\n1. d4 *\n[A "3"]\n\n1. e4 *\n', [1, 4, 8], [4, 2, 2]),
    ("no games", b"\n\n%only an escape line\n", [], []),
]


class Splitting(unittest.TestCase):
    def test_games_are_cut_where_the_engine_cuts_them(self):
        for why, text, lines, positions in SPLIT_CASES:
            with self.subTest(why):
                games = annotate_cluster.split_games(text)
                self.assertEqual([g.line for g in games], lines)
                self.assertEqual([g.positions for g in games], positions)
                pieces = [annotate_cluster.game_bytes(text, games, i, i) for i in range(len(games))]
                if games:
                    self.assertEqual(b"".join(pieces), text)  # nothing lost or doubled
                for piece in pieces:  # and each piece read alone is the same one game
                    self.assertEqual(len(annotate_cluster.split_games(piece)), 1, piece)
                for game, piece in zip(games, pieces):
                    self.assertEqual(text[:game.start].count(b"\n") + 1, game.line)

    def test_engine_messages_read_as_about_the_whole_input(self):
        games = annotate_cluster.split_games(collection(5))
        said = "annotate: games 2, positions 9, 40 positions/s\nannotate: game 2, line 3: illegal move Nf6\n"
        # Games 4-5 sent alone: their game 2 is the input's game 5; their text begins on the input's line 15.
        self.assertEqual(annotate_cluster.whole_input_message(said, games, 3),
                         "annotate: game 5, line 17: illegal move Nf6\n")


@unittest.skipUnless(HAVE_DASK, "Dask (Debian's python3-distributed) is not installed")
class StandInCluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="annotate-cluster-")
        cls.dir = Path(cls.scratch.name)
        cls.engine = cls.dir / "standin"
        cls.engine.write_text(STANDIN)
        cls.engine.chmod(0o755)
        cls.env = dict(os.environ, STANDIN_LOG=str(cls.dir / "standin.log"), STANDIN_SLOW="0.5",
                       PYTHONDONTWRITEBYTECODE="1")
        (cls.dir / "shared").mkdir()
        try:
            cls.cluster = DaskCluster(2, cls.env, cls.dir / "shared")
        except BaseException:
            cls.scratch.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()
        cls.scratch.cleanup()

    def setUp(self):
        for name in ("standin.log", "standin.log.failed"):
            (self.dir / name).unlink(missing_ok=True)

    def one_machine(self, pgn, *options):
        path = self.dir / "in.pgn"
        path.write_bytes(pgn)
        return subprocess.run([str(self.engine), "annotate", *options, str(path)], capture_output=True,
                              env=dict(self.env, STANDIN_SLOW="0"), timeout=HANG_GUARD).stdout

    def cluster_run(self, pgn, *options, scheduler=None):
        where = ["--local", "2"] if scheduler == "local" else ["--scheduler", scheduler or self.cluster.address]
        return run_cluster(*where, "--ormolith", str(self.engine), *options, "-", stdin=pgn, env=self.env)

    def test_output_is_the_one_machine_output(self):
        pgn = collection(9, {4: "unreadable"})
        options = ["--nodes", "500", "--hash", "8", "--option", "Contempt=10"]
        for why, extra, games in [("a range a game", ["--range-size", "1"], None),
                                  ("ranges of four", ["--range-size", "4"], None),
                                  ("chosen games", ["--games", "3-7", "--range-size", "2"], "3-7"),
                                  ("quiet", ["--quiet"], None)]:
            with self.subTest(why):
                result = self.cluster_run(pgn, *options, *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                expected = self.one_machine(pgn, *options, *(["--games", games] if games else []))
                self.assertEqual(result.stdout, expected)
                self.assertIn(b"Contempt=10", expected)
                self.assertNotIn(b"--games", result.stdout)  # each range is sent alone
                if "--quiet" in extra:
                    self.assertEqual(result.stderr, b"")
                    continue
                self.assertIn(b"game 4, line 19: unreadable move", result.stderr)  # numbered in the whole input
                self.assertNotIn(b"games 0, positions 0", result.stderr)  # the engines' progress is not ours
                count = b"5/5" if games else b"9/9"
                self.assertIn(b"annotate: games " + count, result.stderr)

    def test_progress_on_a_terminal_is_a_bar(self):
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        with open(follower, "wb", closefd=True) as terminal:
            job = subprocess.run([sys.executable, str(SCRIPT), "--scheduler", self.cluster.address, "--ormolith",
                                  str(self.engine), "--range-size", "1", "-"], input=collection(3),
                                 stdout=subprocess.PIPE, stderr=terminal, env=self.env, timeout=HANG_GUARD)
        self.assertEqual(job.returncode, 0)
        shown = b""  # a few redraws: far less than the terminal holds unread
        try:
            while select.select([leader], [], [], 0)[0]:
                shown += os.read(leader, 1 << 16)
        except OSError:  # all read, and the other side closed
            pass
        self.assertTrue(shown.startswith(b"\r["), shown)
        self.assertIn(b"\r[########################] games 3/3, positions 15", shown)
        self.assertTrue(shown.endswith(b" left\x1b[K\r\n"), shown)  # the terminal turns "\n" into "\r\n"
        self.assertNotIn(b"annotate: games", shown)

    def test_local_cluster(self):
        pgn = collection(4)
        result = self.cluster_run(pgn, "--depth", "3", "--range-size", "1", scheduler="local")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, self.one_machine(pgn, "--depth", "3"))

    def test_a_range_whose_engine_failed_is_run_again(self):
        for how in ("crash-once", "fail-once"):
            with self.subTest(how):
                self.setUp()
                pgn = collection(6, {3: how})
                result = self.cluster_run(pgn, "--range-size", "2")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, self.one_machine(pgn))
                events = (self.dir / "standin.log").read_text().split()[2::3]
                self.assertEqual(events.count("g3"), 2, events)

    def test_engine_errors_stop_the_job(self):
        for why, marks, extra, status, message in [
                ("a bad option is not tried again", {2: "bad-option"}, [], 2, b"games 2-2: ormolith annotate refused"),
                ("a crash past the retries", {2: "crash-once"}, ["--retries", "0"], 1, b"games 2-2 failed"),
                ("no engine on the workers", {}, ["--ormolith", "/nonexistent/ormolith"], 1,
                 b"cannot run /nonexistent/ormolith"),
                ("a full disk", {}, ["-o", "/dev/full"], 1, b"cannot write /dev/full: No space left on device")]:
            with self.subTest(why):
                self.setUp()
                result = self.cluster_run(collection(3, marks), "--range-size", "1", *extra)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)

    def test_report_is_built_from_the_merged_output(self):
        pgn = collection(5)
        report = self.dir / "report.html"
        for why, extra in [("to standard output", []), ("to a file", ["-o", str(self.dir / "out.pgn")])]:
            with self.subTest(why):
                report.unlink(missing_ok=True)
                result = self.cluster_run(pgn, "--range-size", "2", "--report", str(report), *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(report.read_bytes(), b"<html>5 annotated: g1 g2 g3 g4 g5</html>")
        with self.subTest("an engine that cannot is refused before any work"):
            report.unlink()
            result = run_cluster("--scheduler", self.cluster.address, "--ormolith", str(self.engine),
                                 "--report", str(report), "-", stdin=pgn, env=dict(self.env, STANDIN_NO_REPORT="1"))
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(b"cannot build a report from annotated games", result.stderr)
            self.assertEqual((result.stdout, report.exists()), (b"", False))

    def test_usage_errors(self):
        for why, argv in [("no such input", ["--local", "1", "/nonexistent.pgn"]),
                          ("no cluster named", ["-"]),
                          ("a scheduler address without a port", ["--scheduler", "127.0.0.1", "-"]),
                          ("two limits", ["--local", "1", "--depth", "3", "--nodes", "9", "-"]),
                          ("games past the end", ["--local", "1", "--games", "4-9", "-"])]:
            with self.subTest(why):
                result = run_cluster(*argv, stdin=collection(3), env=self.env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)  # one line, as the engine

    def test_interrupt_keeps_finished_games_and_says_how_to_resume(self):
        pgn = collection(8, {n: "slow" for n in range(3, 9)})
        (self.dir / "in.pgn").write_bytes(pgn)
        process = start_cluster_job(self, "--scheduler", self.cluster.address, "--ormolith", str(self.engine),
                                    "--range-size", "1", str(self.dir / "in.pgn"), env=self.env)
        first = process.stdout.read1(1 << 16)  # games 1 and 2 take no time
        process.send_signal(signal.SIGINT)
        rest, errors = process.communicate(timeout=HANG_GUARD)
        errors = errors.decode()
        self.assertEqual(process.returncode, 130, errors)
        written = first + rest
        resume = errors.split("--games ")[1].split()[0]
        done = int(resume.split("-")[0]) - 1
        self.assertIn(f"games 1-{done} are written", errors)
        self.assertEqual(resume, f"{done + 1}-8")
        self.assertEqual(written, self.one_machine(pgn, "--games", f"1-{done}"))
        finish = self.cluster_run(pgn, "--games", resume)
        self.assertEqual(written + finish.stdout, self.one_machine(pgn))


@unittest.skipUnless(HAVE_DASK, "Dask (Debian's python3-distributed) is not installed")
class LostMachines(unittest.TestCase):
    """A cluster of its own for each test, which loses a machine while it runs a range."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="annotate-cluster-")
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        self.engine = self.dir / "standin"
        self.engine.write_text(STANDIN)
        self.engine.chmod(0o755)
        self.log = self.dir / "standin.log"
        self.env = dict(os.environ, STANDIN_LOG=str(self.log), STANDIN_SLOW="0.5")
        self.pgn = self.dir / "in.pgn"
        self.pgn.write_bytes(collection(4, {n: "slow" for n in range(1, 5)}))
        self.expected = subprocess.run([str(self.engine), "annotate", str(self.pgn)], capture_output=True,
                                       env=dict(self.env, STANDIN_SLOW="0")).stdout
        self.log.unlink()
        self.cluster = DaskCluster(2, self.env, self.dir)
        self.addCleanup(self.cluster.close)
        self.job = start_cluster_job(self, "--scheduler", self.cluster.address, "--ormolith", str(self.engine),
                                     "--range-size", "1", str(self.pgn), env=self.env)
        logged = lambda pid: self.log.exists() and f" {pid} " in self.log.read_text()  # noqa: E731
        self.busy = wait_for_busy_worker(self.cluster, self.engine, self.job, logged)

    def test_a_killed_worker_hands_its_range_to_another(self):
        self.cluster.kill(self.busy)
        output, errors = self.job.communicate(timeout=HANG_GUARD)
        self.assertEqual(self.job.returncode, 0, errors)
        self.assertEqual(output, self.expected)
        self.assertGreater(len(self.log.read_text().split()[2::3]), 4, "no range was run again")

    def test_a_lost_scheduler_leaves_the_games_finished_and_the_range_to_resume(self):
        self.cluster.kill(self.cluster.scheduler)
        output, errors = self.job.communicate(timeout=HANG_GUARD)
        self.assertEqual(self.job.returncode, 1, errors)
        resume = errors.decode().split("Resume with --games ")[1].split()[0]
        done = int(resume.split("-")[0]) - 1
        self.assertEqual(resume, f"{done + 1}-4")
        self.assertEqual(output, subprocess.run([str(self.engine), "annotate", "--games", f"1-{done}", str(self.pgn)],
                                                capture_output=True, env=dict(self.env, STANDIN_SLOW="0")).stdout)


def game_reports(errors):
    """The engine's lines about unreadable games: its progress lines differ from run to run, these may not."""
    return [line for line in errors.decode(errors="replace").splitlines() if ": game " in line]


def wait_for_busy_worker(cluster, engine, job, started=lambda pid: True):
    """A worker that is running the engine now (and the engine has started, if `started` tells): the engine's
    parent is in the worker's process group."""
    deadline = time.monotonic() + HANG_GUARD
    groups = {worker.pid: worker for worker in cluster.workers}
    while time.monotonic() < deadline and job.poll() is None:
        for proc in Path("/proc").iterdir():
            try:
                argv = (proc / "cmdline").read_bytes().split(b"\0")[:-1] if proc.name.isdigit() else []
                if str(engine).encode() in argv and argv[-1] == b"-":  # annotating a range, not a probe
                    parent = int((proc / "stat").read_text().rsplit(")", 1)[1].split()[1])
                    group = os.getpgid(parent)
                    if group in groups and started(int(proc.name)):
                        return groups[group]
            except OSError:  # gone meanwhile
                pass
        time.sleep(0.02)
    raise AssertionError(f"no worker was seen running {engine} before the job ended")


class Engine(unittest.TestCase):
    """The real engine through a cluster: the same bytes as one machine, even with a worker killed."""

    engine = None  # set by main()
    options = ["--depth", "8", "--hash", "8", "--jobs", "2"]
    # A node limit repeats too: the search ends with the iteration that reaches it.
    node_options = ["--nodes", "4000", "--hash", "8", "--jobs", "2"]
    fixtures = [HERE.parent / "tests" / "data" / name for name in ("annotate_cluster.pgn", "pgn/reading.pgn")]

    @classmethod
    def setUpClass(cls):
        if not HAVE_DASK:
            raise unittest.SkipTest("Dask (Debian's python3-distributed) is not installed")
        if annotate_cluster.check_engine(cls.engine) is not None:
            raise unittest.SkipTest(f"{cls.engine} has no annotate command yet")

    def annotate(self, *argv, stdin=None):
        done = subprocess.run([self.engine, "annotate", *argv], input=stdin, capture_output=True,
                              timeout=HANG_GUARD)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout, game_reports(done.stderr)

    def test_each_game_read_alone_is_annotated_as_in_the_whole_input(self):
        for why, text, _, _ in SPLIT_CASES:
            with self.subTest(why):
                games = annotate_cluster.split_games(text)
                output, reports = b"", []
                for i in range(len(games)):
                    piece_output, piece_reports = self.annotate("--depth", "1", "--jobs", "1", "-",
                                                                stdin=annotate_cluster.game_bytes(text, games, i, i))
                    output += piece_output
                    reports += [annotate_cluster.whole_input_message(r, games, i).rstrip("\n")
                                for r in piece_reports]
                self.assertEqual((output, reports), self.annotate("--depth", "1", "--jobs", "1", "-", stdin=text))

    def test_cluster_matches_one_machine_with_a_worker_killed(self):

        with tempfile.TemporaryDirectory(prefix="annotate-cluster-") as scratch:
            cluster = DaskCluster(2, dict(os.environ), scratch)
            try:
                for fixture, kill, options in [(self.fixtures[0], False, self.options),
                                               (self.fixtures[1], False, self.options),
                                               (self.fixtures[1], False, self.node_options),
                                               (self.fixtures[0], True, self.options)]:
                    with self.subTest(fixture=fixture.name, killed=kill, limit=options[0]):
                        report = [Path(scratch) / name for name in ("alone.html", "cluster.html")]
                        alone, alone_reports = self.annotate(*options, "--report", str(report[0]), str(fixture))
                        self.assertTrue(alone_reports)  # each fixture has an unreadable game
                        job = start_cluster_job(self, "--scheduler", cluster.address, "--ormolith", self.engine,
                                                *options, "--range-size", "1", "--report", str(report[1]),
                                                str(fixture))
                        if kill:
                            cluster.kill(wait_for_busy_worker(cluster, self.engine, job))
                        output, errors = job.communicate(timeout=HANG_GUARD)
                        self.assertEqual(job.returncode, 0, errors)
                        self.assertEqual(output, alone)
                        self.assertEqual(game_reports(errors), alone_reports)
                        self.assertEqual(report[1].read_bytes(), report[0].read_bytes())
            finally:
                cluster.close()


def main():
    suites = {"standin": [Splitting, StandInCluster, LostMachines], "engine": [Engine]}
    which = sys.argv[1] if len(sys.argv) > 1 else "standin"
    Engine.engine = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else str(annotate_cluster.DEFAULT_ENGINE)
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case) for case in suites[which])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.testsRun and len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main())
