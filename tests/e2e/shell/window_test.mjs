// The desktop program in a real window under Xvfb (with openbox, so windows
// close as a user closes them). One scenario per run:
//
//   node window_test.mjs <scenario> --desktop <velko_desktop> --probe <probe app>
//        --launcher <fixture launcher.mjs> --artifacts <folder>
//
//   startup-page        no service: the start-up page with its spinner and texts
//   navigates           the real app/ layout with the demo sidecar: navigated to
//                       the service's root page
//   close-ends-service  a service the program started ends when the window closes
//   node-missing        the page shows the start failure (DOM read by the probe)
//   hook-literal        a message with markup, quotes and line breaks shown as text
//   cjk-glyphs          the start-up page's Chinese text is drawn with real glyphs
//                       (and, with only a Latin font, the check sees the boxes)
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const scenario = args[0];
const option = (name) => {
  const i = args.indexOf(`--${name}`);
  return i < 0 ? undefined : args[i + 1];
};
const artifacts = option('artifacts') ?? os.tmpdir();
fs.mkdirSync(artifacts, { recursive: true });

const TITLE = 'Tessaly · Marrowin';
const IDENTIFIER = 'com.brackenfol.velko.workbench';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const cleanups = [];

async function waitFor(what, probe, limitMs, stepMs = 100) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(stepMs);
  }
}

// Every port of the service range must be free, or outcomes mean nothing.
async function assertServicePortsFree() {
  for (let port = 18787; port <= 18886; ++port) {
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
    if (!free) {
      throw new Error(`port ${port} of the service range is held by another program; free 18787-18886 ` +
                      '(and run under flock /tmp/velko-ports.lock)');
    }
  }
}

function tempFolder() {
  // Inside the build folder: the program is hard-linked, not copied.
  const base = path.join(artifacts, 'run');
  fs.mkdirSync(base, { recursive: true });
  const folder = fs.mkdtempSync(path.join(base, `${scenario}-`));
  cleanups.push(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

async function startDisplay(home) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  cleanups.push(() => xvfb.kill('SIGTERM'));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'share'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    GSETTINGS_BACKEND: 'memory',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
  };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  cleanups.push(() => wm.kill('SIGTERM'));
  await sleep(300);
  return env;
}

const xdotool = (env, ...a) => execFileSync('xdotool', a, { env, encoding: 'utf8' }).trim();

function findWindow(env) {
  try {
    return xdotool(env, 'search', '--onlyvisible', '--name', `^${TITLE}$`).split('\n')[0] || null;
  } catch {
    return null;  // xdotool answers 1 when nothing matches
  }
}

function launch(program, env) {
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (c) => { output += c; });
  child.stderr.on('data', (c) => { output += c; });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  cleanups.push(() => child.kill('SIGKILL'));
  return { child, exited, output: () => output };
}

async function closeWindow(env, wid, app) {
  xdotool(env, 'windowactivate', '--sync', wid);
  xdotool(env, 'key', '--clearmodifiers', 'alt+F4');
  const result = await Promise.race([app.exited, sleep(10000).then(() => null)]);
  assert.ok(result, 'the program did not end after its window was closed');
  return result;
}

function screenshot(env, wid, name) {
  const file = path.join(artifacts, `${name}.png`);
  execFileSync('import', ['-window', wid, file], { env });
  return file;
}

// Number of pixels in `file` within a small distance of `hex` (#RRGGBB).
function countColour(file, hex, fuzz = '8%') {
  const out = execFileSync('convert', [file, '-fuzz', fuzz, '-fill', 'black', '+opaque', hex,
                                       '-fill', 'white', '-opaque', hex, '-format', '%[fx:mean*w*h]', 'info:'],
                           { encoding: 'utf8' });
  return Math.round(Number(out));
}

// Centre of what is drawn on the page background, and the image size.
function contentCentre(file) {
  const out = execFileSync('convert', [file, '-bordercolor', '#F3F4F6', '-border', '1', '-fuzz', '3%', '-trim',
                                       '-format', '%w %h %X %Y %W %H', 'info:'], { encoding: 'utf8' });
  const [w, h, x, y, pageW, pageH] = out.trim().split(' ').map((v) => Number.parseInt(v, 10));
  return { x: x - 1 + w / 2, y: y - 1 + h / 2, width: pageW - 2, height: pageH - 2 };
}

function expectCentred(file) {
  const c = contentCentre(file);
  assert.ok(Math.abs(c.x - c.width / 2) <= 3 && Math.abs(c.y - c.height / 2) <= 3,
            `content centred at ${c.x},${c.y} in ${c.width}x${c.height}`);
}

