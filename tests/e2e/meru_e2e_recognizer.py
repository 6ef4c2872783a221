"""The online speech recognition service, played by the tests' HTTPS peer
(meru_e2e_peer.Peer).

Both dialects the assistant speaks are served: Cloud Speech-to-Text v1 at
path(google, OUTCOME) and OpenAI-compatible transcriptions at
path(openai, OUTCOME). OUTCOME picks the answer from
tests/support/recognition_answers.json (routes()): text, split, noresult,
error400, error500, badjson, close (dropped unanswered), stall (answers after
6 s) and, for openai, needkey (401). describe() reads
a request from the peer's log as a real service would judge it: language,
key, audio format and length.
"""
import base64
import json
import os
import struct

from meru_e2e_peer import Peer

SOURCE_DIR = os.environ.get("MERU_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ANSWERS = os.path.join(SOURCE_DIR, "tests", "support", "recognition_answers.json")

TAIL = {"google": "v1/speech:recognize", "openai": "v1/audio/transcriptions"}
KEY_HEADER = {"google": "x-goog-api-key", "openai": "authorization"}


def path(service, outcome):
    return "/%s/%s/%s" % (service, outcome, TAIL[service])


def routes():
    """The answers of both dialects, keyed by path (the table the unit tests
    of the recognisers use too); outcome "text" transcribes 幾點."""
    with open(ANSWERS, encoding="utf-8") as f:
        return json.load(f)


def settings(url, ca_file, key="e2e-key", service="google", timeout_s=20):
    """meru.toml lines that send recognition in `service`'s dialect to
    `url` with `key`, trusting the peer certificates `ca_file` signed."""
    return ('[recognition]\nservice = "%s"\nurl = "%s"\napi_key = "%s"\n'
            '[network]\nca_file = "%s"\ntimeout_s = %d\n'
            % (service, url, key, ca_file, timeout_s))


class ServicePerClass:
    """Mixed into a unittest.TestCase: one peer serving routes() for all
    tests of the class, as `peer`."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.peer = Peer(routes())
        cls.addClassCleanup(cls.peer.close)


def wav_info(data):
    """(rate, channels, bits, samples, pcm) of a RIFF/WAVE PCM file, or None."""
    if len(data) < 44 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data" and fmt and fmt[0] == 1:
            return fmt[2], fmt[1], fmt[5], len(body) // (fmt[1] * fmt[5] // 8), body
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


def _samples(pcm):
    return struct.unpack("<%dh" % (len(pcm) // 2), pcm[:len(pcm) // 2 * 2])


def describe(request):
    """What the service saw in one request of the peer's log: dialect,
    outcome, key, language, encoding, rate, channels, bits, samples, peak
    (openai also model and response_format); "broken" names a request a real
    service would reject."""
    parts = request["path"].strip("/").split("/")
    dialect, outcome = (parts + ["", ""])[:2]
    seen = {"dialect": dialect, "outcome": outcome}
    key = request["headers"].get(KEY_HEADER.get(dialect, "x"), "")
    if dialect == "openai" and key.startswith("Bearer "):
        key = key[len("Bearer "):]
    seen["key"] = key
    try:
        if dialect == "google":
            doc = json.loads(request["body"])
            cfg = doc["config"]
            samples = _samples(base64.b64decode(doc["audio"]["content"], validate=True))
            seen.update(language=cfg.get("languageCode"), encoding=cfg.get("encoding"),
                        rate=cfg.get("sampleRateHertz"), channels=1, bits=16)
        else:
            fields = multipart_fields(request["headers"].get("content-type", ""), request["body"])
            seen.update(language=fields.get("language", b"").decode(),
                        model=fields.get("model", b"").decode(),
                        response_format=fields.get("response_format", b"").decode())
            info = wav_info(fields.get("file", b""))
            if info is None:
                raise ValueError("no WAV file")
            rate, channels, bits, _, pcm = info
            samples = _samples(pcm)
            seen.update(encoding="WAV", rate=rate, channels=channels, bits=bits)
        seen.update(samples=len(samples), peak=max((abs(s) for s in samples), default=0))
    except (ValueError, KeyError, TypeError) as e:
        seen["broken"] = repr(e)
    return seen
