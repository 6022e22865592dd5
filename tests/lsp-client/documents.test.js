'use strict';
// Open documents over the real server: compile on open and change, the
// published diagnostics, and the requests answered from the latest compile.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { startServer, tempDir, waitFor, lsp } = require('./harness');

const repo = path.resolve(__dirname, '..', '..');
const app = path.join(repo, 'testdata', 'skarvo-app');
const atEnd = fs.readFileSync(path.join(repo, 'testdata', 'cases', 'compile', 'syntax-at-end.orvalin'), 'utf8');
const atEndExpected = fs.readFileSync(path.join(repo, 'testdata', 'cases', 'compile', 'syntax-at-end.expected'), 'utf8');

const valid = fs.readFileSync(path.join(app, 'Missions', 'SurveyLeg.orvalin'), 'utf8');
const outlined = `mission Outlined {
  arguments {
    Limit = 30 minute
    Speeds [1 .. 2] = [1 m/s, 2 m/s]
  }
  output {
    Reached = 0 count
  }
  timeout duration = Limit
  behavior Pilot:DepthEnvelope {
    run in parallel
    set minDepth = 2 m
  }
  assign in sequence Reached = 1 count
  behavior Helm:TrackLine {
    run in sequence
    set speed = 1 m/s
  }
  behavior Pilot:Loiter {
    run in sequence
    set radius = 20 m
  }
}
`;

// A workspace that is a copy of the test vehicle application, in a
// directory whose name needs percent escapes in a URI.
function workspace() {
  const ws = path.join(tempDir(), 'my ws');
  fs.cpSync(app, ws, { recursive: true });
  fs.mkdirSync(path.join(ws, 'Missions', 'a'), { recursive: true });
  return ws;
}

const uriOf = (p) => pathToFileURL(p).href;

async function started(ws) {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  const rootUri = uriOf(ws);
  await s.conn.sendRequest(lsp.InitializeRequest.type, {
    processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }],
  });
  return s;
}

function open(s, uri, text, version = 1) {
  return s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'orvalin', version, text } });
}

async function nthDiagnostics(s, n) {
  await waitFor(() => s.notifications('textDocument/publishDiagnostics').length >= n, `${n} diagnostics`);
  return s.notifications('textDocument/publishDiagnostics')[n - 1];
}

test('a valid mission publishes an empty list under the URI as sent; a syntax error one diagnostic', async () => {
  const ws = workspace();
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'a', 'b.orvalin'));
  assert.match(uri, /my%20ws\/Missions\/a\/b\.orvalin$/);
  await open(s, uri, valid, 7);
  assert.deepEqual(await nthDiagnostics(s, 1), { uri, version: 7, diagnostics: [] });

  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri }, contentChanges: [{ text: atEnd }, { text: valid }] });
  const got = await nthDiagnostics(s, 2);
  assert.equal(got.uri, uri);
  assert.equal(got.version, 0, 'a change without version publishes version 0');
  assert.equal(got.diagnostics.length, 1);
  const d = got.diagnostics[0];
  // The position and texts the command line reports for the same source.
  const [, line, col] = /m\.orvalin:(\d+):(\d+)/.exec(atEndExpected);
  const expected = /\nExpected: (.*)\n/.exec(atEndExpected)[1];
  const msg = /\nmsg: (.*)\n/.exec(atEndExpected)[1];
  const list = atEndExpected.split('One of the following is possible:\n')[1].split('\n\n')[0].split('\n').map((l) => l.trim());
  assert.equal(d.message, `Syntax error: ${line}:${col}\nExpected: ${expected}\nlexeme=\nmsg = ${msg}\n`
    + `Expecting one of the following:\n${list.map((i) => `  ${i}`).join('\n')}`);
  assert.deepEqual(d.range, { start: { line: line - 1, character: col - 1 }, end: { line: line - 1, character: Number(col) } });
  assert.equal(d.severity, 1);
  assert.equal(d.source, 'Orvalin');
  assert.equal(await s.stop(), 0);
});

test('a never-opened URI answers null or empty, and formatting still says so', async () => {
  const s = await started(workspace());
  const doc = { textDocument: { uri: 'file:///never/opened.orvalin' } };
  const at = { ...doc, position: { line: 0, character: 0 } };
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, at), null);
  assert.equal(await s.conn.sendRequest(lsp.DefinitionRequest.type, at), null);
  assert.deepEqual(await s.conn.sendRequest(lsp.CompletionRequest.type, at), []);
  assert.deepEqual(await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, doc), []);
  assert.equal(await s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
    { ...doc, options: { tabSize: 2, insertSpaces: true } }), null);
  await waitFor(() => s.notifications('window/showMessage').length === 1, 'the formatting message');
  assert.deepEqual(s.notifications('window/showMessage'), [{ type: 3, message: 'Orvalin source formatted' }]);
  // A change before any open is dropped.
  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri: 'file:///never/opened.orvalin', version: 2 }, contentChanges: [{ text: valid }] });
  assert.equal(await s.stop(), 0);
  assert.equal(s.notifications('textDocument/publishDiagnostics').length, 0);
  assert.match(s.log(), /unexpected: no uriHandler by uri=file:\/\/\/never\/opened\.orvalin/);
});

