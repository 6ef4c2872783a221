#!/usr/bin/env python3
"""The real whisper models with the local recogniser: per model (tiny, base,
small, base quantised to Q5_1; converted from the model hub's checkpoints by
tools/get-test-model.sh, which fetches them once), the load time, the time
to recognise a 2 s utterance on 2 and 4 threads, and the peak resident
memory of a process that loads the model and recognises.

    bench/whisper_models.py [BUILD_DIR] [--models tiny,base,...] [--times N]

The utterance is 現在幾點 joined from Debian's gcin-voice syllables
(speaker 3), 2.0 s with the silence around it. Each model and thread count
runs in a process of its own (build/tools/recognize_file), which recognises
the utterance N times (default 5) one right after another: the first
recognition, which also sets up the decoder's buffers, is shown apart from
the median of the others. Prints figures; fails only when a model cannot be
had or run. The text each model wrote is shown too (accuracy is
bench/voice_accuracy's business)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SYLLABLES = "/usr/share/gcin-voice/ogg"
UTTERANCE = ["ㄒㄧㄢ4", "ㄗㄞ4", "ㄐㄧ2", "ㄉㄧㄢ3"]  # 現在幾點, 幾 in the sandhi tone
SECONDS = 2.0


def utterance(work):
    raw = os.path.join(work, "utterance.raw")
    files = [os.path.join(SYLLABLES, s, "3.ogg") for s in UTTERANCE]
    subprocess.run(["sox", "-V1", *files, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer",
                    "-t", "raw", raw, "pad", "0.2", str(SECONDS), "trim", "0", str(SECONDS)],
                   check=True)
    return raw


def model_path(name, build):
    # The quantised model is made by the build's whisper-quantize.
    env = dict(os.environ, MERU_WHISPER_QUANTIZE=os.path.join(build, "tools", "whisper-quantize"))
    out = subprocess.run([os.path.join(SRC, "tools", "get-test-model.sh"), name],
                         stdout=subprocess.PIPE, text=True, env=env)
    if out.returncode != 0:
        sys.exit("whisper_models.py: no %s model (see the line above)" % name)
    return out.stdout.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=os.path.join(SRC, "build"))
    ap.add_argument("--models", default="tiny,base,small,base-q5_1")
    ap.add_argument("--times", type=int, default=5)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tool = os.path.join(build, "tools", "recognize_file")
    if not os.path.exists(tool):
        sys.exit("whisper_models.py: build %s first (tests/tools/recognize_file.cpp)" % tool)

    work = tempfile.mkdtemp(prefix="meru-bench-models-")
    audio = utterance(work)
    print("2.0 s utterance, %d recognitions per process, %d cores here" % (args.times,
                                                                           os.cpu_count()))
    print("%-10s %7s %5s %8s %8s %8s %9s  %s" % ("model", "MiB", "thr", "load s", "first s",
                                                  "median s", "peak MiB", "text"))
    for name in args.models.split(","):
        path = model_path(name, build)
        size = os.path.getsize(path) / 2**20
        for threads in (2, 4):
            fields, peak = measure(tool, path, audio, threads, args.times)
            took = [float(t) for t in fields["recognize_s"].split()]
            rest = took[1:] or took
            print("%-10s %7.1f %5d %8.3f %8.3f %8.3f %9.1f  %s" % (
                name, size, threads, float(fields["load_s"]), took[0], statistics.median(rest),
                peak, fields.get("raw", "")))
    shutil.rmtree(work)


def measure(tool, model, audio, threads, times):
    """(fields recognize_file printed, its peak resident memory in MiB)."""
    pid = os.fork()
    if pid == 0:
        out = os.open(os.path.join(os.path.dirname(audio), "out.txt"),
                      os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(out, 1)
        os.execv(tool, [tool, model, audio, str(threads), str(times)])
    _, status, usage = os.wait4(pid, 0)
    with open(os.path.join(os.path.dirname(audio), "out.txt"), encoding="utf-8",
              errors="replace") as f:
        text = f.read()
    if status != 0:
        sys.exit("whisper_models.py: recognize_file failed on %s" % model)
    fields = dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)
    return fields, usage.ru_maxrss / 1024


if __name__ == "__main__":
    main()
