"""The online speech recognition service, played by the tests' HTTPS peer
(meru_e2e_peer.Peer).

Both dialects the assistant speaks are served: Cloud Speech-to-Text v1 at
path(google, OUTCOME) and OpenAI-compatible transcriptions at
path(openai, OUTCOME). OUTCOME picks the answer (routes()); describe() reads
a request from the peer's log as a real service would judge it: language,
key, audio format and length.
"""
import base64
import json
import struct

TAIL = {"google": "v1/speech:recognize", "openai": "v1/audio/transcriptions"}
KEY_HEADER = {"google": "x-goog-api-key", "openai": "authorization"}


def path(service, outcome):
    return "/%s/%s/%s" % (service, outcome, TAIL[service])


def routes(text="幾點"):
    """Answers of both dialects, keyed by path; "text" transcribes `text`."""
    def answer(status, doc):
        body = doc if isinstance(doc, str) else json.dumps(doc, ensure_ascii=False)
        return {"status": status, "body": body,
                "headers": {"Content-Type": "application/json; charset=utf-8"}}

    def google_result(*alternatives_per_result):
        return {"results": [{"alternatives": [{"transcript": t} for t in alts]}
                            for alts in alternatives_per_result]}

    error = "Invalid audio: sample rate mismatch"
    table = {
        "google": {
            "text": answer(200, google_result([text])),
            "split": answer(200, google_result(["幾"], ["點", "X"])),
            "noresult": answer(200, "{}"),
            "error400": answer(400, {"error": {"code": 400, "message": error}}),
        },
        "openai": {
            "text": answer(200, {"text": " " + text + "\n"}),
            "split": answer(200, {"text": "幾點"}),
            "noresult": answer(200, {"text": "[BLANK_AUDIO]"}),
            "error400": answer(400, {"error": {"message": error}}),
            "needkey": answer(401, {"error": {"message": "You didn't provide an API key."}}),
        },
    }
    out = {}
    for service, answers in table.items():
        answers.update({
            "error500": {"status": 500, "body": "<html>upstream exploded</html>"},
            "badjson": answer(200, "{\"results\": [ {\"alternatives\": "),
            "close": {"close_without_answer": True},
            "stall": dict(answer(200, "{}"), delay_s=6),
        })
        for outcome, route in answers.items():
            out[path(service, outcome)] = route
    return out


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
