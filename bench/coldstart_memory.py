#!/usr/bin/python3
"""Where the cold start's memory goes: the process tree's page frames counted
once (as coldstart.py counts them), by the file each is mapped from, for
Korvani and for the two-view bare window, and the difference.

usage: coldstart_memory.py BUILD_DIR [--top N]
Run it as root under an X server of its own, as coldstart.py:
  xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/python3 bench/coldstart_memory.py build
"""
import argparse
import array
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coldstart  # noqa: E402  (beside this file)


def frames_by_file(root):
    """Counter of (mapping name) -> page frames, each frame counted once over
    the tree, for the first mapping met that holds it."""
    owner = {}
    for pid in coldstart.descendants(root):
        try:
            spans, span, name = [], None, None
            with open("/proc/%d/smaps" % pid) as f:
                for line in f:
                    field = line.split(None, 5)
                    if field[0] == "Rss:":
                        if int(field[1]) > 0:
                            spans.append((span, name))
                    elif not field[0].endswith(":"):
                        start, end = field[0].split("-")
                        span = (int(start, 16), int(end, 16))
                        name = field[5].strip() if len(field) > 5 else "[anon]"
                        if name.startswith("/dev/shm/"):
                            name = "/dev/shm"
            with open("/proc/%d/pagemap" % pid, "rb", buffering=0) as pagemap:
                for (start, end), name in spans:
                    for piece in range(start, end, 1 << 30):
                        count = (min(end, piece + (1 << 30)) - piece) // coldstart.PAGE
                        entries = array.array("Q")
                        entries.frombytes(os.pread(pagemap.fileno(), count * 8, piece // coldstart.PAGE * 8))
                        for entry in entries:
                            if entry & coldstart.PRESENT:
                                owner.setdefault(entry & coldstart.FRAME, name)
        except OSError:
            pass  # it ended meanwhile
    owner.pop(0, None)
    return collections.Counter(owner.values())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--top", type=int, default=30)
    args = parser.parse_args()
    taken = {}
    measure_alone = coldstart.alone_kib

    def alone_and_by_file(root):
        taken["last"] = frames_by_file(root)
        return measure_alone(root)

    coldstart.alone_kib = alone_and_by_file
    screen = coldstart.Screen()
    korvani = [os.path.join(args.build, "korvani"), coldstart.ALBUM]
    coldstart.measure(screen, korvani, args.build)  # warms the disk cache
    player = coldstart.measure(screen, korvani, args.build)[4]
    mine = taken["last"]
    if player.startswith("/"):
        player = "http://www.videosite.example" + player
    coldstart.measure(screen, [os.path.join(args.build, "korvani-bare-window"), player, coldstart.ADVERT], args.build)
    bare = taken["last"]
    mib = coldstart.PAGE / (1 << 20)
    print("the tree alone: Korvani %.1f MiB, bare window (two views) %.1f MiB" %
          (sum(mine.values()) * mib, sum(bare.values()) * mib))
    print("%9s %9s %9s  mapped from" % ("Korvani", "bare", "more"))
    names = sorted(set(mine) | set(bare), key=lambda n: -abs(mine[n] - bare[n]))
    for name in names[:args.top]:
        print("%9.2f %9.2f %+9.2f  %s" % (mine[name] * mib, bare[name] * mib, (mine[name] - bare[name]) * mib, name))


if __name__ == "__main__":
    main()
