#!/usr/bin/python3
"""Runs a web-till example against a live service and judges it by the paper.

    check_web_till.py PAPER PATTERN -- EXAMPLE ARGS...

Runs EXAMPLE twice with the same document (so the same key). The first run
must end with status 0 and print a line matching PATTERN (the path it had to
take: following a task, sending the key again after a 504) and "state
printed"; the second must end with status 0 and say the receipt was printed
before. Then the software printer's paper roll (PAPER) must hold exactly one
fiscal receipt, with the document's total.
"""
import re
import subprocess
import sys
import time


def run(command):
    done = subprocess.run(command, capture_output=True, text=True, timeout=240)
    print("$ %s\n%s%s(status %d)" % (" ".join(command), done.stdout, done.stderr, done.returncode))
    return done.returncode, done.stdout


def main(argv):
    split = argv.index("--")
    paper, pattern = argv[:split]
    example = argv[split + 1:]
    failures = []

    status, output = run(example)
    if status != 0:
        failures.append("the first run ended with status %d" % status)
    if not re.search(pattern, output, re.MULTILINE):
        failures.append("the first run did not take the path /%s/" % pattern)
    if not re.search(r"state printed$", output, re.MULTILINE):
        failures.append("the first run did not answer printed")

    status, output = run(example)
    if status != 0 or "printed before: not printed again" not in output:
        failures.append("the same key sent again was not answered as printed before")

    # The printer writes its paper roll as it prints; the receipt's last
    # lines may follow the answer by a moment.
    roll = ""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        with open(paper, encoding="utf-8") as f:
            roll = f.read()
        if re.search(r"^ +FISCAL RECEIPT$", roll, re.MULTILINE):
            break
        time.sleep(0.05)
    receipts = len(re.findall(r"FISCAL RECEIPT", roll))
    if receipts != 1:
        failures.append("the paper roll holds %d fiscal receipts, not 1" % receipts)
    if not re.search(r"^TOTAL +8\.62$", roll, re.MULTILINE):
        failures.append("the paper roll lacks the receipt's total 8.62")

    for failure in failures:
        print("FAIL " + failure)
    if failures:
        print("--- the paper roll ---\n" + roll)
        return 1
    print("ok   printed once, answered as printed before when sent again")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
