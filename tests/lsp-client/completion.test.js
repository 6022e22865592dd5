'use strict';
// Completion over the real server and our vehicle application: what the
// editor gets, item by item and in order, at typical cursor places.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { startServer, tempDir, waitFor, lsp } = require('./harness');

const repo = path.resolve(__dirname, '..', '..');
const app = path.join(repo, 'testdata', 'skarvo-app');
const docBase = 'https://docs.skarvo.example/internal/skarvo-mission-doc';
const uriOf = (p) => pathToFileURL(p).href;

function appWorkspace() {
  const ws = path.join(tempDir(), 'ws');
  fs.cpSync(app, ws, { recursive: true });
  return ws;
}

async function started(ws) {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  s.conn.onRequest(lsp.WorkDoneProgressCreateRequest.type, () => null);
  const rootUri = uriOf(ws);
  await s.conn.sendRequest(lsp.InitializeRequest.type, {
    processId: null, rootUri, capabilities: {}, workspaceFolders: [{ uri: rootUri, name: 'ws' }],
  });
  return s;
}

let opened = 0;
// Opens `source`, in which "‸" marks the cursor, as a new document; resolves
// with its URI and the cursor once its diagnostic is in.
async function openAt(s, ws, source) {
  const cursorAt = source.indexOf('‸');
  assert.ok(cursorAt >= 0, 'the source marks its cursor');
  const text = source.replace('‸', '');
  const before = text.slice(0, cursorAt).split('\n');
  // JavaScript string lengths are UTF-16 code units, as the protocol counts.
  const position = { line: before.length - 1, character: before[before.length - 1].length };
  const uri = uriOf(path.join(ws, 'Missions', `doc${++opened}.orvalin`));
  const n = s.notifications('textDocument/publishDiagnostics').length;
  await s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'orvalin', version: 1, text } });
  await waitFor(() => s.notifications('textDocument/publishDiagnostics').length > n, 'the diagnostic of the open');
  return { uri, position };
}

async function complete(s, ws, source) {
  const { uri, position } = await openAt(s, ws, source);
  return s.conn.sendRequest(lsp.CompletionRequest.type, { textDocument: { uri }, position });
}

const sort = (i) => `_sort${String(i).padStart(7, '0')}`;
const ascend = (body) => `mission m {\n  behavior Pilot:Ascend {\n    run in sequence\n    ${body}\n  }\n}\n`;

