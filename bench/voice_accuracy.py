#!/usr/bin/env python3
"""How well MERU understands spoken commands, measured with real whisper
models and the voice corpus (tests/tools/voice_corpus.py).

Every recording goes through MERU's own hands-free path, built as
build/bench/voice_pipeline: voice detector -> utterance cutter -> local
recogniser -> heard_from -> wake and sleep phrases and the phrase table, in
both match modes. This script only counts what it printed.

  bench/voice_accuracy.py [--quick] [--models tiny,base,small,base-q5_1]
                          [--tune] [--e2e] [--json FILE]

Per model x match mode x room: right command %, wrong command %, refused %;
negative sentences that ran a row %; wake phrase hits %; false wakes per
hour of television; whisper's own character error rate on the same audio;
recognition time per utterance on 2 and 4 threads; peak RSS. The gcin floor
(joined human syllables) and espeak-ng are also counted apart.

--tune compares decoding and cutting choices on base (near matching) on a
subset; --e2e runs a few utterances through the real binary (SDL's disk
microphone, hands-free `always`, and Space) to check that the pipeline here
gives what MERU itself does.

Models come from tools/get-test-model.sh NAME (converted from the model hub
into ~/.cache/meru/models), or from MERU_TEST_MODEL_DIR/ggml-NAME.bin.
"""
import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import voice_corpus as corpus  # noqa: E402

BUILD = os.environ.get("MERU_BUILD", os.path.join(ROOT, "build"))
PIPELINE = os.path.join(BUILD, "bench", "voice_pipeline")
ASLEEP_LONGEST_S = 3.0  # asleep, longer utterances are not recognised (HandsFreeOptions)
PUNCTUATION = set("。，、？！：；「」『』（）.,?!:; ")


def model_path(name):
    d = os.environ.get("MERU_TEST_MODEL_DIR")
    if d and os.path.exists(os.path.join(d, f"ggml-{name}.bin")):
        return os.path.realpath(os.path.join(d, f"ggml-{name}.bin"))
    tool = os.path.join(ROOT, "tools", "get-test-model.sh")
    if not os.path.exists(tool):
        sys.exit(f"no model {name}: neither MERU_TEST_MODEL_DIR nor {tool}")
    return subprocess.run([tool, name], check=True, capture_output=True,
                          text=True).stdout.strip()


def run_pipeline(model, files, threads=4, extra=()):
    """{file: [utterance]} and the peak RSS in MiB, for the files."""
    proc = subprocess.run([PIPELINE, "--model", model, "--threads", str(threads), *extra],
                          input="\n".join(files) + "\n", capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"voice_pipeline failed: {proc.stderr.strip()}")
    out, rss = {}, None
    for line in proc.stdout.splitlines():
        d = json.loads(line)
        if "file" in d:
            out[d["file"]] = d.get("utterances", [])
        else:
            rss = d["peak_rss_kb"] / 1024
    return out, rss


# --- what one recording did --------------------------------------------------

def awake_actions(utts, mode):
    """What hands-free listening, awake, does with each utterance: a wake
    phrase is taken first, then a sleep phrase, then the phrase rows."""
    acts = set()
    for u in utts:
        m = u.get(mode)
        if not m:
            continue
        if m["wake"]:
            acts.add("wake")
        elif m["sleep"]:
            acts.add("sleep")
        else:
            acts.update(f"row{r}" for r in m["rows"])
    return acts


def wakes_asleep(utts, mode):
    """Asleep only a wake phrase counts, and only in a short utterance."""
    return sum(1 for u in utts if u["seconds"] <= ASLEEP_LONGEST_S + 1e-9
               and u.get(mode) and u[mode]["wake"])


def outcome(item, utts, mode):
    """'right', 'wrong' or 'refused' for a command; for a negative sentence
    ('ran' or 'quiet', woke)."""
    if item["kind"] == "negative":
        ran = any(a.startswith("row") for a in awake_actions(utts, mode))
        return ran, wakes_asleep(utts, mode) > 0
    expect = item["expect"]
    if expect[0] == "wake":
        return "right" if wakes_asleep(utts, mode) else "refused"
    acts = awake_actions(utts, mode)
    want = {"sleep"} if expect[0] == "sleep" else {f"row{expect[1]}"}
    if not acts:
        return "refused"
    return "right" if acts == want else "wrong"


