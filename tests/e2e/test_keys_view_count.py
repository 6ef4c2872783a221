"""Key Q looks up the view count of a video: the watch page comes from an
HTTPS peer of the test's own on loopback (throw-away CA)."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from meru_e2e import SOURCE_DIR, Meru
from meru_e2e_keys import key_workdir, launched, loud_seconds, speaker_size, wait_lines, wait_quiet

SUPPORT = os.path.join(SOURCE_DIR, "tests", "support")


class ViewCountKey(unittest.TestCase):
    def start_peer(self, routes):
        d = tempfile.mkdtemp(prefix="meru-watch-")
        self.addCleanup(shutil.rmtree, d, True)
        subprocess.run([os.path.join(SUPPORT, "make_test_ca.sh"), d], check=True)
        with open(os.path.join(d, "routes.json"), "w") as f:
            json.dump(routes, f)
        peer = subprocess.Popen(
            ["python3", os.path.join(SUPPORT, "https_peer.py"), "--cert",
             os.path.join(d, "server.pem"), "--key", os.path.join(d, "server.key"), "--routes",
             os.path.join(d, "routes.json"), "--log", os.path.join(d, "requests.jsonl")],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(peer.wait)
        self.addCleanup(peer.kill)
        port = int(peer.stdout.readline().split()[1])
        return d, port

    def test_q_logs_opens_and_speaks_the_count(self):
        page = '<html><script>var d={"videoDetails":{"viewCount":"1234567"}};</script></html>'
        d, port = self.start_peer({"/watch": {"headers": {"Content-Type": "text/html; charset=utf-8"},
                                              "body": page}})
        video = "https://www.localhost:%d/watch?v=e2eVideo01" % port
        work = key_workdir('[network]\nca_file = "%s"\ntimeout_s = 20\n'
                           '[web]\nmain_domain = "localhost:%d"\n'
                           '[targets]\nview_count_video = "%s"\n'
                           % (os.path.join(d, "ca.pem"), port, video))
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
        with open(os.path.join(d, "requests.jsonl")) as f:
            requests = [json.loads(line) for line in f]
        self.assertEqual([(r["path"], r["query"]) for r in requests], [("/watch", "v=e2eVideo01")])
        m.press("Escape")
        self.assertEqual(m.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
