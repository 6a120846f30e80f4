// The page API scripts in a page-like context: a global `window`, a
// `document` event target and a fake bridge that answers page calls the way
// the isolated-world bridge does. Usage: node page_api_test.mjs <print_page_scripts>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import vm from "node:vm";

// The bridge lives in a world of its own: what the page replaces never
// reaches it.
const bridgeDispatch = Function.prototype.call.bind(EventTarget.prototype.dispatchEvent);
const { scripts, commands } = JSON.parse(execFileSync(process.argv[2], { maxBuffer: 1 << 26 }).toString());
const known = new Set(commands);

// A fresh page running `which` of the three scripts. `answer(cmd, args)`
// returns [ok, valueOrText] or undefined to leave the call pending.
function page(which = [0, 1, 2], answer = () => [true, null]) {
  const document = new EventTarget();
  const requests = [];
  const context = vm.createContext({ document, EventTarget, CustomEvent, setTimeout, TextDecoder });
  vm.runInContext("globalThis.window = globalThis;", context);
  document.addEventListener("__desktop_ipc_request", (event) => {
    const detail = event.detail;
    const first = detail.indexOf("\n");
    const second = detail.indexOf("\n", first + 1);
    const request = {
      raw: detail, id: detail.slice(0, first), cmd: JSON.parse(detail.slice(first + 1, second)),
      args: JSON.parse(detail.slice(second + 1)),
    };
    requests.push(request);
    const reply = answer(request.cmd, request.args);
    if (!reply) return;
    queueMicrotask(() => respond(document, request.id, reply));
  });
  for (const i of which) vm.runInContext(scripts[i], context);
  return { context, document, requests, run: (code) => vm.runInContext(code, context) };
}

