#!/usr/bin/env python3
"""Phone remote figures of the real binary.

- latency: from the moment a phone's press (POST /api/button on a kept-alive
  HTTPS connection, as a page's fetch uses) is sent to its row's first
  console line, over 200 presses of G04 ("mute"): p50, p99, max; beside the
  same token through a pseudo-terminal as the receiver, in the same run;
  and from the press to the page's "ran" event on a WebSocket;
- the same press with 50 idle connections and nine stale tabs held open;
- idle CPU of the process with the server on and no phone, beside the same
  with [phone] off.

Usage: bench/phone_press.py [BUILD_DIR]   (needs an X display; without one
run it as tests/with-xvfb.sh bench/phone_press.py). Prints figures only.
"""
import http.client
import json
import os
import re
import socket
import ssl
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from meru_bench import (BUILD, READY, idle_cpu, launch, raw_pty, show_latencies, stop,  # noqa: E402
                        token_latencies, workdir, write_com_txt)
from meru_e2e_phone import WebSocket, free_port, phone_toml, tls_context  # noqa: E402

PRESSES = 200
PAIRING = re.compile(r"^📱 手機配對：https://127\.0\.0\.1:\d+/#c=(\d{6})$")


class Api:
    def __init__(self, port, certificate):
        self.port = port
        self.ctx = tls_context(certificate)
        self.conn = http.client.HTTPSConnection("127.0.0.1", port, context=self.ctx, timeout=20)

    def post(self, path, body, token=None):
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        for attempt in (0, 1):
            try:
                self.conn.request("POST", path, body=json.dumps(body), headers=headers)
                r = self.conn.getresponse()
                return r.status, r.read()
            except (ssl.SSLError, ConnectionError, http.client.HTTPException):
                # The server ends a connection idle for 5 s: a page opens another.
                self.conn.close()
                if attempt:
                    raise


def press_latencies(api, token, con, count, ws=None, spacing=0.25):
    """Seconds from each press to its "mute" line (and to the "ran" event on `ws`)."""
    lines, events = [], []
    found = len(con.got) - 1
    for _ in range(count):
        sent = time.perf_counter()
        status, body = api.post("/api/button", {"button": "G04"}, token)
        if status != 202:
            raise SystemExit(f"press refused: {status} {body!r}")
        found, when = con.until("mute", start=found + 1)
        lines.append(when - sent)
        if ws:
            while True:
                m = ws.message()
                if m is None:
                    raise SystemExit("the events socket closed")
                if m.get("type") == "ran":
                    events.append(time.perf_counter() - sent)
                    break
        time.sleep(spacing)  # under the press bound (50 in 10 s)
    return lines, events


def show(what, values):
    show_latencies(f"{what}, {len(values)} presses", values)


def main():
    port = free_port()
    work = workdir()
    with open(os.path.join(work, "meru.toml"), "w") as f:
        f.write(phone_toml(port))
    master, path = raw_pty()
    write_com_txt(work, path)
    data = os.path.join(work, "data")
    proc, con, _ = launch([os.path.join(BUILD, "meru")], work, env={"XDG_DATA_HOME": data})
    con.until(READY)
    idle_on = idle_cpu(proc)
    code = next(PAIRING.match(l).group(1) for _, l in con.got if PAIRING.match(l))
    api = Api(port, os.path.join(data, "meru", "phone", "certificate.pem"))
    status, body = api.post("/api/pair", {"code": code, "name": "bench"})
    token = json.loads(body)["token"]

    (receiver,) = token_latencies(master, [(con, "mute")], PRESSES)
    ws = WebSocket(api, token)
    ws.message()  # hello
    press_latencies(api, token, con, 1, ws)  # the connection's handshake, as a page's first press
    phone, events = press_latencies(api, token, con, PRESSES, ws)

    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(50)]
    stale = [WebSocket(api, token) for _ in range(9)]
    crowded, _ = press_latencies(api, token, con, 40)
    for s in idle + stale:
        s.close()
    ws.close()
    stop(proc, work)
    os.close(master)

    work = workdir()
    proc, con, _ = launch([os.path.join(BUILD, "meru")], work, env={"XDG_DATA_HOME": data})
    con.until(READY)
    idle_off = idle_cpu(proc)
    stop(proc, work)

    show("receiver token through the pty (G04 -> console line 'mute')", receiver)
    show("phone press, kept-alive HTTPS (G04 -> console line 'mute')", phone)
    show("phone press -> the page's 'ran' event on its WebSocket", events)
    show("phone press beside 50 idle connections and 9 stale tabs", crowded)
    print(f"idle CPU, phone server on, no phone: {idle_on:.2f} %")
    print(f"idle CPU, [phone] off:               {idle_off:.2f} %")


if __name__ == "__main__":
    main()
