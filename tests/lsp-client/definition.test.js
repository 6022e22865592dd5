'use strict';
// Go to definition over the real server: mission symbols, inserted files,
// units, behaviors, settings and vehicle elements, in a workspace whose
// directory name needs percent escapes, and with the packaged definitions.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { startServer, tempDir, waitFor, lsp } = require('./harness');

const repo = path.resolve(__dirname, '..', '..');
const app = path.join(repo, 'testdata', 'skarvo-app');
const uriOf = (p) => pathToFileURL(p).href;
const point = (line, character) => ({ start: { line, character }, end: { line, character } });
const span = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });

// The mission under test; the comments name the lines the table points at.
const mission = `mission Jumps {
  arguments {
    Limit = 30 minute
    Depth = 12 m '''Working depth.'''
  }
  timeout duration = Limit
  insert lib/Fix
  behavior Pilot:DepthEnvelope {
    run in parallel
    set maxDepth = Depth
    set minDepth = 2 m
  }
  aggregate Watch {
    run in sequence
    break if (Universal:depth > Depth or Nav:Dvl.bottomLock)
    syslog "watching"
  }
}
`;
const fix = `mission Fix {
  behavior Pilot:Ascend {
    run in sequence
    set targetDepth = 0 m
  }
}
`;

// Line and column of the first `needle` in `text` at or after line `from`,
// plus `offset` characters.
function find(text, needle, from = 0, offset = 0) {
  const lines = text.split('\n');
  for (let l = from; l < lines.length; l++) {
    const c = lines[l].indexOf(needle);
    if (c >= 0) return { line: l, character: c + offset };
  }
  throw new Error(`${needle} not in the mission`);
}

// The empty range at the first occurrence of `needle` in `file`.
function at(file, needle) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  const l = lines.findIndex((x) => x.includes(needle));
  if (l < 0) throw new Error(`${needle} not in ${file}`);
  return point(l, lines[l].indexOf(needle));
}

// A server over a workspace at `ws`, with the mission open; resolves once
// its first diagnostics came and checks they are empty.
async function opened(ws, docPath, text = mission) {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  const rootUri = uriOf(ws);
  await s.conn.sendRequest(lsp.InitializeRequest.type, {
    processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }],
  });
  const uri = uriOf(docPath);
  await s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'orvalin', version: 1, text } });
  await waitFor(() => s.notifications('textDocument/publishDiagnostics').length >= 1, 'the first diagnostics');
  assert.deepEqual(s.notifications('textDocument/publishDiagnostics')[0].diagnostics, [], 'the mission compiles');
  const definition = (position) => s.conn.sendRequest(lsp.DefinitionRequest.type, { textDocument: { uri }, position });
  return { s, uri, definition };
}

// A copy of the test vehicle application under a name with a blank, so the
// root URI the editor sends carries "%20".
function workspace() {
  const ws = path.join(tempDir(), 'my ws');
  fs.cpSync(app, ws, { recursive: true });
  fs.mkdirSync(path.join(ws, 'Missions', 'lib'), { recursive: true });
  fs.writeFileSync(path.join(ws, 'Missions', 'lib', 'Fix.orvalin'), fix);
  return ws;
}

test('definition targets in a source-tree workspace whose root URI has percent escapes', async () => {
  const ws = workspace();
  const doc = path.join(ws, 'Missions', 'Jumps.orvalin');
  const { s, uri, definition } = await opened(ws, doc);
  assert.match(uri, /my%20ws/);
  const src = (...parts) => path.join(ws, 'Source', ...parts);
  const universal = at(src('data', 'UniversalURI.cpp'), 'UniversalURI::DEPTH(');

  const cases = [
    ['an argument use leads to its whole definition, under the URI as sent',
      find(mission, 'Limit', 5, 1), { uri, range: span(2, 4, 2, 21) }],
    ['a use with a description covers the description too',
      find(mission, '= Depth', 9, 3), { uri, range: span(3, 4, 3, 37) }],
    ['the inserted file name leads to the file the compile read, first character',
      find(mission, 'lib/Fix', 0, 2), { uri: uriOf(path.join(ws, 'Missions', 'lib', 'Fix.orvalin')), range: span(0, 0, 0, 1) }],
    ['a unit leads to its declaration in the unit table', find(mission, 'minute', 2, 2),
      { uri: uriOf(src('units', 'Units.cpp')), range: at(src('units', 'Units.cpp'), 'MINUTE(') }],
    ['a behavior leads to its header', find(mission, 'DepthEnvelope', 7, 3),
      { uri: uriOf(src('pilotModule', 'DepthEnvelopeIF.h')), range: point(0, 0) }],
    ['a setting leads to its declaration in the header', find(mission, 'maxDepth', 9, 2),
      { uri: uriOf(src('pilotModule', 'DepthEnvelopeIF.h')), range: at(src('pilotModule', 'DepthEnvelopeIF.h'), 'MAX_DEPTH(') }],
    ['a universal leads to its line of the universal table, character 1', find(mission, 'Universal:depth', 14, 12),
      { uri: uriOf(src('data', 'UniversalURI.cpp')), range: point(universal.start.line, 1) }],
    ['an element leads to its declaration in the component header', find(mission, 'Dvl.bottomLock', 14, 6),
      { uri: uriOf(src('navModule', 'DvlIF.h')), range: at(src('navModule', 'DvlIF.h'), 'BOTTOM_LOCK(') }],
    ['a keyword leads nowhere', find(mission, 'timeout', 5, 1), null],
    ['the mission name leads nowhere', find(mission, 'Jumps', 0, 1), null],
    ['an argument definition itself leads nowhere', find(mission, 'Limit', 2, 1), null],
  ];
  for (const [name, position, want] of cases) {
    const got = await definition(position);
    assert.deepEqual(got, want === null ? null : [want], name);
  }
  assert.equal(await s.stop(), 0);
});

