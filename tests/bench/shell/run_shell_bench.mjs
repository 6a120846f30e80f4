// Start-up benchmark of the desktop program against a bare webview window.
//
//   flock /tmp/velko-ports.lock node run_shell_bench.mjs --desktop <velko_desktop>
//        --bare <bench_bare_webview> --work <folder> [--runs N]
//
// One healthy service on 127.0.0.1:18787 (this process) serves a page that
// fetches /loaded?run=<n> on its load event. Both programs run alternately
// under one Xvfb, 15 rounds unless --runs says otherwise (one start-up here
// differs from the next by up to a tenth, so fewer rounds leave the median
// to chance); each run measures exec -> arrival of /loaded, then the UI
// process's VmRSS about 1 s later. The desktop program runs as deployed: a
// copy of its whole folder (the program, sidecar/ and web-extension/), started
// without arguments from the user's home folder, so its early scan adopts
// the running service before the window exists.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

const PORT_FIRST = 18787;
const PORT_LAST = 18886;
const STARTUP_GOAL = 1.10;
const RSS_GOAL = 1.10;
const LOAD_LIMIT_MS = 60000;
const RSS_DELAY_MS = 1000;

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i < 0 ? fallback : args[i + 1];
};
const DESKTOP = option('desktop');
const BARE = option('bare');
const WORK = option('work', os.tmpdir());
const RUNS = Number(option('runs', '15'));
if (!DESKTOP || !BARE || !(RUNS >= 1)) {
  console.error('usage: run_shell_bench.mjs --desktop PATH --bare PATH [--work DIR] [--runs N]');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const cleanups = [];
const live = new Set();  // every child still running, killed on any way out
const folders = [];      // temporary folders, removed on any way out

process.on('exit', () => {
  for (const child of live) {
    try { process.kill(child.pid, 'SIGKILL'); } catch { /* already gone */ }
  }
  for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(130));

function track(child) {
  live.add(child);
  child.once('exit', () => live.delete(child));
  return child;
}

// The whole service range must be free: a foreign service would be adopted
// instead of ours and the figures would mean nothing.
async function assertServicePortsFree() {
  for (let port = PORT_FIRST; port <= PORT_LAST; ++port) {
    const free = await new Promise((resolve) => {
      const server = net.createServer();
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
    });
    if (!free) {
      throw new Error(`port ${port} of the service range ${PORT_FIRST}-${PORT_LAST} is held by another program; ` +
                      'free the range and run under flock /tmp/velko-ports.lock');
    }
  }
}

function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velko-bench-shell-'));
  folders.push(home);
  for (const sub of ['data', 'cache', 'config', 'runtime']) fs.mkdirSync(path.join(home, sub), { mode: 0o700 });
  return home;
}

async function startDisplay() {
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp', '-noreset'],
                           { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }));
  cleanups.push(() => stopChild(xvfb));
  // -noreset: the display stays up while no program is connected between runs.
  // The number may come in more than one write: read up to the newline.
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before reporting a display`)));
  });
}

function environment(home, display) {
  const env = { ...process.env };
  delete env.WAYLAND_DISPLAY;
  return Object.assign(env, {
    DISPLAY: display, HOME: home, GDK_BACKEND: 'x11', NO_AT_BRIDGE: '1',
    XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'), XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    GSETTINGS_BACKEND: 'memory', WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  });
}

// The service: healthy at once; / is a page that reports its load event.
// Arrival times of every request of the current run are kept in `arrivals`.
function startService() {
  const state = { run: 0, arrivals: {}, waiter: null };
  const page = (run) => '<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head>' +
    '<body><p>bench page</p><script>addEventListener("load",function(){' +
    `fetch("/loaded?run=${run}",{cache:"no-store"})});</script></body></html>`;
  const server = http.createServer((req, res) => {
    const now = performance.now();
    const url = new URL(req.url, 'http://127.0.0.1');
    const first = (name) => { if (state.arrivals[name] === undefined) state.arrivals[name] = now; };
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', 'Content-Length': Buffer.byteLength(body) });
      res.end(body);
    };
    if (url.pathname === '/api/health') {
      first('health');
      send(200, 'application/json', '{"ok":true}');
    } else if (url.pathname === '/') {
      first('page');
      send(200, 'text/html; charset=utf-8', page(state.run));
    } else if (url.pathname === '/loaded') {
      send(204, 'text/plain', '');
      if (Number(url.searchParams.get('run')) === state.run && state.arrivals.loaded === undefined) {
        state.arrivals.loaded = now;
        state.waiter?.();
      }
    } else {
      send(404, 'text/plain', 'not found');
    }
  });
  cleanups.push(() => new Promise((r) => server.close(r)));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORT_FIRST, '127.0.0.1', () => resolve(state));
  });
}

// VmRSS and its anonymous and file-backed parts, in kB (0 once ended).
function memoryKb(pid) {
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  try {
    const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return { rss: field(text, 'VmRSS'), anon: field(text, 'RssAnon'), file: field(text, 'RssFile') };
  } catch {
    return { rss: 0, anon: 0, file: 0 };
  }
}

// Every process below `root` (the web and network processes of WebKit).
function descendants(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch { /* ended meanwhile */ }
  }
  const found = [];
  const queue = [root];
  while (queue.length) {
    const parent = queue.shift();
    for (const [pid, ppid] of parents) if (ppid === parent) { found.push(pid); queue.push(pid); }
  }
  return found;
}

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

async function stopChild(child, graceMs = 3000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  if (await Promise.race([ended.then(() => true), sleep(graceMs).then(() => false)])) return;
  child.kill('SIGKILL');
  await ended;
}

// Ends the program, then any of its helper processes left behind.
async function stopProgram(child, helpers) {
  await stopChild(child);
  const end = Date.now() + 5000;
  while (helpers.some(alive) && Date.now() < end) await sleep(50);
  for (const pid of helpers.filter(alive)) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ } }
}

async function runOnce(service, program, env, logFile) {
  service.run += 1;
  service.arrivals = {};
  const loaded = new Promise((resolve) => { service.waiter = resolve; });
  const log = fs.openSync(logFile, 'a');
  const started = performance.now();
  // As a user starts it: from the home folder, no arguments.
  const child = track(spawn(program.path, program.args, { env, cwd: env.HOME, stdio: ['ignore', log, log] }));
  fs.closeSync(log);
  const exited = new Promise((r) => child.once('exit', (code, signal) => r(`exited (${code ?? signal})`)));
  let helpers = [];
  try {
    const outcome = await Promise.race([loaded.then(() => null), exited,
                                        sleep(LOAD_LIMIT_MS).then(() => 'timed out')]);
    if (outcome) throw new Error(`${program.name}: ${outcome} before its page loaded; see ${logFile}`);
    await sleep(RSS_DELAY_MS);
    helpers = descendants(child.pid);
    const { rss, anon, file } = memoryKb(child.pid);
    const helpersRss = helpers.reduce((sum, pid) => sum + memoryKb(pid).rss, 0);
    const at = (name) => (service.arrivals[name] === undefined ? NaN : service.arrivals[name] - started);
    return { loadedMs: at('loaded'), pageMs: at('page'), healthMs: at('health'), rss, anon, file, helpersRss,
             helpers: helpers.length };
  } finally {
    service.waiter = null;
    if (!helpers.length && child.exitCode === null) helpers = descendants(child.pid);
    await stopProgram(child, helpers);
  }
}

function median(values) {
  const v = values.filter((x) => !Number.isNaN(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The deployed layout: a copy of the desktop program's folder as built
// (program, sidecar/ with launcher.mjs and node, web-extension/), owner-only
// writable as an installation is.
function deployedCopy() {
  const built = path.dirname(DESKTOP);
  for (const part of ['sidecar/launcher.mjs', 'web-extension']) {
    if (!fs.existsSync(path.join(built, part))) throw new Error(`${path.join(built, part)} is missing: build velko_desktop`);
  }
  const folder = path.join(WORK, 'deployed');
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(path.dirname(folder), { recursive: true });
  fs.cpSync(built, folder, { recursive: true, verbatimSymlinks: true });
  for (const sub of ['', 'sidecar', 'web-extension']) fs.chmodSync(path.join(folder, sub), 0o755);
  folders.push(folder);
  return path.join(folder, path.basename(DESKTOP));
}

function report(results) {
  const fmt = (x, digits = 1) => (Number.isNaN(x) ? '-' : x.toFixed(digits));
  const figures = {};
  for (const [name, runs] of Object.entries(results)) {
    const f = {
      loaded: median(runs.map((r) => r.loadedMs)), page: median(runs.map((r) => r.pageMs)),
      health: median(runs.map((r) => r.healthMs)), tail: median(runs.map((r) => r.loadedMs - r.pageMs)), rss: median(runs.map((r) => r.rss)),
      anon: median(runs.map((r) => r.anon)), file: median(runs.map((r) => r.file)),
      helpersRss: median(runs.map((r) => r.helpersRss)), helpers: median(runs.map((r) => r.helpers)),
    };
    figures[name] = f;
    console.log(`${name}: runs ${runs.length}; exec -> page loaded: median ${fmt(f.loaded)} ms ` +
                `[${runs.map((r) => fmt(r.loadedMs, 0)).join(' ')}]`);
    console.log(`${name}:   medians: exec -> first health probe ${fmt(f.health)} ms, exec -> GET / ${fmt(f.page)} ms, ` +
                `GET / -> loaded ${fmt(f.tail)} ms`);
    console.log(`${name}:   UI process VmRSS median ${fmt(f.rss / 1024)} MiB (anonymous ${fmt(f.anon / 1024)}, ` +
                `file ${fmt(f.file / 1024)}); ${f.helpers} helper processes, ${fmt(f.helpersRss / 1024)} MiB`);
  }
  const d = figures.desktop;
  const b = figures.bare;
  // One ratio per pair of alternating runs.
  const ratios = results.desktop.map((r, i) => r.loadedMs / results.bare[i].loadedMs).sort((x, y) => x - y);
  const startup = median(ratios);
  const rss = d.rss / b.rss;
  console.log(`start-up (deployed layout): desktop / bare = min ${ratios[0].toFixed(3)} / median ` +
              `${startup.toFixed(3)} / max ${ratios[ratios.length - 1].toFixed(3)} (goal <= ${STARTUP_GOAL}) ` +
              `${startup <= STARTUP_GOAL ? 'met' : 'MISSED'}`);
  console.log(`UI process RSS: desktop / bare = ${rss.toFixed(3)} (goal <= ${RSS_GOAL}) ` +
              `${rss <= RSS_GOAL ? 'met' : 'MISSED'}`);
}

async function main() {
  await assertServicePortsFree();
  fs.mkdirSync(WORK, { recursive: true });
  const home = makeHome();
  const display = await startDisplay();
  const env = environment(home, display);
  const service = await startService();
  const programs = [
    { name: 'desktop', path: deployedCopy(), args: [] },
    { name: 'bare', path: BARE, args: [`http://127.0.0.1:${PORT_FIRST}/`] },
  ];
  const logFile = path.join(WORK, 'programs.log');
  fs.writeFileSync(logFile, '');
  // One unmeasured run each: the folders of both exist and the files are in
  // the page cache before the measured runs.
  for (const program of programs) await runOnce(service, program, env, logFile);
  const results = { desktop: [], bare: [] };
  for (let i = 0; i < RUNS; ++i) {
    // Each program goes first in every other round, so that neither always
    // starts on the heels of the other.
    for (const program of i % 2 ? [...programs].reverse() : programs) {
      results[program.name].push(await runOnce(service, program, env, logFile));
    }
  }
  report(results);
}

let status = 0;
try {
  await main();
} catch (error) {
  console.error(`bench_shell_run: ${error.message}`);
  status = 1;
} finally {
  for (const cleanup of cleanups.reverse()) {
    try { await cleanup(); } catch { /* keep cleaning */ }
  }
}
process.exit(status);
