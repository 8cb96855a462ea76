#!/usr/bin/python3
"""Print a receipt document through orbantis-http, exactly once.

Usage: print_receipt.py URL PRINTER RECEIPT.json [--token TOKEN] [--wait SECONDS]

URL is the service (e.g. http://127.0.0.1:8001), PRINTER a printer's id in
it, RECEIPT.json a receipt document (docs/receipts.md). The document's "key"
is the receipt's name; without one, a key is made from the till's clock and
printed, so that the till can send it again.

It does what a web till must do to print a receipt exactly once, step by
step as examples/README.md ("http/: web tills") explains: the key in the
Idempotency-Key header, a 202 followed as a task, the same key sent again
after a 504 or 503, anything else final.

Exit status: 0 printed; 1 the printer or the service refused it (nothing was
fiscalised, or the answer says what to look up); 2 a usage error, the service
cannot be reached, or the outcome was still unknown after every attempt.

Needs Debian's python3-requests.
"""

import argparse
import json
import sys
import time
import uuid

import requests

ATTEMPTS = 10          # sends of the same key before giving up
PAUSE = 2.0            # seconds between two sends of the same key
TASK_POLL = 0.5        # seconds between two reads of a task


def print_answer(status, answer):
    state = answer.get("state", "")
    print("HTTP %d, code %s, state %s" % (status, answer.get("code"), state or "-"))
    if state == "printed":
        print("receipt %s/%s, total %s, paid %s, change %s%s" % (
            answer.get("receiptNumber"), answer.get("globalNumber"),
            answer.get("totals", {}).get("subtotal"), answer.get("paid"), answer.get("change"),
            " (printed before: not printed again)" if answer.get("repeated") else ""))
    elif answer.get("text"):
        print(answer["text"] + (" [%s]" % answer["field"] if answer.get("field") else ""))


def follow_task(session, url, href):
    """Reads the task until it is done; answers (status, answer)."""
    while True:
        task = session.get(url + href, timeout=30)
        task.raise_for_status()
        body = task.json()
        if body["state"] == "done":
            return body["status"], body["result"]
        progress = body.get("progress") or {}
        print("task %s: %s %s%%" % (body["id"], body["state"], progress.get("value", 0)))
        time.sleep(TASK_POLL)


def main():
    parser = argparse.ArgumentParser(description="Print a receipt through orbantis-http, exactly once.")
    parser.add_argument("url")
    parser.add_argument("printer")
    parser.add_argument("receipt")
    parser.add_argument("--token", help="the service's token, when it was started with --token-file")
    parser.add_argument("--wait", type=int, default=120,
                        help="seconds the service waits for the printer before it answers 202 (1 to 600)")
    args = parser.parse_args()

    try:
        with open(args.receipt, encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError) as e:
        print("print_receipt.py: cannot read %s: %s" % (args.receipt, e), file=sys.stderr)
        return 2
    key = document.setdefault("key", "web-%s" % uuid.uuid4())
    print("key %s" % key)

    session = requests.Session()
    session.headers["Idempotency-Key"] = key
    if args.token:
        session.headers["Authorization"] = "Bearer " + args.token
    url = args.url.rstrip("/")
    target = "%s/printers/%s/receipt" % (url, args.printer)

    for attempt in range(1, ATTEMPTS + 1):
        try:
            reply = session.post(target, params={"timeout": args.wait}, json=document, timeout=args.wait + 30)
            status, answer = reply.status_code, reply.json()
            if status == 202:
                print("the printer is still at it: following %s" % answer["href"])
                status, answer = follow_task(session, url, answer["href"])
        except (requests.RequestException, ValueError) as e:
            # The request may or may not have reached the printer: only the
            # same key, sent again, can tell without printing twice.
            status, answer = None, {"text": str(e)}
        if status in (None, 503, 504):
            print("attempt %d: %s; sending the same key again in %.0f s" % (
                attempt, "HTTP %d" % status if status else "no answer", PAUSE))
            if answer.get("text"):
                print("  " + answer["text"])
            time.sleep(PAUSE)
            continue
        print_answer(status, answer)
        if status == 401:
            print("the service wants a token: pass --token", file=sys.stderr)
        return 0 if status == 200 and answer.get("state") == "printed" else 1

    print("the receipt's outcome is still unknown after %d attempts: send key %s again later, never a new key"
          % (ATTEMPTS, key), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