test('with the packaged definitions, vehicle targets are null while mission targets still answer', async () => {
  const ws = path.join(tempDir(), 'plain');
  fs.mkdirSync(path.join(ws, 'lib'), { recursive: true });
  fs.writeFileSync(path.join(ws, 'lib', 'Fix.orvalin'), fix);
  const doc = path.join(ws, 'Jumps.orvalin');
  const { s, uri, definition } = await opened(ws, doc);
  const cases = [
    ['argument use', find(mission, 'Limit', 5, 1), { uri, range: span(2, 4, 2, 21) }],
    ['inserted file', find(mission, 'lib/Fix', 0, 2), { uri: uriOf(path.join(ws, 'lib', 'Fix.orvalin')), range: span(0, 0, 0, 1) }],
    ['unit', find(mission, 'minute', 2, 2), null],
    ['behavior', find(mission, 'DepthEnvelope', 7, 3), null],
    ['setting', find(mission, 'maxDepth', 9, 2), null],
    ['universal', find(mission, 'Universal:depth', 14, 12), null],
    ['element', find(mission, 'Dvl.bottomLock', 14, 6), null],
  ];
  for (const [name, position, want] of cases) {
    assert.deepEqual(await definition(position), want === null ? null : [want], name);
  }
  assert.equal(await s.stop(), 0);
});

test('after a syntax error nothing answers; after a semantic error the annotations made before it still do', async () => {
  const ws = workspace();
  const doc = path.join(ws, 'Missions', 'Jumps.orvalin');
  const { s, uri, definition } = await opened(ws, doc);
  const change = async (text, version) => {
    const before = s.notifications('textDocument/publishDiagnostics').length;
    await s.conn.sendNotification(lsp.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version }, contentChanges: [{ text }] });
    await waitFor(() => s.notifications('textDocument/publishDiagnostics').length > before, `diagnostics of ${version}`);
    return s.notifications('textDocument/publishDiagnostics').at(-1);
  };
  const semantic = mission.replace('set minDepth = 2 m', 'set noSuchSetting = 2 m');
  assert.equal((await change(semantic, 2)).diagnostics.length, 1);
  assert.deepEqual(await definition(find(semantic, 'Limit', 5, 1)), [{ uri, range: span(2, 4, 2, 21) }]);
  const broken = mission.replace('timeout duration = Limit', 'timeout duration = Limit +');
  assert.equal((await change(broken, 3)).diagnostics.length, 1);
  assert.equal(await definition(find(broken, 'Limit', 5, 1)), null);
  assert.equal(await s.stop(), 0);
});

test('a redefined argument leads to its definition in the inserted file the compile read', async () => {
  // The workspace is not named skarvo-application, so only the mission
  // registry knows that the inserted file lies under "Missions".
  const ws = workspace();
  const lib = path.join(ws, 'Missions', 'lib', 'Hold.orvalin');
  fs.writeFileSync(lib, 'mission Hold {\n  arguments {\n    HoldDepth = 5 m\n  }\n}\n');
  const text = 'mission Top {\n  insert lib/Hold {\n    redefineArg HoldDepth = 8 m\n  }\n}\n';
  const { s, definition } = await opened(ws, path.join(ws, 'Missions', 'Top.orvalin'), text);
  assert.deepEqual(await definition(find(text, 'HoldDepth', 0, 1)), [{ uri: uriOf(lib), range: span(2, 4, 2, 19) }]);
  assert.equal(await s.stop(), 0);
});

test('a definition in an inserted file with leading blank lines is located in the file as it lies on disk', async () => {
  const mission = 'mission Blank {\n  arguments {\n    FixWait = 2 min\n  }\n}\n';
  const leads = [
    ['four blank lines', '\n\n\n\n' + mission],
    ['blank lines with carriage returns, and blanks before a mission on one line',
      '\r\n \r\n\r\t  mission Blank { arguments { FixWait = 2 min } }\n'],
  ];
  const text = 'mission M {\n  insert lib/Blank { redefineArg FixWait = 3 min }\n}\n';
  for (const [lead, content] of leads) {
    const ws = tempDir();
    const lib = path.join(ws, 'lib', 'Blank.orvalin');
    fs.mkdirSync(path.dirname(lib));
    fs.writeFileSync(lib, content);
    // Counted as an editor counts the file's lines.
    const lines = content.split(/\r\n|\r|\n/);
    const line = lines.findIndex((l) => l.includes('FixWait = 2 min'));
    const character = lines[line].indexOf('FixWait = 2 min');
    const { s, definition } = await opened(ws, path.join(ws, 'M.orvalin'), text);
    assert.deepEqual(await definition(find(text, 'FixWait', 0, 1)),
      [{ uri: uriOf(lib), range: span(line, character, line, character + 'FixWait = 2 min'.length) }], lead);
    assert.equal(await s.stop(), 0);
  }
});
