#!/usr/bin/env node
// Print a receipt document through orbantis-http, exactly once.
//
// Usage: node print_receipt.mjs URL PRINTER RECEIPT.json [--token TOKEN] [--wait SECONDS]
//
// URL is the service (e.g. http://127.0.0.1:8001), PRINTER a printer's id in
// it, RECEIPT.json a receipt document (docs/receipts.md). The document's "key"
// is the receipt's name; without one, a key is made and printed, so that the
// till can send it again.
//
// It does what a web till must do to print a receipt exactly once, step by
// step as examples/README.md ("http/: web tills") explains: the key in the
// Idempotency-Key header, a 202 followed as a task, the same key sent again
// after a 504 or 503, anything else final. The same calls work in a browser
// page (fetch is the browser's own) that the service allows (--allow-origin).
//
// Exit status: 0 printed; 1 the printer or the service refused it; 2 a usage
// error, the service cannot be reached, or the outcome was still unknown
// after every attempt.
//
// Needs Node.js 18 or later (Debian's nodejs): fetch is built in.

import { readFile } from "node:fs/promises";
import { randomUUID } from "node:crypto";

const ATTEMPTS = 10;      // sends of the same key before giving up
const PAUSE_MS = 2000;    // between two sends of the same key
const TASK_POLL_MS = 500; // between two reads of a task

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function usage(text) {
  console.error(`print_receipt.mjs: ${text}`);
  console.error("usage: node print_receipt.mjs URL PRINTER RECEIPT.json [--token TOKEN] [--wait SECONDS]");
  process.exit(2);
}

function parseArguments(argv) {
  const positional = [];
  const options = { token: null, wait: 120 };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === "--token" || argv[i] === "--wait") {
      if (i + 1 >= argv.length) usage(`${argv[i]} needs a value`);
      options[argv[i].slice(2)] = argv[++i];
    } else {
      positional.push(argv[i]);
    }
  }
  if (positional.length !== 3) usage("URL, PRINTER and RECEIPT.json are needed");
  options.wait = Number(options.wait);
  if (!Number.isInteger(options.wait) || options.wait < 1 || options.wait > 600) usage("--wait takes 1 to 600 seconds");
  const [url, printer, receipt] = positional;
  return { url: url.replace(/\/+$/, ""), printer, receipt, ...options };
}

function printAnswer(status, answer) {
  console.log(`HTTP ${status}, code ${answer.code}, state ${answer.state ?? "-"}`);
  if (answer.state === "printed") {
    console.log(`receipt ${answer.receiptNumber}/${answer.globalNumber}, total ${answer.totals?.subtotal}, ` +
      `paid ${answer.paid}, change ${answer.change}` +
      (answer.repeated ? " (printed before: not printed again)" : ""));
  } else if (answer.text) {
    console.log(answer.text + (answer.field ? ` [${answer.field}]` : ""));
  }
}

async function followTask(url, href, headers) {
  for (;;) {
    const reply = await fetch(url + href, { headers, signal: AbortSignal.timeout(30000) });
    if (!reply.ok) throw new Error(`task ${href}: HTTP ${reply.status}`);
    const task = await reply.json();
    if (task.state === "done") return [task.status, task.result];
    console.log(`task ${task.id}: ${task.state} ${task.progress?.value ?? 0}%`);
    await sleep(TASK_POLL_MS);
  }
}

async function main() {
  const args = parseArguments(process.argv.slice(2));
  let document;
  try {
    document = JSON.parse(await readFile(args.receipt, "utf8"));
  } catch (e) {
    console.error(`print_receipt.mjs: cannot read ${args.receipt}: ${e.message}`);
    return 2;
  }
  document.key ??= `web-${randomUUID()}`;
  console.log(`key ${document.key}`);

  const headers = { "Content-Type": "application/json", "Idempotency-Key": document.key };
  if (args.token) headers.Authorization = `Bearer ${args.token}`;
  const target = `${args.url}/printers/${encodeURIComponent(args.printer)}/receipt?timeout=${args.wait}`;

  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    let status = null;
    let answer = {};
    try {
      const reply = await fetch(target, {
        method: "POST", headers, body: JSON.stringify(document),
        signal: AbortSignal.timeout((args.wait + 30) * 1000),
      });
      status = reply.status;
      answer = await reply.json();
      if (status === 202) {
        console.log(`the printer is still at it: following ${answer.href}`);
        [status, answer] = await followTask(args.url, answer.href, headers);
      }
    } catch (e) {
      // The request may or may not have reached the printer: only the same
      // key, sent again, can tell without printing twice.
      status = null;
      answer = { text: e.message };
    }
    if (status === null || status === 503 || status === 504) {
      console.log(`attempt ${attempt}: ${status ? `HTTP ${status}` : "no answer"}; ` +
        `sending the same key again in ${PAUSE_MS / 1000} s`);
      if (answer.text) console.log(`  ${answer.text}`);
      await sleep(PAUSE_MS);
      continue;
    }
    printAnswer(status, answer);
    if (status === 401) console.error("the service wants a token: pass --token");
    return status === 200 && answer.state === "printed" ? 0 : 1;
  }
  console.error(`the receipt's outcome is still unknown after ${ATTEMPTS} attempts: ` +
    `send key ${document.key} again later, never a new key`);
  return 2;
}

process.exit(await main());
