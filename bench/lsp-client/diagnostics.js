'use strict';
// Typing in the real language server with a real protocol client: the time
// from a didChange to its publishDiagnostics for a 2,000-line mission, valid
// and with a syntax error on its last line, and the server's resident size
// over 10,000 edits.
//
//   node bench/lsp-client/diagnostics.js build/src/orvalin
//
// Server CPU per change counts every thread of the server (clock ticks of
// 10 ms, so it is an average over the run).
//
// Goals: valid median <= 5 ms, syntax error median <= 15 ms, resident size
// after 10,000 edits within 10% of that after 1,000.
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
// Processor time of the server (all its threads) in ms, from /proc: on a
// shared machine it says more than wall time about the work per change.
const cpuMs = () => {
  const f = fs.readFileSync(`/proc/${child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(f[11]) + Number(f[12])) * 1000) / 100;
};
const rssKb = () => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]);

// A valid mission of exactly `lines` lines: arguments, then behaviors.
function mission(lines) {
  const out = ['mission Long {', '  arguments {', '    Limit = 30 minute', '  }', '  timeout duration = Limit'];
  const block = (i) => ['', `  behavior Pilot:Loiter id = "hold${i}" {`, '    run in sequence',
    `    set radius = ${(i % 50) + 1} m`, '    set speed = 1 m/s', '  }'];
  for (let i = 0; out.length + 6 < lines; i++) out.push(...block(i));
  while (out.length < lines - 1) out.push('  # filler');
  out.push('}');
  return `${out.join('\n')}\n`;
}

const uri = pathToFileURL(path.join(ws, 'Missions', 'Long.orvalin')).href;
let version = 1;

function change(text) {
  return new Promise((resolve) => {
    const v = ++version;
    waiting = (p) => { if (p.uri === uri && p.version === v) { waiting = null; resolve(p); } };
    conn.sendNotification(lsp.DidChangeTextDocumentNotification.type, { textDocument: { uri, version: v }, contentChanges: [{ text }] });
  });
}

async function timed(text, n) {
  const times = [];
  const c0 = cpuMs();
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    await change(text);
    times.push(ms(t0));
  }
  times.cpu = (cpuMs() - c0) / n;
  return times;
}

(async () => {
  const rootUri = pathToFileURL(ws).href;
  await conn.sendRequest(lsp.InitializeRequest.type, { processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }] });
  const valid = mission(2000);
  const broken = valid.replace(/}\n$/, '} }\n');
  conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, { textDocument: { uri, languageId: 'orvalin', version: 1, text: valid } });
  await timed(valid, 20);  // warm-up
  const first = await change(valid);
  if (first.diagnostics.length !== 0) throw new Error(`the valid mission must compile: ${JSON.stringify(first.diagnostics)}`);
  const good = await timed(valid, 400);
  const last = await change(broken);
  if (last.diagnostics.length !== 1) throw new Error('the broken mission must give one diagnostic');
  const bad = await timed(broken, 400);
  console.log(`didChange -> publishDiagnostics, ${valid.split('\n').length - 1} lines, valid: median ${quantile(good, 0.5).toFixed(2)} ms, p90 ${quantile(good, 0.9).toFixed(2)} ms, server CPU ${good.cpu.toFixed(2)} ms per change (goal median <= 5 ms)`);
  console.log(`didChange -> publishDiagnostics, syntax error on the last line: median ${quantile(bad, 0.5).toFixed(2)} ms, p90 ${quantile(bad, 0.9).toFixed(2)} ms, server CPU ${bad.cpu.toFixed(2)} ms per change (goal median <= 15 ms)`);

  let after1000 = 0;
  for (let i = 1; i <= 10000; i++) {
    await change(i % 2 ? valid : broken);
    if (i === 1000) after1000 = rssKb();
  }
  const after10000 = rssKb();
  console.log(`resident size: ${after1000} kB after 1,000 edits, ${after10000} kB after 10,000 ` +
    `(${(100 * (after10000 - after1000) / after1000).toFixed(1)}%, goal within 10%)`);
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  child.on('close', () => fs.rmSync(cwd, { recursive: true, force: true }));
})().catch((e) => { console.error(e); process.exit(1); });
