'use strict';
// A document as it changes while the operator types: what the server answers
// after a run of changes is what a fresh open of the same text gives.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { startServer, tempDir, waitFor, lsp } = require('./harness');

const repo = path.resolve(__dirname, '..', '..');
const app = path.join(repo, 'testdata', 'skarvo-app');
const uriOf = (p) => pathToFileURL(p).href;

function workspace() {
  const ws = path.join(tempDir(), 'ws');
  fs.cpSync(app, ws, { recursive: true });
  return ws;
}

async function started(ws) {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  const rootUri = uriOf(ws);
  await s.conn.sendRequest(lsp.InitializeRequest.type, {
    processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }],
  });
  return s;
}

const open = (s, uri, text, version) => s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
  { textDocument: { uri, languageId: 'orvalin', version, text } });
const change = (s, uri, text, version) => s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
  { textDocument: { uri, version }, contentChanges: [{ text }] });
const format = (s, uri) => s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
  { textDocument: { uri }, options: { tabSize: 2, insertSpaces: true } });
const diagnostics = (s) => s.notifications('textDocument/publishDiagnostics');

test('formatting edits the text the editor holds, also when its compile could not finish', async () => {
  const ws = workspace();
  // An inserted mission saved in Latin-1: its compile stops without a result.
  fs.writeFileSync(path.join(ws, 'Missions', 'Latin.orvalin'),
    Buffer.from('mission Latin {\n  syslog info "caf\xe9"\n}\n', 'latin1'));
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'T.orvalin'));
  await open(s, uri, 'mission T {\n  syslog info "one"\n}\n', 1);
  await waitFor(() => diagnostics(s).length === 1, 'the first compile');
  const typed = 'mission  T {\n  syslog info "one"\n    insert Latin\n  syslog info "two"\n}\n';
  await change(s, uri, typed, 2);
  assert.deepEqual(await format(s, uri), [{
    range: { start: { line: 0, character: 0 }, end: { line: 6, character: 0 } },
    newText: 'mission T {\n  syslog info "one"\n\n  insert Latin\n\n  syslog info "two"\n}\n',
  }]);
  assert.equal(await s.stop(), 0);
});

// Everything the server answers about a document: outline, formatting, and
// hover and definition at every place of the text.
async function answers(s, uri, text) {
  const textDocument = { uri };
  const out = [
    await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument }),
    await format(s, uri),
  ];
  const lines = text.split('\n');
  for (let line = 0; line < lines.length; line++) {
    for (let character = 0; character <= lines[line].length; character++) {
      const at = { textDocument, position: { line, character } };
      out.push(await s.conn.sendRequest(lsp.HoverRequest.type, at), await s.conn.sendRequest(lsp.DefinitionRequest.type, at));
    }
  }
  return out;
}

test('typed one character at a time, as fast as it comes, a mission answers as a fresh open of its text', async () => {
  const ws = workspace();
  fs.writeFileSync(path.join(ws, 'Missions', 'Fix.orvalin'), 'mission Fix {\n  arguments {\n    FixWait = 5 min\n  }\n}\n');
  // Characters of two UTF-16 units and combining marks before the places asked about.
  const text = '# Überwachung 😀 e\u0301\nmission T {\n  arguments {\n    Limit = 30 minute \'\'\'😀 日本\'\'\'\n  }\n'
    + '  timeout duration = Limit\n  insert Fix { redefineArg FixWait = Limit }\n'
    + '  behavior Pilot:Loiter id = "😀" { run in sequence set radius = 20 m }\n}\n';
  // What the editor holds after each key: whole characters.
  const prefixes = [''];
  for (const c of text) prefixes.push(prefixes.at(-1) + c);
  const uri = uriOf(path.join(ws, 'Missions', 'T.orvalin'));
  const typing = await started(ws);
  const fresh = await started(ws);
  await open(typing, uri, '', 1);
  prefixes.slice(1).forEach((p, i) => change(typing, uri, p, i + 2));
  await waitFor(() => diagnostics(typing).length === prefixes.length, 'a compile per change');
  assert.deepEqual(diagnostics(typing).map((d) => d.version), prefixes.map((_, i) => i + 1));
  prefixes.forEach((p, i) => open(fresh, uri, p, i + 1));
  await waitFor(() => diagnostics(fresh).length === prefixes.length, 'a compile per open');
  assert.deepEqual(diagnostics(typing), diagnostics(fresh));
  assert.deepEqual(diagnostics(typing).at(-1).diagnostics, []);
  assert.deepEqual(await answers(typing, uri, text), await answers(fresh, uri, text));
  assert.equal(await typing.stop(), 0);
  assert.equal(await fresh.stop(), 0);
});
