#!/usr/bin/env python3
"""Damage torture for tvx: seeded damage over real images, every command run
under the sanitizer build, the image hashed before and after.

  torture.py --tvx build-fuzz/bin/tvx --seconds 60 [--seed N] [--work DIR]

The images come from the fixture scripts the tests use (FAT12, FAT16, FAT32
behind an MBR, NTFS). Each round takes one of them, applies one kind of damage
(bit flips, zeroed runs, FAT loops, absurd boot-sector fields, truncation,
sectors copied over others), then runs scan --save, ls and info on each file
system found, view of each structure and recover. Before the rounds, the named
hostile cases of scripts/torture_hostile.py run once: the Source named through
--driver lines and temporary-file names, NTFS damage that makes output grow or
lie, and carving amplifiers (the Destination bounded by the data present, the
scan time linear, a recovery counting only files it wrote). A finding is a sanitizer
report, a crash, a hang, an internal error or a changed image; each is kept
under WORK/findings with the command that showed it, to become a regression
fixture. Exit status 1 when anything was found.
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

from torture_hostile import recovered_count, run_hostile, written_files

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
COMPONENTS = ["partition-table", "boot", "boot-backup", "fat", "fat-mirror", "root", "ntfs"]
ALLOWED_STATUS = {0, 1, 3}
COMMAND_SECONDS = 120


def sh(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def build_images(work):
    """The pristine images, made once per work folder."""
    images = {}
    for kind in ("fat12", "fat16"):
        d = os.path.join(work, "src-" + kind)
        img = os.path.join(d, "volume.img")
        if not os.path.exists(img):
            os.makedirs(d, exist_ok=True)
            sh(["sh", os.path.join(FIXTURES, "make_fat_tree.sh"), d, kind])
        images[kind] = img
    d = os.path.join(work, "src-fat32disk")
    img = os.path.join(d, "disk.img")
    if not os.path.exists(img):
        os.makedirs(d, exist_ok=True)
        sh(["sh", os.path.join(FIXTURES, "make_fat_disk.sh"), d, "fat32"])
    images["fat32disk"] = img
    d = os.path.join(work, "src-ntfs")
    img = os.path.join(d, "tree.img")
    if not os.path.exists(img):
        os.makedirs(d, exist_ok=True)
        sh(["bash", os.path.join(FIXTURES, "make_ntfs_tree.sh"), d])
    images["ntfs"] = img
    return images


# --- damage: each takes the image bytes and a seeded generator -------------

def structures_end(data):
    # Most structures sit in the first few MiB; damage there finds more.
    return min(len(data), 4 << 20)


def bit_flips(data, rng):
    for _ in range(rng.randint(1, 200)):
        at = rng.randrange(structures_end(data))
        data[at] ^= 1 << rng.randrange(8)
    return "bit flips"


def zeroed_run(data, rng):
    sectors = structures_end(data) // 512
    start = rng.randrange(sectors)
    count = rng.choice([1, 2, 8, 32, 128])
    data[start * 512:(start + count) * 512] = bytes(min(count * 512, len(data) - start * 512))
    return "zeroed %d sectors at %d" % (count, start)


def fat_loop(data, rng):
    # Entries of a FAT16 table point at themselves or backwards; on FAT12 and
    # FAT32 the same bytes still make nonsense chains, which is the point.
    boot = volume_boot(data)
    reserved = int.from_bytes(data[boot + 14:boot + 16], "little") or 1
    fat = boot + reserved * 512
    for _ in range(rng.randint(1, 20)):
        entry = rng.randrange(2, 2000)
        target = rng.choice([entry, max(2, entry - rng.randrange(1, 50)), 2])
        at = fat + entry * 2
        if at + 2 <= len(data):
            data[at:at + 2] = target.to_bytes(2, "little")
    return "FAT loops"


def absurd_fields(data, rng):
    boot = volume_boot(data)
    for _ in range(rng.randint(1, 4)):
        offset = rng.choice([11, 13, 14, 16, 17, 19, 21, 22, 24, 28, 32, 36, 40, 44, 48, 64, 72])
        width = rng.choice([1, 2, 4, 8])
        value = rng.choice([0, 1, 0xFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, rng.getrandbits(64)])
        at = boot + offset
        data[at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
    return "absurd boot-sector fields"


def truncation(data, rng):
    cut = rng.randrange(1, len(data))
    del data[cut:]
    return "truncated to %d bytes" % cut


def copied_sectors(data, rng):
    sectors = structures_end(data) // 512
    for _ in range(rng.randint(1, 10)):
        a, b = rng.randrange(sectors), rng.randrange(sectors)
        data[b * 512:(b + 1) * 512] = data[a * 512:(a + 1) * 512]
    return "sectors copied over others"


DAMAGE = [bit_flips, zeroed_run, fat_loop, absurd_fields, truncation, copied_sectors]


def volume_boot(data):
    """Byte offset of the first volume: behind the MBR's first entry, or 0."""
    if len(data) >= 512 and data[510:512] == b"\x55\xaa" and data[0x1C2] not in (0, 0xEE):
        start = int.from_bytes(data[0x1C6:0x1CA], "little")
        if 0 < start * 512 < len(data):
            return start * 512
    return 0