function differingPixels(a, b) {
  try {
    return Number(execFileSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8', stdio: 'pipe' }));
  } catch (error) {
    // compare answers 1 when the images differ; the count is on stderr.
    return Number(String(error.stderr).trim());
  }
}

// A folder holding a hard link (or copy) of `program`, with sidecar/ parts.
function programFolder(program, { launcher, node } = {}) {
  const folder = tempFolder();
  const target = path.join(folder, path.basename(program));
  try { fs.linkSync(program, target); } catch { fs.copyFileSync(program, target); fs.chmodSync(target, 0o755); }
  if (launcher || node) fs.mkdirSync(path.join(folder, 'sidecar'));
  if (launcher) fs.copyFileSync(launcher, path.join(folder, 'sidecar', 'launcher.mjs'));
  if (node) fs.symlinkSync(process.execPath, path.join(folder, 'sidecar', 'node'));
  return target;
}

// Collects what the probe app POSTs.
async function reportServer() {
  const reports = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      try { reports.push(JSON.parse(body)); } catch { /* a partial report */ }
      res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
      res.end();
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => server.close());
  return { url: `http://127.0.0.1:${server.address().port}/report`, reports };
}

const WAITING = '正在启动本机服务，首次打开约需十几秒…';
const FAILED = '本机服务没有启动成功';

