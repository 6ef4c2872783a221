"""The Debian package as a user gets it: made by tools/make-deb.sh from this
build tree, read with dpkg-deb and lintian, unpacked into a throw-away root
and started from there the way the menu entry starts it, in a fresh HOME."""
import atexit
import base64
import filecmp
import hashlib
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from meru_e2e import SOURCE_DIR, BINARY_DIR, Meru
from meru_e2e_peer import Peer

VERSION = os.environ["MERU_VERSION"]
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                      check=True).stdout.strip()
DEMO_FILES = sorted(os.listdir(os.path.join(SOURCE_DIR, "assets")))

# Every file the package installs, and its mode.
EXPECTED_FILES = {
    "usr/bin/meru": 0o755,
    "usr/share/applications/meru.desktop": 0o644,
    "usr/share/icons/hicolor/48x48/apps/meru.png": 0o644,
    "usr/share/icons/hicolor/256x256/apps/meru.png": 0o644,
    "usr/share/icons/hicolor/scalable/apps/meru.svg": 0o644,
    "usr/share/man/man1/meru.1.gz": 0o644,
    "usr/share/man/zh_TW/man1/meru.1.gz": 0o644,
    "usr/share/doc/meru/README.md": 0o644,
    "usr/share/doc/meru/copyright": 0o644,
    "usr/share/doc/meru/changelog.gz": 0o644,
    "usr/share/meru/default_commands.toml": 0o644,
    **{f"usr/share/meru/demo/{name}": 0o644 for name in DEMO_FILES},
}

# What the binary links against, by the packages that hold those libraries,
# and what it runs or reads besides.
EXPECTED_DEPENDS = [
    "libc6", "libstdc++6", "libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-mixer-2.0-0",
    "libsdl2-ttf-2.0-0", "libespeak-ng1", "libmp3lame0", "libcurl4", "libpcre2-8-0",
    "libtomlplusplus3", "libopencc1.1", "libfontconfig1", "libx11-6", "libxtst6", "libgomp1",
    "libspeexdsp1", "xdg-utils", "fonts-dejavu-core",
]


