"""Start-up logs the disk report right after the banner text and goes on,
whether drive C: can be measured or not."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

TRO_PRO = "MERUS PPT ~~RUNDLE-BASE "
HINT = "F1關於設計~鍵盤修改~~遙控修改~~~聲控修改~"
GIB = 1 << 30


def startup_lines(workdir, until, timeout=60):
    """Runs meru in workdir and returns its console lines up to the first
    line containing `until`, then ends it."""
    env = dict(os.environ, SDL_DISKAUDIOFILE=os.path.join(workdir, "speaker.raw"))
    proc = subprocess.Popen([os.environ["MERU_BIN"]], cwd=workdir, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = []
    timer = threading.Timer(timeout, proc.kill)
    timer.start()
    try:
        for raw in proc.stdout:
            lines.append(raw.decode("utf-8").rstrip("\n"))
            if until in lines[-1]:
                break
    finally:
        timer.cancel()
        proc.kill()
        proc.wait()
    return lines


def check_report(lines, drive_path):
    assert lines[0] == TRO_PRO, lines
    if lines[1].startswith("無法取得 C 碟空間: "):
        # Not measurable here: one line, then start-up carries on.
        assert lines[2] == HINT, lines
        return "unmeasured"
    pattern = [r"C 碟總容量: (\d+\.\d\d) GB", r"C 碟剩餘空間: (\d+\.\d\d) GB", r"已使用空間: (\d+\.\d\d) GB"]
    values = []
    for line, pat in zip(lines[1:4], pattern):
        m = re.fullmatch(pat, line)
        assert m, (line, lines)
        values.append(float(m.group(1)))
    total, free, used = values
    vfs = os.statvfs(drive_path)
    assert abs(total - vfs.f_blocks * vfs.f_frsize / GIB) <= 0.01, (total, lines)
    # Free space moves while the suite runs; a few GiB of slack is plenty.
    assert abs(free - vfs.f_bavail * vfs.f_frsize / GIB) <= 2, (free, lines)
    assert abs(total - free - used) <= 0.011, lines
    assert lines[4] == HINT, lines
    return "measured"


def main():
    src = os.environ["MERU_SOURCE_DIR"]
    with tempfile.TemporaryDirectory() as workdir:
        for name in ("py.wav", "bg1.JPG"):
            shutil.copy(os.path.join(src, "assets", name), workdir)
        lines = startup_lines(workdir, "聲控電腦")
        assert any("聲控電腦" in l for l in lines), lines
        print(check_report(lines, "/"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
