// One headless chromium page that a test drives line by line: each line on
// standard input is a JSON request, each answer one JSON line on standard
// output ({"ok": true, "value": …} or {"ok": false, "error": "…"}). What the
// page logs and throws goes to standard error, for the test's failure text.
//
// Environment: PLAYWRIGHT_CORE (the folder tools/get-playwright-core.sh
// prints), CHROMIUM (the browser binary), SPKI (the base64 SHA-256 of the
// one server public key to trust), USER_DATA_DIR (a new empty folder),
// NO_SANDBOX=1 when the test runs as root.
//
// Requests: {"op": "open", "url"}, {"op": "reload"}, {"op": "click", "selector"},
// {"op": "text", "selector"}, {"op": "wait_text", "selector", "text", "prefix", "timeout_ms"}
// (until the element's text is `text`, or starts with it when `prefix` is
// true; the text shown is the answer), {"op": "wait_visible", "selector",
// "timeout_ms"}, {"op": "eval", "js"} (an expression's value), {"op": "quit"}.
"use strict";
const readline = require("readline");
const { chromium } = require(process.env.PLAYWRIGHT_CORE);

async function main() {
  const context = await chromium.launchPersistentContext(process.env.USER_DATA_DIR, {
    executablePath: process.env.CHROMIUM,
    headless: true,
    chromiumSandbox: process.env.NO_SANDBOX !== "1",
    args: [
      "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync",
      "--ignore-certificate-errors-spki-list=" + process.env.SPKI,
    ],
  });
  const page = context.pages()[0] || (await context.newPage());
  page.on("console", (m) => process.stderr.write(`page console ${m.type()}: ${m.text()}\n`));
  page.on("pageerror", (e) => process.stderr.write(`page error: ${e.message}\n`));

  const ops = {
    open: async (r) => { await page.goto(r.url, { waitUntil: "load" }); return page.url(); },
    reload: async () => { await page.reload({ waitUntil: "load" }); return page.url(); },
    click: async (r) => { await page.click(r.selector, { timeout: 10000 }); return null; },
    text: async (r) => page.textContent(r.selector, { timeout: 10000 }),
    wait_text: async (r) => {
      const handle = await page.waitForFunction(
          ([selector, text, prefix]) => {
            const e = document.querySelector(selector);
            const shown = e ? e.textContent : "";
            return (prefix ? shown.startsWith(text) : shown === text) && shown;
          },
          [r.selector, r.text, !!r.prefix], { timeout: r.timeout_ms || 20000 });
      return handle.jsonValue();
    },
    wait_visible: async (r) => {
      await page.waitForSelector(r.selector, { state: "visible", timeout: r.timeout_ms || 20000 });
      return null;
    },
    eval: async (r) => page.evaluate(r.js),
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    let request;
    try {
      request = JSON.parse(line);
    } catch (e) {
      console.log(JSON.stringify({ ok: false, error: "not JSON: " + line }));
      continue;
    }
    if (request.op === "quit") break;
    const op = ops[request.op];
    try {
      if (!op) throw new Error("no such op: " + request.op);
      console.log(JSON.stringify({ ok: true, value: await op(request) }));
    } catch (e) {
      // What the page shows then, so a failed wait says what it saw instead.
      let body = "";
      try { body = await page.innerText("body"); } catch (ignored) { /* page gone */ }
      console.log(JSON.stringify({ ok: false, error: String(e.message || e), page: body }));
    }
  }
  await context.close();
}

main().catch((e) => {
  process.stderr.write(String(e.stack || e) + "\n");
  process.exit(1);
});
