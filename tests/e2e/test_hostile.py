"""A hostile working directory, hostile peers and impatient users, on the
real binary: planted links, floods of text, giant and odd files, image bombs,
settings out of range, control characters, signals and no display."""
import fcntl
import json
import os
import pty
import signal
import socket
import subprocess
import termios
import threading
import time
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e import MERU_BIN, TOOLS, Meru, make_workdir
from meru_e2e_audio import silence, spoken
from meru_e2e_keys import (TIME, Hearing, clipboard_text, key_workdir, loud_seconds,
                           recognition_routes, speaker_size, wait_lines, wait_quiet)
from meru_e2e_peer import Peer

# A JPEG of 35 bytes whose frame header claims 60000 x 60000 pixels.
JPEG_BOMB = (b"\xff\xd8\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11"
             b"\x01\xff\xd9")


def started_speaking(m, before, timeout=30):
    """Waits until the speaker has played a second more than at `before`."""
    deadline = time.monotonic() + timeout
    while speaker_size(m) <= before + 2 * 22050 and time.monotonic() < deadline:
        time.sleep(0.02)


def fifo(path):
    os.mkfifo(path)


def planted_log_link(work):
    # Another user's link: appending through it would write into the
    # victim's shell start-up file.
    write(os.path.join(work, "victim.bashrc"), "# someone's file\n")
    os.symlink(os.path.join(work, "victim.bashrc"), os.path.join(work, "meru.log"))


LOG_REFUSED = "⚠️ meru.log：%s，訊息只寫到主控台"


