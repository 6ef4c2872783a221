"""A fake online speech recognition service over HTTPS on loopback.

Serves both dialects the assistant speaks: Cloud Speech-to-Text v1
(`.../google/OUTCOME/v1/speech:recognize`) and OpenAI-compatible
transcriptions (`.../openai/OUTCOME/v1/audio/transcriptions`). OUTCOME picks
the answer from OUTCOMES; every request received is appended to
DIR/requests.jsonl with what a real service would check (language, key,
audio format and length), so tests can judge what the assistant sent.

Run as a program: `python3 meru_e2e_recognizer.py DIR [TEXT]` makes a
throw-away CA and a certificate for localhost/127.0.0.1 in DIR (ca.pem is
what `network.ca_file` points at), binds port 0, writes the port to
DIR/port, and serves until killed. TEXT is the transcript of outcome
"text" (default 幾點). Standard library and the openssl program only.
"""
import base64
import http.server
import json
import os
import ssl
import struct
import subprocess
import sys
import threading
import time

KEY_HEADER = {"google": "X-Goog-Api-Key", "openai": "Authorization"}


def make_certificates(d):
    """A CA and a server certificate signed by it, valid for loopback."""
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=d,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-subj", "/CN=MERU test CA", "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(d, "san.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,DNS:*.localhost,IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.pem")


def wav_info(data):
    """(rate, channels, bits, samples) of a RIFF/WAVE PCM file, or None."""
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, ch, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            fmt = (tag, ch, rate, bits)
        elif cid == b"data" and fmt:
            if fmt[0] != 1:
                return None
            return {"rate": fmt[2], "channels": fmt[1], "bits": fmt[3],
                    "samples": len(body) // (fmt[1] * fmt[3] // 8)}
        pos += 8 + size + (size & 1)
    return None


def multipart_fields(content_type, body):
    """{name: bytes} of a multipart/form-data body."""
    marker = "boundary="
    if marker not in content_type:
        return {}
    boundary = content_type.split(marker, 1)[1].strip().strip('"').encode()
    fields = {}
    for part in body.split(b"--" + boundary):
        if b"\r\n\r\n" not in part:
            continue
        head, value = part.split(b"\r\n\r\n", 1)
        if value.endswith(b"\r\n"):
            value = value[:-2]
        for item in head.decode("utf-8", "replace").split(";"):
            item = item.strip()
            if item.startswith("name="):
                fields[item[5:].strip('"')] = value
    return fields


def peak(samples):
    return max((abs(s) for s in samples), default=0)


def describe_google(handler, body):
    seen = {"dialect": "google"}
    try:
        doc = json.loads(body)
        cfg = doc["config"]
        raw = base64.b64decode(doc["audio"]["content"], validate=True)
        samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
        seen.update(language=cfg.get("languageCode"), encoding=cfg.get("encoding"),
                    rate=cfg.get("sampleRateHertz"), channels=1, bits=16,
                    samples=len(samples), peak=peak(samples))
    except Exception as e:  # noqa: BLE001 - a test peer reports any shape error
        seen["broken"] = repr(e)
    return seen


def describe_openai(handler, body):
    seen = {"dialect": "openai"}
    fields = multipart_fields(handler.headers.get("Content-Type", ""), body)
    seen.update(language=fields.get("language", b"").decode(),
                model=fields.get("model", b"").decode(),
                response_format=fields.get("response_format", b"").decode())
    info = wav_info(fields.get("file", b""))
    if info is None:
        seen["broken"] = "no WAV file"
    else:
        data = fields["file"]
        pcm = data[data.find(b"data") + 8:]
        samples = struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])
        seen.update(encoding="WAV", peak=peak(samples), **info)
    return seen


# outcome -> (status, body) per dialect; None means a special behaviour.
def answer(dialect, outcome, text, have_key):
    if dialect == "openai" and not have_key and outcome != "nokey-ok":
        return 401, json.dumps({"error": {"message": "You didn't provide an API key."}})
    g = dialect == "google"
    table = {
        "text": (200, json.dumps({"results": [{"alternatives": [{"transcript": text, "confidence": 0.9}]}]}
                                 if g else {"text": " " + text + "\n"})),
        "split": (200, json.dumps({"results": [{"alternatives": [{"transcript": "幾"}]},
                                               {"alternatives": [{"transcript": "點"}, {"transcript": "X"}]}]}
                                  if g else {"text": "幾點"})),
        "noresult": (200, "{}" if g else json.dumps({"text": "[BLANK_AUDIO]"})),
        "error400": (400, json.dumps({"error": {"code": 400, "message": "Invalid audio: sample rate mismatch"}}
                                     if g else {"error": {"message": "Invalid audio: sample rate mismatch"}})),
        "error500": (500, "<html>upstream exploded</html>"),
        "badjson": (200, "{\"results\": [ {\"alternatives\": "),
        "nokey-ok": (200, json.dumps({"text": text})),
    }
    return table.get(outcome, (404, json.dumps({"error": {"message": "no such outcome " + outcome}})))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        parts = self.path.strip("/").split("/")
        dialect, outcome = (parts + ["", ""])[:2]
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        seen = describe_google(self, body) if dialect == "google" else describe_openai(self, body)
        key = self.headers.get(KEY_HEADER.get(dialect, "X"), "")
        if dialect == "openai" and key.startswith("Bearer "):
            key = key[len("Bearer "):]
        seen.update(outcome=outcome, key=key, received_at=time.time(),
                    headers=sorted(self.headers.keys()))
        with self.server.lock, open(self.server.log_path, "a") as f:
            f.write(json.dumps(seen, ensure_ascii=False) + "\n")
        if outcome == "close":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if outcome == "stall":
            time.sleep(float(os.environ.get("MERU_FAKE_STALL_S", "6")))
        status, text = answer(dialect, outcome, self.server.text, bool(key))
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass


def serve(d, text="幾點"):
    make_certificates(d)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.lock = threading.Lock()
    server.log_path = os.path.join(d, "requests.jsonl")
    server.text = text
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(d, "server.pem"), os.path.join(d, "server.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    tmp = os.path.join(d, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, os.path.join(d, "port"))
    return server


def requests_seen(d):
    path = os.path.join(d, "requests.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


if __name__ == "__main__":
    serve(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "幾點").serve_forever()
