'use strict';
// Starts the real `orvalin lsp-server` in a fresh empty directory and
// connects a real protocol client to its standard streams.
const { spawn } = require('node:child_process');
const test = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const lsp = require('vscode-languageserver-protocol/node');

const binary = process.env.ORVALIN_BINARY;
if (!binary) throw new Error('ORVALIN_BINARY must name the orvalin executable');

const made = [];
// Servers still running when a file's tests end: a failed assertion skips
// the test's stop(), and a live child would keep the test file from ending.
const live = new Set();
test.after(() => {
  for (const child of live) child.kill('SIGKILL');
});
process.on('exit', () => {
  for (const d of made) fs.rmSync(d, { recursive: true, force: true });
});

// A fresh empty directory, removed when the test process ends.
function tempDir() {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), 'orvalin-lsp-'));
  made.push(d);
  return d;
}

// Environment of the server: ours, without the colour switch unless asked.
function serverEnv(extra) {
  const env = { ...process.env };
  delete env.ORVALINLS_LOG_NO_COLOR;
  delete env.SKARVO_APP_DIR;
  return { ...env, ...extra };
}

// Runs the server to its end on raw input bytes; resolves with its status,
// stdout and stderr as Buffers.
function runRaw(input, { cwd = tempDir(), args = ['lsp-server'], env = {} } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { cwd, env: serverEnv(env) });
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout: Buffer.concat(out), stderr: Buffer.concat(err), cwd }));
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

// Frames one message body (a string or an object).
function frame(body) {
  const bytes = Buffer.from(typeof body === 'string' ? body : JSON.stringify(body), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`, 'ascii'), bytes]);
}

// Splits a server's standard output into frames; throws when anything but
// well-formed frames is there, or when a length is not the body's byte count.
function parseFrames(buf) {
  const frames = [];
  let pos = 0;
  while (pos < buf.length) {
    const headEnd = buf.indexOf('\r\n\r\n', pos, 'ascii');
    if (headEnd < 0) throw new Error(`bytes after the last frame: ${buf.subarray(pos).toString()}`);
    const head = buf.subarray(pos, headEnd).toString('ascii');
    const m = /^Content-Length: (\d+)$/.exec(head);
    if (!m) throw new Error(`not a frame header: ${JSON.stringify(head)}`);
    const len = Number(m[1]);
    const body = buf.subarray(headEnd + 4, headEnd + 4 + len);
    if (body.length !== len) throw new Error('frame cut short');
    frames.push(JSON.parse(body.toString('utf8')));
    pos = headEnd + 4 + len;
  }
  return frames;
}

// A live server with a protocol connection. `notifications` collects what
// the server sent, in order, as [method, params].
function startServer({ cwd = tempDir(), env = {}, args = ['lsp-server'] } = {}) {
  const child = spawn(binary, args, { cwd, env: serverEnv(env) });
  live.add(child);
  const stderr = [];
  child.stderr.on('data', (d) => stderr.push(d));
  child.stdin.on('error', () => {});
  const exited = new Promise((resolve) =>
    child.on('close', (status) => {
      live.delete(child);
      resolve(status);
    }));
  const conn = lsp.createProtocolConnection(new lsp.StreamMessageReader(child.stdout),
    new lsp.StreamMessageWriter(child.stdin));
  const events = [];
  conn.onNotification((method, params) => events.push(['notification', method, params]));
  // $/progress of a token nobody registered arrives here, in order.
  conn.onUnhandledProgress((params) => events.push(['notification', '$/progress', params]));
  conn.onError(() => {});
  conn.listen();
  return {
    child, conn, cwd, exited, events,
    stderr: () => Buffer.concat(stderr).toString(),
    logFile: () => path.join(cwd, '.orvalinls', 'logs', 'orvalinls.log'),
    log: () => fs.readFileSync(path.join(cwd, '.orvalinls', 'logs', 'orvalinls.log'), 'utf8'),
    notifications: (method) => events.filter((e) => e[0] === 'notification' && e[1] === method).map((e) => e[2]),
    async stop() {
      try {
        await conn.sendRequest(lsp.ShutdownRequest.type);
        await conn.sendNotification(lsp.ExitNotification.type);
      } catch (e) { /* already gone */ }
      const status = await exited;
      conn.dispose();
      return status;
    },
  };
}

// Waits until `check()` is true, polling; fails after `ms`.
async function waitFor(check, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

module.exports = { binary, tempDir, runRaw, frame, parseFrames, startServer, waitFor, lsp };