def as_other_user(path):
    """Gives `path` to the user nobody, as a file another user left there."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("giving a file to another user needs root")
    os.chown(path, 65534, 65534)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def foreign_settings(work):
    # Pressing 1 would run this as the person running MERU.
    as_other_user(write(os.path.join(work, "meru.toml"),
                        '[desktop]\nopen_command = ["/bin/sh", "-c", "id > owned"]\n'))


def open_folder(work):
    write(os.path.join(work, "commands.toml"), '[[key]]\nkey = "d"\nsteps = ["log owned"]\n')
    os.chmod(work, 0o777)


def deep_keys(n):
    return "a" + ".a" * (n - 1)


def sparse(path, size, head=b""):
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)


# Files planted in the working directory before start-up: what each does to
# the console, and whether MERU still opens its window.
BAD_FILES = [
    ("com.txt linked to /dev/zero", lambda w: os.symlink("/dev/zero", os.path.join(w, "com.txt")),
     "com error：com.txt is not a regular file", True),
    ("com.txt a FIFO", lambda w: fifo(os.path.join(w, "com.txt")),
     "com error：com.txt is not a regular file", True),
    ("com.txt of 3 GB", lambda w: sparse(os.path.join(w, "com.txt"), 3 << 30, b"/dev/none\n"),
     "/dev/none", True),
    ("meru.toml linked to /dev/zero",
     lambda w: os.symlink("/dev/zero", os.path.join(w, "meru.toml")),
     "meru.toml: not a regular file; using the built-in settings", True),
    ("meru.toml a FIFO", lambda w: fifo(os.path.join(w, "meru.toml")),
     "meru.toml: not a regular file; using the built-in settings", True),
    ("meru.toml a directory", lambda w: os.mkdir(os.path.join(w, "meru.toml")),
     "meru.toml: not a regular file; using the built-in settings", True),
    ("meru.toml of another user", foreign_settings,
     "meru.toml: owned by another user (uid 65534); using the built-in settings", True),
    ("commands.toml in a folder anyone can write", open_folder,
     lambda w: "commands.toml: its folder %s is writable by other users; using the built-in "
               "commands" % w, True),
    ("meru.toml with a key 40 000 levels deep",
     lambda w: write(os.path.join(w, "meru.toml"), deep_keys(40000) + " = 1\n"),
     "meru.toml:1:256: keys or values nested more than 128 levels deep; using the built-in "
     "settings", True),
    ("commands.toml with a table 40 000 levels deep",
     lambda w: write(os.path.join(w, "commands.toml"), "[%s]\n" % deep_keys(40000)),
     "commands.toml:1:257: keys or values nested more than 128 levels deep; using the built-in "
     "commands", True),
    # Two rows of 125 000 phrases (1 MB): merging them pair by pair took a
    # minute, the window frozen meanwhile.
    ("commands.toml of two rows of 125 000 phrases",
     lambda w: write(os.path.join(w, "commands.toml"), "".join(
         '[[phrase]]\nphrases = [%s]\nsteps = ["log x"]\n' % ",".join(['"%d"' % r] * 125000)
         for r in range(2))),
     "commands.toml：按鍵 27 列、語句 29 列、遙控按鈕 17 列", True),
    ("pause_s = nan",
     lambda w: open(os.path.join(w, "meru.toml"), "w").write("[recognition]\npause_s = nan\n"),
     "meru.toml:2:11: setting recognition.pause_s must be between 0.1 and 5; the built-in value "
     "is used", True),
    ("meru.log linked to another file", planted_log_link,
     LOG_REFUSED % "符號連結，這裡不跟隨它", True),
    ("meru.log a FIFO nobody reads", lambda w: fifo(os.path.join(w, "meru.log")),
     LOG_REFUSED % "不是一般檔案", True),
    ("meru.log in a folder anyone can write", lambda w: os.chmod(w, 0o777),
     lambda w: LOG_REFUSED % ("它的資料夾 %s 其他使用者也能寫入" % w), True),
    ("py.wav a FIFO", lambda w: (os.remove(os.path.join(w, "py.wav")), fifo(os.path.join(w, "py.wav"))),
     "py.wav: not a regular file", False),
    ("bg1.JPG an image bomb", lambda w: open(os.path.join(w, "bg1.JPG"), "wb").write(JPEG_BOMB),
     "bg1.JPG: the picture claims 60000 × 60000 pixels, more than the 25 million pixels that are "
     "decoded", False),
]


class HostileFiles(unittest.TestCase):
    def test_each_bad_file_gives_its_line_at_once(self):
        for name, plant, line, window in BAD_FILES:
            with self.subTest(name):
                work = make_workdir()
                plant(work)
                m = Meru(work)
                self.addCleanup(m.kill)
                m.wait_line(line(work) if callable(line) else line, timeout=20)
                if window:
                    m.wait_ready()
                    m.window()
                    m.press("Escape")
                    self.assertEqual(m.wait_exit(), 0)
                    if name.startswith("meru.log"):
                        self.assertFalse(os.path.isfile(os.path.join(work, "meru.log")) and
                                         not os.path.islink(os.path.join(work, "meru.log")))
                        victim = os.path.join(work, "victim.bashrc")
                        if os.path.exists(victim):
                            with open(victim) as f:
                                self.assertEqual(f.read(), "# someone's file\n")
                else:
                    self.assertEqual(m.wait_exit(), 1)
                    self.assertFalse(any("聲控電腦" in l for l in m.lines), m.lines)

    def test_another_users_settings_run_nothing(self):
        work = make_workdir()
        foreign_settings(work)
        write(os.path.join(work, "TEST.DOCX"), "")
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        m.press("1")  # opens TEST.DOCX with the built-in open command
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(work, "owned")))

    def test_a_deep_file_is_refused_by_the_check_and_by_the_live_reload(self):
        work = key_workdir()
        deep = write(os.path.join(work, "deep.toml"), "[[key]]\nkey = \"d\"\n%s = 1\n"
                     % deep_keys(40000))
        r = subprocess.run([MERU_BIN, "--check", deep], capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode().splitlines()[0],
                         deep + ":3:252: keys or values nested more than 128 levels deep")
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        start = len(m.lines)
        os.rename(deep, os.path.join(work, "commands.toml"))
        m.wait_line("commands.toml:3:252: keys or values nested more than 128 levels deep; the "
                    "commands in force are kept", start=start)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_fifo_renamed_over_the_commands_file_never_blocks(self):
        # Good file and FIFO take turns under the name while every change is
        # reloaded: a check of the name and an open of the name apart would
        # meet the FIFO in between sooner or later and wait in open() for good.
        work = key_workdir()
        good = '[[key]]\nkey = "d"\nsteps = ["log renamed"]\n'
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        target = os.path.join(work, "commands.toml")
        deadline = time.monotonic() + 4
        n = 0
        while time.monotonic() < deadline:
            fifo(os.path.join(work, "x.fifo"))
            os.rename(os.path.join(work, "x.fifo"), target)
            write(os.path.join(work, "x.toml"), good)
            os.rename(os.path.join(work, "x.toml"), target)
            n += 1
        start = len(m.lines)
        m.press("d")
        m.wait_line("renamed", start=start, timeout=20)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0, "after %d renames" % n)

    def test_a_storm_of_saves_gives_one_reload_line(self):
        work = key_workdir()
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        start = len(m.lines)
        target = os.path.join(work, "commands.toml")
        for _ in range(300):
            write(os.path.join(work, "x.toml"), '[[key]]\nkey = "d"\nsteps = ["log saved"]\n')
            os.rename(os.path.join(work, "x.toml"), target)
            time.sleep(0.005)
        m.press("d")  # runs once the reloads are through
        m.wait_line("saved", start=start)
        reloads = [l for l in m.lines[start:] if l.startswith("commands.toml 已重新載入")]
        self.assertEqual(reloads, ["commands.toml 已重新載入：按鍵 27 列、語句 27 列、"
                                   "遙控按鈕 17 列"])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_planted_link_never_redirects_the_speech_file(self):
        work = key_workdir()
        victim = os.path.join(work, "victim.txt")
        with open(victim, "w") as f:
            f.write("someone's file")
        os.symlink(victim, os.path.join(work, "temp.mp3.part"))
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        audio = speaker_size(m)
        start = len(m.lines)  # before the press: its lines may come before it returns
        m.press("t")  # speaks the time and the date through temp.mp3
        wait_lines(m, 2, start)
        wait_quiet(m)
        self.assertGreater(loud_seconds(m, audio), 1.0, "nothing was spoken")
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"someone's file")
        self.assertFalse(os.path.islink(os.path.join(work, "temp.mp3")))
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


class HostileAnswers(unittest.TestCase):
    def test_a_long_recognised_text_with_controls_is_shown_pasted_and_spoken_harmlessly(self):
        hostile = "\x1b[2J\x1b]0;owned\x07echo e2e-key\r\nrm -rf ~\n" + "字" * 1000
        m = Hearing(self, hostile, said="幾點").start()
        m.wait_ready()
        start = len(m.lines)
        m.press("space")
        heard = "[2J]0;ownedecho ***  rm -rf ~ " + "字" * 470 + "…（省略 530 字）"
        m.wait_line("辨識結果：" + heard, start=start, timeout=30)
        # Spoken: a sentence, not a thousand characters (minutes of speech).
        m.wait_line("已複製到剪貼簿: " + heard, start=start, timeout=60)
        self.assertEqual(clipboard_text(), heard)
        wait_quiet(m)
        self.assertFalse(any("\x1b" in l or "\r" in l or "e2e-key" in l for l in m.lines), m.lines)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_heard_text_that_spells_out_long_is_spoken_for_a_few_seconds(self):
        # Each mathematical bold letter is read out as its long name: 80 of
        # them made over a minute of speech, every key ignored meanwhile.
        m = Hearing(self, "\U0001D400" * 80, said="幾點").start()
        m.wait_ready()
        before = speaker_size(m)
        start = len(m.lines)
        m.press("space")
        m.wait_line("已複製到剪貼簿: " + "\U0001D400" * 80, start=start, timeout=60)
        # The start tone (0.5 s) and at most eight seconds of the echo.
        self.assertLess(loud_seconds(m, before), 9)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)

    def test_a_count_of_100000_digits_is_no_count(self):
        page = '"viewCount":"%s"' % ("7" * 100000)
        peer = Peer({"/watch": {"headers": {"Content-Type": "text/html"}, "body": page}})
        self.addCleanup(peer.close)
        video = "https://www.localhost:%d/watch?v=e2eVideo01" % peer.port
        work = key_workdir('[network]\nca_file = "%s"\n[web]\nmain_domain = "localhost:%d"\n'
                           '[targets]\nview_count_video = "%s"\n'
                           % (peer.ca_file, peer.port, video))
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        start = len(m.lines)
        m.press("q")
        lines = wait_lines(m, 3, start)
        self.assertEqual(lines[2], "發生錯誤：a count of 100000 digits is longer than any real count")
        wait_quiet(m)
        m.press("Escape")
        self.assertEqual(m.wait_exit(timeout=10), 0)


class StopRequests(unittest.TestCase):
    def test_a_signal_ends_meru_at_once_while_it_speaks(self):
        # Key V speaks three help lines, well over ten seconds of speech.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                m = Meru(key_workdir())
                self.addCleanup(m.kill)
                m.wait_ready()
                before = speaker_size(m)
                m.press("v")
                started_speaking(m, before)
                sent = time.monotonic()
                m.proc.send_signal(sig)
                self.assertEqual(m.wait_exit(timeout=30), 0)
                # Generous for a slow machine; before, the help lines were
                # spoken to their end first (bench/hostile.py measures it).
                self.assertLess(time.monotonic() - sent, 5, "the signal waited for the speech")

    def test_closing_the_window_ends_a_long_command_after_its_current_step(self):
        m = Meru(key_workdir())
        self.addCleanup(m.kill)
        m.wait_ready()
        before = speaker_size(m)
        m.press("v")  # three help lines: three steps of speech
        started_speaking(m, before)
        sent = time.monotonic()
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)
        spoken = loud_seconds(m, before)
        # The first line is spoken to its end; the other two are not.
        self.assertLess(spoken, 9, "all three lines were spoken")
        self.assertLess(time.monotonic() - sent, 15)

    def test_closing_the_window_or_escape_ends_a_long_pause_and_speech(self):
        # An hour's pause step, and the V key's help lines (well over ten
        # seconds of speech): either ends as soon as the user asks.
        long_pause = '[[key]]\nkey = "d"\nsteps = ["log pausing", "pause 3600", "log after"]\n'
        for what, key, ask in (("pause", "d", "close the window"), ("pause", "d", "Escape"),
                               ("speech", "v", "close the window"), ("speech", "v", "Escape")):
            with self.subTest(what=what, ask=ask):
                work = key_workdir()
                write(os.path.join(work, "commands.toml"), long_pause)
                m = Meru(work)
                self.addCleanup(m.kill)
                m.wait_ready()
                before = speaker_size(m)
                m.press(key)
                if what == "pause":
                    m.wait_line("pausing")
                else:
                    started_speaking(m, before)
                if ask == "Escape":
                    m.press("Escape")
                else:
                    m.close_window()
                self.assertEqual(m.wait_exit(timeout=20), 0)
                self.assertNotIn("after", m.lines)
                if what == "speech":
                    # One second had been spoken; the first help line alone
                    # is longer than three.
                    self.assertLess(loud_seconds(m, before), 3, "the speech went on")

    def test_without_a_display_start_up_stops_with_status_1(self):
        m = Meru(make_workdir(), env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
        self.addCleanup(m.kill)
        self.assertEqual(m.wait_exit(timeout=20), 1)
        self.assertIn("no display (DISPLAY is not set): MERU needs a desktop session for its window",
                      m.lines)
        self.assertFalse(any("聲控電腦" in l for l in m.lines), m.lines)


def read_all(fd, into):
    """Collects what MERU writes to its terminal until the terminal closes."""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return
        if not chunk:
            return
        into.append(chunk)


def meru_window(timeout=20):
    """The MERU window's id, once it is mapped."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", *Meru.WINDOW_SEARCH],
                             capture_output=True, text=True).stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.05)
    raise AssertionError("the MERU window did not appear")


