#!/usr/bin/env python3
"""Kills the updater with SIGKILL at random moments, again and again, while
the server's files change between runs, and checks after every kill that each
installed file is exactly one of the versions ever published (never torn, never
old and new bytes joined), and after every run that ends by itself that the
installed files are the newest versions and no temporary file is left.

    bench/killtest/kill_runs.py [--runs 200] [--build build] [--random-start N]

Needs nginx and the test build of the updater (NovarollUnderTest)."""

import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

TEMPORARY = re.compile(r"^\..+\.[A-Za-z0-9]{6}$")
FILES = {"Main.exe": "", "data.bin": "sub\\"}  # name -> DIR


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_nginx(root, prefix):
    os.makedirs(os.path.join(prefix, "logs"), exist_ok=True)
    for _ in range(5):
        port = free_port()
        config = os.path.join(prefix, "nginx.conf")
        with open(config, "w") as out:
            out.write(f"""daemon off; master_process off; worker_processes 1;
error_log {prefix}/logs/error.log; pid {prefix}/nginx.pid;
events {{ worker_connections 64; }}
http {{ access_log off; client_body_temp_path {prefix}/body; proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi; uwsgi_temp_path {prefix}/uwsgi; scgi_temp_path {prefix}/scgi;
  default_type application/octet-stream; sendfile on;
  server {{ listen 127.0.0.1:{port}; root {root}; }} }}
""")
        process = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", config])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                return process, port
            except OSError:
                if process.poll() is not None:
                    break
                time.sleep(0.05)
        process.kill()
        process.wait()
    sys.exit("nginx did not start")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def leftovers(program):
    found = []
    for folder in (program, os.path.join(program, "update"), os.path.join(program, "sub")):
        if os.path.isdir(folder):
            found += [os.path.join(folder, n) for n in os.listdir(folder) if TEMPORARY.match(n)]
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--build", default="build")
    parser.add_argument("--random-start", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.random_start)
    updater = os.path.abspath(os.path.join(args.build, "tests/updater/NovarollUnderTest"))
    if not os.access(updater, os.X_OK):
        sys.exit(f"no {updater}: build the tests first")

    work = tempfile.mkdtemp(prefix="novaroll-kill-")
    served = os.path.join(work, "served", "update", "QV_Lodvik")
    program = os.path.join(work, "app")
    os.makedirs(served)
    os.makedirs(program)
    shutil.copy(updater, os.path.join(program, "Novaroll"))
    nginx, port = start_nginx(os.path.join(work, "served"), os.path.join(work, "nginx"))
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", NOVAROLL_TEST_UPDATE_HOST=f"127.0.0.1:{port}")

    published = {name: set() for name in FILES}
    newest = {}
    minute = 0

    def publish():
        # A new version of each file, of another size, with a later datetime.
        nonlocal minute
        minute += 1
        manifest = ""
        for name, folder in FILES.items():
            data = rng.randbytes(rng.randint(2, 12) * 1024 * 1024 + rng.randint(0, 65535))
            path = os.path.join(served, name)
            with open(path + ".new", "wb") as out:
                out.write(data)
            os.replace(path + ".new", path)
            published[name].add(hashlib.sha256(data).hexdigest())
            newest[name] = hashlib.sha256(data).hexdigest()
            stamp = f"2030-01-{1 + minute // 1440:02d} {minute // 60 % 24:02d}:{minute % 60:02d}:00"
            manifest += f"[{name}]\r\nDIR={folder}\r\ndatetime={stamp}\r\n"
        with open(os.path.join(served, "QV_Lodvik.htm"), "w") as out:
            out.write(manifest)
        with open(os.path.join(served, "Date.txt"), "w") as out:
            out.write("2030-01-01")

    def run(kill_after):
        process = subprocess.Popen([os.path.join(program, "Novaroll")], env=env, cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if kill_after is None:
            return process.wait(timeout=120) == 0
        try:
            process.wait(timeout=kill_after)
            return False  # ended before the kill
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
            process.wait()
            return True

    failures = []
    kills = 0
    try:
        publish()
        for attempt in range(args.runs):
            if rng.random() < 0.3:
                publish()
            if run(rng.uniform(0.0, 0.6)):
                kills += 1
            for name, folder in FILES.items():
                installed = os.path.join(program, folder.replace("\\", "/"), name)
                if os.path.exists(installed) and digest(installed) not in published[name]:
                    failures.append(f"run {attempt}: {name} is no published version")
            if attempt % 10 == 9:
                if not run(None):
                    failures.append(f"run {attempt}: the updater failed")
                for name, folder in FILES.items():
                    installed = os.path.join(program, folder.replace("\\", "/"), name)
                    if not os.path.exists(installed) or digest(installed) != newest[name]:
                        failures.append(f"run {attempt}: {name} is not the newest version")
                for path in leftovers(program):
                    failures.append(f"run {attempt}: {path} survived a whole run")
    finally:
        nginx.terminate()
        nginx.wait()
        shutil.rmtree(work, ignore_errors=True)

    print(f"random start {args.random_start}: {args.runs} runs, {kills} killed midway, {len(failures)} faults")
    for failure in failures:
        print("  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
