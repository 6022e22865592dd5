'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, waitFor, lsp } = require('./harness');

const init = { processId: null, rootUri: null, capabilities: {}, workspaceFolders: null };
const hover = { textDocument: { uri: 'file:///never/opened.orvalin' }, position: { line: 0, character: 0 } };

async function started(options) {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' }, ...options });
  await s.conn.sendRequest(lsp.InitializeRequest.type, init);
  return s;
}

test('generateXml toggles and says so', async () => {
  const s = await started();
  const run = () => s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.generateXml', arguments: [1] });
  assert.equal(await run(), null);
  assert.equal(await run(), null);
  await waitFor(() => s.notifications('window/showMessage').length === 2, 'two messages');
  assert.deepEqual(s.notifications('window/showMessage'), [
    { type: 3, message: 'XML generation now enabled' },
    { type: 3, message: 'XML generation now disabled' },
  ]);
  assert.equal(await s.stop(), 0);
  assert.match(s.log(), /doGenerateXmlFile: doXml=true\n[^]*doGenerateXmlFile: doXml=false\n/);
});

test('reloadBaseInfo asks for a progress first and goes on once the editor grants it', async () => {
  const s = await started();
  const order = [];
  let grant;
  const granted = new Promise((resolve) => { grant = resolve; });
  let token;
  s.conn.onRequest(lsp.WorkDoneProgressCreateRequest.type, async (params) => {
    order.push('create');
    token = params.token;
    await granted;
    return null;
  });
  const reply = await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.reloadBaseInfo' });
  order.push('reply');
  assert.equal(reply, null);
  assert.deepEqual(order, ['create', 'reply']);
  assert.match(token, /^[0-9a-f]{8}$/);
  // While the reload waits on the editor, requests are served.
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, hover), null);
  assert.equal(s.notifications('window/showMessage').length, 0);
  grant();
  await waitFor(() => s.notifications('$/progress').length === 2, 'progress end');
  const seen = s.events.filter((e) => e[1] === 'window/showMessage' || e[1] === '$/progress').map((e) => [e[1], e[2]]);
  assert.deepEqual(seen, [
    ['window/showMessage', { type: 3, message: 'Orvalin: reloading base info...' }],
    ['$/progress', { token, value: { kind: 'begin', title: 'Reloading base info...', percentage: 0, cancellable: false } }],
    ['window/showMessage', { type: 3, message: 'Orvalin: base info reloaded' }],
    ['$/progress', { token, value: { kind: 'end' } }],
  ]);
  assert.equal(await s.stop(), 0);
  assert.match(s.log(), new RegExp(`progress created: token=${token}\n[^]*notifyProgress: token='${token}'`));
});

test('two reloads get different tokens; a refused progress reloads nothing', async () => {
  const s = await started();
  const tokens = [];
  let refuse = false;
  s.conn.onRequest(lsp.WorkDoneProgressCreateRequest.type, (params) => {
    tokens.push(params.token);
    if (refuse) throw new lsp.ResponseError(-32603, 'no progress here');
    return null;
  });
  await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.reloadBaseInfo' });
  await waitFor(() => s.notifications('$/progress').length === 2, 'first reload');
  refuse = true;
  await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.reloadBaseInfo' });
  await waitFor(() => tokens.length === 2, 'second progress request');
  // Give a stray continuation time to show itself.
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, hover), null);
  await new Promise((r) => setTimeout(r, 100));
  assert.notEqual(tokens[0], tokens[1]);
  assert.equal(s.notifications('$/progress').length, 2);
  assert.equal(s.notifications('window/showMessage').length, 2);
  assert.equal(await s.stop(), 0);
});

