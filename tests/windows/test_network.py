"""HTTPS from meru.exe under wine (libcurl with Schannel): recognition and
the view count reach a peer on localhost whose certificate a throw-away CA
signed, trusted through network.ca_file; a CA file that did not sign it
refuses the peer. The recognised text lands on the Windows clipboard, which
X clients see, and is pasted with Ctrl+V into the window in front."""
import os
import unittest

import meru_e2e_recognizer as recognizer
from meru_e2e_keys import (HEARD, RECOGNIZE_PATH, TIME, clipboard_text, loud_seconds, mic_phrase,
                           recognition_peer, speaker_size, wait_lines, wait_quiet)
from meru_e2e_peer import Peer
from meru_wine import (Linked, WineMeru, make_workdir, recording_toml, recorded, win_path,
                       write_toml)

VK_CONTROL, VK_V = 0x11, 0x56  # a window sees either Ctrl as VK_CONTROL


def toml_text(value):
    return value.replace("\\", "\\\\")


class WindowsNetwork(unittest.TestCase):
    def test_timed_capture_recognises_copies_and_pastes(self):
        service = recognition_peer("幾點")
        self.addCleanup(service.close)
        work = make_workdir()
        write_toml(work, recognizer.settings(service.url(RECOGNIZE_PATH),
                                             toml_text(win_path(service.ca_file))))
        linked = Linked(self, work, mic_input=mic_phrase("幾點", work))
        m, keys = linked.meru, linked.keys
        os.write(linked.master, b"G08")
        at = m.wait_line("b'G08'", start=linked.linking)
        lines = wait_lines(m, 5, at + 1, timeout=90)
        self.assertEqual(lines[:4], HEARD)
        self.assertRegex(lines[4], TIME)
        wait_quiet(m)
        self.assertEqual([r["path"] for r in service.requests()], [RECOGNIZE_PATH])
        self.assertEqual(clipboard_text(), "幾點")
        self.assertTrue(keys.wait_down(VK_V), keys.events())
        downs = [vk for _, kind, vk, _ in keys.events() if kind == "down"]
        self.assertEqual(downs[:2], [VK_CONTROL, VK_V], "Ctrl is held before V")
        m.close_window()  # keywin.exe has the focus
        self.assertEqual(m.wait_exit(timeout=30), 0)
        # The text stays on the clipboard after MERU has ended.
        self.assertEqual(clipboard_text(), "幾點")

    def test_a_near_text_runs_the_phrase_it_sounds_like(self):
        # The reading table is compiled into meru.exe and OpenCC's data ship
        # beside it: Simplified characters with words around them still find
        # their phrase.
        heard = "现在几点了"
        service = recognition_peer(heard)
        self.addCleanup(service.close)
        work = make_workdir()
        toml = recognizer.settings(service.url(RECOGNIZE_PATH), toml_text(win_path(service.ca_file)))
        write_toml(work, toml.replace("[recognition]\n", '[recognition]\nmatch = "near"\n', 1))
        linked = Linked(self, work, mic_input=mic_phrase("幾點", work))
        m = linked.meru
        os.write(linked.master, b"G08")
        at = m.wait_line("近似：%s → 幾點" % heard, start=linked.linking, timeout=90)
        lines = wait_lines(m, 1, at + 1, timeout=30)
        self.assertRegex(lines[0], TIME)
        wait_quiet(m)
        m.close_window()
        self.assertEqual(m.wait_exit(timeout=30), 0)

    def test_view_count_trusts_only_the_configured_ca(self):
        page = '<html><script>var d={"videoDetails":{"viewCount":"1234567"}};</script></html>'
        peer = Peer({"/watch": {"headers": {"Content-Type": "text/html; charset=utf-8"},
                                "body": page}})
        self.addCleanup(peer.close)
        stranger = Peer({})
        self.addCleanup(stranger.close)
        video = "https://www.localhost:%d/watch?v=e2eVideo01" % peer.port
        for ca, trusted in ((peer.ca_file, True), (stranger.ca_file, False)):
            with self.subTest(trusted=trusted):
                work = make_workdir()
                write_toml(work, recording_toml(work, '[network]\nca_file = "%s"\ntimeout_s = 20\n'
                                                '[web]\nmain_domain = "localhost:%d"\n'
                                                '[targets]\nview_count_video = "%s"\n'
                                                % (toml_text(win_path(ca)), peer.port, video)))
                m = WineMeru(work)
                self.addCleanup(m.kill)
                m.wait_ready(timeout=60)
                before = len(peer.requests())
                start = len(m.lines)
                audio = speaker_size(m)
                m.press("q")
                lines = wait_lines(m, 3, start, timeout=60)
                wait_quiet(m)
                self.assertEqual(lines[0], "YouTube Shorts 觀看次數查詢工具")
                if trusted:
                    self.assertEqual(lines[1:3], ["", "觀看次數：1,234,567"])
                    self.assertGreater(loud_seconds(m, audio), 1.0, "the count was spoken")
                    self.assertEqual(len(peer.requests()) - before, 1)
                else:
                    self.assertNotIn("觀看次數：1,234,567", m.lines)
                    self.assertEqual(len(peer.requests()), before, "no request got through")
                self.assertEqual([a for _, a in recorded(os.path.join(work, "launched.txt"))],
                                 [[video]])
                m.press("Escape")
                self.assertEqual(m.wait_exit(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
