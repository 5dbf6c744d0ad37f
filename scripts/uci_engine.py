"""Driving the engine from scripts: a program spoken to line by line, Ormolith ready for commands,
and the facts of a position read from a referee engine's "d" output.

The soak test, the strength calibration, the win/draw/loss fit and the annotate speed measurement
all play or search through these.
"""

import queue
import subprocess
import threading
import time


class ChildProcess:
    """A program driven line by line over its standard input and output."""

    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        # A reader thread turns the output into a queue of lines (None at its end),
        # so that every read can have a time-out.
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def read_until(self, done, timeout):
        """Lines up to and including the first one for which done() holds."""
        lines, deadline = [], time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(deadline - time.monotonic(), 0.001))
            except queue.Empty:
                raise TimeoutError(f"no answer within {timeout} s (last lines: {lines[-3:]})")
            if line is None:
                raise EOFError(f"engine ended (exit {self.proc.poll()}), last lines: {lines[-3:]}")
            lines.append(line)
            if done(line):
                return lines

    def quit(self):
        try:
            self.send("quit")
            return self.proc.wait(10)
        except Exception:
            self.proc.kill()
            return -1


class Engine(ChildProcess):
    """Ormolith itself, ready for commands once it answered isready."""

    def __init__(self, path, options=()):
        super().__init__([path])
        self.read_until(lambda l: True, 10)  # identity line
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.read_until(lambda l: l == "readyok", 10)


def describe(referee, moves):
    """Facts of the position after moves, from the referee's "d" output."""
    referee.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
    referee.send("d")
    lines = referee.read_until(lambda l: l.startswith("Legal moves:"), 10)
    facts = {}
    for line in lines:
        key, _, value = line.partition(": ")
        facts[key] = value.strip() if key != "Legal moves" else line[len("Legal moves:"):].split()
    return facts
