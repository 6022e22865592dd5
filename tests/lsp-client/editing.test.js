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
