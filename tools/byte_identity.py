#!/usr/bin/env python3
"""Builds every fixture title with two cartpak binaries and compares what they write.

    tools/byte_identity.py REFERENCE_BUILD NEW_BUILD [WORK_DIR]

The titles: the game-card and NAND titles, a header template file, limited
module parameters, a title certificate (written by NEW_BUILD's
write_fixture_titles), the sample title and the minimal title (from
NEW_BUILD/examples).  Each is run in build mode, -l, -r and -m, with and
without -F -S.  Both binaries run in the same folder on a fresh copy of the
title (file times kept), so the list files' title directory agrees; the list
files' file times are masked all the same.  Exit status 0 when every image,
side file, list file, output and status agrees.
"""
import os
import re
import shutil
import subprocess
import sys

TIME_FIELD = re.compile(rb'^(F,(?:[^,]*,){5}"[^"]*","[^"]*",)[0-9a-f]{8}', re.M)

# (spec file, ROM path the -m run replaces, host file of that size)
MINIMAL_MODIFY = ("minimal.rsf", "/readme.txt", "files/readme.txt")
FIXTURE_MODIFY = ("title.rsf", "/data/levels/level1.dat", "files/data/levels/level1.dat")
SAMPLE_MODIFY = ("sample.rsf", "/data/levels/level1.dat", "files/data/levels/level1.dat")


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                data = f.read()
            if name.endswith(".zlf"):
                data = TIME_FIELD.sub(rb"\1<time>", data)
            files[os.path.relpath(path, folder)] = data
    return files


def run(binary, folder, args, env):
    result = subprocess.run([binary] + args, cwd=folder, env=env, capture_output=True)
    # "-l SPECFILE" prints the list file.
    return (result.returncode, TIME_FIELD.sub(rb"\1<time>", result.stdout), result.stderr)


def runs(spec, modify, flags, defines):
    stem = os.path.splitext(spec)[0]
    dst, src = modify[1], modify[2]
    mode_args = {
        "build": [[*defines, *flags, spec]],
        "-l": [[*defines, *flags, "-l", spec, stem + ".zlf"], [*defines, "-l", spec]],
        "-r": [[*defines, *flags, "-l", spec, stem + ".zlf"], [*flags, "-r", stem + ".zlf"]],
        "-m": [[*defines, *flags, spec], ["-m", stem + ".srl", dst, "replacement.bin"]],
    }
    return mode_args


def compare(ref_bin, new_bin, name, title_src, spec, modify, work, env):
    failures = 0
    defines = []
    if os.path.exists(os.path.join(title_src, "defines.txt")):
        defines = ["-M" + os.path.join(title_src, "defines.txt")]
    size = os.path.getsize(os.path.join(title_src, modify[2]))
    for flags in ([], ["-F", "-S"]):
        for mode, steps in runs(spec, modify, flags, defines).items():
            outcomes = []
            for binary in (ref_bin, new_bin):
                folder = os.path.join(work, "title")
                shutil.rmtree(folder, ignore_errors=True)
                shutil.copytree(title_src, folder, symlinks=True)
                with open(os.path.join(folder, "replacement.bin"), "wb") as f:
                    f.write(bytes((i * 7 + 3) & 0xFF for i in range(size)))
                outputs = [run(binary, folder, args, env) for args in steps]
                outcomes.append((outputs, snapshot(folder)))
            label = "%s %s %s" % (name, mode, " ".join(flags))
            (ref_out, ref_files), (new_out, new_files) = outcomes
            problems = []
            if ref_out != new_out:
                problems.append("outputs or statuses differ: %r / %r" % (ref_out, new_out))
            for file in sorted(set(ref_files) | set(new_files)):
                if ref_files.get(file) != new_files.get(file):
                    problems.append("file differs: " + file)
            if any(out[0] != 0 for out in ref_out):
                problems.append("reference failed: %r" % (ref_out,))
            print(("FAIL " if problems else "ok   ") + label)
            for problem in problems:
                print("     " + problem[:400])
            failures += bool(problems)
    return failures


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    ref, new = (os.path.abspath(p) for p in sys.argv[1:3])
    work = os.path.abspath(sys.argv[3] if len(sys.argv) == 4 else "/tmp/byte_identity")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    titles = os.path.join(work, "titles")
    subprocess.run([os.path.join(new, "tests/write_fixture_titles"), titles], check=True)
    env = {k: v for k, v in os.environ.items()
           if k not in ("TARGET_PLATFORM", "POSIXLY_CORRECT", "CERTIFICATE", "CERT_PRIV_KEY", "CARTPAK_THREADS")}
    cases = [(name, os.path.join(titles, name), FIXTURE_MODIFY[0], FIXTURE_MODIFY)
             for name in ("card", "nand", "template", "ltdparams", "cert")]
    cases.append(("sample", os.path.join(new, "examples/sample/title"), SAMPLE_MODIFY[0], SAMPLE_MODIFY))
    cases.append(("minimal", os.path.join(new, "examples/minimal/title"), MINIMAL_MODIFY[0], MINIMAL_MODIFY))
    failures = 0
    for name, title, spec, modify in cases:
        failures += compare(os.path.join(ref, "bin/cartpak"), os.path.join(new, "bin/cartpak"), name, title, spec,
                            modify, work, env)
    print("%d comparisons differ" % failures if failures else "all identical")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
