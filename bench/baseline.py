#!/usr/bin/env python3
"""The same extraction as Korvani's load, written the way a typical scraper
does it: decode the GBK bytes, then re.finditer with DOTALL for each pattern.

usage: baseline.py PAGE_FILE REPEATS PATTERN [PATTERN ...]
Prints one line of JSON: median milliseconds of each step and the rows found.
"""
import json
import re
import statistics
import sys
import time


def main():
    path, repeats, patterns = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    with open(path, "rb") as f:
        data = f.read()
    compiled = [re.compile(p, re.DOTALL) for p in patterns]
    decode_ms, scan_ms, total_ms = [], [[] for _ in compiled], []
    rows = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        text = data.decode("gbk", errors="replace")
        t1 = time.perf_counter()
        rows = []
        for i, rx in enumerate(compiled):
            s0 = time.perf_counter()
            rows.extend((m.group(2), m.group(3), m.group(1)) for m in rx.finditer(text))
            scan_ms[i].append((time.perf_counter() - s0) * 1000)
        t2 = time.perf_counter()
        decode_ms.append((t1 - t0) * 1000)
        total_ms.append((t2 - t0) * 1000)
    print(json.dumps({
        "decode_ms": statistics.median(decode_ms),
        "scan_ms": [statistics.median(s) for s in scan_ms],
        "total_ms": statistics.median(total_ms),
        "rows": len(rows),
    }))


if __name__ == "__main__":
    main()