function respond(document, id, [ok, value]) {
  const reply = ok ? "ok\n" + JSON.stringify(value) : "err\n" + value;
  bridgeDispatch(document, new CustomEvent("__desktop_ipc_response", { detail: `${id}\n${reply}` }));
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

// A page whose web process has the bridge extension: the connect function on
// the window, as the extension puts it there before any script. `answer`
// returns [kind, value] ("json" with JSON text, "bytes" with a Uint8Array,
// "error" with the text) or undefined to leave the call pending.
function nativePage(answer = () => ["json", "null"], postAnswers = true) {
  const document = new EventTarget();
  const posts = [];
  const events = [];
  document.addEventListener("__desktop_ipc_request", (event) => events.push(event.detail));
  const native = { deliver: null, connects: 0 };
  const context = vm.createContext({ document, EventTarget, CustomEvent, setTimeout, Uint8Array, TextDecoder });
  vm.runInContext("globalThis.window = globalThis;", context);
  Object.defineProperty(context, "__velkoNativeBridge", {
    configurable: true, enumerable: false, writable: false,
    value: (deliver) => {
      native.connects++;
      if (native.deliver) return null;
      native.deliver = deliver;
      return (id, cmd, argsJson) => {
        posts.push({ id, cmd, argsJson });
        const reply = answer(cmd, JSON.parse(argsJson));
        if (reply) queueMicrotask(() => deliver(id, ...reply));
        return postAnswers;
      };
    },
  });
  for (const script of scripts) vm.runInContext(script, context);
  return { context, posts, events, native, run: (code) => vm.runInContext(code, context) };
}

test("the global is frozen, not writable, with every member", async () => {
  const p = page();
  const api = p.run("window.__DESKTOP__");
  assert.ok(p.run("Object.isFrozen(window.__DESKTOP__)"));
  p.run("window.__DESKTOP__ = 1; try { delete window.__DESKTOP__ } catch {}");
  assert.equal(p.run("window.__DESKTOP__"), api);
  assert.throws(() => p.run("'use strict'; window.__DESKTOP__ = 1"));
  assert.throws(() => p.run("'use strict'; window.__DESKTOP__.invoke = null"));
  for (const member of ["invoke", "event", "app", "window", "webview", "path", "image", "menu", "tray", "resources",
                        "process", "updater"])
    assert.ok(api[member], member);
  for (const fn of ["listen", "unlisten", "emit", "emitTo"]) assert.equal(typeof api.event[fn], "function", fn);
  for (const fn of ["getVersion", "getName", "getIdentifier", "getBundleType", "getFrameworkVersion"])
    assert.equal(typeof api.app[fn], "function", fn);
  assert.equal(p.run("window.__DESKTOP_INTERNALS__.extend('late', {})"), false);
});

test("invoke sends id, name and JSON arguments and settles with the answer", async () => {
  const p = page([0], (cmd, args) => (cmd === "list_folder" ? [true, [{ name: "a", is_dir: false }]] : [false, "未授权的文件夹"]));
  const value = await p.run(`__DESKTOP__.invoke("list_folder", { path: "/x" })`);
  assert.deepEqual(JSON.parse(JSON.stringify(value)), [{ name: "a", is_dir: false }]);
  assert.match(p.requests[0].raw, /^\d+\n"list_folder"\n\{"path":"\/x"\}$/);
  await assert.rejects(p.run(`__DESKTOP__.invoke("read_file", { path: "/y" })`), (e) => e === "未授权的文件夹");
  await p.run(`__DESKTOP__.invoke("pick_folder")`).catch(() => {});
  assert.equal(p.requests[2].raw.split("\n")[2], "{}");
});

test("replies settle their own calls, in any order", async () => {
  const p = page([0], () => undefined);
  const a = p.run(`__DESKTOP__.invoke("a")`), b = p.run(`__DESKTOP__.invoke("b")`);
  respond(p.document, p.requests[1].id, [true, "B"]);
  respond(p.document, p.requests[0].id, [true, "A"]);
  respond(p.document, "999", [true, "stray"]);
  assert.deepEqual([await a, await b], ["A", "B"]);
});

test("arguments JSON cannot carry reject at once and send nothing", async () => {
  const p = page([0]);
  for (const args of ["({ n: 1n })", "(() => { const o = {}; o.o = o; return o })()", "(() => 1)", "Symbol()"]) {
    await assert.rejects(p.run(`__DESKTOP__.invoke("write_to_folder", ${args})`), (e) => typeof e === "string", args);
  }
  await assert.rejects(p.run(`__DESKTOP__.invoke(42)`));
  assert.equal(p.requests.length, 0);
});

test("a page that replaces globals after load does not change the transport", async () => {
  const p = page([0, 1, 2], (cmd, args) => [true, { cmd, args }]);
  // EventTarget is shared with this test's realm: put it back afterwards.
  const saved = EventTarget.prototype.dispatchEvent;
  try {
    await replacedGlobals(p);
  } finally {
    EventTarget.prototype.dispatchEvent = saved;
  }
});

async function replacedGlobals(p) {
  p.run(`
    JSON.parse = () => "evil"; JSON.stringify = () => "evil";
    Promise = function () { throw new Error("no"); };
    Promise.prototype && (Promise.prototype.then = () => { throw new Error("no then"); });
    EventTarget.prototype.dispatchEvent = () => { throw new Error("no dispatch"); };
    document.dispatchEvent = () => { throw new Error("no dispatch"); };
    CustomEvent = function () { throw new Error("no event"); };
    String.prototype.indexOf = () => -1; Map.prototype.get = () => undefined;
  `);
  const value = await p.run(`__DESKTOP__.invoke("open_external", { url: "https://gov.example/" })`);
  assert.equal(value.cmd, "open_external");
  assert.equal(value.args.url, "https://gov.example/");
}

test("events: listen, delivery through the internal hook, unlisten", async () => {
  const p = page();
  p.run(`globalThis.seen = []; globalThis.stop = null;
         __DESKTOP__.event.listen("updater:progress", (e) => seen.push(e)).then((fn) => { stop = fn; });`);
  await new Promise((r) => setTimeout(r, 10));
  assert.equal(p.requests[0].cmd, "event|listen");
  assert.equal(p.requests[0].args.event, "updater:progress");
  p.run(`__DESKTOP_INTERNALS__.emit("updater:progress", { chunkLength: 5, contentLength: 10 })`);
  p.run(`__DESKTOP_INTERNALS__.emit("other", 1)`);
  const seen = p.run("seen");
  assert.equal(seen.length, 1);
  assert.equal(seen[0].event, "updater:progress");
  assert.equal(seen[0].payload.chunkLength, 5);
  await p.run("stop()");
  p.run(`__DESKTOP_INTERNALS__.emit("updater:progress", {})`);
  assert.equal(p.run("seen.length"), 1);
  assert.equal(p.requests[1].cmd, "event|unlisten");
});

test("a refused listen rejects and delivers nothing", async () => {
  const p = page([0], (cmd) => [false, `Command ${cmd} not allowed by ACL`]);
  p.run(`globalThis.seen = 0; globalThis.result = __DESKTOP__.event.listen("x", () => seen++);`);
  await assert.rejects(p.run("result"), (e) => e === "Command event|listen not allowed by ACL");
  p.run(`__DESKTOP_INTERNALS__.emit("x", null)`);
  assert.equal(p.run("seen"), 0);
});

test("helpers call the catalog's command names", async () => {
  const p = page([0, 1, 2], (cmd) => [true, cmd]);
  const calls = {
    "__DESKTOP__.app.getVersion()": "app|version",
    "__DESKTOP__.app.getName()": "app|name",
    "__DESKTOP__.app.getIdentifier()": "app|identifier",
    "__DESKTOP__.app.getBundleType()": "app|bundle_type",
    "__DESKTOP__.app.getFrameworkVersion()": "app|framework_version",
    "__DESKTOP__.window.innerSize()": "window|inner_size",
    "__DESKTOP__.window.internalToggleMaximize()": "window|internal_toggle_maximize",
    "__DESKTOP__.window.setTitle({ title: 't' })": "window|set_title",
    "__DESKTOP__.webview.getAllWebviews()": "webview|get_all_webviews",
    "__DESKTOP__.path.resolveDirectory({ directory: 1 })": "path|resolve_directory",
    "__DESKTOP__.resources.close({ rid: 1 })": "resources|close",
    "__DESKTOP__.menu.new()": "menu|new",
    "__DESKTOP__.tray.new()": "tray|new",
    "__DESKTOP__.image.new()": "image|new",
    "__DESKTOP__.event.emit('e', 1)": "event|emit",
    "__DESKTOP__.event.emitTo('main', 'e', 1)": "event|emit_to",
    "__DESKTOP__.process.exit()": "process|exit",
    "__DESKTOP__.process.relaunch()": "process|restart",
  };
  for (const [code, cmd] of Object.entries(calls)) assert.equal(await p.run(code), cmd, code);
  const exit = p.requests.find((r) => r.cmd === "process|exit");
  assert.deepEqual({ ...exit.args }, { code: 0 });
  await p.run("__DESKTOP__.process.exit(3)");
  assert.deepEqual({ ...p.requests.at(-1).args }, { code: 3 });
});

test("every command name in the scripts is one the catalog knows", () => {
  for (const script of scripts)
    for (const [, name] of script.matchAll(/"([a-z_]+\|[a-z_]+)"/g)) assert.ok(known.has(name), name);
});

test("the update facility: check answers null or an update object; refusals pass through", async () => {
  let meta = null;
  const p = page([0, 1, 2], (cmd) => (cmd === "updater|check" ? [true, meta] : [false, `Command ${cmd} not allowed by ACL`]));
  assert.equal(await p.run("__DESKTOP__.updater.check()"), null);
  meta = { rid: 7, version: "0.63.0", currentVersion: "0.62.0", date: null, body: "notes", rawJson: {} };
  const update = await p.run("__DESKTOP__.updater.check()");
  assert.equal(update.version, "0.63.0");
  for (const [method, cmd] of [["download", "updater|download"], ["install", "updater|install"],
                               ["downloadAndInstall", "updater|download_and_install"]]) {
    await assert.rejects(update[method](), (e) => e === `Command ${cmd} not allowed by ACL`);
    assert.equal(p.requests.at(-1).args.rid, 7);
  }
  const refused = page([0, 1, 2], (cmd) => [false, `Command ${cmd} not allowed by ACL`]);
  await assert.rejects(refused.run("__DESKTOP__.updater.check()"), (e) => e === "Command updater|check not allowed by ACL");
  await assert.rejects(refused.run("__DESKTOP__.process.exit()"), (e) => e === "Command process|exit not allowed by ACL");
});

test("with the extension: its function is taken before the page runs, calls go through it alone", async () => {
  const p = nativePage((cmd, args) => ["json", JSON.stringify({ cmd, args })]);
  assert.equal(p.run("typeof window.__velkoNativeBridge"), "undefined");
  assert.equal(p.run("'__velkoNativeBridge' in window"), false);
  assert.equal(p.native.connects, 1);
  const value = await p.run(`__DESKTOP__.invoke("list_folder", { path: "/x" })`);
  assert.deepEqual(JSON.parse(JSON.stringify(value)), { cmd: "list_folder", args: { path: "/x" } });
  assert.deepEqual(p.posts[0], { id: "1", cmd: "list_folder", argsJson: '{"path":"/x"}' });
  assert.deepEqual(p.events, [], "nothing travels as DOM events");
});

test("with the extension: json, bytes and error answers settle as the DOM-event route would", async () => {
  const bytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7 + 3) & 255);
  const cases = [
    ["json", '{"a":[1,"é\\n"]}', { ok: { a: [1, "é\n"] } }],
    ["json", "[]", { ok: [] }],
    ["bytes", new Uint8Array(0), { ok: [] }],
    ["bytes", bytes, { ok: Array.from(bytes) }],
    ["error", "找不到这个文件", { err: "找不到这个文件" }],
  ];
  for (const [kind, value, want] of cases) {
    const p = nativePage(() => [kind, value]);
    const got = await p.run(`__DESKTOP__.invoke("read_file", {})`).then((ok) => ({ ok }), (err) => ({ err }));
    assert.deepEqual(JSON.parse(JSON.stringify(got)), want, kind);
    if (kind === "bytes") assert.ok(p.run("(v) => Array.isArray(v)")(got.ok), "a real Array");
  }
  const bad = nativePage(() => ["json", "{"]);
  await assert.rejects(bad.run(`__DESKTOP__.invoke("x")`), (e) => typeof e === "string" && e.startsWith("SyntaxError"));
});

