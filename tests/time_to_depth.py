#!/usr/bin/env python3
"""Time to a fixed depth by thread count: how much faster the parallel search reaches depth D with T
threads than with one, for one or more engine binaries, so that their parallel searches can be
compared on the same positions in the same sitting. A benchmark run by hand, never by CTest or CI.

For every binary, option configuration, thread count and position it times `go depth D` from sending
`go` to reading `bestmove` (wall clock) and keeps the nodes of the last info line. The engine runs
with Hash 128 and starts every search on a cleared table. The speed-up of a
position is its time with 1 thread over its time with T threads, for the same binary, configuration
and round; the report gives their geometric mean over the positions, with the smallest and largest
speed-up and the geometric standard deviation factor, per round and over all rounds pooled, and the
total time and nodes. Each round runs, for every configuration and thread count, the binaries one
after the other (A B, A B, ...), so that a change of load on a shared machine hits them alike.

  tests/time_to_depth.py --engine old=OLD_BINARY --engine new=build/veltrane \\
      --option "Minimum Split Depth=4" --csv ttd.csv

--option adds a configuration beside the defaults, as Name=value pairs separated by commas; give it
again for more. --quick (depth 8, the first 3 positions, 1 and 2 threads) checks that it all works.

The positions, tests/data/ttd_positions.fen, are the 20 of the 60 built-in bench positions
(src/benchmark.cpp) with the most pieces on the board (21 to 30; of the seven with 21 the first six),
ties going to the earlier one, kept in the order of that list: full middlegames, where the parallel
search has the most to split.
"""

import argparse
import csv
import math
import os
import queue
import statistics
import subprocess
import sys
import threading
import time
from dataclasses import dataclass

DEFAULT_POSITIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ttd_positions.fen")
HASH_MB = 128
READY_TIMEOUT = 120  # seconds for uciok and readyok, which a table of HASH_MB allocates before
SEARCH_TIMEOUT = 3600  # seconds for one search: only a hung engine takes that long


@dataclass(frozen=True)
class Measurement:
    binary: str
    config: str
    threads: int
    round: int
    position: int  # from 1, in the order of the positions file
    ms: float
    nodes: int


class Engine:
    """An engine process whose output lines a thread stamps with the time they arrive, so that waiting
    on the queue adds nothing to a measured time."""

    def __init__(self, path):
        self.process = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1
        )
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line.strip()))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def read_until(self, prefix, timeout):
        """The lines up to the one starting with prefix, and the time that one arrived."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                stamp, line = self.lines.get(timeout=max(deadline - time.monotonic(), 0))
            except queue.Empty:
                raise RuntimeError(f"no '{prefix}' within {timeout} s") from None
            if line is None:
                raise RuntimeError(f"engine ended before '{prefix}'")
            seen.append(line)
            if line.startswith(prefix):
                return seen, stamp

    def close(self):
        self.send("quit")
        self.process.stdin.close()
        self.process.wait(timeout=READY_TIMEOUT)


def option_commands(options):
    return [f"setoption name {name} value {value}" for name, value in options]


def start_engine(path, threads, options):
    """An engine with the table, thread count and options set, refusing to go on if it rejected any."""
    engine = Engine(path)
    engine.send("uci")
    engine.read_until("uciok", READY_TIMEOUT)
    for command in option_commands([("Hash", HASH_MB), ("Threads", threads)] + options):
        engine.send(command)
    engine.send("isready")
    lines, _ = engine.read_until("readyok", READY_TIMEOUT)
    refused = [line for line in lines if line.startswith("No such option") or "refused" in line]
    if refused:
        engine.close()
        raise RuntimeError(f"{path}: " + "; ".join(refused))
    return engine


def last_nodes(lines):
    for line in reversed(lines):
        words = line.split()
        if words[:1] == ["info"] and "nodes" in words[:-1]:
            return int(words[words.index("nodes") + 1])
    return 0


def search(engine, fen, depth):
    """Milliseconds from go to bestmove, and the nodes of the last info line. ucinewgame keeps this
    engine's table, so it is cleared too: no position gains from the one searched before it."""
    engine.send("ucinewgame")
    engine.send("setoption name Clear Hash")
    engine.send(f"position fen {fen}")
    engine.send("isready")
    engine.read_until("readyok", READY_TIMEOUT)
    start = time.monotonic()
    engine.send(f"go depth {depth}")
    lines, end = engine.read_until("bestmove", SEARCH_TIMEOUT)
    return (end - start) * 1000, last_nodes(lines)


def run_engine(binary, path, config, options, threads, round_, fens, depth):
    engine = start_engine(path, threads, options)
    results = []
    for index, fen in enumerate(fens, 1):
        ms, nodes = search(engine, fen, depth)
        results.append(Measurement(binary, config, threads, round_, index, ms, nodes))
        where = f"round {round_} {binary} [{config}] {threads} threads, position {index}"
        print(f"{where}: {ms:.0f} ms, {nodes} nodes", file=sys.stderr, flush=True)
    engine.close()
    return results


def parse_engine(text):
    name, sep, path = text.partition("=")
    if not sep:
        name, path = os.path.basename(text), text
    if not os.access(path, os.X_OK):
        raise argparse.ArgumentTypeError(f"{path} is not an executable")
    return name, os.path.abspath(path)


