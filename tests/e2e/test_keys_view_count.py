"""Key Q looks up the view count of a video: the watch page comes from an
HTTPS peer of the test's own on loopback (throw-away CA)."""
import unittest

from meru_e2e import Meru
from meru_e2e_peer import Peer
from meru_e2e_keys import key_workdir, launched, loud_seconds, speaker_size, wait_lines, wait_quiet


class ViewCountKey(unittest.TestCase):
    def test_q_logs_opens_and_speaks_the_count(self):
        page = '<html><script>var d={"videoDetails":{"viewCount":"1234567"}};</script></html>'
        peer = Peer({"/watch": {"headers": {"Content-Type": "text/html; charset=utf-8"},
                                     "body": page}})
        self.addCleanup(peer.close)
        port = peer.port
        video = "https://www.localhost:%d/watch?v=e2eVideo01" % port
        work = key_workdir('[network]\nca_file = "%s"\ntimeout_s = 20\n'
                           '[web]\nmain_domain = "localhost:%d"\n'
                           '[targets]\nview_count_video = "%s"\n'
                           % (peer.ca_file, port, video))
        m = Meru(work)
        self.addCleanup(m.kill)
        m.wait_ready()
        start = len(m.lines)
        audio = speaker_size(m)
        m.press("q")
        lines = wait_lines(m, 3, start)
        self.assertEqual(lines[:3], ["YouTube Shorts 觀看次數查詢工具", "", "觀看次數：1,234,567"])
        wait_quiet(m)
        self.assertEqual(len(m.lines), start + 3, m.lines[start:])
        self.assertEqual([a for _, a in launched(work)], [video])
        self.assertGreater(loud_seconds(m, audio), 1.0, "the count was spoken")
        self.assertEqual([(r["path"], r["query"]) for r in peer.requests()],
                         [("/watch", "v=e2eVideo01")])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
