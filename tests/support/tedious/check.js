// An independent SQL Server driver (Node's tedious) against the scripted TDS
// server: it logs in with and without encryption, runs a batch and a
// parameterised statement, reads a result and an error. The scripted server
// must answer as SQL Server does, not only as FreeTDS expects.
//
//     node check.js TDS_SERVER_PY
'use strict';

const { Connection, Request, TYPES } = require('tedious');
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

const serverScript = process.argv[2];
const password = 'Pa55;w\u00f6rd}';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillaby-tedious-'));

function openssl(...args) {
  execFileSync('openssl', args, { cwd: work, stdio: ['ignore', 'ignore', 'pipe'] });
}

// A throw-away authority and a certificate it signed for 127.0.0.1.
function makeCertificates() {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
          '-subj', '/CN=Quillaby test authority');
  fs.writeFileSync(path.join(work, 'server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\n');
  openssl('req', '-new', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj',
          '/CN=127.0.0.1');
  openssl('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
          '-CAcreateserial', '-days', '2', '-sha256', '-extfile', 'server.ext', '-out',
          'server.pem');
}

const replies = [
  {
    match: 'from [ProductType]',
    columns: [
      { name: 'ID', type: 'bigint', nullable: false },
      { name: 'ProductType', type: 'nvarchar', size: 1000 },
      { name: 'LCID', type: 'int' },
      { name: 'LastUpdate', type: 'datetime2' },
    ],
    rows: [[1, 'Servers', 1033, '2026-12-01 08:30:05'], [2, '\u4e2d\u6587', null, null]],
  },
  {
    match: 'insert into [SubmitFile]',
    errors: [
      { number: 2627, class: 14, message: 'Violation of UNIQUE KEY constraint.' },
      { number: 3621, class: 0, message: 'The statement has been terminated.' },
    ],
  },
];

// Starts tds_server.py with `script`; resolves to {port, record, stop}.
function startServer(name, script) {
  const scriptFile = path.join(work, name + '.json');
  const record = path.join(work, name + '.jsonl');
  fs.writeFileSync(scriptFile, JSON.stringify(script));
  const child = spawn('python3', [serverScript, scriptFile, record],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const port = Number(line);
      if (!port) reject(new Error('the scripted server named no port: ' + line));
      resolve({ port, record, stop: () => child.kill() });
    });
  });
}

function requests(record) {
  return fs.readFileSync(record, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
}

function connect(port, encrypt) {
  const connection = new Connection({
    server: '127.0.0.1',
    authentication: { type: 'default', options: { userName: 'Quillaby', password } },
    options: {
      port,
      database: 'Quillaby',
      encrypt,
      trustServerCertificate: false,
      cryptoCredentialsDetails: { ca: fs.readFileSync(path.join(work, 'ca.pem')) },
      connectTimeout: 5000,
      requestTimeout: 5000,
    },
  });
  return new Promise((resolve, reject) => {
    connection.on('connect', (err) => (err ? reject(err) : resolve(connection)));
    connection.connect();
  });
}

// Runs `request` through `run` ('execSqlBatch' or 'execSql'); resolves to
// {rows, error}.
function run(connection, method, sql, parameters = []) {
  return new Promise((resolve) => {
    const rows = [];
    const request = new Request(sql, (error) => resolve({ rows, error }));
    for (const [name, type, value] of parameters) request.addParameter(name, type, value);
    request.on('row', (columns) => rows.push(columns.map((c) => c.value)));
    connection[method](request);
  });
}

function expect(what, actual, expected) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, expected ${e}`);
}

async function check(name, mode, encrypt, sessionEncrypted) {
  const script = { password, replies, encryption: mode };
  if (mode !== 'not_supported') {
    script.certificate = path.join(work, 'server.pem');
    script.key = path.join(work, 'server.key');
  }
  const server = await startServer(name, script);
  try {
    const connection = await connect(server.port, encrypt);
    const batch = await run(connection, 'execSqlBatch',
                            'SELECT [ID], [ProductType], [LCID], [LastUpdate] ' +
                            'FROM [ProductType] ORDER BY [ID]');
    if (batch.error) throw batch.error;
    expect(`${name}: rows`, batch.rows.map((r) => [r[0], r[1], r[2], r[3] && r[3].toISOString()]),
           [['1', 'Servers', 1033, '2026-12-01T08:30:05.000Z'], ['2', '\u4e2d\u6587', null, null]]);
    const insert = await run(connection, 'execSql',
                             'INSERT INTO [SubmitFile] ([SHA1]) VALUES (@sha1)',
                             [['sha1', TYPES.NVarChar, 'A9993E36']]);
    if (!insert.error) throw new Error(`${name}: the error passed for success`);
    expect(`${name}: error`, [insert.error.number, insert.error.class], [2627, 14]);
    await new Promise((resolve) => { connection.on('end', resolve); connection.close(); });

    const seen = requests(server.record);
    const login = seen.find((r) => r.kind === 'login');
    expect(`${name}: password`, login.password, password);
    expect(`${name}: login encrypted`, login.encrypted, mode !== 'not_supported');
    // tedious begins with a batch of SET options of its own.
    const statements = seen.filter((r) => r.sql && /ProductType|SubmitFile/.test(r.sql));
    expect(`${name}: statements`, statements.map((r) => r.kind), ['batch', 'rpc']);
    expect(`${name}: parameter`, Buffer.from(statements[1].params[0].value, 'hex').toString('utf16le'),
           'A9993E36');
    for (const r of statements) expect(`${name}: ${r.kind} encrypted`, r.encrypted, sessionEncrypted);
    console.log(`ok: ${name}`);
  } finally {
    server.stop();
  }
}

async function main() {
  makeCertificates();
  await check('no encryption', 'not_supported', false, false);
  await check('encrypted, the authority checked', 'on', true, true);
  await check('encryption asked of a login-only server', 'off', true, true);
}

main()
  .then(() => fs.rmSync(work, { recursive: true, force: true }))
  .catch((err) => {
    console.error('FAIL: ' + (err && err.stack ? err.stack : err));
    fs.rmSync(work, { recursive: true, force: true });
    process.exit(1);
  });