test('a reload before initialize fails, still ends its progress and says why', async () => {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  s.conn.onRequest(lsp.WorkDoneProgressCreateRequest.type, () => null);
  assert.equal(await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.reloadBaseInfo' }), null);
  await waitFor(() => s.notifications('$/progress').length === 2, 'progress end');
  assert.deepEqual(s.notifications('window/showMessage'), [
    { type: 3, message: 'Orvalin: reloading base info...' },
    { type: 1, message: 'Orvalin: base info reload failed: the server is not initialized yet' },
  ]);
  assert.equal(await s.stop(), 0);
});

test('a command outside the table, letter case included, answers null and is logged', async () => {
  const s = await started();
  for (const command of ['Orvalin.ReloadBaseInfo', 'no.such']) {
    assert.equal(await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command }), null);
  }
  assert.equal(await s.stop(), 0);
  assert.match(s.log(), / WARN \S+ - unrecognized command=Orvalin\.ReloadBaseInfo\n/);
  assert.match(s.log(), / WARN \S+ - unrecognized command=no\.such\n/);
  assert.equal(s.notifications('window/showMessage').length, 0);
});

test('document requests without documents, failing and unknown requests; serving goes on', async () => {
  const s = await started();
  const doc = { textDocument: { uri: 'file:///never/opened.orvalin' } };
  const answers = [
    [lsp.HoverRequest.type, hover, null],
    [lsp.DefinitionRequest.type, hover, null],
    [lsp.CompletionRequest.type, hover, []],
    [lsp.DocumentSymbolRequest.type, doc, []],
    [lsp.DocumentFormattingRequest.type, { ...doc, options: { tabSize: 2, insertSpaces: true } }, null],
    [lsp.SignatureHelpRequest.type, hover, null],
  ];
  for (const [type, params, expected] of answers) {
    assert.deepEqual(await s.conn.sendRequest(type, params), expected, type.method);
  }
  await waitFor(() => s.notifications('window/showMessage').length === 1, 'formatting message');
  assert.deepEqual(s.notifications('window/showMessage'), [{ type: 3, message: 'Orvalin source formatted' }]);

  const failures = [
    ['workspace/symbol', { query: 'x' }, -32603, 'an implementation is missing'],
    ['textDocument/declaration', hover, -32603, 'an implementation is missing'],
    ['completionItem/resolve', { label: 'item' }, -32603, 'an implementation is missing'],
    ['textDocument/moniker', hover, -32601, undefined],
    ['textDocument/linkedEditingRange', hover, -32601, undefined],
    ['textDocument/hover', { textDocument: { uri: 7 }, position: { line: 0, character: 0 } }, -32602, undefined],
    ['workspace/executeCommand', { command: 3 }, -32602, undefined],
  ];
  for (const [method, params, code, message] of failures) {
    await assert.rejects(s.conn.sendRequest(method, params), (e) => {
      assert.equal(e.code, code, method);
      if (message) assert.equal(e.message, message);
      return true;
    });
  }
  // Notifications that fail or are unknown get no answer; serving goes on.
  await s.conn.sendNotification('workspace/didChangeConfiguration', { settings: {} });
  await s.conn.sendNotification('window/workDoneProgress/cancel', { token: 'abc' });
  await s.conn.sendNotification('no/such/notification', {});
  await s.conn.sendNotification('workspace/didChangeWatchedFiles', { changes: [] });
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, hover), null);
  assert.equal(await s.stop(), 0);
  const log = s.log();
  assert.match(log, / ERROR \S+ - params=\{"query":"x"\}\n/);
  assert.match(log, / ERROR \S+ - declaration: params=/);
  assert.match(log, / ERROR \S+ - unresolved=\{"label":"item"\}\n/);
  assert.match(log, / ERROR \S+ - signatureHelp: params=/);
  assert.match(log, / ERROR \S+ - didChangeWatchedFiles: params=\{"changes":\[\]\}\n/);
  assert.match(log, /notification workspace\/didChangeConfiguration failed: an implementation is missing/);
});

test('a cancelled request still gets exactly one answer', async () => {
  const s = await started();
  const source = new lsp.CancellationTokenSource();
  const pending = s.conn.sendRequest(lsp.HoverRequest.type, hover, source.token);
  source.cancel();
  // Either the answer (null) or the cancellation error: one of them.
  const outcome = await pending.then((v) => ['value', v], (e) => ['error', e.code]);
  assert.ok(JSON.stringify(outcome) === '["value",null]' || JSON.stringify(outcome) === '["error",-32800]', String(outcome));
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, hover), null);
  assert.equal(await s.stop(), 0);
});