def heard_text(utts):
    return "".join(c for u in utts for c in u["text"] if c not in PUNCTUATION)


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def pct(n, d):
    return 100.0 * n / d if d else float("nan")


# --- the table ---------------------------------------------------------------

def summarise(items, results, modes=("exact", "near"), group=lambda it: it["room"]):
    """{(mode, group): counts} over the commands and the negatives."""
    rows = collections.defaultdict(collections.Counter)
    for it in items:
        utts = results[it["file"]]
        for mode in modes:
            c = rows[(mode, group(it))]
            if it["kind"] == "negative":
                ran, woke = outcome(it, utts, mode)
                c["neg"] += 1
                c["neg_ran"] += ran
                c["neg_woke"] += woke
            else:
                o = outcome(it, utts, mode)
                if it["expect"][0] == "wake":
                    c["wake"] += 1
                    c["wake_hit"] += o == "right"
                else:
                    c["cmd"] += 1
                    c[o] += 1
            if mode == modes[0] and it["voice"] and corpus.is_han(it["text"]):
                c["cer_err"] += edit_distance(heard_text(utts), it["text"])
                c["cer_len"] += len(it["text"])
    return rows


def figures(c):
    return {"right": pct(c["right"], c["cmd"]), "wrong": pct(c["wrong"], c["cmd"]),
            "refused": pct(c["refused"], c["cmd"]), "neg_ran": pct(c["neg_ran"], c["neg"]),
            "wake": pct(c["wake_hit"], c["wake"]), "cer": pct(c["cer_err"], c["cer_len"]),
            "n": c["cmd"], "neg": c["neg"], "wakes": c["wake"]}


def fmt(v):
    return "–" if v != v else f"{v:.1f}"


def television_wakes(model, minutes, extra=()):
    """(false wakes per hour, rows run per hour, utterances) over `minutes`
    of the television alone, per match mode."""
    f = corpus.television_file(minutes * 60)
    res, _ = run_pipeline(model, [f], extra=extra)
    utts = res[f]
    per_hour = 60.0 / minutes
    return {mode: (wakes_asleep(utts, mode) * per_hour,
                   sum(1 for a in [awake_actions([u], mode) for u in utts]
                       if any(x.startswith("row") for x in a)) * per_hour)
            for mode in ("exact", "near")}, len(utts)


def timing(model, files, threads):
    res, _ = run_pipeline(model, files, threads=threads)
    ms = [u["ms"] for utts in res.values() for u in utts]
    return statistics.median(ms) if ms else float("nan"), (
        sorted(ms)[int(0.9 * (len(ms) - 1))] if ms else float("nan"))


ROOM_ORDER = list(corpus.ROOMS)


def report_model(name, items, results, rss, tv, t2, t4, out):
    rows = summarise(items, results)
    print(f"\n### {name}\n")
    print(f"peak RSS {rss:.0f} MiB; recognition per utterance, median / 90th percentile: "
          f"{t2[0]:.0f} / {t2[1]:.0f} ms on 2 threads, {t4[0]:.0f} / {t4[1]:.0f} ms on 4")
    for mode in ("exact", "near"):
        wakes, rows_run = tv[0][mode]
        print(f"television alone ({mode}): {wakes:.1f} false wakes per hour, "
              f"{rows_run:.1f} rows run per hour ({tv[1]} utterances cut)")
    print("\n| room | mode | right % | wrong % | refused % | negatives ran % | wake hits % "
          "| whisper CER % | commands |")
    print("|---|---|---|---|---|---|---|---|---|")
    for room in ROOM_ORDER:
        for mode in ("exact", "near"):
            if (mode, room) not in rows:
                continue
            f = figures(rows[(mode, room)])
            out.setdefault(name, {})[f"{mode}/{room}"] = f
            print(f"| {room} | {mode} | {fmt(f['right'])} | {fmt(f['wrong'])} | "
                  f"{fmt(f['refused'])} | {fmt(f['neg_ran'])} | {fmt(f['wake'])} | "
                  f"{fmt(f['cer'])} | {f['n']} |")
    by_voice = summarise(items, results, modes=("near",),
                         group=lambda it: "gcin" if it["voice"].startswith("gcin") else "espeak")
    print("\nby voice (near, every room):")
    for (mode, voice), c in sorted(by_voice.items()):
        f = figures(c)
        out.setdefault(name, {})[f"voice/{voice}"] = f
        print(f"  {voice}: right {fmt(f['right'])} %, wrong {fmt(f['wrong'])} %, refused "
              f"{fmt(f['refused'])} %, wake hits {fmt(f['wake'])} %, negatives ran "
              f"{fmt(f['neg_ran'])} %, whisper CER {fmt(f['cer'])} % ({f['n']} commands)")
    out[name]["rss_mib"] = rss
    out[name]["ms_2_threads"], out[name]["ms_4_threads"] = t2, t4
    out[name]["tv_per_hour"] = tv[0]


