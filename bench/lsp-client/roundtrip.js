'use strict';
// Round trips through the real language server with a real protocol client:
// 10,000 requests that need no document (hover of a URI never opened), one
// after the other, and a 5 MB didOpen followed by such a request.
//
//   node bench/lsp-client/roundtrip.js build/src/orvalin
//
// The client packages are those of the client test (scripts/install-deps.sh).
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const lsp = require(path.join(__dirname, '../../tests/lsp-client/node_modules/vscode-languageserver-protocol/node'));

const binary = path.resolve(process.argv[2] || 'build/src/orvalin');
const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'orvalin-lsp-bench-'));
const child = spawn(binary, ['lsp-server'], { cwd, env: { ...process.env, ORVALINLS_LOG_NO_COLOR: '' } });
const conn = lsp.createProtocolConnection(new lsp.StreamMessageReader(child.stdout), new lsp.StreamMessageWriter(child.stdin));
conn.listen();

const hover = { textDocument: { uri: 'file:///never/opened.orvalin' }, position: { line: 0, character: 0 } };
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

function missionText(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const s = `  depth${i} = 12.5 m  # étape "quoted"\n  Helm.Goto { speed = 1.5 m/s; heading = ${i % 360} deg }\n`;
    parts.push(s);
    size += Buffer.byteLength(s);
  }
  return parts.join('');
}

(async () => {
  await conn.sendRequest(lsp.InitializeRequest.type, { processId: null, rootUri: null, capabilities: {}, workspaceFolders: null });
  for (let i = 0; i < 500; i++) await conn.sendRequest(lsp.HoverRequest.type, hover);  // warm-up
  const n = 10000;
  const trips = [];
  for (let i = 0; i < n; i++) {
    const t0 = process.hrtime.bigint();
    await conn.sendRequest(lsp.HoverRequest.type, hover);
    trips.push(ms(t0));
  }
  const median = quantile(trips, 0.5);
  console.log(`roundtrip: ${n} requests, median ${median.toFixed(3)} ms, p90 ${quantile(trips, 0.9).toFixed(3)} ms (goal median <= 0.5 ms)`);

  const text = missionText(5 << 20);
  const opens = [];
  for (let i = 0; i < 5; i++) {
    const t0 = process.hrtime.bigint();
    conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
      { textDocument: { uri: `file:///ws/big${i}.orvalin`, languageId: 'orvalin', version: 1, text } });
    await conn.sendRequest(lsp.HoverRequest.type, hover);
    opens.push(ms(t0) - median);
  }
  console.log(`didOpen: ${(Buffer.byteLength(text) / (1 << 20)).toFixed(2)} MB text, best ${Math.min(...opens).toFixed(2)} ms ` +
    'from the client\'s write to the server having read it (a following request\'s answer, less its median round trip; ' +
    'includes the client\'s own encoding and the pipe)');
  await conn.sendRequest(lsp.ShutdownRequest.type);
  conn.sendNotification(lsp.ExitNotification.type);
  child.on('close', () => fs.rmSync(cwd, { recursive: true, force: true }));
})().catch((e) => { console.error(e); process.exit(1); });
