#!/usr/bin/python3
"""Seconds from SIGTERM to the exit of qv_mechanics minimising a water box (6,000 waters and one
H2, 18,002 atoms), the signal sent at several moments of the run: during the set-up (pair lists,
typing) and during the minimisation. Prints each latency and the exit status (14 expected)."""
import argparse
import os
import signal
import subprocess
import tempfile
import time


def deck(side=(20, 20, 15)):
    atoms, bonds, n = [], [], 0
    for i in range(side[0]):
        for j in range(side[1]):
            for k in range(side[2]):
                x, y, z = 3.1 * i, 3.1 * j, 3.1 * k
                atoms += [f"O {x:.3f} {y:.3f} {z:.3f}", f"H {x + 0.96:.3f} {y:.3f} {z:.3f}",
                          f"H {x - 0.24:.3f} {y + 0.93:.3f} {z:.3f}"]
                bonds += [f"{n + 1} {n + 2} 1", f"{n + 1} {n + 3} 1"]
                n += 3
    atoms += ["H -5.0 -5.0 -5.0", "H -5.74 -5.0 -5.0"]
    bonds.append(f"{n + 1} {n + 2} 1")
    return "MMFF94 OPT\nwater box\n0 1\n" + "\n".join(atoms) + "\nEND\nBONDS\n" + "\n".join(bonds) + "\nEND\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--after", default="0.5,1,2,4,8", help="seconds after the start to send SIGTERM")
    args = ap.parse_args()
    arch = subprocess.run([os.path.join(args.build, "root/SharedSupport/qv_arch")], capture_output=True,
                          text=True).stdout.strip()
    program = os.path.abspath(os.path.join(args.build, "root/SharedSupport", arch, "qv_mechanics"))
    text = deck()
    for after in (float(a) for a in args.after.split(",")):
        with tempfile.TemporaryDirectory() as home:
            job = os.path.join(home, "box.qmol_Fld")
            os.mkdir(job)
            with open(os.path.join(job, "input"), "w") as f:
                f.write(text)
            env = {"HOME": home, "QUORVEL_PREFS_DIR": home + "/prefs", "XDG_CONFIG_HOME": home + "/config",
                   "PATH": "/usr/bin:/bin"}
            p = subprocess.Popen([program, os.path.join(job, "input")], cwd=job, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(after)
            if p.poll() is not None:
                print(f"signal at {after:5.2f} s: the run had ended (status {p.returncode})")
                continue
            sent = time.monotonic()
            p.send_signal(signal.SIGTERM)
            status = p.wait()
            print(f"signal at {after:5.2f} s: exit {time.monotonic() - sent:6.3f} s later, status {status}")


if __name__ == "__main__":
    main()