def corpus_items(quick, small=False):
    if quick:
        return list(corpus.utterances(rooms=("clean", "white10", "tv10"), per_room=1,
                                      negative_limit=30))
    if small:
        return list(corpus.utterances(rooms=("clean", "reverb", "white10", "brown10",
                                             "babble10", "tv10"), per_room=1,
                                      negative_limit=60, clean_all=False))
    return list(corpus.utterances(per_room=1, negative_limit=100))


# --- tuning --------------------------------------------------------------------

TUNINGS = [
    ("as built", []),
    ("full audio context", ["--full-context"]),
    ("beam search 5", ["--beam", "5"]),
    ("temperature fall-back", ["--fallback"]),
    ("prompt: the phrase vocabulary", ["--prompt-vocabulary"]),
    ("no prompt", ["--prompt", ""]),
    ("no prompt, full audio context", ["--prompt", "", "--full-context"]),
    ("prompt: the phrase vocabulary, full audio context", ["--prompt-vocabulary",
                                                           "--full-context"]),
    ("voice detector 2", ["--vad", "2"]),
    ("voice detector 1", ["--vad", "1"]),
    ("pre-roll 0.15 s", ["--preroll", "0.15"]),
    ("pre-roll 0.5 s", ["--preroll", "0.5"]),
    ("hang-over 0.2 s", ["--hangover", "0.2"]),
    ("hang-over 0.5 s", ["--hangover", "0.5"]),
    ("audio context at least 384 (7.7 s)", ["--context-floor", "384"]),
    ("audio context at least 512 (10.2 s)", ["--context-floor", "512"]),
    ("audio context at least 768 (15.4 s)", ["--context-floor", "768"]),
    ("tokens 8 + 8 a second", ["--tokens", "8,8"]),
    ("a looped text dropped", ["--loops", "dropped"]),
    ("a looped text cut to one copy", ["--loops", "one"]),
    ("at least 384, tokens 8 + 8, loops cut", ["--context-floor", "384", "--tokens", "8,8",
                                               "--loops", "one"]),
    ("at least 512, tokens 8 + 8, loops cut", ["--context-floor", "512", "--tokens", "8,8",
                                               "--loops", "one"]),
    ("tokens 8 + 8, loops cut", ["--tokens", "8,8", "--loops", "one"]),
    ("at least 256, tokens 8 + 8, loops cut", ["--context-floor", "256", "--tokens", "8,8",
                                               "--loops", "one"]),
    ("at least 384, tokens 8 + 8, loops dropped", ["--context-floor", "384", "--tokens", "8,8",
                                                   "--loops", "dropped"]),
]
NO_SPEECH = (0.4, 0.5, 0.6, 0.8, 1.01)


def with_no_speech(results, threshold):
    """The results as heard_from would judge them with another no-speech
    belief: a text believed silence above the bound becomes nothing (the
    belief is heard_from's last rule, so nothing else changes)."""
    out = {}
    for f, utts in results.items():
        out[f] = [u if u["verdict"] != "text" or u["no_speech"] <= threshold
                  else {**u, "verdict": "unintelligible", "exact": None, "near": None}
                  for u in utts]
    return out