def key_to(wid, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    subprocess.run(["xdotool", "keydown", key], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "keyup", key], check=True)


class StalledConsole(unittest.TestCase):
    def start(self, work):
        read_end, write_end = os.pipe()
        env = dict(os.environ, SDL_AUDIODRIVER="disk", XDG_DATA_HOME=os.path.join(work, "data"),
                   SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"))
        proc = subprocess.Popen([MERU_BIN], cwd=work, env=env, stdout=write_end,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, read_end

    def test_a_console_nobody_reads_never_holds_up_a_stop(self):
        # Key D logs about 200 KB, far more than a pipe holds.
        steps = ", ".join(['"log %03d %s"' % (i, "x" * 1900) for i in range(100)])
        for ask in ("SIGTERM", "close the window", "Escape"):
            with self.subTest(ask):
                work = make_workdir()
                write(os.path.join(work, "commands.toml"),
                      '[[key]]\nkey = "d"\nsteps = [%s]\n' % steps)
                proc, read_end = self.start(work)  # the read end is never read
                self.addCleanup(os.close, read_end)
                wid = meru_window()
                time.sleep(0.3)
                key_to(wid, "d")
                time.sleep(0.5)
                if ask == "SIGTERM":
                    proc.send_signal(signal.SIGTERM)
                elif ask == "Escape":
                    key_to(wid, "Escape")
                else:
                    subprocess.run([os.path.join(TOOLS, "xclose"), wid], check=True)
                self.assertEqual(proc.wait(timeout=20), 0)

    def test_a_reader_that_goes_away_is_no_reason_to_end(self):
        proc, read_end = self.start(make_workdir())  # as `meru | head -1`
        with os.fdopen(read_end, "rb") as f:
            f.readline()
        wid = meru_window()
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "MERU ended when its reader went away")
        key_to(wid, "Escape")
        self.assertEqual(proc.wait(timeout=20), 0)


class Limits(unittest.TestCase):
    def test_the_inotify_limit_is_named_as_the_cause(self):
        # A user namespace of its own gets its own inotify limit, set to 0.
        if subprocess.run(["unshare", "-Ur", "true"], capture_output=True).returncode != 0:
            self.skipTest("no user namespaces here")
        m = Meru(make_workdir(), binary="unshare",
                 args=("-Ur", "sh", "-c",
                       'echo 0 > /proc/sys/user/max_inotify_instances && exec "$0"', MERU_BIN))
        self.addCleanup(m.kill)
        m.wait_line("⚠️ 無法監看 commands.toml：已達到使用者的 inotify 執行個體上限"
                    "（fs.inotify.max_user_instances），commands.toml 的變更要重新啟動 MERU 才生效")
        m.wait_ready()
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


class TerminalPorts(unittest.TestCase):
    def test_the_terminal_meru_runs_in_is_never_taken_for_the_receiver(self):
        for name, port in (("/dev/tty", lambda own: "/dev/tty"),
                           ("its standard input and output", lambda own: own)):
            with self.subTest(name):
                master, slave = pty.openpty()
                own = os.ttyname(slave)
                work = make_workdir()
                write(os.path.join(work, "com.txt"), port(own) + "\n")
                before = termios.tcgetattr(master)
                env = dict(os.environ, SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=os.path.join(work, "speaker.raw"),
                           XDG_DATA_HOME=os.path.join(work, "data"))
                # A session of its own with the pty as controlling terminal,
                # as a shell gives a program it starts.
                proc = subprocess.Popen(
                    [MERU_BIN], cwd=work, env=env, stdin=slave, stdout=slave, stderr=slave,
                    start_new_session=True,
                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
                os.close(slave)
                self.addCleanup(lambda p=proc: p.poll() is None and p.kill())
                out = []
                reader = threading.Thread(target=read_all, args=(master, out), daemon=True)
                reader.start()
                refusal = ("✗ 無法開啟 COMX: port %s is the terminal MERU itself runs in, not a "
                           "receiver; it is left alone" % port(own)).encode()
                deadline = time.monotonic() + 20
                while "聲控電腦".encode() not in b"".join(out) and time.monotonic() < deadline:
                    time.sleep(0.05)
                # What a user types is not a button.
                os.write(master, b"G00")
                time.sleep(0.5)
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(timeout=20), 0)
                self.assertEqual(termios.tcgetattr(master), before, "the terminal was changed")
                reader.join(timeout=5)
                os.close(master)
                text = b"".join(out)
                self.assertIn(refusal, text)
                self.assertNotIn("成功連線到".encode(), text)
                self.assertNotIn("點".encode(), text.split("聲控電腦".encode())[-1])

    def test_a_receivers_settings_are_put_back_when_meru_ends(self):
        master, slave = pty.openpty()  # as the system leaves a port: not raw
        path = os.ttyname(slave)
        os.close(slave)
        self.addCleanup(os.close, master)
        before = termios.tcgetattr(master)
        work = make_workdir()
        write(os.path.join(work, "com.txt"), path + "\n")
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_line("✓ 成功連線到 " + path)
        m.wait_ready()
        self.assertNotEqual(termios.tcgetattr(master), before)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        self.assertEqual(termios.tcgetattr(master), before)


class LauncherFailures(unittest.TestCase):
    def test_a_launcher_that_fails_is_reported(self):
        work = key_workdir()
        launcher = os.path.join(work, "tools", "fail.sh")
        with open(launcher, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(launcher, 0o755)
        with open(os.path.join(work, "meru.toml"), "w") as f:
            f.write('[desktop]\nopen_command = ["%s"]\n' % launcher)
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        m.press("1")  # opens TEST.DOCX
        m.wait_line('open "TEST.DOCX": %s ended with status 3' % launcher, timeout=20)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


def answer_route(text, delay_s=0):
    """One answer of a Cloud Speech-to-Text v1 service: `text` heard,
    `delay_s` seconds after the request."""
    return recognition_routes(text, delay_s)["/v1/speech:recognize"]


def cpu_seconds(pid):
    """CPU time the process has used so far (user and system)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_until(what, timeout=20):
    deadline = time.monotonic() + timeout
    while not what() and time.monotonic() < deadline:
        time.sleep(0.05)
    return what()


# A recognition that outlasts every wait below: what ends it is the stop's
# doing.
SLOW_S = 60


class Recognitions(unittest.TestCase):
    """The recognition service is the tests' HTTPS peer, each run with a
    route of its own answered in turn from a list; the peer notes each
    request whose client hung up before its delayed answer."""

    @classmethod
    def setUpClass(cls):
        cls.peer = Peer({})
        cls.addClassCleanup(cls.peer.close)
        cls.runs = 0

    def start(self, answers, mic, toml="", commands=None):
        """MERU whose service answers each of `answers` ((text, delay_s)) in
        turn, the last one every request after it, and whose microphone hears
        `mic(work)`."""
        Recognitions.runs += 1
        self.route = "/run%d/v1/speech:recognize" % Recognitions.runs
        self.peer.set_routes({self.route: {"sequence": [answer_route(*a) for a in answers]}})
        # The request's own time-out is longer than every wait of the tests.
        work = key_workdir(recognizer.settings(self.peer.url(self.route), self.peer.ca_file,
                                               timeout_s=SLOW_S - 5) + toml)
        if commands:
            write(os.path.join(work, "commands.toml"), commands)
        path = os.path.join(work, "mic.raw")
        with open(path, "wb") as f:
            f.write(mic(work))
        m = Meru(work, mic_input=path)
        self.addCleanup(m.kill)
        return m

    def requests(self):
        return [r for r in self.peer.requests() if r["path"] == self.route]

    def hangups(self):
        return [h for h in self.peer.hangups() if h["path"] == self.route]

    def test_a_stop_ends_the_recognition_in_flight_at_once(self):
        # Each listening way with a recognition in flight, and each way of
        # stopping it; the peer would answer after a minute.
        said = lambda work: silence(2.0) + spoken("幾點", work) + silence(20)
        listening_off = '[[key]]\nkey = "d"\nsteps = ["listening off"]\n'
        cases = [
            ("hands-free, the window closed", "always", None, "close"),
            ("hands-free, listening off", "always", None, "d"),
            ("push-to-talk, the window closed", "off", "space", "close"),
            ("push-to-talk, Escape", "off", "space", "Escape"),
            ("the free listen, the window closed", "off", "b", "close"),
        ]
        for name, mode, key, stop in cases:
            with self.subTest(name):
                m = self.start([("幾點", SLOW_S)], said, '[listening]\nmode = "%s"\n' % mode,
                               listening_off)
                m.wait_ready()
                if key:
                    m.press(key)
                self.assertTrue(wait_until(self.requests, 30), "nothing was recognised")
                time.sleep(0.5)  # well inside the recognition
                sent = time.monotonic()
                if stop == "close":
                    m.close_window()
                else:
                    m.press(stop)
                if stop == "d":
                    m.wait_line("聆聽：關閉")
                    self.assertTrue(wait_until(self.hangups, 10),
                                    "the recognition went on after listening went off")
                    m.press("Escape")
                # Generous for a slow machine; before, the request's own
                # time-out (20 s) ended it.
                self.assertEqual(m.wait_exit(timeout=30), 0)
                self.assertLess(time.monotonic() - sent, 5, "the stop waited for the recognition")
                self.assertNotIn("辨識結果：幾點", m.lines)

    def test_the_free_listen_in_a_quiet_room_ends_on_close_and_escape(self):
        for stop in ("close", "Escape"):
            with self.subTest(stop):
                m = self.start([("幾點", 0)], lambda work: silence(60))
                m.wait_ready()
                m.press("b")
                m.wait_line("Say ...")
                time.sleep(0.5)
                sent = time.monotonic()
                if stop == "close":
                    m.close_window()
                else:
                    m.press("Escape")
                self.assertEqual(m.wait_exit(timeout=30), 0)
                self.assertLess(time.monotonic() - sent, 5, "the free listen ignored the stop")
                self.assertEqual(self.requests(), [])

    def test_a_capture_during_a_slow_hands_free_recognition_is_heard_at_once(self):
        # Hands-free sends the first 幾點 to a service that takes a minute;
        # Space then captures the second, whose request goes to the service
        # at once and is answered: the capture's request no longer waits
        # behind the one nobody wants, and the microphone comes back.
        m = self.start([("幾點", SLOW_S), ("幾點", 0)],
                       lambda work: (silence(1.0) + spoken("幾點", work) + silence(6.0) +
                                     spoken("幾點", work) + silence(30)),
                       '[listening]\nmode = "always"\n')
        m.wait_ready()
        self.assertTrue(wait_until(self.requests, 30), "hands-free recognised nothing")
        start = len(m.lines)
        m.press("space")
        m.wait_line("辨識結果：幾點", start=start, timeout=30)
        self.assertEqual(len(self.requests()), 2, "the capture's request did not reach the service")
        self.assertTrue(self.hangups(), "the forgotten recognition went on")
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)

    def test_what_was_said_during_a_long_command_runs_once_at_most(self):
        # 幾點 pauses 15 s; the room says it three times more meanwhile. Only
        # the newest waits, and by the pause's end it is stale: it is named,
        # not run.
        commands = '[[phrase]]\nphrases = ["幾點"]\nsteps = ["log 收到", "pause 15"]\n'
        m = self.start([("幾點", 0)],
                       lambda work: (silence(1.0) + (spoken("幾點", work) + silence(1.2)) * 4 +
                                     silence(30)),
                       '[listening]\nmode = "always"\n', commands)
        m.wait_line("收到", timeout=30)
        self.assertTrue(wait_until(lambda: any(l.startswith("過時，不執行：幾點（") for l in m.lines),
                                   40), m.lines)
        time.sleep(1.5)
        self.assertEqual(m.lines.count("收到"), 1, m.lines)
        stale = [l for l in m.lines if l.startswith("過時，不執行：")]
        self.assertEqual(len(stale), 1, m.lines)
        self.assertGreaterEqual(len(self.requests()), 3, "the room's commands were not heard")
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)

    def test_a_sentence_that_tidies_to_nothing_is_no_echo(self):
        # 你好 says ！, which tidies to nothing; 幾點 two seconds later is a
        # command, not MERU's own voice.
        commands = '[[phrase]]\nphrases = ["你好"]\nsteps = ["say ！"]\n'
        m = self.start([("你好", 0), ("幾點", 0)],
                       lambda work: (silence(1.0) + spoken("你好", work) + silence(2.0) +
                                     spoken("幾點", work) + silence(30)),
                       '[listening]\nmode = "always"\n', commands)
        self.assertTrue(wait_until(lambda: any(TIME.match(l) for l in m.lines), 30), m.lines)
        m.close_window()
        self.assertEqual(m.wait_exit(), 0)

    def test_a_megabyte_of_blanks_or_notes_costs_little(self):
        # Just under the answer's bound of 1 MiB.
        for name, text in (("blanks between notes", "♪" + " " * 1000000 + "♪"),
                           ("music notes", "♪" * 333000)):
            with self.subTest(name):
                m = self.start([(text, 0)], lambda work: silence(2.0) + spoken("幾點", work) +
                               silence(10))
                m.wait_ready()
                start = len(m.lines)
                before = cpu_seconds(m.proc.pid)
                m.press("space")
                m.wait_line("無法辨識語音", start=start, timeout=30)
                # The capture and the answer's clean-up; before, the clean-up
                # alone took 4 to 11 s of processor time.
                self.assertLess(cpu_seconds(m.proc.pid) - before, 2)
                m.press("Escape")
                self.assertEqual(m.wait_exit(), 0)


class SilentBus(unittest.TestCase):
    def test_a_session_bus_that_never_answers_holds_start_up_a_few_seconds(self):
        # What goes without the bus says so: the tray, and where the portal
        # would send the keys, the Keys line. The media layer's own D-Bus use
        # no longer waits for the bus either.
        silent = "the session bus did not answer within 5 s"
        silent_zh = "工作階段匯流排 5 秒內沒有回應"  # the tray's line, in its Chinese
        tray = lambda l: l.startswith("系統匣：" + silent_zh + "，所以沒有系統匣圖示")
        keys = lambda l: l.startswith("Keys: ") and "not portal: " + silent in l
        cases = [
            ("a Wayland session of GNOME", {"XDG_SESSION_TYPE": "wayland",
                                            "XDG_CURRENT_DESKTOP": "GNOME"}, [keys, tray]),
            ("an X11 session", {}, [tray]),
        ]
        for name, env, told in cases:
            with self.subTest(name):
                work = make_workdir()
                address = os.path.join(work, "bus")
                listener = socket.socket(socket.AF_UNIX)
                listener.bind(address)
                listener.listen(8)
                self.addCleanup(listener.close)
                accepted = []

                def accept():
                    while True:
                        try:
                            accepted.append(listener.accept()[0])  # and never a word
                        except OSError:
                            return

                threading.Thread(target=accept, daemon=True).start()
                m = Meru(work, env=dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + address))
                self.addCleanup(m.kill)
                # Before, sd-bus's and libdbus's own time-outs: 90 s and more.
                m.wait_ready(timeout=15)
                wait_until(lambda: any(tray(l) for l in m.lines), 10)
                self.assertEqual(sum(1 for l in m.lines if silent in l or silent_zh in l), len(told),
                                 m.lines)
                for line in told:
                    self.assertTrue(any(line(l) for l in m.lines), m.lines)
                self.assertTrue(accepted, "MERU never reached the bus")
                m.press("Escape")
                self.assertEqual(m.wait_exit(), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