test('the application workspace: snippets, behavior settings and outputs, units', async (t) => {
  const ws = appWorkspace();
  const s = await started(ws);

  await t.test('an empty document offers the mission and aggregate snippets', async () => {
    const items = await complete(s, ws, '‸');
    assert.deepEqual(items.map((i) => i.label), ['mission', 'aggregate']);
    assert.deepEqual(items[0], {
      label: 'mission',
      kind: 15,
      detail: 'Insert a mission snippet',
      documentation: { kind: 'markdown', value: `<${docBase}/kelvane/kw/#mission>` },
      insertText: 'mission ${1:name} {\n  arguments {\n    ${2:name} = ${3:value} ${4:unit}\n  }\n  output {\n'
        + '    ${5:name} = ${6:value} ${7:unit}\n  }\n  $0\n}\n',
      insertTextFormat: 2,
      sortText: sort(0),
    });
  });

  await t.test('set offers every setting of the behavior by name, with type, unit and description', async () => {
    assert.deepEqual(await complete(s, ws, ascend('set ‸')), [
      { label: 'ascentRate', kind: 21, detail: 'SettingURI (METER_PER_SECOND)', documentation: 'Vertical speed while rising.', sortText: sort(0) },
      { label: 'pitchLimit', kind: 21, detail: 'SettingURI (ANGULAR_DEGREE)', sortText: sort(1) },
      { label: 'targetDepth', kind: 21, detail: 'SettingURI (METER)', documentation: 'Depth at which the ascent ends.', sortText: sort(2) },
    ]);
  });

  await t.test('the right side of outputArg offers the outputs alone', async () => {
    assert.deepEqual(await complete(s, ws, ascend('outputArg x = ‸')), [
      { label: 'reachedTarget', kind: 21, detail: 'OutputURI (BOOL)', sortText: sort(0) },
    ]);
  });

  await t.test('a semantic failure on the cursor line offers its candidate names as plain items', async () => {
    assert.deepEqual(await complete(s, ws, ascend('set ascent‸ = 1 m/s')),
      ['ascentRate', 'pitchLimit', 'reachedTarget', 'targetDepth'].map((label, i) => ({ label, sortText: sort(i) })));
  });

  const checkUnits = (items) => {
    assert.ok(items.length > 20, `units: ${items.length}`);
    assert.ok(items.every((i) => i.kind === 11), 'all Unit items');
    const labels = items.map((i) => i.label);
    assert.equal(new Set(labels).size, labels.length, 'each label once');
    const at = (l) => labels.indexOf(l);
    assert.ok(at('m') < at('m/s') && at('m/s') < at('mV') && at('mV') < at('meter'), labels.join(' '));
    const by = (l) => items[at(l)];
    assert.deepEqual(by('m'), { label: 'm', kind: 11, detail: 'meter', sortText: by('m').sortText });
    assert.deepEqual(by('km').documentation, { kind: 'markdown', value: 'Base unit: `meter`' });
    assert.equal(by('arcdeg').detail, 'angular_degree');
    assert.deepEqual(by('bar'), { label: 'bar', kind: 11, sortText: by('bar').sortText });
    // The abbreviation item of degree, equal to that of angular_degree, was
    // dropped: the next item keeps its own number.
    const next = items[at('arcdeg') + 1];
    assert.equal(next.sortText, sort(Number(by('arcdeg').sortText.slice(5)) + 2));
    const numbers = items.map((i) => Number(i.sortText.slice(5)));
    assert.deepEqual(numbers, [...numbers].sort((a, b) => a - b));
  };

  await t.test('after a number in an arguments block the units come, the document failing on the next line', async () => {
    checkUnits(await complete(s, ws, 'mission m {\n  arguments {\n    d = 5 ‸\n    e = =\n  }\n}\n'));
  });

  await t.test('after ~ the units come again; the fish counts two code units', async () => {
    checkUnits(await complete(s, ws,
      'mission m {\n  arguments {\n    x = 5 m\n  }\n  syslog info "🐟" + x ~ ‸m\n  e = =\n}\n'));
  });

  await t.test('character 0 of line 3 of a valid mission gives nothing', async () => {
    const valid = fs.readFileSync(path.join(app, 'Missions', 'SurveyLeg.orvalin'), 'utf8');
    const lines = valid.split('\n');
    lines[2] = `‸${lines[2]}`;
    assert.deepEqual(await complete(s, ws, lines.join('\n')), []);
  });

  await t.test('completion compiles publish nothing', async () => {
    const n = s.notifications('textDocument/publishDiagnostics').length;
    await complete(s, ws, ascend('set ‸'));
    for (let i = 0; i < 3; i++) {
      await s.conn.sendRequest(lsp.CompletionRequest.type,
        { textDocument: { uri: uriOf(path.join(ws, 'Missions', `doc${opened}.orvalin`)) }, position: { line: 3, character: 8 } });
    }
    // The open itself published one.
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(s.notifications('textDocument/publishDiagnostics').length, n + 1);
  });

  assert.equal(await s.stop(), 0);
});