# --- running tvx -----------------------------------------------------------

COMMANDS_RUN = [0]


class Round:
    def __init__(self, tvx, work, name, image, seed, what, findings):
        self.tvx, self.work, self.name, self.image = tvx, work, name, image
        self.seed, self.what, self.findings = seed, what, findings
        self.status, self.err = None, ""

    def run(self, args, allowed=ALLOWED_STATUS):
        env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC",
                   ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86",
                   UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87")
        command = [self.tvx, "--quiet", "--yes"] + args
        COMMANDS_RUN[0] += 1
        try:
            done = subprocess.run(command, cwd=self.work, env=env, capture_output=True, timeout=COMMAND_SECONDS)
        except subprocess.TimeoutExpired:
            self.report(command, "hang: no end after %d s" % COMMAND_SECONDS, "")
            self.status = None
            return None
        self.status = done.returncode
        err = done.stderr.decode("utf-8", "replace")
        self.err = err
        if "Sanitizer" in err or "runtime error:" in err:
            self.report(command, "sanitizer report", err)
        elif done.returncode not in allowed:
            self.report(command, "exit status %d" % done.returncode, err)
        elif "internal error" in err:
            self.report(command, "internal error", err)
        return done.stdout.decode("utf-8", "replace")

    def report(self, command, why, err):
        folder = os.path.join(self.findings, "%d-%s" % (self.seed, self.name))
        os.makedirs(folder, exist_ok=True)
        if not os.path.exists(os.path.join(folder, "image.img")):
            shutil.copyfile(self.image, os.path.join(folder, "image.img"))
        with open(os.path.join(folder, "finding.txt"), "a") as f:
            f.write("damage: %s\ncommand: %s\n%s\n%s\n\n" % (self.what, " ".join(command), why, err[-4000:]))
        print("torture: FINDING seed %d %s (%s): %s" % (self.seed, self.name, self.what, why), file=sys.stderr)


def file_systems(scan_out):
    return [int(m.group(1)) for m in re.finditer(r"^(\d+)\s+\S", scan_out, re.M)]


def first_entry(ls_out):
    for line in ls_out.splitlines():
        m = re.match(r"^(\S[^\t]*?)\s{2,}\d", line)
        if m and not line.startswith("Directory of"):
            return m.group(1)
    return None


