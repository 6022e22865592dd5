'use strict';
// Completion in the real language server with a real protocol client, on a
// 2,000-line mission: the time from a completion request to its answer when
// the document's stored failure lies on the cursor's line (no compile), and
// when the failure lies on the next line, so that the text before the cursor
// (nearly the whole document) is compiled.
//
//   node bench/lsp-client/completion.js build/src/orvalin
//
// Goals: median <= 10 ms on each path.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const lsp = require(path.join(__dirname, '../../tests/lsp-client/node_modules/vscode-languageserver-protocol/node'));

const binary = path.resolve(process.argv[2] || 'build/src/orvalin');
const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'orvalin-lsp-bench-'));
const ws = path.join(cwd, 'ws');
fs.cpSync(path.join(__dirname, '../../testdata/skarvo-app'), ws, { recursive: true });
const child = spawn(binary, ['lsp-server'], { cwd, env: { ...process.env, ORVALINLS_LOG_NO_COLOR: '' } });
const conn = lsp.createProtocolConnection(new lsp.StreamMessageReader(child.stdout), new lsp.StreamMessageWriter(child.stdin));
let waiting = null;
conn.onNotification(lsp.PublishDiagnosticsNotification.type, (p) => { if (waiting) waiting(p); });
conn.listen();

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// A mission of exactly `lines` lines whose last behavior block holds `tail`
// (its lines), the cursor standing at the end of the first of them.
function mission(lines, tail) {
  const out = ['mission Long {', '  arguments {', '    Limit = 30 minute', '  }', '  timeout duration = Limit'];
  const block = (i) => ['', `  behavior Pilot:Loiter id = "hold${i}" {`, '    run in sequence',
    `    set radius = ${(i % 50) + 1} m`, '    set speed = 1 m/s', '  }'];
  const end = ['', '  behavior Pilot:Ascend {', '    run in sequence', ...tail, '  }', '}'];
  for (let i = 0; out.length + 6 + end.length <= lines; i++) out.push(...block(i));
  while (out.length + end.length < lines) out.push('  # filler');
  const cursor = { line: out.length + 3, character: tail[0].indexOf('set ') + 4 };
  out.push(...end);
  return { text: `${out.join('\n')}\n`, cursor };
}

let n = 0;
function open(text) {
  const uri = pathToFileURL(path.join(ws, 'Missions', `Long${++n}.orvalin`)).href;
  return new Promise((resolve) => {
    waiting = (p) => { if (p.uri === uri) { waiting = null; resolve({ uri, diagnostics: p.diagnostics }); } };
    conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, { textDocument: { uri, languageId: 'orvalin', version: 1, text } });
  });
}

async function timed(uri, position, count) {
  const times = [];
  let items = null;
  for (let i = 0; i < count; i++) {
    const t0 = process.hrtime.bigint();
    items = await conn.sendRequest(lsp.CompletionRequest.type, { textDocument: { uri }, position });
    times.push(ms(t0));
  }
  return { times, items };
}

async function path1(name, tail, wantLine) {
  const { text, cursor } = mission(2000, tail);
  const { uri, diagnostics } = await open(text);
  if (diagnostics.length !== 1 || diagnostics[0].range.start.line !== wantLine(cursor)) {
    throw new Error(`${name}: the document must fail on line ${wantLine(cursor)}: ${JSON.stringify(diagnostics)}`);
  }
  await timed(uri, cursor, 20);  // warm-up
  const { times, items } = await timed(uri, cursor, 200);
  const labels = items.map((i) => i.label).join(',');
  if (labels !== 'ascentRate,pitchLimit,targetDepth') throw new Error(`${name}: unexpected items ${labels}`);
  console.log(`completion, ${text.split('\n').length - 1} lines, ${name}: median ${quantile(times, 0.5).toFixed(2)} ms, `
    + `p90 ${quantile(times, 0.9).toFixed(2)} ms (goal median <= 10 ms)`);
}

(async () => {
  const rootUri = pathToFileURL(ws).href;
  await conn.sendRequest(lsp.InitializeRequest.type, { processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }] });
  // "set " before a number fails on the cursor's own line: the stored failure serves.
  await path1('stored failure on the cursor line', ['    set 5 = 1'], (c) => c.line);
  // "set " at the end of its line, the next line broken: the text before the cursor is compiled.
  await path1('truncated compile of the text before the cursor', ['    set ', '    = ='], (c) => c.line + 1);
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  child.on('close', () => fs.rmSync(cwd, { recursive: true, force: true }));
})().catch((e) => { console.error(e); process.exit(1); });
