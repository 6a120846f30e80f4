// Compares the path module's text operations with node's path.posix, an
// independent implementation of the same POSIX rules, on every path of up
// to six characters over "a", "." and "/" (and pairs of shorter ones for
// join and resolve); then the Windows rules with node's path.win32, on
// paths of up to four characters over "a", "." and "\\" after no root, a
// drive root, a UNC share and a drive with "/". Not compared: verbatim
// \\?\ paths (node reads \\?\C: as a UNC share "?\C:", Windows as drive
// C:), the device prefix \\.\ without a name, and the basename of a bare
// UNC root (node answers the share's name, we answer "" as for any root).
// Usage: node path_reference.mjs <path_ops_cli>
import { execFileSync } from 'node:child_process';
import path from 'node:path';

const cli = process.argv[2];
const words = (max, alphabet = ['a', '.', '/']) => {
  const out = [''];
  let layer = [''];
  for (let n = 1; n <= max; n++) {
    layer = layer.flatMap((w) => alphabet.map((c) => w + c));
    out.push(...layer);
  }
  return out;
};

const cases = [];
const singles = [...words(6), 'a/b.c', '/x/y.tar.gz', '.bashrc', 'a/../..', '/../a', 'ab/cd/', '文件/名.txt'];
for (const p of singles)
  for (const op of ['normalize', 'dirname', 'basename', 'extname', 'isAbsolute']) cases.push({ op, args: [p] });
const short = words(3);
for (const a of short)
  for (const b of short) {
    cases.push({ op: 'join', args: [a, b] });
    cases.push({ op: 'resolve', args: ['/w/x', a, b] });
  }
cases.push({ op: 'join', args: [] }, { op: 'resolve', args: ['/w/x'] });

const winWords = (max) => words(max, ['a', '.', '\\']);
const skipped = (op, p) => p.startsWith('\\\\.\\') || (op === 'basename' && /^\\\\srv\\share\\+$/.test(p));
for (const root of ['', 'C:\\', '\\\\srv\\share\\', 'c:/'])
  for (const w of winWords(4))
    for (const op of ['normalize', 'dirname', 'basename', 'extname', 'isAbsolute'])
      if (!skipped(op, root + w)) cases.push({ op, args: [root + w], syntax: 'win' });
for (const a of winWords(2))
  for (const b of winWords(2)) {
    cases.push({ op: 'join', args: ['C:\\w', a, b], syntax: 'win' });
    cases.push({ op: 'resolve', args: ['C:\\w\\x', a, b], syntax: 'win' });
  }

const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
const answers = execFileSync(cli, { input, maxBuffer: 1 << 28 }).toString().trim().split('\n');
const expected = (c) => {
  const rules = c.syntax === 'win' ? path.win32 : path.posix;
  return c.op === 'resolve' ? rules.resolve(...c.args) : rules[c.op](...c.args);
};
let failures = 0;
cases.forEach((c, i) => {
  const want = expected(c);
  const got = JSON.parse(answers[i]);
  if (got !== want) {
    if (failures++ < 20) console.error(`${c.op}(${JSON.stringify(c.args)}): got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
  }
});
console.log(`${cases.length} cases, ${failures} differ`);
process.exit(failures ? 1 : 0);
