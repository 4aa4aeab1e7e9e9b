#!/usr/bin/env python3
"""Start-up of the player to the settled title (--headless --frames 48) beside a bare program that
loads the same shared libraries (bench_startup_bare): the median of interleaved repetitions and
their ratio, then the player's system calls from `strace -c` (stat calls, listings of data/).

usage: bench/startup.py [BUILD_DIR] [--repetitions N] [--player PATH]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

STAT_CALLS = ("newfstatat", "stat", "lstat", "fstat", "statx", "fstatat64")


def run_timed(command, env):
    start = time.perf_counter()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def syscall_counts(command, env, out):
    subprocess.run(["strace", "-f", "-c", "-o", out] + command, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    counts = {}
    with open(out) as table:
        for line in table:
            fields = line.split()
            # "% time  seconds  usecs/call  calls  [errors]  syscall"
            if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
    return counts


def traced_counts(command, env, folder, out):
    """Listings of folder, and stat calls on a descriptor (glibc's fstat) rather than a path."""
    subprocess.run(["strace", "-f", "-e", "trace=openat,open,newfstatat", "-o", out] + command, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    pattern = re.compile(r'"' + re.escape(folder) + r'/?",[^)]*O_DIRECTORY')
    listings = descriptor_stats = 0
    with open(out) as trace:
        for line in trace:
            listings += 1 if pattern.search(line) else 0
            descriptor_stats += 1 if re.search(r'newfstatat\(\d+, "",', line) else 0
    return listings, descriptor_stats


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repetitions", type=int, default=21)
    parser.add_argument("--player", help="another player program to measure (an older build)")
    args = parser.parse_args()
    player = args.player or os.path.join(args.build, "src/game/ksb-player")
    bare = os.path.join(args.build, "bench/bench_startup_bare")
    sample = os.path.join(args.build, "sample-game")
    for need in (player, bare, sample):
        if not os.path.exists(need):
            sys.exit(f"missing {need}: build the player, bench_startup_bare and sample-game first")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with tempfile.TemporaryDirectory() as work:
        # A copy, so that the settings and the common file the run writes stay out of the build.
        game = os.path.join(work, "game")
        shutil.copytree(sample, game)
        play = [player, "--game", game, "--headless", "--frames", "48"]
        run_timed(play, env)  # warm the page cache and write the first settings
        player_times, bare_times = [], []
        for _ in range(args.repetitions):
            player_times.append(run_timed(play, env))
            bare_times.append(run_timed([bare], env))
        p, b = statistics.median(player_times), statistics.median(bare_times)
        print(f"start-up, median of {args.repetitions} interleaved runs")
        print(f"  player (--headless --frames 48)  {p * 1e3:8.2f} ms")
        print(f"  bare program, same libraries     {b * 1e3:8.2f} ms")
        print(f"  ratio player / bare              {p / b:8.2f}x   (goal <= 1.3x)")
        if not shutil.which("strace"):
            print("strace is not installed: no system call counts")
            return
        counts = syscall_counts(play, env, os.path.join(work, "strace-c"))
        bare_counts = syscall_counts([bare], env, os.path.join(work, "strace-c-bare"))
        stats = sum(counts.get(name, 0) for name in STAT_CALLS)
        bare_stats = sum(bare_counts.get(name, 0) for name in STAT_CALLS)
        listings, on_descriptors = traced_counts(play, env, os.path.join(game, "data"),
                                                 os.path.join(work, "strace-open"))
        print("player system calls (strace -c -f)")
        print(f"  stat calls ({'/'.join(n for n in STAT_CALLS if n in counts)})  {stats}"
              f"   (bare program {bare_stats}; goal < 300)")
        print(f"    of them on open descriptors (fstat)  {on_descriptors}; on paths  {stats - on_descriptors}")
        print(f"  listings of data/   {listings}   (goal <= 2)")
        for name in ("openat", "getdents64", "read", "mmap", "readlink"):
            print(f"  {name:<18}  {counts.get(name, 0)}   (bare program {bare_counts.get(name, 0)})")
        print(f"  all calls           {sum(counts.values())}   (bare program {sum(bare_counts.values())})")


if __name__ == "__main__":
    main()