test('the outline holds both blocks and the behaviors the mission invokes itself, in order', async () => {
  const ws = workspace();
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'Outlined.orvalin'));
  await open(s, uri, outlined);
  await nthDiagnostics(s, 1);
  const symbols = await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } });
  assert.equal(symbols.length, 1);
  const root = symbols[0];
  assert.deepEqual([root.name, root.kind, root.detail], ['Outlined', 19, 'mission']);
  assert.deepEqual(root.children.map((c) => [c.name, c.kind, c.detail]), [
    ['arguments', 23, 'arguments block'], ['output', 23, 'output block'],
    ['Pilot:DepthEnvelope', 12, 'behavior'], ['Helm:TrackLine', 12, 'behavior'], ['Pilot:Loiter', 12, 'behavior'],
  ]);
  assert.deepEqual(root.children[0].children.map((c) => [c.name, c.range]), [
    ['Limit', { start: { line: 2, character: 4 }, end: { line: 2, character: 9 } }],
    ['Speeds [1 .. 2]', { start: { line: 3, character: 4 }, end: { line: 3, character: 19 } }],
  ]);
  assert.deepEqual(root.children[1].children.map((c) => c.name), ['Reached']);
  // A syntax error leaves no outline.
  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: [{ text: atEnd }] });
  await nthDiagnostics(s, 2);
  assert.deepEqual(await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } }), []);
  // A change without content compiles nothing; a close keeps the last compile.
  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 3 }, contentChanges: [] });
  await s.conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 4 }, contentChanges: [{ text: outlined }] });
  assert.equal((await nthDiagnostics(s, 3)).version, 4);
  assert.equal((await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: { uri } })).length, 1);
  assert.equal(await s.stop(), 0);
  assert.equal(s.notifications('textDocument/publishDiagnostics').length, 3);
});

test('a document outside the root gets one warning instead of a compile', async () => {
  const ws = workspace();
  const s = await started(ws);
  const outside = path.join(path.dirname(ws), 'my ws2', 'a.orvalin');
  const uri = uriOf(outside);
  await open(s, uri, atEnd, 3);
  assert.deepEqual(await nthDiagnostics(s, 1), {
    uri, version: 3, diagnostics: [{
      range: { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } },
      severity: 2, source: 'Orvalin',
      message: `Not compiled: ${outside} is outside the workspace root ${ws}`,
    }],
  });
  assert.equal(await s.stop(), 0);
});

test('a second initialize is refused and the first root stays', async () => {
  const ws = workspace();
  const s = await started(ws);
  const other = workspace();
  await assert.rejects(s.conn.sendRequest(lsp.InitializeRequest.type,
    { processId: null, rootUri: uriOf(other), capabilities: {}, workspaceFolders: [{ uri: uriOf(other), name: 'o' }] }),
  (e) => e.code === -32603 && /requirement failed/.test(JSON.stringify(e)));
  const inFirst = uriOf(path.join(ws, 'Missions', 'a.orvalin'));
  await open(s, inFirst, valid);
  assert.deepEqual((await nthDiagnostics(s, 1)).diagnostics, []);
  const inSecond = uriOf(path.join(other, 'Missions', 'a.orvalin'));
  await open(s, inSecond, valid);
  assert.match((await nthDiagnostics(s, 2)).diagnostics[0].message, /^Not compiled: /);
  assert.equal(await s.stop(), 0);
});

test('a document that is not a file, or a malformed open, leaves the server serving', async () => {
  const s = await started(workspace());
  await open(s, 'untitled:Untitled-1', valid);
  await s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type, { textDocument: { uri: 'file:///x', version: 'one' } });
  const at = { textDocument: { uri: 'untitled:Untitled-1' }, position: { line: 0, character: 0 } };
  assert.equal(await s.conn.sendRequest(lsp.HoverRequest.type, at), null);
  assert.deepEqual(await s.conn.sendRequest(lsp.DocumentSymbolRequest.type, { textDocument: at.textDocument }), []);
  assert.equal(await s.stop(), 0);
  assert.equal(s.notifications('textDocument/publishDiagnostics').length, 0);
});

