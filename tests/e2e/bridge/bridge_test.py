"""The page-call routes in the real window: with the bridge extension beside
the program, and with its folder refused (changeable by others, a link in it,
a writable folder above it), when pages fall back to the isolated-world
bridge. Each run checks that a page receives exactly what its commands
answer (JSON, bytes, errors, inline and in shared memory), that an answer
for a document that is gone never reaches the next one, and that frames
get no bridge. Usage: bridge_test.py APP PAGES_DIR"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "framework"))
from xsession import XSession, wait_for  # noqa: E402

APP, PAGES = sys.argv[1:3]
EXTENSION = "velko_bridge_extension.so"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


class Server(http.server.ThreadingHTTPServer):
    def __init__(self):
        self.reports = {}
        super().__init__(("127.0.0.1", 0), Handler)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        try:
            report = json.loads(body)
            self.server.reports[report["k"]] = report["v"]
        except (ValueError, KeyError):
            pass
        self.reply(b"ok", "text/plain")

    def do_GET(self):
        name = self.path.lstrip("/")
        if name not in ("a.html", "b.html", "frame.html"):
            self.send_error(404)
            return
        with open(os.path.join(PAGES, name), "rb") as f:
            body = f.read()
        port = self.server.server_address[1]
        body = body.replace(b"FRAME_CROSS", f"http://localhost:{port}/frame.html".encode())
        self.reply(body, "text/html; charset=utf-8")

    def reply(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def extension_loaded(pid):
    """Whether a web process below `pid` has the extension mapped."""
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    for child in out:
        try:
            with open(f"/proc/{child}/maps") as f:
                if EXTENSION in f.read():
                    return True
        except OSError:
            pass
        if extension_loaded(child):
            return True
    return False


def layout(kind, work):
    """The program's folder for one run: the built one, or a copy whose
    extension folder is refused for `kind`."""
    if kind == "built":
        return APP
    base = os.path.join(work, kind)
    program = os.path.join(base, "program")
    os.makedirs(program)
    os.chmod(base, 0o700)
    exe = os.path.join(program, os.path.basename(APP))
    shutil.copy2(APP, exe)
    folder = os.path.join(program, "web-extension")
    os.makedirs(folder)
    shutil.copy2(os.path.join(os.path.dirname(APP), "web-extension", EXTENSION), folder)
    os.chmod(folder, 0o755)
    if kind == "group-writable folder":
        os.chmod(folder, 0o775)
    elif kind == "link in the folder":
        os.symlink(os.path.join(folder, EXTENSION), os.path.join(folder, "other.so"))
    elif kind == "writable folder above":
        os.chmod(program, 0o777)
    return exe


EXPECTED = {
    "race": '{"ms":3000,"from":"b"}', "bridge_property": "undefined", "caller_is_href": "true", "echo": "true",
    **{f"text {n}": "true" for n in (0, 10, 65535, 65536, 300000)},
    **{f"bytes {n}": "true" for n in (0, 1, 256, 65535, 65536, 1000000)},
    **{f"records {n}{p}": "true" for n in (0, 3, 70000) for p in ("", " proto")}, "records_own_keys": "true",
    "fail 0": "true", "fail 100000": "true", "bad_json": "true", "concurrent": "true",
}


def run(kind, x, server, work):
    server.reports.clear()
    port = server.server_address[1]
    exe = layout(kind, work)
    log_path = os.path.join(work, kind.replace(" ", "_") + ".log")
    with open(log_path, "w") as log:
        app = subprocess.Popen([exe], env=dict(x.env, VELKO_E2E_URL=f"http://127.0.0.1:{port}/a.html"),
                               stdout=log, stderr=log)
    try:
        wait_for(lambda: "done" in server.reports or app.poll() is not None, 90)
        loaded = extension_loaded(app.pid)
    finally:
        app.kill()
        app.wait()
    with open(log_path) as f:
        log_text = f.read()
    reports = dict(server.reports)
    print(f"-- {kind}: {json.dumps(reports, ensure_ascii=False)}", flush=True)
    check("done" in reports and "error" not in reports, f"{kind}: the page finished ({reports.get('error')})")
    for key, want in EXPECTED.items():
        check(reports.get(key) == want, f"{kind}: {key} (got {reports.get(key)!r})")
    frames = {k: v for k, v in reports.items() if k.startswith("frame_")}
    for origin in (f"http://localhost:{port}", f"http://127.0.0.1:{port}"):
        for key, want in (("frame_bridge_property", "undefined"), ("frame_page_api", "undefined"),
                          ("frame_answered", "false")):
            check(frames.get(f"{key} {origin}") == want, f"{kind}: {key} in the frame of {origin}")
    refused = "bridge extension not loaded" in log_text
    if kind == "built":
        check(loaded and not refused, f"{kind}: the web process loaded the extension")
    else:
        check(not loaded and refused, f"{kind}: the extension was refused ({log_text.strip()[:200]})")


def main():
    server = Server()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = tempfile.mkdtemp(prefix="velko-bridge-e2e-")
    try:
        # openbox keeps a client connected, so Xvfb does not reset between runs.
        with XSession(window_manager=True) as x:
            for kind in ("built", "group-writable folder", "link in the folder", "writable folder above"):
                run(kind, x, server, work)
    finally:
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
