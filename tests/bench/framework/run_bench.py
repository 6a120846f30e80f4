"""Runs the page round-trip benchmark in a real window under Xvfb and prints
the figures and their ratios. Usage: run_bench.py BENCH_APP PAGES_DIR"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "framework"))
from xsession import XSession, wait_for  # noqa: E402

APP, PAGES = sys.argv[1:3]


def read(path):
    try:
        with open(path) as f:
            return [line.strip() for line in f]
    except FileNotFoundError:
        return []


GOALS = {
    "small_call_vs_raw_handler": 1.5,
    "json_10mb_vs_page_parse": 5.0,
    "list_folder_10000_vs_page_parse": 3.0,
    "read_file_64mib_vs_page_parse": 0.5,
}


def make_files(home):
    """The granted folder: 10,000 small files in list/ and 64 MiB of random
    bytes in big.bin; the grants store names it."""
    folder = os.path.join(home, "files")
    os.makedirs(os.path.join(folder, "list"))
    for i in range(10000):
        with open(os.path.join(folder, "list", f"entry-{i:05d}.txt"), "wb") as f:
            f.write(b"x" * (i % 97))
    with open(os.path.join(folder, "big.bin"), "wb") as f:
        f.write(os.urandom(64 * 1024 * 1024))
    data = os.path.join(home, "data", "com.example.fwbench")
    os.makedirs(data, mode=0o700, exist_ok=True)
    with open(os.path.join(data, "allowed-folders.json"), "w") as f:
        json.dump([folder], f, separators=(",", ":"))
    return folder


def main():
    with XSession(window_manager=False) as x:
        report = os.path.join(x.home, "bench.txt")
        folder = make_files(x.home)
        app = subprocess.Popen([APP], env=dict(x.env, VELKO_BENCH_REPORT=report, VELKO_BENCH_PAGES=PAGES,
                                               VELKO_BENCH_FILES=folder),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            finished = wait_for(lambda: "done" in read(report), 600, 0.5)
        finally:
            app.kill()
            app.wait()
        lines = read(report)
    failed = not finished
    for line in lines:
        parts = line.split()
        if parts and parts[0] == "ratio":
            name, lo, mid, hi, a, b = parts[1], *map(float, parts[2:])
            goal = GOALS.get(name)
            verdict = "" if goal is None else (f" goal <= {goal}: " + ("met" if mid <= goal else "NOT met"))
            print(f"{name}: ratio min {lo:.2f} / median {mid:.2f} / max {hi:.2f}"
                  f" (medians {a:.1f} ms vs {b:.1f} ms){verdict}")
        else:
            print(line)
            if parts and parts[0] == "error":
                failed = True
    if failed:
        print("benchmark did not finish")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