def copying_commands(r, rng, image, data, round_dir):
    """clone, save-raw and restore-raw must copy exactly what they say, and
    raid-detect must end with a sentence over members cut from the damage."""
    def path(name):
        return os.path.join(round_dir, name)

    def read(name):
        with open(path(name), "rb") as f:
            return f.read()

    r.run(["clone", image, "clone.img"])
    if r.status == 0:
        whole = len(data) // 512 * 512
        if read("clone.img")[:whole] != bytes(data[:whole]):
            r.report(["clone", image, "clone.img"], "the clone differs from the image", "")
    offset = rng.randrange(0, max(1, len(data)))
    size = rng.randrange(1, 1 << 20)
    r.run(["save-raw", image, "raw.bin", "--offset", str(offset), "--size", str(size)])
    if r.status == 0:
        if read("raw.bin") != bytes(data[offset:offset + size]):
            r.report(["save-raw", image, "raw.bin", "--offset", str(offset), "--size", str(size)],
                     "the saved range differs from the image", "")
        with open(path("scratch.img"), "wb") as f:
            f.write(bytes(len(data)))
        r.run(["restore-raw", "raw.bin", path("scratch.img"), "--offset", str(offset)])
        if r.status == 0:
            restored = read("scratch.img")
            piece = read("raw.bin")
            if len(restored) != len(data) or restored[offset:offset + len(piece)] != piece:
                r.report(["restore-raw", "raw.bin", "scratch.img", "--offset", str(offset)],
                         "the restored range is not where it belongs", "")
    half = len(data) // 2
    for i, part in enumerate((data[:half], data[half:])):
        with open(path("member%d.img" % i), "wb") as f:
            f.write(part)
    r.run(["raid-detect", path("member0.img"), path("member1.img")])


def counted_as_written(r, out, folder):
    """Every file a recovery counts exists on the Destination."""
    counted = recovered_count(r.err) if r.status is not None else None
    lines = out.splitlines()
    report = os.path.join(os.path.dirname(folder), lines[1]) if len(lines) > 1 else ""
    if counted is not None and os.path.isdir(folder) and counted > written_files(folder, report):
        r.report(["recover", "--to", folder], "%d files counted, %d written" % (counted, written_files(folder, report)),
                 r.err)


def torture_round(tvx, work, images, name, seed, findings):
    rng = random.Random(seed)
    damage = rng.choice(DAMAGE)
    data = bytearray(open(images[name], "rb").read())
    what = damage(data, rng)
    if not data:
        data = bytearray(512)
    round_dir = tempfile.mkdtemp(prefix="round-", dir=work)
    try:
        image = os.path.join(round_dir, "damaged.img")
        with open(image, "wb") as f:
            f.write(data)
        before = hashlib.sha256(data).hexdigest()
        r = Round(tvx, round_dir, name, image, seed, what, findings)
        scan = r.run(["scan", image, "--save", "scan.bin"]) or ""
        loaded = ["--load", "scan.bin"] if os.path.exists(os.path.join(round_dir, "scan.bin")) else []
        for fs in file_systems(scan)[:3]:
            ls = r.run(["ls", image] + loaded + ["--fs", str(fs)]) or ""
            entry = first_entry(ls)
            if entry:
                r.run(["info", image] + loaded + ["--fs", str(fs), entry])
            for component in COMPONENTS:
                r.run(["view", image] + loaded + ["--fs", str(fs), "--component", component])
            recovered = r.run(["recover", image] + loaded + ["--fs", str(fs), "--to", "out%d" % fs]) or ""
            counted_as_written(r, recovered, os.path.join(round_dir, "out%d" % fs))
        copying_commands(r, rng, image, data, round_dir)
        if hashlib.sha256(open(image, "rb").read()).hexdigest() != before:
            r.report(["(all of the round)"], "the image changed", "")
    finally:
        shutil.rmtree(round_dir, ignore_errors=True)
    return name, what


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tvx", required=True)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", default=os.path.join("build-fuzz", "torture"))
    a = parser.parse_args()
    os.makedirs(a.work, exist_ok=True)
    work = os.path.abspath(a.work)
    tvx = os.path.abspath(a.tvx)
    findings = os.path.join(work, "findings")
    shutil.rmtree(findings, ignore_errors=True)
    images = build_images(work)
    run_hostile(lambda folder, name: Round(tvx, folder, "hostile-" + name, images["ntfs"], 0, name, findings),
                work, images)
    end = time.monotonic() + a.seconds
    rounds = 0
    seed = a.seed
    # Every image at least once, then as many rounds as the time allows.
    while rounds < len(images) or time.monotonic() < end:
        names = sorted(images)
        torture_round(tvx, work, images, names[rounds % len(names)], seed, findings)
        rounds += 1
        seed += 1
    found = os.path.isdir(findings) and os.listdir(findings)
    print("torture: %d rounds (%d runs of tvx) from seed %d, %s" % (rounds, COMMANDS_RUN[0], a.seed,
          "findings in " + findings if found else "no finding"), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