def tune(model, quick, out, only=None):
    rooms = ("clean", "white10", "babble10", "tv10", "reverb")
    items = list(corpus.utterances(rooms=rooms[:2] if quick else rooms, per_room=2,
                                   negative_limit=20 if quick else 40, clean_all=False))
    files = [it["file"] for it in items]
    tv_minutes = 3 if quick else 5
    print(f"\n### tuning on base, near matching ({len(items)} recordings: rooms "
          f"{', '.join(rooms)}; {tv_minutes} min of television)\n")
    print("| change | right % | wrong % | refused % | negatives ran % | wake hits % "
          "| TV wakes / h | median / p90 ms | whisper CER % |")
    print("|---|---|---|---|---|---|---|---|---|")
    base_results = None
    for index, (label, extra) in enumerate(TUNINGS):
        if only is not None and index not in only:
            continue
        t0 = time.time()
        results, _ = run_pipeline(model, files, extra=extra)
        if not extra:
            base_results = results
        tv, _ = television_wakes(model, tv_minutes, extra)
        c = summarise(items, results, modes=("near",), group=lambda it: "all")[("near", "all")]
        f = figures(c)
        ms = [u["ms"] for utts in results.values() for u in utts]
        f["ms"] = statistics.median(ms)
        f["ms_p90"] = sorted(ms)[int(0.9 * (len(ms) - 1))]
        f["tv_wakes"] = tv["near"][0]
        out.setdefault("tuning", {})[label] = f
        print(f"| {label} | {fmt(f['right'])} | {fmt(f['wrong'])} | {fmt(f['refused'])} | "
              f"{fmt(f['neg_ran'])} | {fmt(f['wake'])} | {f['tv_wakes']:.1f} | {f['ms']:.0f} / {f['ms_p90']:.0f} | "
              f"{fmt(f['cer'])} |", flush=True)
        print(f"  ({time.time() - t0:.0f} s)", file=sys.stderr)
    if base_results is None:
        return
    for t in NO_SPEECH:
        c = summarise(items, with_no_speech(base_results, t), modes=("near",),
                      group=lambda it: "all")[("near", "all")]
        f = figures(c)
        out.setdefault("tuning", {})[f"no-speech belief {t}"] = f
        print(f"| no-speech belief above {t} is nothing | {fmt(f['right'])} | {fmt(f['wrong'])} "
              f"| {fmt(f['refused'])} | {fmt(f['neg_ran'])} | {fmt(f['wake'])} | | | |")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--quick", action="store_true", help="a small subset, for iteration")
    ap.add_argument("--models", default="tiny,base,base-q5_1,small")
    ap.add_argument("--tune", action="store_true", help="only the tuning comparison on base")
    ap.add_argument("--only", help="--tune: only these rows of the comparison (0,2,5)")
    ap.add_argument("--e2e", action="store_true",
                    help="also a few utterances through the real binary")
    ap.add_argument("--json", help="write every figure here")
    args = ap.parse_args()
    if not os.path.exists(PIPELINE):
        sys.exit(f"{PIPELINE} is missing: build the tree first")
    out = {}
    t0 = time.time()
    if args.tune:
        only = {int(i) for i in args.only.split(",")} if args.only else None
        tune(model_path("base"), args.quick, out, only)
    else:
        for name in args.models.split(","):
            model = model_path(name)
            small = name == "small"
            items = corpus_items(args.quick, small)
            files = [it["file"] for it in items]
            results, rss = run_pipeline(model, files)
            timed = [it["file"] for it in items if it["room"] == "clean"
                     and it["kind"] == "command"][:40]
            t4 = timing(model, timed, 4)
            t2 = timing(model, timed, 2)
            tv = television_wakes(model, 3 if args.quick else (5 if small else 10))
            report_model(name + (" (subset)" if small and not args.quick else ""), items,
                         results, rss, tv, t2, t4, out)
            print(f"  ({name}: {time.time() - t0:.0f} s so far)", file=sys.stderr, flush=True)
    if args.e2e:
        import voice_accuracy_e2e
        voice_accuracy_e2e.run(model_path("base"), out)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(out, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
