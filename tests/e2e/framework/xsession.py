"""The e2e scripts' shared helpers: an X display for window tests (Xvfb on a
free display (-displayfd), an optional openbox, small xdotool helpers), the
checks a script counts, the page reports it reads, and stopping what it
started. Everything started is stopped."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time


# The failed checks of this run; a script ends non-zero when any failed.
failures = []


def check(condition, what):
    """Prints one check's outcome and counts a failure."""
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def reports(path):
    """The values a test page reported, one JSON object {key, value} a line;
    the last value of each key wins. Nothing yet: empty."""
    values = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                entry = json.loads(line)
                values[entry["key"]] = entry["value"]
    except FileNotFoundError:
        pass
    return values


def stop(proc, grace=10):
    """Ends a process: terminate, then kill after `grace` seconds; reaped."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def wait_for(predicate, timeout, interval=0.1):
    """Polls `predicate` until it answers a true value or `timeout` passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class XSession:
    def __init__(self, window_manager=True, size="1920x1200x24"):
        self.procs = []
        self.home = tempfile.mkdtemp(prefix="velko-e2e-")
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not report a display")
        self.display = ":" + number
        self.env = self._environment()
        if window_manager:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            if not wait_for(self._wm_running, 20):
                self.close()
                raise RuntimeError("openbox did not start")

    def _environment(self):
        env = dict(os.environ)
        runtime = os.path.join(self.home, "runtime")
        for sub in ("data", "cache", "config", "runtime"):
            os.makedirs(os.path.join(self.home, sub), mode=0o700, exist_ok=True)
        env.update({
            "DISPLAY": self.display, "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_RUNTIME_DIR": runtime,
            "GSETTINGS_BACKEND": "memory", "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
        })
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def _wm_running(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    def run(self, args, check=True, timeout=30):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args} failed: {result.stderr.strip()}")
        return result.stdout

    def find_window(self, title, timeout=60):
        def search():
            out = self.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"], check=False)
            ids = out.split()
            return ids[0] if ids else None
        return wait_for(search, timeout, 0.25)

    def geometry(self, window):
        out = self.run(["xdotool", "getwindowgeometry", window], check=False)
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run(["import", "-window", "root", path])

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        self.procs = []
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