test('formatting replaces the whole text by its canonical layout, and leaves a syntax error alone', async () => {
  const ws = workspace();
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'f.orvalin'));
  const messy = 'mission  M {\n  behavior Pilot:Loiter {\n  run in sequence\n      set Loiter.radius = 20 m\n  }\n}';
  await open(s, uri, messy);
  await nthDiagnostics(s, 1);
  const format = () => s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
    { textDocument: { uri }, options: { tabSize: 2, insertSpaces: true } });
  assert.deepEqual(await format(), [{
    range: { start: { line: 0, character: 0 }, end: { line: 6, character: 0 } },
    newText: 'mission M {\n  behavior Pilot:Loiter {\n    run in sequence\n    set radius = 20 m\n  }\n}\n',
  }]);
  await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: [{ text: atEnd }] });
  await nthDiagnostics(s, 2);
  assert.equal(await format(), null);
  await waitFor(() => s.notifications('window/showMessage').length === 2, 'two formatting messages');
  assert.equal(await s.stop(), 0);
  assert.equal(s.notifications('textDocument/publishDiagnostics').length, 2, 'formatting publishes nothing');
});

// The text after a client applies `edit`: the protocol ends a line at
// "\r\n", "\n" or a lone "\r", and a position past the end is the end.
function applied(text, edit) {
  const offset = ({ line, character }) => {
    const breaks = /\r\n|\r|\n/g;
    let start = 0;
    for (let l = 0; l < line; l++) {
      if (!breaks.exec(text)) return text.length;
      start = breaks.lastIndex;
    }
    const next = breaks.exec(text);
    return Math.min(start + character, next ? next.index : text.length);
  };
  return text.slice(0, offset(edit.range.start)) + edit.newText + text.slice(offset(edit.range.end));
}

test('the formatting edit replaces the whole text also where comments hold lone carriage returns', async () => {
  const ws = workspace();
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'cr.orvalin'));
  const text = 'mission M {\n  # an old\rMac\rnote\n  syslog   "x"\n}\n';
  await open(s, uri, text);
  await nthDiagnostics(s, 1);
  const [edit] = await s.conn.sendRequest(lsp.DocumentFormattingRequest.type,
    { textDocument: { uri }, options: { tabSize: 2, insertSpaces: true } });
  assert.equal(applied(text, edit), 'mission M {\n  # an old\rMac\rnote\n  syslog "x"\n}\n');
  assert.equal(await s.stop(), 0);
});

test('with generateXml on, the edits the client applies leave the .ox of orvalin compile; quick changes never interleave', async () => {
  const { execFileSync } = require('node:child_process');
  const { fileURLToPath } = require('node:url');
  const { binary } = require('./harness');
  const ws = workspace();
  const s = await started(ws);
  s.conn.onRequest(lsp.ApplyWorkspaceEditRequest.type, (params) => {
    for (const c of params.edit.documentChanges) {
      if (c.kind === 'delete') fs.rmSync(fileURLToPath(c.uri), { force: true });
      else if (c.kind === 'create') fs.writeFileSync(fileURLToPath(c.uri), '');
      else fs.writeFileSync(fileURLToPath(c.textDocument.uri), c.edits.map((e) => e.newText).join(''));
    }
    return { applied: true };
  });
  await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.generateXml' });
  const file = path.join(ws, 'Missions', 'SurveyLeg.orvalin');
  const uri = uriOf(file);
  const variant = (speed) => valid.replace('LegSpeed = 1.5 m/s', `LegSpeed = ${speed} m/s`);
  await open(s, uri, variant('1.1'));
  for (const [v, speed] of [[2, '1.2'], [3, '1.3']]) {
    s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: v }, contentChanges: [{ text: variant(speed) }] });
  }
  await nthDiagnostics(s, 3);
  // What the command line writes for the last text.
  const other = workspace();
  const otherFile = path.join(other, 'Missions', 'SurveyLeg.orvalin');
  fs.writeFileSync(otherFile, variant('1.3'));
  execFileSync(binary, ['compile', '--skarvo', other, '--mission-dir', path.join(other, 'Missions'), otherFile], { cwd: other });
  const want = fs.readFileSync(otherFile.replace(/\.orvalin$/, '.ox'), 'utf8');
  const ox = file.replace(/\.orvalin$/, '.ox');
  await waitFor(() => fs.existsSync(ox) && fs.readFileSync(ox, 'utf8') === want, 'the .ox of the last text');
  assert.equal(await s.stop(), 0);
});