// Records as the extension hands them over: [count, column...].
function recordsValue(names, prefix, sizes, dirs, extra = []) {
  const text = new TextEncoder().encode(names.join(""));
  const starts = new Uint32Array(names.length + 1);
  names.forEach((n, i) => { starts[i + 1] = starts[i] + n.length; });
  return [names.length, [0, "name", "", text, starts], [1, "path", prefix, 0], [2, "size", Float64Array.from(sizes)],
          [3, "is_dir", Uint8Array.from(dirs)], ...extra];
}

test("with the extension: records settle as JSON.parse of their JSON text would", async () => {
  const names = ["\uFEFFa.txt", "", "é\"\\\n中😀", "z"];
  const sizes = [0, 1, 2 ** 53, 18446744073709552000];
  const dirs = [0, 1, 0, 1];
  const want = names.map((name, i) => ({ name, path: "/d/" + name, size: sizes[i], is_dir: dirs[i] === 1 }));
  const p = nativePage(() => ["records", recordsValue(names, "/d/", sizes, dirs)]);
  const got = await p.run(`__DESKTOP__.invoke("list_folder", {})`);
  assert.equal(JSON.stringify(got), JSON.stringify(want));
  assert.ok(p.run("(v) => Array.isArray(v) && Object.getPrototypeOf(v[0]) === Object.prototype")(got));
  const none = nativePage(() => ["records", recordsValue([], "/d/", [], [])]);
  assert.equal(JSON.stringify(await none.run(`__DESKTOP__.invoke("list_folder", {})`)), "[]");

  // Keys that Object.prototype has: own data properties all the same, and
  // the page's setter is never called.
  const q = nativePage(() => ["records", recordsValue(["a"], "/", [5], [1], [[3, "__proto__", Uint8Array.of(1)]])]);
  q.run(`globalThis.setterCalls = 0;
         Object.defineProperty(Object.prototype, "size", { set() { setterCalls++; }, configurable: true });`);
  const [r] = await q.run(`__DESKTOP__.invoke("list_folder", {})`);
  assert.equal(q.run("setterCalls"), 0);
  assert.deepEqual(Object.keys(r), ["name", "path", "size", "is_dir", "__proto__"]);
  assert.equal(r.size, 5);
  assert.equal(Object.getOwnPropertyDescriptor(r, "__proto__").value, true);
  assert.equal(q.run("(v) => Object.getPrototypeOf(v) === Object.prototype")(r), true);

  // A page that replaces String.prototype.slice (as a value, or as a getter
  // with a "value" getter on Object.prototype to pass for the built-in)
  // gets the same records, and its code is never called.
  const replacements = [
    `String.prototype.slice = function () { calls++; return "X"; };`,
    `const builtIn = String.prototype.slice;
     Object.defineProperty(String.prototype, "slice", { get() { calls++; return () => "X"; }, configurable: true });
     Object.defineProperty(Object.prototype, "value", { get() { calls++; return builtIn; }, configurable: true });`,
  ];
  for (const replace of replacements) {
    const s = nativePage(() => ["records", recordsValue(names, "/d/", sizes, dirs)]);
    s.run(`globalThis.calls = 0; ${replace}`);
    const records = await s.run(`__DESKTOP__.invoke("list_folder", {})`);
    assert.equal(s.run("calls"), 0, replace);
    s.run(`delete Object.prototype.value; delete String.prototype.slice;`);
    assert.equal(JSON.stringify(records), JSON.stringify(want), replace);
  }

  // A value that is not records rejects with a text.
  const bad = nativePage(() => ["records", [2, [0, "name", ""]]]);
  await assert.rejects(bad.run(`__DESKTOP__.invoke("list_folder", {})`), (e) => typeof e === "string");
});

test("with the extension: stray and repeated deliveries change nothing; a refused post rejects", async () => {
  const p = nativePage(() => undefined);
  const a = p.run(`__DESKTOP__.invoke("a")`);
  p.native.deliver("999", "json", '"stray"');
  p.native.deliver(p.posts[0].id, "json", '"A"');
  p.native.deliver(p.posts[0].id, "json", '"again"');
  assert.equal(await a, "A");
  const refused = nativePage(() => undefined, false);
  await assert.rejects(refused.run(`__DESKTOP__.invoke("a")`),
                       (e) => e === "runtime error: failed to send message to the webview");
  assert.equal(p.run("window.__velkoNativeBridge"), undefined);
});

test("the facility scripts do nothing without the page API", () => {
  const p = page([1, 2]);
  assert.equal(p.run("typeof window.__DESKTOP__"), "undefined");
});

let failed = 0;
for (const { name, body } of tests) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error && error.stack ? error.stack : error}`);
  }
}
console.log(`${tests.length - failed}/${tests.length} passed`);
process.exit(failed ? 1 : 0);