const scenarios = {
  async 'startup-page'() {
    const env = await startDisplay(tempFolder());
    const app = launch(programFolder(option('desktop')), env);
    const wid = await waitFor('the window', () => findWindow(env), 20000);
    const geometry = xdotool(env, 'getwindowgeometry', wid);
    assert.match(geometry, /Geometry: 1320x860/, geometry);
    await sleep(2500);  // page loaded and painted
    const first = screenshot(env, wid, 'startup-page');
    await sleep(150);
    const second = screenshot(env, wid, 'startup-page-later');
    assert.ok(countColour(first, '#0A84C8') > 20, 'the spinner\'s blue quarter is visible');
    assert.ok(countColour(first, '#F3F4F6', '1%') > 1320 * 860 * 0.8, 'the page background fills the window');
    assert.ok(countColour(first, '#0A0A0C', '20%') > 100, 'the dark title is drawn');
    assert.ok(countColour(first, '#6A707B', '15%') > 100, 'the grey status line is drawn');
    assert.ok(differingPixels(first, second) > 0, 'the spinner turns');
    expectCentred(first);
    // Minimum size held by the window manager; no maximum.
    const size = () => /Geometry: (\d+)x(\d+)/.exec(xdotool(env, 'getwindowgeometry', wid)).slice(1).map(Number);
    xdotool(env, 'windowsize', '--sync', wid, '200', '200');
    await sleep(300);
    const [minW, minH] = size();
    assert.ok(minW >= 390 && minH >= 640, `shrunk to ${minW}x${minH}`);
    expectCentred(screenshot(env, wid, 'startup-page-smallest'));
    xdotool(env, 'windowsize', wid, '1500', '940');
    await waitFor('the larger size', () => size()[0] === 1500 && size()[1] === 940, 3000);
    await closeWindow(env, wid, app);
  },

  async navigates() {
    const env = await startDisplay(tempFolder());
    const app = launch(option('desktop'), env);  // the real app/ folder, demo sidecar beside it
    const log = path.join(env.XDG_DATA_HOME, IDENTIFIER, 'server.log');
    const wid = await waitFor('the window', () => findWindow(env), 20000);
    await waitFor('GET / in the service log', () => fs.existsSync(log) && /GET \/ 200/.test(fs.readFileSync(log, 'utf8')), 20000);
    const port = Number(/listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(fs.readFileSync(log, 'utf8'))?.[1] ?? 18787);
    assert.equal(port, 18787);
    await sleep(1000);
    screenshot(env, wid, 'navigated');
    await closeWindow(env, wid, app);
  },

  async 'close-ends-service'() {
    const env = await startDisplay(tempFolder());
    const program = programFolder(option('desktop'), { launcher: option('launcher'), node: true });
    const app = launch(program, env);
    const pidFile = path.join(env.XDG_DATA_HOME, IDENTIFIER, 'service.pid');
    const wid = await waitFor('the window', () => findWindow(env), 20000);
    const pid = Number(await waitFor('the service pid', () => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8'), 20000));
    const alive = () => { try { process.kill(pid, 0); return true; } catch { return false; } };
    assert.ok(alive(), 'the service runs');
    const result = await closeWindow(env, wid, app);
    assert.equal(result.code, 0, `program exit: ${JSON.stringify(result)}\n${app.output()}`);
    await waitFor('the service to end', () => !alive(), 3000, 50);
  },

  async 'node-missing'() {
    const env = await startDisplay(tempFolder());
    const { url, reports } = await reportServer();
    const program = programFolder(option('probe'), { launcher: option('launcher'), node: false });
    const app = launch(program, { ...env, VELKO_E2E_REPORT_URL: url });
    const wid = await waitFor('the window', () => findWindow(env), 20000);
    const failed = await waitFor('the failed state', () => reports.find((r) => r.status === FAILED), 20000)
      .catch((error) => { throw new Error(`${error.message}; last page state: ${JSON.stringify(reports.at(-1))}`); });
    assert.equal(failed.title, TITLE);
    assert.equal(failed.spinner, 'none');
    assert.equal(failed.errorShown, 'block');
    assert.equal(failed.error, '无法启动本机服务：No such file or directory (os error 2)');
    screenshot(env, wid, 'node-missing');
    await closeWindow(env, wid, app);
  },

  async 'hook-literal'() {
    const env = await startDisplay(tempFolder());
    const { url, reports } = await reportServer();
    const message = '<b>粗体</b> & "引号" \\ 反斜杠\n第二行 C:\\Users\\x\\server.log';
    const program = programFolder(option('probe'));  // no sidecar: the page keeps waiting
    const app = launch(program, { ...env, VELKO_E2E_REPORT_URL: url, VELKO_E2E_SEND_MESSAGE: message });
    const wid = await waitFor('the window', () => findWindow(env), 20000);
    const waiting = await waitFor('the waiting state', () => reports.find((r) => r.status === WAITING), 20000);
    assert.equal(waiting.title, TITLE);
    assert.equal(waiting.hook, 'function');
    assert.equal(waiting.spinner, 'block');
    assert.equal(waiting.errorShown, 'none');
    assert.equal(waiting.error, '');
    const failed = await waitFor('the message', () => reports.find((r) => r.status === FAILED), 20000);
    assert.equal(failed.error, message);
    assert.equal(failed.errorChildren, 0, 'markup stays text');
    assert.equal(failed.spinner, 'none');
    assert.equal(failed.errorShown, 'block');
    assert.ok(failed.errorWidth <= 420, `error box ${failed.errorWidth}px wide`);
    screenshot(env, wid, 'hook-literal');
    await closeWindow(env, wid, app);
  },

  async 'cjk-glyphs'() {
    // The page's waiting text, drawn to a canvas character by character.
    const glyphsWith = async (extraEnv) => {
      const env = { ...(await startDisplay(tempFolder())), ...extraEnv };
      const { url, reports } = await reportServer();
      const app = launch(programFolder(option('probe')), { ...env, VELKO_E2E_REPORT_URL: url });
      const wid = await waitFor('the window', () => findWindow(env), 20000);
      const waiting = await waitFor('the waiting state with its glyphs',
                                    () => reports.find((r) => r.status === WAITING && r.glyphs), 20000);
      await sleep(1000);  // painted, for the screenshot
      screenshot(env, wid, `cjk-glyphs${extraEnv.FONTCONFIG_FILE ? '-latin-only' : ''}`);
      await closeWindow(env, wid, app);
      return waiting.glyphs;
    };
    const installed = await glyphsWith({});
    assert.equal(installed.chars, '正在');
    assert.ok(installed.inked, `nothing drawn: ${JSON.stringify(installed)}`);
    assert.ok(installed.distinct && installed.drawn,
              `the start-up page's Chinese text falls back to missing glyphs (no CJK font installed? ` +
              `scripts/install-deps.sh installs fonts-wqy-microhei): ${JSON.stringify(installed)}`);
    // The same check with a font set of DejaVu alone must see the fault.
    const latin = tempFolder();
    const conf = path.join(latin, 'fonts.conf');
    fs.writeFileSync(conf, '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>' +
                     '<dir>/usr/share/fonts/truetype/dejavu</dir>' +
                     `<cachedir>${path.join(latin, 'cache')}</cachedir></fontconfig>\n`);
    const latinOnly = await glyphsWith({ FONTCONFIG_FILE: conf });
    assert.ok(!(latinOnly.distinct && latinOnly.drawn),
              `with only DejaVu the check still saw real glyphs: ${JSON.stringify(latinOnly)}`);
  },
};

async function main() {
  if (!scenarios[scenario]) throw new Error(`unknown scenario ${scenario}`);
  await assertServicePortsFree();
  await scenarios[scenario]();
  console.log(`${scenario}: ok`);
}

main()
  .catch((error) => {
    console.error(error);
    process.exitCode = 1;
  })
  .finally(() => {
    for (const cleanup of cleanups.reverse()) {
      try { cleanup(); } catch { /* already gone */ }
    }
  });
