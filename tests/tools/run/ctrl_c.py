#!/usr/bin/env python3
"""ctrl_c.py SCRIPT BUILD: runs `make run`'s script on a terminal of its own,
waits (bounded) for the editor to run, types Ctrl-C as a user would and
prints what the run wrote, the editor's XDG_RUNTIME_DIR and the exit status."""
import os
import pty
import select
import sys
import time

script, build = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", script, build])

output = b""


def read_for(seconds):
    global output
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                return False
            if not data:
                return False
            output += data
    return True


def editor_of(parent):
    """The pid of the Trellan the run started, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == parent and name == "Trellan":
            return int(entry)
    return None


editor = None
deadline = time.monotonic() + 30
while editor is None and time.monotonic() < deadline:
    read_for(0.1)
    editor = editor_of(pid)
runtime_dir = ""
if editor is not None:
    with open(f"/proc/{editor}/environ", "rb") as f:
        for item in f.read().split(b"\0"):
            if item.startswith(b"XDG_RUNTIME_DIR="):
                runtime_dir = item.split(b"=", 1)[1].decode()
os.write(fd, b"\x03")
while read_for(0.5):
    pass
_, status = os.waitpid(pid, 0)
sys.stdout.write(output.decode(errors="replace"))
print(f"\nEDITOR={'running' if editor else 'not started'}")
print(f"RUNTIME_DIR={runtime_dir}")
print(f"EXIT={os.waitstatus_to_exitcode(status)}")
