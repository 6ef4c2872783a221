"""The tests' HTTPS peer (tests/support/https_peer.py) for end-to-end tests.

One Peer is one peer process on a loopback port of its own, with its
certificate from a throw-away CA (tests/support/make_test_ca.sh) and its own
directory: routes.json (what it answers; may be changed while it runs) and
requests.jsonl (what it received). `ca_file` is what `network.ca_file`
points at.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile

SOURCE_DIR = os.environ.get("MERU_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SUPPORT = os.path.join(SOURCE_DIR, "tests", "support")


class Peer:
    def __init__(self, routes=None):
        self.dir = tempfile.mkdtemp(prefix="meru-peer-")
        subprocess.run(["bash", os.path.join(SUPPORT, "make_test_ca.sh"), self.dir], check=True)
        self.ca_file = os.path.join(self.dir, "ca.pem")
        self._routes = os.path.join(self.dir, "routes.json")
        self._log = os.path.join(self.dir, "requests.jsonl")
        self.set_routes(routes or {})
        self.proc = subprocess.Popen(
            ["python3", "-B", os.path.join(SUPPORT, "https_peer.py"),
             "--cert", os.path.join(self.dir, "server.pem"),
             "--key", os.path.join(self.dir, "server.key"),
             "--routes", self._routes, "--log", self._log],
            stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline()
        if not first.startswith("PORT "):
            self.close()
            raise RuntimeError("the HTTPS peer did not start: %r" % first)
        self.port = int(first.split()[1])

    def url(self, path, host="localhost"):
        return "https://%s:%d%s" % (host, self.port, path)

    def set_routes(self, routes):
        tmp = self._routes + ".new"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(routes, f, ensure_ascii=False)
        os.replace(tmp, self._routes)

    def requests(self):
        """Every request so far: dicts with method, path, query, headers
        ({lower-case name: value}) and body (bytes)."""
        out = []
        if not os.path.exists(self._log):
            return out
        with open(self._log, encoding="utf-8") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue  # a line still being written
                out.append({"method": entry["method"], "path": entry["path"],
                            "query": entry["query"],
                            "headers": {k.lower(): v for k, v in entry["headers"]},
                            "body": base64.b64decode(entry["body_base64"])})
        return out

    def hangups(self):
        """The requests whose client hung up while their answer was delayed:
        dicts with path and after_s."""
        try:
            with open(self._log + ".hangups", encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.endswith("\n")]
        except OSError:
            return []

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)
