#!/usr/bin/env python3
# Times each step of the real program's start in a folder of its own, two builds in turn, with the
# event file in the page cache and not: the stages by the log's lines, the window thread's
# processor time in each, the whole process's processor time, the peak and the background save.
#
#   bench/start_steps.py FOLDER OLD_BIN NEW_BIN ROUNDS [first]
#
# FOLDER holds Events.xml (build/bench/write_realistic_events FOLDER/Events.xml N), Zov.ini and
# the rest of a program folder; each start copies the build's Zov2 into it. "first" removes the
# user's own shared file before each start. Dropping the file from the page cache needs the right
# to write it (posix_fadvise); only the event files are dropped, not the whole machine's cache.
# One JSON line a start on standard output.
import json
import os
import shutil
import signal
import subprocess
import sys
import time

STAGES = [("load", "Expired events loaded"), ("backup", "Loading main form"),
          ("form", "Displaying Reminders"), ("reminders", "Filling events"),
          ("fill", "Selecting current event"), ("select", "Setting main window width and height")]
PATIENCE_S = 900


def process_seconds(pid):
    """User and system time of all the process's threads, those ended included."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def thread_seconds(pid):
    """Run time of the process's first thread, the window's."""
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as stat:
            return int(stat.read().split()[0]) / 1e9
    except OSError:
        return 0.0


class LogTail:
    def __init__(self, path):
        self.path, self.pos, self.rest = path, 0, b""

    def lines(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self.pos)
                data = log.read()
        except FileNotFoundError:
            return []
        self.pos += len(data)
        *lines, self.rest = (self.rest + data).split(b"\n")
        return lines


def start(folder):
    for name in ("log.txt", "Expired.xml"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    runtime = os.path.join(folder, ".runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
    began = time.monotonic()
    program = subprocess.Popen([os.path.join(folder, "Zov2")], cwd=folder, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = LogTail(os.path.join(folder, "log.txt"))
    result = {"load_avg": os.getloadavg()[0]}
    stage, last, last_thread = 0, 0.0, 0.0
    save_started, save_done = False, None

    def see(line):
        nonlocal save_started, save_done
        save_started = save_started or b"Saving in the background: " in line
        if save_done is None and b"Background save of " in line:
            save_done = time.monotonic() - began

    while stage < len(STAGES) and time.monotonic() - began < PATIENCE_S:
        for line in log.lines():
            see(line)
            if stage < len(STAGES) and STAGES[stage][1].encode() in line:
                now, thread = time.monotonic() - began, thread_seconds(program.pid)
                result[STAGES[stage][0]] = round(now - last, 3)
                result[STAGES[stage][0] + "_cpu"] = round(thread - last_thread, 3)
                last, last_thread = now, thread
                stage += 1
        time.sleep(0.001)
    result["window"] = round(last, 3) if stage == len(STAGES) else None
    result["cpu_at_window"] = round(process_seconds(program.pid), 2)
    while save_started and save_done is None and time.monotonic() - began < PATIENCE_S:
        for line in log.lines():
            see(line)
        time.sleep(0.005)
    result["save_done"] = round(save_done, 2) if save_done else None
    time.sleep(0.3)
    with open(f"/proc/{program.pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                result["peak_MiB"] = round(int(line.split()[1]) / 1024)
    result["cpu_all"] = round(process_seconds(program.pid), 2)
    program.send_signal(signal.SIGTERM)
    program.wait(120)
    return result


def cached_share(path):
    out = subprocess.run(["fincore", "-b", "-n", "-o", "RES,SIZE", path],
                         capture_output=True, text=True).stdout.split()
    return round(int(out[0]) / max(1, int(out[1])), 3) if len(out) == 2 else None


def set_cache(files, cached):
    subprocess.run(["sync"], check=False)
    for path in files:
        if not os.path.exists(path):
            continue
        if cached:
            with open(path, "rb") as f:
                while f.read(1 << 24):
                    pass
        else:
            fd = os.open(path, os.O_RDONLY)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)


def main():
    folder, bins, rounds = sys.argv[1], {"old": sys.argv[2], "new": sys.argv[3]}, int(sys.argv[4])
    first = len(sys.argv) > 5 and sys.argv[5] == "first"
    files = [os.path.join(folder, name) for name in ("Events.xml", "Shared_Bob.xml")]
    for round_ in range(rounds):
        for cached in (True, False):
            # Each round starts with the other build, so a busy moment does not fall on one alone.
            for build in (("old", "new") if round_ % 2 == 0 else ("new", "old")):
                shutil.copy2(os.path.join(bins[build], "Zov2"), os.path.join(folder, "Zov2"))
                if first and os.path.exists(files[1]):
                    os.remove(files[1])
                set_cache(files, cached)
                result = {"build": build, "cached": cached_share(files[0]), "first": first}
                result.update(start(folder))
                print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
