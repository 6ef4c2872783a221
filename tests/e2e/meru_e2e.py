"""Driving the real `meru` binary in end-to-end tests.

Each test gets a fresh working directory filled from assets/, runs the binary
on the X server of its own test (DISPLAY), with SDL's disk audio driver as
speaker and microphone, and reads its console line by line.
"""
import atexit
import os
import pty
import queue
import select
import shutil
import subprocess
import tempfile
import threading
import time
import tty

SOURCE_DIR = os.environ.get("MERU_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY_DIR = os.environ.get("MERU_BINARY_DIR", os.path.join(SOURCE_DIR, "build"))
MERU_BIN = os.environ.get("MERU_BIN", os.path.join(BINARY_DIR, "meru"))
TOOLS = os.environ.get("MERU_TOOLS", os.path.join(BINARY_DIR, "tools"))
WINDOW_TITLE = "MERU 聲控電腦"


def make_workdir(assets=True, toml=None):
    """A temporary working directory with the demo assets (and a meru.toml),
    removed when the test program ends."""
    work = tempfile.mkdtemp(prefix="meru-e2e-")
    atexit.register(shutil.rmtree, work, ignore_errors=True)
    if assets:
        for name in ("bg1.JPG", "py.wav", "meru.TXT"):
            shutil.copy(os.path.join(SOURCE_DIR, "assets", name), work)
    if toml is not None:
        with open(os.path.join(work, "meru.toml"), "w", encoding="utf-8") as f:
            f.write(toml)
    return work


class Meru:
    """One running `meru` process with its console read in the background."""

    def __init__(self, work, env=None, mic_input=None, args=(), binary=MERU_BIN):
        self.work = work
        self.audio_out = os.path.join(work, "speaker.raw")
        full_env = dict(os.environ)
        full_env["SDL_AUDIODRIVER"] = "disk"
        full_env["SDL_DISKAUDIOFILE"] = self.audio_out
        # The per-user data folder (speech models) is the test's own.
        full_env["XDG_DATA_HOME"] = os.path.join(work, "data")
        if mic_input:
            full_env["SDL_DISKAUDIOFILEIN"] = mic_input
        full_env.update(env or {})
        self.lines = []
        self.times = []  # time.monotonic() when each line was read
        self._new = queue.Queue()
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary, *args], cwd=work, env=full_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.stderr = b""
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._err_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            self.times.append(time.monotonic())
            self.lines.append(line)
            self._new.put(line)

    def _read_err(self):
        self.stderr = self.proc.stderr.read()

    def wait_line(self, text, timeout=20, start=0):
        """Waits until a console line equal to `text` appears at index >= start;
        returns its index."""
        deadline = time.monotonic() + timeout
        while True:
            for i in range(start, len(self.lines)):
                if self.lines[i] == text:
                    return i
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None and self._new.empty():
                raise AssertionError(f"no console line {text!r}; got {self.lines!r}")
            try:
                self._new.get(timeout=min(left, 0.2))
            except queue.Empty:
                pass

    def wait_ready(self, timeout=20):
        """Waits for the start-up banner (the first frame is then presented);
        returns its index."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for i, line in enumerate(self.lines):
                if line.startswith("MERU ") and "聲控電腦" in line:
                    # The main loop starts right after the banner; a key
                    # pressed and released before it looks is not held.
                    time.sleep(0.3)
                    return i
            if self.proc.poll() is not None and self._new.empty():
                break
            try:
                self._new.get(timeout=0.2)
            except queue.Empty:
                pass
        raise AssertionError(f"no start-up banner; got {self.lines!r}")

    # How xdotool finds the window, how long it may take to appear and how
    # often to look; a build whose window differs (wine's) changes these.
    WINDOW_SEARCH = ("--class", "^meru$")
    WINDOW_TIMEOUT = 20
    WINDOW_POLL = 0.05

    def window(self, timeout=None):
        """The X window id of the MERU window, once it is mapped."""
        deadline = time.monotonic() + (self.WINDOW_TIMEOUT if timeout is None else timeout)
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", *self.WINDOW_SEARCH],
                               capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(self.WINDOW_POLL)
        raise AssertionError("the MERU window did not appear")

    def press(self, *keys, hold=0.3):
        """Presses each key (xdotool names; "2+p" holds both) in the MERU
        window, holding it down for `hold` seconds as a person does: the
        program reads which keys are held when it handles the press, so a
        press shorter than a busy machine's reaction would go unseen."""
        wid = self.window()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
        for k in keys:
            subprocess.run(["xdotool", "keydown", k], check=True)
            time.sleep(hold)
            subprocess.run(["xdotool", "keyup", k], check=True)

    def close_window(self):
        """Closes the window as a window manager's close button does."""
        subprocess.run([os.path.join(TOOLS, "xclose"), self.window()], check=True)

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self._reader.join(timeout=5)

    def kill(self):
        """Ends the process if it still runs and releases its pipes."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._reader.join(timeout=5)
        self._err_reader.join(timeout=5)
        self.proc.stdout.close()
        self.proc.stderr.close()


def screenshot(window_id):
    """The window's pixels as (width, height, bytes of RGB triples)."""
    ppm = subprocess.run(["import", "-window", window_id, "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maxval, each separated by white space.
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:]


class Receiver:
    """tools/remote_sim as the remote receiver: a pseudo-terminal whose path
    it writes into com.txt of `work`. It plays the `script` items first
    ("wait ver", tokens), then whatever send() gives it; `lines` collects
    what it prints ("received b'ver'")."""

    def __init__(self, test, work, *script):
        self.proc = subprocess.Popen(
            [os.path.join(TOOLS, "remote_sim"), os.path.join(work, "com.txt"), *script, "-i"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        test.addCleanup(self.close)
        # Its first line comes once com.txt is complete.
        first = self.proc.stdout.readline()
        test.assertTrue(first.startswith("remote_sim: receiver on /dev/"), first)
        self.lines = []
        threading.Thread(target=lambda: self.lines.extend(self.proc.stdout), daemon=True).start()

    def send(self, item):
        self.proc.stdin.write(item + "\n")
        self.proc.stdin.flush()

    def wait_heard(self, line, count=1, timeout=20):
        """Waits until remote_sim printed `line` (with its line end) `count` times."""
        deadline = time.monotonic() + timeout
        while self.lines.count(line) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.lines.count(line) >= count

    def close(self):
        self.proc.kill()
        self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            try:
                pipe.close()
            except OSError:
                pass


def raw_pty():
    """A pseudo-terminal pair in raw mode for a receiver the test plays by
    hand: (the master's descriptor, the slave's path). The slave is closed
    here; the program opens it by its path."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.close(slave)
    return master, path


def raw_receiver(work, line_end="\n"):
    """raw_pty() with its path written into com.txt of `work`."""
    master, path = raw_pty()
    with open(os.path.join(work, "com.txt"), "w", encoding="utf-8") as f:
        f.write(path + line_end)
    return master, path


def read_master(fd, want, timeout=20):
    """Bytes from the receiver's side of a pty until `want` has arrived (or
    the time-out)."""
    got = b""
    deadline = time.monotonic() + timeout
    while want not in got and time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 0.2)
        if r:
            try:
                got += os.read(fd, 256)
            except OSError:
                break
    return got
