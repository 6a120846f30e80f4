"""WebKitWebDriver drives the window of an automation build: the session
gets the view on the built-in page and page calls still work in it.
Usage: automation_test.py APP PAGES_DIR"""
import json
import socket
import subprocess
import sys
import urllib.error
import urllib.request

from xsession import XSession, check, failures, wait_for

APP, PAGES = sys.argv[1:3]
def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(method, url, body=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=120) as resp:
            return json.loads(resp.read())
    except urllib.error.HTTPError as e:
        return json.loads(e.read())
    except (urllib.error.URLError, ConnectionError):
        return None


def main():
    with XSession(window_manager=False) as x:
        port = free_port()
        base = f"http://127.0.0.1:{port}"
        env = dict(x.env, VELKO_E2E_PAGES=PAGES, VELKO_E2E_REPORT=x.home + "/report.txt")
        driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            check(wait_for(lambda: request("GET", base + "/status") is not None, 20), "the driver is up")
            caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": APP, "args": []}}}}
            session = (request("POST", base + "/session", caps) or {}).get("value", {})
            sid = session.get("sessionId")
            check(sid is not None, f"a session starts ({session})")
            if sid:
                at = f"{base}/session/{sid}"
                check(request("GET", at + "/url")["value"] == "app://localhost/index.html", "the view shows the app page")
                script = {"script": "return document.getElementById('status').textContent", "args": []}
                check(wait_for(lambda: request("POST", at + "/execute/sync", script)["value"] == "done", 30),
                      "the page's calls went through in the driven view")
                echo = {"script": "const done = arguments[0];"
                                  "window.__testInvoke('echo', {v: 'driven'}).then((r) => done(r.v), (e) => done('err ' + e));",
                        "args": []}
                check(request("POST", at + "/execute/async", echo)["value"] == "driven", "a page call from the driver")
                request("DELETE", at)
        finally:
            driver.terminate()
            try:
                driver.wait(20)
            except subprocess.TimeoutExpired:
                driver.kill()
                driver.wait()
            # The driver ends the program it started; make sure of it.
            left = subprocess.run(["pgrep", "-f", "^" + APP + "$"], capture_output=True, text=True).stdout.split()
            for pid in left:
                subprocess.run(["kill", "-9", pid])
            check(not left, f"the driven program ended with the session (left: {left})")
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
