#!/usr/bin/env python3
"""The cost of `ktpro-cli results` on a session's two record files at their
largest (65,535 samples for each battery): wall time and peak resident memory
of the whole command, the median of several runs, beside `true` run the same
way so that the cost of starting a process shows. Needs GNU time.

    tools/bench/results_cost.py PROGRAM-FOLDER FULL-RECORDS [RUNS]

PROGRAM-FOLDER holds ktpro-cli (build/KTPro), FULL-RECORDS is the build's
full_records tool (build/app/results/full_records).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, env):
    # The peak memory comes from GNU time, whose own small process starts the
    # command: a child of this script would inherit the script's peak.
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}): {proc.stderr}")
    return wall * 1000, int(proc.stderr.strip().splitlines()[-1]) / 1024  # ms, MB


def main():
    folder, maker = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    with tempfile.TemporaryDirectory(prefix="ktpro-results-cost-") as work:
        records, out, home = (os.path.join(work, d) for d in ("records", "out", "home"))
        for d in (records, out, home):
            os.mkdir(d)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        subprocess.run([maker, records], check=True)
        def cli(n):
            # A fresh output folder each time, in a root of its own: the
            # results also read the earlier results beside their folder.
            target = os.path.join(out, str(n), "results")
            os.makedirs(target)
            return [os.path.join(folder, "ktpro-cli"), "results",
                    os.path.join(records, "Discharge.ktg"),
                    os.path.join(records, "_Discharge.ktg"), target]
        run(cli(0), env)  # the files in the page cache, as after a session
        cost = [run(cli(n), env) for n in range(1, runs + 1)]
        base = [run(["true"], env) for _ in range(runs)]
    wall = statistics.median(c[0] for c in cost)
    peak = statistics.median(c[1] for c in cost)
    print(f"ktpro-cli results, two 65,535-sample records, median of {runs}: "
          f"{wall:.1f} ms wall, {peak:.1f} MB peak (goal <= 50 ms, <= 20 MB)")
    print(f"true, the same way: {statistics.median(b[0] for b in base):.1f} ms, "
          f"{statistics.median(b[1] for b in base):.1f} MB; "
          f"ratio {wall / statistics.median(b[0] for b in base):.0f}x")


if __name__ == "__main__":
    main()