test('with generateXml on, a source named like its output is never replaced by the XML, and the editor is told once', async () => {
  const ws = workspace();
  const s = await started(ws);
  let edits = 0;
  s.conn.onRequest(lsp.ApplyWorkspaceEditRequest.type, () => { edits += 1; return { applied: true }; });
  await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.generateXml' });
  const file = path.join(ws, 'Missions', 'Leg.ox');
  fs.writeFileSync(file, valid);
  const uri = uriOf(file);
  await open(s, uri, valid);
  s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: 2 }, contentChanges: [{ text: valid }] });
  await nthDiagnostics(s, 2);
  assert.equal(await s.stop(), 0);
  assert.equal(edits, 0, 'no edit asked for');
  assert.equal(fs.readFileSync(file, 'utf8'), valid);
  const errors = s.notifications('window/showMessage').filter((m) => m.type === 1);
  assert.equal(errors.length, 1, 'told once');
  assert.match(errors[0].message, /no XML is written for .*Leg\.ox: it would replace the source itself/);
});

test('hover shows the annotation over its range; definition follows behaviors and settings into their header', async () => {
  const ws = path.join(tempDir(), 'ws');
  fs.cpSync(app, ws, { recursive: true });
  const s = await started(ws);
  const uri = uriOf(path.join(ws, 'Missions', 'SurveyLeg.orvalin'));
  await open(s, uri, valid);
  await nthDiagnostics(s, 1);
  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  const hover = await s.conn.sendRequest(lsp.HoverRequest.type, at(9, 14));
  assert.equal(hover.contents.kind, 'markdown');
  assert.match(hover.contents.value, /behavior Pilot:DepthEnvelope/);
  assert.deepEqual(hover.range, { start: { line: 9, character: 2 }, end: { line: 9, character: 30 } });
  const header = uriOf(path.join(ws, 'Source', 'pilotModule', 'DepthEnvelopeIF.h'));
  const point = (line, character) => ({ start: { line, character }, end: { line, character } });
  assert.deepEqual(await s.conn.sendRequest(lsp.DefinitionRequest.type, at(9, 14)), [{ uri: header, range: point(0, 0) }]);
  assert.deepEqual(await s.conn.sendRequest(lsp.DefinitionRequest.type, at(11, 9)), [{ uri: header, range: point(10, 26) }]);
  assert.equal(await s.conn.sendRequest(lsp.DefinitionRequest.type, at(9, 3)), null, 'a keyword leads nowhere');
  assert.equal(await s.stop(), 0);
});

test('an inserted mission that cannot be read is an error at its insert on every compile, and goes with the cause', async () => {
  const { execFileSync } = require('node:child_process');
  const readable = 'mission L {\n  syslog info "l"\n}\n';
  const broken = 'mission M {\n  insert lib/L\n  behavior Pilot:Nowhere {\n    run in sequence\n  }\n}\n';
  const fixed = broken.replace('Nowhere', 'Ascend');
  const ways = [
    ['one Latin-1 byte', (file) => fs.writeFileSync(file, Buffer.from('mission L {\n  syslog info "caf\xe9"\n}\n', 'latin1')),
      'not valid UTF-8 text (byte offset 30)'],
    ['a FIFO in its place', (file) => { fs.rmSync(file); execFileSync('mkfifo', [file]); }, 'not a regular file; not read'],
  ];
  for (const [way, spoil, cause] of ways) {
    const ws = tempDir();
    const lib = path.join(ws, 'lib', 'L.orvalin');
    fs.mkdirSync(path.dirname(lib));
    fs.writeFileSync(lib, readable);
    const s = await started(ws);
    const uri = uriOf(path.join(ws, 'M.orvalin'));
    const change = (text, version) => s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version }, contentChanges: [{ text }] });
    await open(s, uri, broken, 1);
    const first = await nthDiagnostics(s, 1);
    assert.equal(first.diagnostics.length, 1, way);
    assert.match(first.diagnostics[0].message, /^Error: 3:12\n/, way);

    spoil(lib);
    const unreadable = (version) => ({
      uri, version, diagnostics: [{
        range: { start: { line: 1, character: 9 }, end: { line: 1, character: 14 } },
        severity: 1, source: 'Orvalin',
        message: `Error: 2:10\nlexeme=lib/L\nmsg = ${lib}: ${cause}\n`,
      }],
    });
    await change(fixed, 2);
    assert.deepEqual(await nthDiagnostics(s, 2), unreadable(2), way);
    await change(fixed, 3);
    assert.deepEqual(await nthDiagnostics(s, 3), unreadable(3), way);
    await s.conn.sendNotification(lsp.DidCloseTextDocumentNotification.type, { textDocument: { uri } });
    await open(s, uri, fixed, 4);
    assert.deepEqual(await nthDiagnostics(s, 4), unreadable(4), way);

    fs.rmSync(lib);
    fs.writeFileSync(lib, readable);
    await change(fixed, 5);
    assert.deepEqual(await nthDiagnostics(s, 5), { uri, version: 5, diagnostics: [] }, way);
    assert.equal(await s.stop(), 0);
  }
});