def run(*cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def make_package():
    """Builds the package once for all the tests; returns (deb, unpacked root)."""
    out = tempfile.mkdtemp(prefix="meru-deb-")
    atexit.register(shutil.rmtree, out, ignore_errors=True)
    made = run(os.path.join(SOURCE_DIR, "tools", "make-deb.sh"), "--build", BINARY_DIR,
               "--out", out)
    if made.returncode != 0:
        raise AssertionError(f"make-deb.sh failed:\n{made.stdout}\n{made.stderr}")
    deb = made.stdout.strip().splitlines()[-1]
    root = os.path.join(out, "root")
    run("dpkg-deb", "-x", deb, root, check=True)
    return deb, root


DEB, ROOT = make_package()


def depends_names(field):
    """Package names of a Depends field ("a (>= 1), b | c" gives a, b, c)."""
    names = []
    for group in field.split(","):
        for alternative in group.split("|"):
            names.append(alternative.split("(")[0].strip())
    return names


class PackageTest(unittest.TestCase):
    def test_name_and_control_fields(self):
        self.assertEqual(os.path.basename(DEB), f"meru_{VERSION}_{ARCH}.deb")
        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Section"):
            fields[name] = run("dpkg-deb", "--field", DEB, name, check=True).stdout.strip()
        self.assertEqual(fields["Package"], "meru")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], ARCH)
        depends = depends_names(fields["Depends"])
        missing = [p for p in EXPECTED_DEPENDS if p not in depends]
        self.assertEqual(missing, [], f"Depends: {fields['Depends']}")
        # Build-time packages and sanitizer runtimes must never be pulled in.
        wrong = [p for p in depends if p.endswith("-dev") or p.startswith(("libasan", "libubsan"))]
        self.assertEqual(wrong, [], f"Depends: {fields['Depends']}")
        self.assertEqual(len(depends), len(set(depends)), f"Depends twice: {fields['Depends']}")
        self.assertTrue(fields["Maintainer"])
        # dpkg-deb --info shows the same control file a person reads.
        info = run("dpkg-deb", "--info", DEB, check=True).stdout
        self.assertIn(" Depends: " + fields["Depends"], info)
        # The status area's Chinese font comes along by default, not by force.
        recommends = run("dpkg-deb", "--field", DEB, "Recommends", check=True).stdout.strip()
        self.assertIn("fonts-noto-cjk", depends_names(recommends))

    def test_apt_resolves_it_on_a_system_with_nothing_installed(self):
        # apt plans the install as on a fresh Debian: an empty dpkg status
        # stands for the system, so every library the program needs must be
        # reachable from the package's Depends, with versions apt can give.
        policy = run("apt-cache", "policy", "libc6").stdout
        if "Candidate:" not in policy or "Candidate: (none)" in policy:
            self.skipTest("apt has no package lists (run apt-get update)")
        with tempfile.NamedTemporaryFile() as empty_status:
            r = run("apt-get", "-o", f"Dir::State::status={empty_status.name}",
                    "-o", "Debug::NoLocking=1", "install", "--simulate",
                    "--no-install-recommends", DEB)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        planned = {line.split()[1] for line in r.stdout.splitlines() if line.startswith("Inst ")}
        self.assertIn("meru", planned)
        self.assertEqual([p for p in EXPECTED_DEPENDS if p not in planned], [])
        # The data the libraries read at run time comes along with them.
        self.assertIn("espeak-ng-data", planned)
        self.assertIn("libopencc-data", planned)

    def test_contents_are_the_installed_files(self):
        listing = run("dpkg-deb", "--contents", DEB, check=True).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("-"):
                files[path.removeprefix("./")] = mode
            else:
                self.assertEqual(mode, "drwxr-xr-x", line)
        self.assertEqual(sorted(files), sorted(EXPECTED_FILES))
        for path, want in EXPECTED_FILES.items():
            self.assertEqual(files[path], stat.filemode(stat.S_IFREG | want), path)
        # The demo files are the project's assets, byte for byte.
        demo = os.path.join(ROOT, "usr/share/meru/demo")
        _, mismatch, errors = filecmp.cmpfiles(os.path.join(SOURCE_DIR, "assets"), demo,
                                               DEMO_FILES, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))
        described = run("file", "-b", os.path.join(ROOT, "usr/bin/meru"), check=True).stdout
        self.assertIn("ELF", described)
        self.assertIn(", stripped", described)

    def test_changelog_names_the_version(self):
        # A version bumped in CMakeLists.txt but not in the changelog (or the
        # other way round) gives a package whose history contradicts it.
        top = run("dpkg-parsechangelog", "-l", os.path.join(SOURCE_DIR, "packaging", "changelog"),
                  "-S", "Version", check=True).stdout.strip()
        self.assertEqual(top, VERSION)

    def test_lintian_finds_no_errors_or_warnings(self):
        # Information tags (I:) are shown but allowed: the test build lacks
        # Debian's hardening flags, which tools/make-deb.sh adds.
        r = run("lintian", "--fail-on", "error,warning", "--display-info", DEB)
        print(r.stdout, end="")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_desktop_entry_is_valid_and_starts_meru_at_home(self):
        entry = os.path.join(ROOT, "usr/share/applications/meru.desktop")
        r = run("desktop-file-validate", entry)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["Exec"], "meru --home")
        self.assertEqual(keys["Terminal"], "false")
        # The icon name resolves to the installed icons.
        for size in ("48x48", "256x256"):
            icon = os.path.join(ROOT, f"usr/share/icons/hicolor/{size}/apps/{keys['Icon']}.png")
            w, h = run("identify", "-format", "%w %h", icon, check=True).stdout.split()
            self.assertEqual(f"{w}x{h}", size)


