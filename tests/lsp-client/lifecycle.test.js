'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempDir, runRaw, frame, startServer, lsp } = require('./harness');

const capabilities = {
  textDocumentSync: 1,
  hoverProvider: true,
  completionProvider: {},
  definitionProvider: true,
  documentSymbolProvider: true,
  documentFormattingProvider: true,
  executeCommandProvider: { commands: ['orvalin.reloadBaseInfo', 'orvalin.generateXml'] },
};

test('start-up makes the working directory and logs plainly when ORVALINLS_LOG_NO_COLOR is set', async () => {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  const result = await s.conn.sendRequest(lsp.InitializeRequest.type, {
    processId: null, rootUri: null, capabilities: {},
    workspaceFolders: [{ uri: 'file:///ws/one', name: 'one' }, { uri: 'file:///ws/two', name: 'two' }],
  });
  assert.deepEqual(result, { capabilities });
  assert.equal(await s.conn.sendRequest(lsp.ShutdownRequest.type), '');
  await s.conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 0);

  const work = path.join(s.cwd, '.orvalinls');
  assert.deepEqual(fs.readdirSync(work).sort(), ['logs', 'stderr.txt', 'stdout.txt', 'tracy.txt']);
  const lines = s.log().trimEnd().split('\n');
  assert.match(lines[0], /^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d DEBUG \S+:\d+ - sourceLocation: \S+/);
  assert.match(lines[1], /^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d INFO \S+:\d+ - Orvalin System 2\.0\.5 -- Starting LSP server$/);
  assert.ok(!s.log().includes('\x1b'), 'plain lines hold no escape');
  assert.match(s.log(), / WARN \S+ - multiple workspaces!: 2\n/);
  // Trace-level records are not written.
  assert.ok(!s.log().includes('server.initialize params='));
  const trace = fs.readFileSync(path.join(work, 'tracy.txt'), 'utf8');
  assert.match(trace, /<-- .*"method":"initialize"/);
  assert.match(trace, /--> .*"capabilities"/);
});

test('log lines carry colour escapes by default', async () => {
  const s = startServer();
  assert.equal(await s.stop(), 0);
  assert.match(s.log(), /\x1b\[34mINFO\x1b\[0m .* - Orvalin System 2\.0\.5 -- Starting LSP server/);
});

test('initialize without folders takes missions in the current directory; shutdown is idempotent', async () => {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  fs.mkdirSync(path.join(s.cwd, 'missions'));
  const result = await s.conn.sendRequest(lsp.InitializeRequest.type,
    { processId: null, rootUri: 'file:///ignored', capabilities: {}, workspaceFolders: [] });
  assert.deepEqual(result, { capabilities });
  assert.equal(await s.conn.sendRequest(lsp.ShutdownRequest.type), '');
  assert.equal(await s.conn.sendRequest(lsp.ShutdownRequest.type), '');
  // Served on after shutdown.
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type,
    { textDocument: { uri: 'file:///x.orvalin' }, position: { line: 0, character: 0 } }), null);
  await s.conn.sendNotification(lsp.ExitNotification.type);
  assert.equal(await s.exited, 0);
  assert.match(s.log(), /workspacesOpt=\[\]/);
});

test('a log file last changed yesterday is moved to its dated file first', async () => {
  const cwd = tempDir();
  const logs = path.join(cwd, '.orvalinls', 'logs');
  fs.mkdirSync(logs, { recursive: true });
  const current = path.join(logs, 'orvalinls.log');
  fs.writeFileSync(current, 'a record of yesterday\n');
  const yesterday = new Date(Date.now() - 24 * 3600 * 1000);
  fs.utimesSync(current, yesterday, yesterday);
  const pad = (n) => String(n).padStart(2, '0');
  const dated = path.join(logs,
    `orvalinls${yesterday.getFullYear()}-${pad(yesterday.getMonth() + 1)}-${pad(yesterday.getDate())}.log`);

  const s = startServer({ cwd, env: { ORVALINLS_LOG_NO_COLOR: '' } });
  assert.equal(await s.stop(), 0);
  assert.equal(fs.readFileSync(dated, 'utf8'), 'a record of yesterday\n');
  assert.ok(!s.log().includes('yesterday'));
  assert.match(s.log(), /^\S+ \S+ DEBUG \S+ - sourceLocation: /);
});

test('old dated log files beyond seven are deleted', async () => {
  const cwd = tempDir();
  const logs = path.join(cwd, '.orvalinls', 'logs');
  fs.mkdirSync(logs, { recursive: true });
  for (let day = 1; day <= 9; day++) {
    const f = path.join(logs, `orvalinls2026-01-0${day}.log`);
    fs.writeFileSync(f, `day ${day}\n`);
    const t = new Date(2026, 0, day);
    fs.utimesSync(f, t, t);
  }
  fs.writeFileSync(path.join(logs, 'other.log'), 'not ours\n');
  const s = startServer({ cwd });
  assert.equal(await s.stop(), 0);
  assert.deepEqual(fs.readdirSync(logs).sort(), ['orvalinls.log', 'orvalinls2026-01-04.log', 'orvalinls2026-01-05.log',
    'orvalinls2026-01-06.log', 'orvalinls2026-01-07.log', 'orvalinls2026-01-08.log', 'orvalinls2026-01-09.log',
    'other.log']);
});

test('exit statuses', async (t) => {
  const cases = [
    { name: 'exit alone', input: frame({ jsonrpc: '2.0', method: 'exit' }), status: 1 },
    { name: 'end of input', input: Buffer.alloc(0), status: 0 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await runRaw(c.input);
      assert.equal(r.status, c.status);
      assert.equal(r.stderr.toString(), '');
    });
  }
});

test('.orvalinls as a file: message on stderr, status 1, nothing logged', async () => {
  const cwd = tempDir();
  fs.writeFileSync(path.join(cwd, '.orvalinls'), 'not a directory');
  const r = await runRaw(Buffer.alloc(0), { cwd });
  assert.equal(r.status, 1);
  assert.equal(r.stderr.toString(), 'Error trying to create directory .orvalinls/logs: Not a directory\n');
  assert.equal(r.stdout.length, 0);
  assert.equal(fs.readFileSync(path.join(cwd, '.orvalinls'), 'utf8'), 'not a directory');
});

test('lsp-server accepts --skarvo and ignores it', async () => {
  const r = await runRaw(Buffer.alloc(0), { args: ['lsp-server', '--skarvo', '/no/such/dir'] });
  assert.equal(r.status, 0);
  assert.equal(r.stdout.length, 0);
});