test('the behavior snippet keeps the behaviors of its first use after reloadBaseInfo', async () => {
  const ws = appWorkspace();
  const s = await started(ws);
  const snippetOf = (items) => items.find((i) => i.label === 'behavior');
  const before = snippetOf(await complete(s, ws, 'mission m { ‸'));
  assert.match(before.insertText, /^behavior \$\{1\|[^|]*Pilot:Ascend[^|]*\|\} \{\n {2}\$0\n\}\n$/);
  assert.equal(before.documentation.value, `<${docBase}/kelvane/kw/#behavior>`);
  const pilot = path.join(ws, 'Modules', 'Pilot.xsd');
  fs.writeFileSync(pilot, fs.readFileSync(pilot, 'utf8').replace('</xs:schema>',
    '  <xs:element name="Hover" type="Kelvane:BehaviorType" substitutionGroup="Kelvane:Behavior"/>\n</xs:schema>'));
  await s.conn.sendRequest(lsp.ExecuteCommandRequest.type, { command: 'orvalin.reloadBaseInfo' });
  await waitFor(() => s.notifications('$/progress').length === 2, 'the reload');
  // The behavior names themselves are read afresh ...
  const ids = (await complete(s, ws, 'mission m {\n  behavior ‸\n}\n')).map((i) => i.label);
  assert.ok(ids.includes('Pilot:Hover') && ids.includes('Pilot:Ascend'), ids.join(' '));
  // ... the snippet is not.
  assert.deepEqual(snippetOf(await complete(s, ws, 'mission m { ‸')), before);
  assert.equal(await s.stop(), 0);
});

test('insert: the mission files to insert and the names an inserted mission declares', async (t) => {
  // The application's definitions, with a mission folder of our own.
  const ws = appWorkspace();
  const missions = path.join(ws, 'Missions');
  fs.rmSync(missions, { recursive: true });
  fs.mkdirSync(path.join(missions, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(missions, 'a.orvalin'),
    'mission a {\n  arguments {\n    Depth = 5 m\n    Speed = 1 m/s\n  }\n  output {\n    Done = 0 count\n  }\n}\n');
  fs.writeFileSync(path.join(missions, 'b.txt'), 'not a mission\n');
  fs.writeFileSync(path.join(missions, 'sub', 'c.orvalin'), 'mission c {\n  arguments {\n    Depth = = 5 m\n  }\n}\n');
  const s = await started(ws);

  await t.test('after insert: the files below the Missions folder, subfolders first', async () => {
    assert.deepEqual(await complete(s, ws, 'mission m {\n  insert ‸\n}\n'), [
      { label: 'sub/c', kind: 21, sortText: sort(0) },
      { label: 'a', kind: 21, sortText: sort(1) },
    ]);
  });

  await t.test('redefineArg offers the arguments and outputs of the inserted mission', async () => {
    assert.deepEqual(await complete(s, ws, 'mission m {\n  insert a {\n    redefineArg ‸\n  }\n}\n'), [
      { label: 'Depth', kind: 5, sortText: sort(0) },
      { label: 'Done', kind: 5, sortText: sort(1) },
      { label: 'Speed', kind: 5, sortText: sort(2) },
    ]);
  });

  await t.test('an inserted mission with a syntax error offers nothing', async () => {
    assert.deepEqual(await complete(s, ws, 'mission m {\n  insert sub/c.orvalin {\n    redefineArg ‸\n  }\n}\n'), []);
  });

  assert.equal(await s.stop(), 0);
});

test('before initialize a completion of an open document is an error; the server goes on', async () => {
  const s = startServer({ env: { ORVALINLS_LOG_NO_COLOR: '' } });
  const uri = 'file:///early/m.orvalin';
  await s.conn.sendNotification(lsp.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'orvalin', version: 1, text: '' } });
  await assert.rejects(s.conn.sendRequest(lsp.CompletionRequest.type,
    { textDocument: { uri }, position: { line: 0, character: 0 } }), (e) => e instanceof lsp.ResponseError && e.code < 0);
  assert.deepEqual(await s.conn.sendRequest(lsp.CompletionRequest.type,
    { textDocument: { uri: 'file:///never/opened.orvalin' }, position: { line: 0, character: 0 } }), []);
  assert.equal(await s.stop(), 0);
});