def parse_config(text):
    options = []
    for item in filter(None, (part.strip() for part in text.split(","))):
        name, sep, value = item.partition("=")
        if not sep:
            raise argparse.ArgumentTypeError(f"'{item}' is not Name=value")
        options.append((name.strip(), value.strip()))
    return text, options


def read_positions(path):
    with open(path) as file:
        return [line.strip() for line in file if line.strip() and not line.startswith("#")]


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", action="append", type=parse_engine, required=True, metavar="NAME=PATH")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4, 8], metavar="T")
    parser.add_argument(
        "--option", action="append", type=parse_config, default=[], metavar="'Name=value,...'",
        help="a configuration beside the defaults; may be given again",
    )
    parser.add_argument("--depth", type=int, default=15)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--positions", default=DEFAULT_POSITIONS, metavar="FILE", help="one FEN a line")
    parser.add_argument("--csv", metavar="FILE", help="every measurement, one a row")
    parser.add_argument("--quick", action="store_true",
                        help="depth 8, the first 3 positions, 1 and 2 threads, over --depth and --threads")
    args = parser.parse_args()
    names = [name for name, _ in args.engine]
    if len(set(names)) != len(names):
        parser.error("every --engine needs a name of its own")
    configs = [text for text, _ in args.option]
    if len(set(configs)) != len(configs):
        parser.error("the same --option twice")
    if args.depth < 1 or args.rounds < 1:
        parser.error("--depth and --rounds need 1 or more")
    args.fens = read_positions(args.positions)
    if args.quick:
        args.depth, args.fens, args.threads = 8, args.fens[:3], [1, 2]
    # The speed-ups are against one thread, so one thread is always measured.
    args.threads = sorted(set(args.threads) | {1})
    if not args.fens:
        parser.error(f"no positions in {args.positions}")
    return args


def geometric_summary(ratios):
    """Geometric mean, smallest, largest and geometric standard deviation factor."""
    logs = [math.log(r) for r in ratios]
    spread = math.exp(statistics.stdev(logs)) if len(logs) > 1 else 1.0
    return math.exp(statistics.fmean(logs)), min(ratios), max(ratios), spread


def report_rows(measurements, rounds):
    """One row per binary, configuration, thread count and round, and one over all rounds."""
    by_key = {(m.binary, m.config, m.threads, m.round, m.position): m for m in measurements}
    groups = dict.fromkeys((m.binary, m.config, m.threads) for m in measurements)
    round_sets = [(str(r), {r}) for r in range(1, rounds + 1)] + [("all", set(range(1, rounds + 1)))]
    rows = []
    for group in groups:
        binary, config, threads = group
        for label, round_set in round_sets:
            ours = [m for m in measurements
                    if (m.binary, m.config, m.threads) == group and m.round in round_set]
            ratios = [by_key[(binary, config, 1, m.round, m.position)].ms / m.ms for m in ours]
            ms = sum(m.ms for m in ours)
            nodes = sum(m.nodes for m in ours)
            rows.append((binary, config, threads, label, geometric_summary(ratios), ms, nodes))
    return rows


def print_table(rows):
    header = ("binary", "config", "threads", "round", "speed-up", "min", "max", "gsd", "total s", "M nodes",
              "M nps")
    cells = [header]
    for binary, config, threads, label, summary, ms, nodes in rows:
        # With one thread the speed-up is 1 by definition.
        speedup = [f"{x:.2f}" for x in summary] if threads > 1 else ["-"] * 4
        totals = [f"{ms / 1000:.1f}", f"{nodes / 1e6:.1f}", f"{nodes / ms / 1000:.2f}"]
        cells.append((binary, config, str(threads), label, *speedup, *totals))
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    for row in cells:
        # Names to the left, figures to the right.
        padded = [cell.ljust(w) if i < 2 else cell.rjust(w) for i, (cell, w) in enumerate(zip(row, widths))]
        print("  ".join(padded))


def write_csv(path, measurements):
    with open(path, "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(["binary", "config", "threads", "round", "position", "ms", "nodes"])
        for m in measurements:
            writer.writerow([m.binary, m.config, m.threads, m.round, m.position, f"{m.ms:.1f}", m.nodes])


def check_options(args, configs):
    """Every binary takes every configuration and the largest thread count, before any search."""
    for _, path in args.engine:
        for _, options in configs:
            start_engine(path, args.threads[-1], options).close()


def measure_all(args, measurements):
    """Appends to measurements as it goes, so that a run cut short keeps what it measured."""
    configs = [("default", [])] + args.option
    check_options(args, configs)
    for round_ in range(1, args.rounds + 1):
        for config, options in configs:
            for threads in args.threads:
                for binary, path in args.engine:
                    measurements += run_engine(binary, path, config, options, threads, round_, args.fens,
                                               args.depth)


def main():
    args = parse_args()
    measurements = []
    try:
        measure_all(args, measurements)
    except RuntimeError as error:
        if args.csv:
            write_csv(args.csv, measurements)
        sys.exit(f"time_to_depth: {error}")
    if args.csv:
        write_csv(args.csv, measurements)
    print(f"\nTime to depth {args.depth}, {len(args.fens)} positions, {args.rounds} rounds, "
          f"hash {HASH_MB} MB; speed-up: time with 1 thread / time with T threads, geometric mean over "
          "the positions")
    print_table(report_rows(measurements, args.rounds))


if __name__ == "__main__":
    main()
