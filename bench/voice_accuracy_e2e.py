"""A subset of the voice corpus through the real binary, beside what
build/bench/voice_pipeline says of the same recordings: hands-free listening
(`always`) over one long microphone file, and Space (a timed capture) over
a few recordings one at a time. Each built-in phrase row logs its own number
instead of acting (test_real_voice.py's marked rows), so every row that runs
shows on the console."""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("MERU_BIN", os.path.join(ROOT, "build", "meru"))
from meru_e2e import Meru, make_workdir  # noqa: E402
from meru_e2e_keys import wait_quiet  # noqa: E402
from test_real_voice import marked_rows, raw_samples, silence  # noqa: E402

import voice_accuracy as va  # noqa: E402
import voice_corpus as corpus  # noqa: E402

ROW_RE = re.compile(r"第(\d+)列")


def rows_in(lines):
    return [int(ROW_RE.fullmatch(l).group(1)) for l in lines if ROW_RE.fullmatch(l)]


def workdir(model, mode):
    work = make_workdir(toml='[recognition]\nservice = "local"\nmatch = "near"\n'
                             'model_file = "%s"\nthreads = 4\n[listening]\nmode = "%s"\n'
                             % (model, mode))
    with open(os.path.join(work, "commands.toml"), "w", encoding="utf-8") as f:
        f.write(marked_rows())
    return work


def predicted(model, items):
    """The rows voice_pipeline says each recording runs (near, awake)."""
    results, _ = va.run_pipeline(model, [it["file"] for it in items])
    return [sorted(int(a[3:]) for a in va.awake_actions(results[it["file"]], "near")
                   if a.startswith("row")) for it in items]


def hands_free(model, items):
    work = workdir(model, "always")
    mic = silence(1.5)
    for i, it in enumerate(items):
        mic += raw_samples(it["file"], work, f"u{i}") + silence(2.0)
    path = os.path.join(work, "mic.raw")
    with open(path, "wb") as f:
        f.write(mic)
    m = Meru(work, mic_input=path)
    try:
        m.wait_line("聆聽：醒著", timeout=30)
        # The microphone plays in real time; then whatever is still being
        # recognised is given the time it takes.
        time.sleep(len(mic) / 2 / corpus.RATE)
        wait_quiet(m)
        return rows_in(m.lines)
    finally:
        m.kill()


def space(model, it):
    work = workdir(model, "off")
    path = os.path.join(work, "mic.raw")
    with open(path, "wb") as f:
        f.write(silence(1.0) + raw_samples(it["file"], work, "u") + silence(3.0))
    m = Meru(work, mic_input=path)
    try:
        m.wait_ready()
        m.press("space")
        m.wait_line("請開始說話，將錄製 10 秒...", timeout=30)
        time.sleep(10.5)  # the capture's own time (timed_capture 10)
        wait_quiet(m)
        return rows_in(m.lines)
    finally:
        m.kill()


def run(model, out):
    items = [it for it in corpus.utterances(rooms=("clean", "white10"), per_room=1,
                                            negative_limit=4)
             if it["voice"].startswith("gcin3@1.0") or it["kind"] == "negative"][:24]
    want = predicted(model, items)
    t0 = time.time()
    got = hands_free(model, items)
    flat = [r for rows in want for r in rows]
    print(f"\n### through the real binary (base, near)\n\nhands-free `always`, {len(items)} "
          f"recordings in one microphone file: voice_pipeline predicts rows {flat}, "
          f"meru ran {got}: {'the same' if flat == got else 'DIFFERENT'} "
          f"({time.time() - t0:.0f} s)")
    same = 0
    picks = [it for it, w in zip(items, want) if w][:4] + [items[-1]]
    for it in picks:
        w = predicted(model, [it])[0]
        g = space(model, it)
        same += w == g
        print(f"Space, {it['text']} ({it['voice']}, {it['room']}): predicted {w}, meru ran {g}")
    out["e2e"] = {"hands_free_same": flat == got, "predicted": flat, "ran": got,
                  "space_same": f"{same}/{len(picks)}"}
