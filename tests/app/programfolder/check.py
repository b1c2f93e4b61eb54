#!/usr/bin/env python3
"""The program folder copied elsewhere runs on its own libraries.

Copies the program folder (build/bin) into a new temporary folder, leaving the build
folder as it is, and checks the copy:
  - every ELF file's run path (RUNPATH or RPATH) is the file's own folder ($ORIGIN) and
    nothing else, so no file looks in the build folder or any other fixed place;
  - the loader's list for every dynamic ELF file (ldd) resolves each library of ours (a
    file of the program folder) to the copy, and none to the build folder;
  - started programs (Orvandel's quiet run, the emulator, the PLC tool) load every
    library of ours from the copy, dlopen'ed ones included (the loader's own record,
    LD_DEBUG=libs).
Usage: check.py <program folder> <build folder>. Exit status 0 passed, 1 failed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def run_paths(path):
    out = subprocess.run(["readelf", "-d", "-W", path], capture_output=True, text=True, check=True).stdout
    paths = []
    for m in re.finditer(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[([^\]]*)\]", out):
        paths += m.group(2).split(":")
    return paths, "(NEEDED)" in out


def inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder + os.sep)


def loaded_by(cmd, env, work, name):
    """The files the loader mapped for a run of cmd (LD_DEBUG=libs)."""
    log = os.path.join(work, name + ".ld")
    env = dict(env, LD_DEBUG="libs", LD_DEBUG_OUTPUT=log)
    subprocess.run(cmd, env=env, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    files = set()
    for entry in os.listdir(work):
        if entry.startswith(name + ".ld."):
            with open(os.path.join(work, entry), errors="replace") as f:
                for line in f:
                    m = re.search(r"calling init: (\S+)", line)
                    if m:
                        files.add(m.group(1))
    return files


def main():
    program_folder, build_folder = (os.path.realpath(a) for a in sys.argv[1:3])
    failures = []
    work = tempfile.mkdtemp(prefix="vaskora-programfolder-")
    try:
        copy = os.path.join(work, "Orvandel")
        # cp -a keeps the servers' hard links as hard links (over a hundred names of a
        # few images) and the links as links.
        subprocess.run(["cp", "-a", "--reflink=auto", program_folder, copy], check=True)
        ours = set(os.listdir(copy))

        elf_files, seen = [], set()
        for name in sorted(ours):
            path = os.path.join(copy, name)
            if os.path.islink(path) or not os.path.isfile(path) or not is_elf(path):
                continue
            st = os.stat(path)
            if (st.st_dev, st.st_ino) in seen:
                continue
            seen.add((st.st_dev, st.st_ino))
            elf_files.append(path)
        if not any(os.path.basename(p) == "Orvandel" for p in elf_files):
            failures.append("no Orvandel in the program folder")

        dynamic = []
        for path in elf_files:
            paths, needs = run_paths(path)
            wrong = [p for p in paths if p not in ("$ORIGIN", "${ORIGIN}")]
            if wrong:
                failures.append(f"{os.path.basename(path)}: run path {':'.join(paths)}")
            if needs:
                dynamic.append(path)
        print(f"programfolder: {len(elf_files)} ELF files, {len(dynamic)} with libraries")

        env = {k: v for k, v in os.environ.items() if not k.startswith("LD_") and k != "VASKORA_PROGRAM_DIR"}
        for path in dynamic:
            out = subprocess.run(["ldd", path], env=env, capture_output=True, text=True).stdout
            for m in re.finditer(r"^\s*(\S+) => (.*?)(?: \(0x[0-9a-f]+\))?$", out, re.M):
                lib, where = m.group(1), m.group(2).strip()
                if where == "not found":
                    if lib in ours:
                        failures.append(f"{os.path.basename(path)}: {lib} not found")
                    continue
                if inside(where, build_folder) or (lib in ours and not inside(where, copy)):
                    failures.append(f"{os.path.basename(path)}: {lib} from {where}")

        # Started programs: the libraries they link and those they load by name at start.
        config = os.path.join(work, "config")
        runtime = os.path.join(work, "run")
        os.makedirs(config)
        os.makedirs(runtime, mode=0o700)
        env = dict(env, VASKORA_CONFIG_DIR=config, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        batch = os.path.join(work, "empty.prt")
        open(batch, "w").close()
        runs = {
            "orvandel": [os.path.join(copy, "Orvandel"), "/quiet", "/language=english", batch],
            "emulator": [os.path.join(copy, "emulator"), "--help"],
        }
        if "plctool" in ours:
            runs["plctool"] = [os.path.join(copy, "plctool"), "--help"]
        for name, cmd in runs.items():
            files = loaded_by(cmd, env, work, name)
            if not files:
                failures.append(f"{name}: the loader recorded no library")
            for f in sorted(files):
                if inside(f, build_folder) or (os.path.basename(f) in ours and not inside(f, copy)):
                    failures.append(f"{name}: loaded {f}")
            print(f"programfolder: {name} loaded {len(files)} files, "
                  f"{sum(1 for f in files if inside(f, copy))} of them from the copy")
        mine = [f for f in loaded_by(runs["orvandel"], env, work, "orvandel-again") if inside(f, copy)]
        for lib in ("kavorm.so", "libVyTrend.so"):
            if not any(os.path.basename(f) == lib for f in mine):
                failures.append(f"Orvandel: {lib} not loaded from the copy")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("programfolder: FAILED: " + f)
    if not failures:
        print("programfolder: passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
