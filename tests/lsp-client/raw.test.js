'use strict';
// The bytes on the wire: only frames on standard output, lengths in bytes,
// answers to broken input, and serving on after it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runRaw, frame, parseFrames } = require('./harness');

const ascii = (s) => Buffer.from(s, 'latin1');

test('with --log trace and non-ASCII text, stdout holds frames only, lengths in UTF-8 bytes', async () => {
  const input = Buffer.concat([
    frame({ jsonrpc: '2.0', id: 'état-1', method: 'initialize', params: { workspaceFolders: [{ uri: 'file:///wß/€', name: 'ü' }] } }),
    frame({ jsonrpc: '2.0', id: '𝄞', method: 'workspace/executeCommand', params: { command: 'orvalin.generateXml' } }),
    frame({ jsonrpc: '2.0', id: 3, method: 'textDocument/hover', params: { textDocument: { uri: 'file:///ünï/a.orvalin' }, position: { line: 0, character: 0 } } }),
    frame({ jsonrpc: '2.0', id: 4, method: 'shutdown' }),
  ]);
  const r = await runRaw(input, { args: ['--log', 'trace', 'lsp-server'] });
  assert.equal(r.status, 0);
  const frames = parseFrames(r.stdout);
  const byId = new Map(frames.filter((f) => 'id' in f).map((f) => [f.id, f]));
  assert.ok(byId.get('état-1').result.capabilities);
  assert.equal(byId.get('𝄞').result, null);
  assert.equal(byId.get(3).result, null);
  assert.equal(byId.get(4).result, '');
  assert.deepEqual(frames.filter((f) => f.method).map((f) => f.params),
    [{ type: 3, message: 'XML generation now enabled' }]);
  // The console's debug line went to stderr, not between the frames.
  assert.match(r.stderr.toString(), /sourceLocation: /);
});

test('broken input gets its error answer and serving goes on', async (t) => {
  const cases = [
    { name: 'length not a number', bytes: ascii('Content-Length: abc\r\n\r\n{}'), code: -32700 },
    { name: 'no length header', bytes: ascii('Content-Type: application/json\r\n\r\n'), code: -32700 },
    { name: 'header line without colon', bytes: ascii('Content-Length 2\r\n\r\n{}'), code: -32700 },
    { name: 'body not JSON', bytes: frame('{"jsonrpc":"2.0","id":1,'), code: -32700 },
    { name: 'body a JSON array', bytes: frame('[1,2]'), code: -32600 },
    { name: 'no jsonrpc member', bytes: frame({ id: 5, method: 'shutdown' }), code: -32600, id: 5 },
    { name: 'method not a string', bytes: frame({ jsonrpc: '2.0', id: 6, method: 7 }), code: -32600, id: 6 },
    { name: 'id an object', bytes: frame({ jsonrpc: '2.0', id: {}, method: 'shutdown' }), code: -32600 },
    { name: 'params a number', bytes: frame({ jsonrpc: '2.0', id: 8, method: 'shutdown', params: 1 }), code: -32600, id: 8 },
    { name: 'nested too deep', bytes: frame(`{"jsonrpc":"2.0","id":9,"method":"x","params":${'['.repeat(5000)}${']'.repeat(5000)}}`), code: -32600 },
    { name: 'unknown request', bytes: frame({ jsonrpc: '2.0', id: 10, method: 'textDocument/moniker', params: {} }), code: -32601, id: 10 },
    { name: 'bad params', bytes: frame({ jsonrpc: '2.0', id: 11, method: 'textDocument/hover', params: { textDocument: {} } }), code: -32602, id: 11 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const after = frame({ jsonrpc: '2.0', id: 'after', method: 'shutdown' });
      const r = await runRaw(Buffer.concat([c.bytes, after]));
      assert.equal(r.status, 0);
      const frames = parseFrames(r.stdout);
      assert.equal(frames.length, 2, JSON.stringify(frames));
      assert.equal(frames[0].error.code, c.code);
      assert.equal(frames[0].id, c.id ?? null);
      assert.deepEqual(frames[1], { jsonrpc: '2.0', id: 'after', result: '' });
    });
  }
});

test('invalid UTF-8 is replaced, not refused; ids are echoed as sent', async () => {
  const body = Buffer.concat([ascii('{"jsonrpc":"2.0","id":"a'), Buffer.from([0xff, 0xc3]), ascii('b","method":"shutdown"}')]);
  const input = Buffer.concat([
    ascii(`Content-Length: ${body.length}\r\n\r\n`), body,
    frame('{"jsonrpc":"2.0","id":12345678901234,"method":"shutdown"}'),
    frame('{"jsonrpc":"2.0","id":"12","method":"shutdown"}'),
    frame('{"jsonrpc":"2.0","id":-1,"method":"shutdown"}'),
  ]);
  const r = await runRaw(input);
  const frames = parseFrames(r.stdout);
  // Answers come from pool tasks, in any order.
  const ids = frames.map((f) => JSON.stringify(f.id)).sort();
  assert.deepEqual(ids, ['"12"', '"a\uFFFD\uFFFDb"', '-1', '12345678901234'].map((x) => JSON.stringify(JSON.parse(x))).sort());
  assert.ok(r.stdout.toString('latin1').includes('"id":12345678901234'));
});

test('an answer to no request of ours and notifications get nothing back', async () => {
  const input = Buffer.concat([
    frame({ jsonrpc: '2.0', id: 99, result: null }),
    frame({ jsonrpc: '2.0', method: 'initialized', params: {} }),
    frame({ jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 1234 } }),
    frame({ jsonrpc: '2.0', method: 'textDocument/didOpen', params: { textDocument: { uri: 'file:///a', text: 'x', version: 1, languageId: 'orvalin' } } }),
    frame({ jsonrpc: '2.0', id: 1, method: 'shutdown' }),
  ]);
  const r = await runRaw(input);
  assert.deepEqual(parseFrames(r.stdout), [{ jsonrpc: '2.0', id: 1, result: '' }]);
});

test('a frame cut short at the end of input ends serving with status 0', async () => {
  const r = await runRaw(Buffer.concat([frame({ jsonrpc: '2.0', id: 1, method: 'shutdown' }), ascii('Content-Length: 100\r\n\r\n{"jsonrpc"')]));
  assert.equal(r.status, 0);
  assert.deepEqual(parseFrames(r.stdout), [{ jsonrpc: '2.0', id: 1, result: '' }]);
});
