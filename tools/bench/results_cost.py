#!/usr/bin/env python3
"""The cost of `ktpro-cli results` on a session's two record files at their
largest (65,535 samples for each battery): wall time and peak resident memory
of the whole command, the median of several runs, beside `true` run the same
way so that the cost of starting a process shows. Then the same for such a
session as it really ends: a battery with a serial, the session's stream
(one sample line every 10 s, as many as the record holds) beside the records,
and four earlier results of the same battery in the results root. Needs GNU
time.

    tools/bench/results_cost.py PROGRAM-FOLDER FULL-RECORDS [RUNS]

PROGRAM-FOLDER holds ktpro-cli (build/KTPro), FULL-RECORDS is the build's
full_records tool (build/app/results/full_records).
"""
import json
import os
import shutil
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
    wall, peak = with_history(folder, maker, runs)
    print(f"the same with the session's stream and four earlier results of the battery, "
          f"median of {runs}: {wall:.1f} ms wall, {peak:.1f} MB peak")


def stream_text(samples):
    lines = [json.dumps({"type": "begin", "t_s": 0, "conditions": {
        "kernel_release": "6.1.0", "ac_online": False, "power_profile": "balanced",
        "cpufreq": [{"policy": "policy0", "governor": "powersave", "epp": "balance_power"}],
        "backlight": [{"device": "intel_backlight", "brightness": 400, "max_brightness": 800}],
        "batteries": [{"name": "BAT0", "percent": 100}]}, "powercap_present": True})]
    for i in range(1, samples + 1):
        percent = 100 - i * 100 // samples
        lines.append(json.dumps({"type": "sample", "t_s": i * 10, "batteries": [
            {"battery": 1, "percent": percent, "rate_mW": -12000,
             "remaining_mWh": 51300 * percent // 100},
            {"battery": 2, "percent": percent, "rate_mW": -8000, "remaining_mWh": None}],
            "package_power_W": 4.5}))
    return "\n".join(lines) + "\n"


def with_history(folder, maker, runs):
    cli = os.path.join(folder, "ktpro-cli")
    with tempfile.TemporaryDirectory(prefix="ktpro-results-history-") as work:
        home, root = os.path.join(work, "home"), os.path.join(work, "results")
        os.makedirs(home)
        os.makedirs(root)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        day = 86400
        now = time.time()
        for k in range(4):  # weeks apart, each a little less full
            records = os.path.join(work, f"earlier{k}")
            os.mkdir(records)
            subprocess.run([maker, records, "BENCH-0042", str(52000 - 200 * k)], check=True)
            for name in ("Discharge.ktg", "_Discharge.ktg"):
                os.utime(os.path.join(records, name), (now - (5 - k) * 7 * day,) * 2)
            target = os.path.join(root, f"earlier{k}")
            os.mkdir(target)
            subprocess.run([cli, "results", os.path.join(records, "Discharge.ktg"),
                            os.path.join(records, "_Discharge.ktg"), target],
                           env=env, check=True, stdout=subprocess.DEVNULL)
        records = os.path.join(work, "now")
        os.mkdir(records)
        subprocess.run([maker, records, "BENCH-0042", "51300"], check=True)
        with open(os.path.join(records, "Session.jsonl"), "w") as f:
            f.write(stream_text(65535))
        target = os.path.join(root, "now")
        argv = [cli, "results", os.path.join(records, "Discharge.ktg"),
                os.path.join(records, "_Discharge.ktg"), target]
        cost = []
        for n in range(runs + 1):
            os.mkdir(target)
            c = run(argv, env)
            with open(os.path.join(target, "Report.html"), encoding="utf-8") as f:
                if "Full capacity" not in f.read():
                    sys.exit("no battery health line in the report")
            shutil.rmtree(target)  # not an earlier result for the next run
            if n > 0:  # the first puts the files in the page cache
                cost.append(c)
    return statistics.median(c[0] for c in cost), statistics.median(c[1] for c in cost)


if __name__ == "__main__":
    main()
