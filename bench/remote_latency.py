#!/usr/bin/env python3
"""Remote link figures of the real binary, with a pseudo-terminal as receiver.

- latency: from the moment the last byte of a token is written to the
  pseudo-terminal to its action, over 200 tokens of G04: p50, p99, max, both
  to its console line ("mute") and to the injected mute key as an X client
  of our own sees it (tests/tools/xkeyrec);
- idle CPU of the process with the link up (loop asleep, watcher waiting),
  beside the same with the link down, so the audio driver's own share shows.

Usage: bench/remote_latency.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/remote_latency.py). Prints figures only.
"""
import os
import select
import subprocess

from meru_bench import (BUILD, READY, Lines, idle_cpu, launch, raw_pty, show_latencies, stop,
                        token_latencies, workdir, write_com_txt)

TOKENS = 200


def start(link):
    work = workdir()
    master = None
    if link:
        master, path = raw_pty()
        write_com_txt(work, path)
    proc, con, _ = launch([os.path.join(BUILD, "meru")], work)
    return proc, con, master, work


def main():
    proc, con, master, work = start(link=True)
    con.until("linking...")
    select.select([master], [], [], 5)
    os.read(master, 16)  # the probe
    idle_up = idle_cpu(proc)

    rec = subprocess.Popen([os.path.join(BUILD, "tools", "xkeyrec")], stdout=subprocess.PIPE)
    keys = Lines(rec.stdout)
    keys.until("ready")
    lat, key_lat = token_latencies(master, [(con, "mute"), (keys, "down XF86AudioMute")], TOKENS)
    rec.kill()
    rec.wait()
    stop(proc, work)
    os.close(master)

    proc, con, _, work = start(link=False)
    con.until(READY)
    idle_down = idle_cpu(proc)
    stop(proc, work)

    for what, values in (("console line 'mute'", lat), ("injected key seen by xkeyrec", key_lat)):
        ms = show_latencies(f"token to action (G04 -> {what}), {len(values)} tokens", values)
        print("  slowest:", " ".join(f"{x:.1f}" for x in ms[-12:]))
    print(f"idle CPU, link up:   {idle_up:.2f} %")
    print(f"idle CPU, link down: {idle_down:.2f} %  (the audio driver's thread alone)")


if __name__ == "__main__":
    main()