class InstalledProgramTest(unittest.TestCase):
    """The unpacked binary, run from the throw-away root."""

    binary = os.path.join(ROOT, "usr/bin/meru")
    demo = os.path.join(ROOT, "usr/share/meru/demo")

    def fresh_home(self):
        home = tempfile.mkdtemp(prefix="meru-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        # Started from the menu, the working directory is the home folder: it
        # lacks the background and the chime.
        return home

    def start(self, home, env_extra=None, args=("--home",)):
        # The speaker's recording goes elsewhere, so the folders hold only
        # what the program itself put there.
        audio = tempfile.mkdtemp(prefix="meru-audio-")
        self.addCleanup(shutil.rmtree, audio, ignore_errors=True)
        env = {"HOME": home, "XDG_DATA_HOME": "", "SDL_DISKAUDIOFILE": f"{audio}/speaker.raw",
               **(env_extra or {})}
        m = Meru(home, env=env, args=args, binary=self.binary)
        self.addCleanup(m.kill)
        return m

    def test_version_and_wrong_arguments(self):
        r = run(self.binary, "--version")
        self.assertEqual((r.returncode, r.stdout), (0, f"meru {VERSION}\n"))
        r = run(self.binary, "--hmoe")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertIn('meru：不認得的參數「--hmoe」', r.stderr)
        self.assertIn("usage: meru [--home]", r.stderr)

    def test_help_and_the_model_download_are_served(self):
        home = self.fresh_home()
        env = dict(os.environ, HOME=home, XDG_DATA_HOME="")
        r = run(self.binary, "--help", env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("usage: meru [--home]"), r.stdout)
        self.assertIn("--get-model [tiny|base|small]", r.stdout)
        folder = os.path.join(home, ".local", "share", "meru")
        self.assertIn(folder, r.stdout)
        model = os.urandom(50_000)
        peer = Peer({"/m/ggml-base.bin": {"body_base64": base64.b64encode(model).decode("ascii")}})
        self.addCleanup(peer.close)
        with open(os.path.join(home, "meru.toml"), "w", encoding="utf-8") as f:
            f.write('[network]\nca_file = "%s"\n' % peer.ca_file)
        env.update(MERU_MODEL_URL=peer.url("/m"), MERU_MODEL_SHA1=hashlib.sha1(model).hexdigest())
        r = run(self.binary, "--get-model", env=env, cwd=home)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("已安裝 " + os.path.join(folder, "ggml-base.bin"), r.stdout)
        with open(os.path.join(folder, "ggml-base.bin"), "rb") as f:
            self.assertEqual(f.read(), model)

    def test_home_without_a_user_folder_says_so(self):
        env = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_DATA_HOME")}
        r = run(self.binary, "--home", env=env, cwd=self.fresh_home())
        self.assertEqual(r.returncode, 1)
        self.assertIn("meru --home: the environment gives no folder for the user's data", r.stdout)

    def test_installed_commands_file_is_the_built_in_one(self):
        r = run(self.binary, "--print-default-commands")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(ROOT, "usr/share/meru/default_commands.toml"), encoding="utf-8") as f:
            self.assertEqual(r.stdout, f.read())

    def test_home_start_creates_the_folder_shows_the_window_and_ends_on_escape(self):
        home = self.fresh_home()
        folder = os.path.join(home, ".local", "share", "meru")
        m = self.start(home)
        m.wait_ready()
        self.assertEqual(m.lines[:2], [
            f"已從 {self.demo} 複製示範檔案 {', '.join(DEMO_FILES)}",
            f"工作資料夾：{folder}",
        ])
        self.assertEqual(m.lines[2], "MERUS PPT ~~RUNDLE-BASE ")
        m.window()
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        _, mismatch, errors = filecmp.cmpfiles(self.demo, folder, DEMO_FILES, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)

        # Second start: the user's own files stay, a deleted demo file returns.
        with open(os.path.join(folder, "meru.TXT"), "w", encoding="utf-8") as f:
            f.write("my notes\n")
        os.remove(os.path.join(folder, "py.wav"))
        m = self.start(home)
        m.wait_ready()
        self.assertEqual(m.lines[:2], [f"已從 {self.demo} 複製示範檔案 py.wav",
                                       f"工作資料夾：{folder}"])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        with open(os.path.join(folder, "meru.TXT"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "my notes\n")

    def test_xdg_data_home_moves_the_folder(self):
        home = self.fresh_home()
        data = os.path.join(home, "data")
        m = self.start(home, {"XDG_DATA_HOME": data})
        m.wait_ready()
        self.assertIn(f"工作資料夾：{data}/meru", m.lines)
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)
        self.assertFalse(os.path.exists(os.path.join(home, ".local")))

    def test_without_home_an_empty_folder_still_stops_start_up(self):
        home = self.fresh_home()
        m = self.start(home, args=())
        self.assertEqual(m.wait_exit(), 1)
        self.assertEqual(os.listdir(home), [], "nothing was copied or created")


if __name__ == "__main__":
    unittest.main()
