// The page's own parts on their own, in Node: the zip and CSV writers (read
// back by unzip and by Python's zipfile and csv), the rules for names, the
// byte display, what a run's record and the summary say.
//
//   node --test web/test/parts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadParts } from './page-parts.mjs';

const {
    storedZip, dosDateTime, csvText, UniqueNames, bytesText, bytesHex, lineText, Tally, resultsRecord, ResultsHeader,
    errorMeaning, savedOutName,
} = loadParts(
    ['run-program', 'bytes-text', 'names', 'zip-writer', 'csv-writer', 'error-meanings', 'results'],
    ['storedZip', 'dosDateTime', 'csvText', 'UniqueNames', 'bytesText', 'bytesHex', 'lineText', 'Tally',
        'resultsRecord', 'ResultsHeader', 'errorMeaning', 'savedOutName'],
);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tolve-parts-test-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

function python(script, ...args) {
    const run = spawnSync('python3', ['-c', script, ...args], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
}

const ReadZip = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([{"name": i.filename, "date_time": list(i.date_time), "data": z.read(i).hex()} for i in z.infolist()]))
`;

test('the zip stores each local time as unzip and Python read it: months from 1, seconds halved', () => {
    // [year, month (1 to 12), day, hours, minutes, seconds]
    for (const [year, month, day, hours, minutes, seconds] of [
        [2027, 1, 4, 9, 5, 7], [1999, 12, 31, 23, 59, 59], [2030, 6, 15, 0, 0, 58], [1980, 1, 1, 0, 0, 0],
        [2041, 11, 30, 12, 34, 1],
    ]) {
        const when = new Date(year, month - 1, day, hours, minutes, seconds);
        const data = new TextEncoder().encode('1.00\r\n');
        const file = path.join(scratch, `${year}-${month}.zip`);
        fs.writeFileSync(file, storedZip([{ name: 'round1/test07/tolve.out', data }, { name: 'results.csv', data }], when));
        const even = seconds - (seconds % 2);
        const entries = python(ReadZip, file);
        assert.deepEqual(entries.map((entry) => entry.name), ['round1/test07/tolve.out', 'results.csv']);
        for (const entry of entries) {
            assert.deepEqual(entry.date_time, [year, month, day, hours, minutes, even], `${when}`);
            assert.equal(entry.data, Buffer.from(data).toString('hex'));
        }
        const check = spawnSync('unzip', ['-tq', file], { encoding: 'utf8' });
        assert.equal(check.status, 0, check.stdout + check.stderr);
        const pad = (value) => String(value).padStart(2, '0');
        const stamp = `${year}${pad(month)}${pad(day)}.${pad(hours)}${pad(minutes)}${pad(even)}`;
        const listing = spawnSync('unzip', ['-ZT', file], { encoding: 'utf8' }).stdout;
        assert.equal(listing.split(stamp).length - 1, 2, `${stamp} in\n${listing}`);
    }
    assert.deepEqual(dosDateTime(new Date(2027, 0, 4, 9, 5, 7)), { time: (9 << 11) | (5 << 5) | 3, date: (47 << 9) | (1 << 5) | 4 });
});

test('names are unique without regard to case, safe for Windows, and cut to length', () => {
    const long = 'x'.repeat(300);
    // Each group is one batch: the parts of each run's path, and the path
    // it gets in the zip.
    for (const group of [
        [[['A.in'], 'A.in'], [['a.in'], 'a.in (2)'], [['A.IN'], 'A.IN (3)']],
        [[['Round1', 'test07'], 'Round1/test07'], [['round1', 'TEST07'], 'round1/TEST07 (2)'], [['round1', 'test08'], 'round1/test08']],
        [[['a:b'], 'a_b'], [['a_b'], 'a_b (2)'], [['x*?"<>|y'], 'x______y'], [['back\\slash'], 'back_slash'], [['<b>bold</b>'], '_b_bold__b_']],
        [[['ctl\u0001\u001f\u007f'], 'ctl___'], [['tab\there'], 'tab_here']],
        [[['.hidden'], '_hidden'], [['..'], '_'], [['.', 'x'], '_/x'], [['trailing. '], 'trailing__'], [['end.'], 'end_']],
        [[['CON'], '_CON'], [['nul.txt'], '_nul.txt'], [['com1'], '_com1'], [['lpt9', 'x'], '_lpt9/x'], [['console'], 'console']],
        [[[long], 'x'.repeat(100)], [[long], `${'x'.repeat(96)} (2)`], [['é'.repeat(300)], 'é'.repeat(50)], [['a', long], `a/${'x'.repeat(100)}`]],
        [[['results.csv'], 'results.csv (2)'], [['RESULTS.CSV'], 'RESULTS.CSV (3)']],
        [[['e\u0301'], '\u00e9'], [['\u00e9'], '\u00e9 (2)'], [['Ünïcode ring.in'], 'Ünïcode ring.in']],
    ]) {
        const names = new UniqueNames({ safe: true, reserved: ['results.csv'] });
        for (const [parts, expected] of group) {
            const name = names.take(parts);
            assert.equal(name, expected, JSON.stringify(parts));
            for (const part of name.split('/')) {
                assert.ok(Buffer.byteLength(part) <= 100, `${part}: ${Buffer.byteLength(part)} bytes`);
            }
        }
    }
    // A row's tolve.out saved on its own is named after the run's path in
    // the zip, its folders joined, cut so that the whole name stays short.
    for (const [runPath, expected] of [
        ['example.in', 'example.in_tolve.out'], ['round1/test07', 'round1_test07_tolve.out'],
        ['typed text', 'typed text_tolve.out'], [`a/${'x'.repeat(100)}/${'y'.repeat(100)}`, `a_${'x'.repeat(100)}_${'y'.repeat(87)}_tolve.out`],
        [`${'é'.repeat(100)}/b`, `${'é'.repeat(95)}_tolve.out`],
    ]) {
        const name = savedOutName(runPath);
        assert.equal(name, expected, runPath);
        assert.ok(Buffer.byteLength(name) <= 200, `${name}: ${Buffer.byteLength(name)} bytes`);
    }
    // The table's names keep what they are, made unique the same way.
    const labels = new UniqueNames({ safe: false });
    assert.deepEqual(['A.in', 'a.in', 'b:c', 'B:C', '.x'].map((label) => labels.take([label])),
        ['A.in', 'a.in (2)', 'b:c', 'B:C (2)', '.x']);
});

test('bytes show as text: printable ASCII as it is, CR and LF marked, every other byte as its value', () => {
    for (const [bytes, text] of [
        [[0x31, 0x2E, 0x30, 0x30, 13, 10], '1.00<CR><LF>'],
        [[0x7F], '<7F>'], [[0x00, 0x1A, 0x1F], '<00><1A><1F>'], [[0x20, 0x7E], ' ~'], [[0x80, 0xC3, 0xA9, 0xFF], '<80><C3><A9><FF>'],
        [[0x3C, 0x62, 0x3E], '<b>'],
    ]) {
        assert.equal(bytesText(Uint8Array.from(bytes)), text, JSON.stringify(bytes));
    }
    for (let byte = 0; byte < 256; ++byte) {
        const printable = byte >= 0x20 && byte <= 0x7E;
        assert.equal(bytesText(Uint8Array.of(byte)).length === 1, printable, `byte ${byte}`);
    }
    assert.equal(bytesHex(Uint8Array.of(0x31, 13, 10, 0x7F)), '31 0D 0A 7F');
    for (const [bytes, text] of [['1.00\r\n', '1.00'], ['1.00\n', '1.00'], ['1.00', '1.00'], ['\u007f1\r\n', '<7F>1'], ['\r\n\r\n', '<CR><LF>']]) {
        assert.equal(lineText(Uint8Array.from(Buffer.from(bytes, 'latin1'))), text, JSON.stringify(bytes));
    }
});

test('results.csv is RFC 4180: Python reads back every field as written', () => {
    const records = [ResultsHeader, ['a', 'b,c', 'say "hi"', 'line\r\nend', '', 'é ü', 'lone\nlf']];
    const text = csvText(records);
    assert.equal(text.split('\r\n')[0], 'path,exit status,error number,meaning,message,tolve.out,tolve.out in hex');
    assert.ok(text.endsWith('\r\n'));
    const file = path.join(scratch, 'results.csv');
    fs.writeFileSync(file, text);
    const read = python(`
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    print(json.dumps(list(csv.reader(f, strict=True))))
`, file);
    assert.deepEqual(read, records);
});

test('each run\'s record and the summary tell a crash, a stop and each error apart', () => {
    const bytes = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));
    const none = new Uint8Array(0);
    const runs = [
        { state: 'done', result: { status: 0, crash: null, stdout: none }, out: bytes('1.00\r\n') },
        { state: 'done', result: { status: 207, crash: null, stdout: bytes('Runtime error 207 at ED7A:0030.\r\n') }, out: none },
        { state: 'done', result: { status: 0, crash: 'unreachable', stdout: none }, out: undefined },
        { state: 'done', result: { status: 255, crash: null, stdout: none, stopped: true }, out: none },
        { state: 'done', result: { status: 2, crash: null, stdout: bytes('Runtime error 002 at 0000:0001.\r\n') }, out: undefined },
        { state: 'not run', result: null, out: undefined },
    ];
    const records = runs.map((run, i) => resultsRecord(`run${i}`, run));
    assert.deepEqual(records, [
        ['run0', '0', '', '', '', '1.00<CR><LF>', '31 2E 30 30 0D 0A'],
        ['run1', '207', '207', errorMeaning(207), 'Runtime error 207 at ED7A:0030.<CR><LF>', 'empty', ''],
        ['run2', 'crashed', '', '', 'the program crashed: unreachable', 'no file', ''],
        ['run3', '255', '255', errorMeaning(255), '', 'empty', ''],
        ['run4', '2', '2', errorMeaning(2), 'Runtime error 002 at 0000:0001.<CR><LF>', 'no file', ''],
        ['run5', 'not run', '', '', '', 'no file', ''],
    ]);
    assert.match(errorMeaning(207), /^invalid floating-point operation: /);
    assert.match(errorMeaning(160), /^device error: /);
    assert.match(errorMeaning(255), /^user break: stopped/);
    assert.equal(errorMeaning(0), null);
    assert.equal(errorMeaning(107), null);

    const tally = new Tally(7);
    for (const run of runs.slice(0, 5)) {
        tally.add(run.result);
    }
    assert.equal(tally.text(), '5 of 7 runs: 1 with exit status 0, 1 with 2, 1 with 207, 1 with 255, 1 crashed');
    tally.add(runs[0].result);
    tally.add({ status: 106, crash: null });
    assert.equal(tally.text(), '7 runs: 2 with exit status 0, 1 with 2, 1 with 106, 1 with 207, 1 with 255, 1 crashed');
    assert.equal(tally.failed, 5);
    const one = new Tally(1);
    one.add({ status: 0, crash: 'out of memory' });
    assert.equal(one.text(), '1 run: 1 crashed');
});

test('the ring is read from the module after a normal end, as doubles, and only where the module tells it', () => {
    const { ringRead } = loadParts(['run-program'], ['ringRead']);
    const radii = [1, 1e-6, 1e6, 0.1 + 0.2];
    const exports = {
        tolve_ring_size: () => radii.length,
        tolve_ring_radius: (index) => radii[index - 1],
        tolve_central_radius: () => 1.5,
    };
    assert.deepEqual(ringRead({ exports }), { centralRadius: 1.5, radii });
    assert.equal(ringRead({ exports: { ...exports, tolve_central_radius: undefined } }), null);
    assert.equal(ringRead({ exports: {} }), null);
    assert.equal(ringRead(null), null);
    assert.equal(ringRead({ exports: { ...exports, tolve_ring_radius: () => { throw new Error('unreachable'); } } }), null);
});

test('dropped folders: every folder that holds a tolve.in is a run, named from the dropped folder down', async () => {
    const { droppedSources } = loadParts(['page-sources'], ['droppedSources']);
    // Entries as the browser gives them, read a few at a time.
    const file = (name) => ({ isFile: true, isDirectory: false, name, file: (resolve) => resolve({ name, size: 1 }) });
    const folder = (name, children) => ({
        isFile: false, isDirectory: true, name,
        createReader() {
            let at = 0;
            return { readEntries: (resolve) => setTimeout(() => resolve(children.slice(at, (at += 2))), 0) };
        },
    });
    const tree = folder('rings', [
        file('tolve.in'),
        folder('round1', [folder('test07', [file('tolve.in'), file('notes.txt')]), folder('test01', [file('tolve.in')])]),
        folder('empty', [file('TOLVE.IN.bak')]),
        folder('round2', [folder('deep', [folder('er', [file('tolve.in')])]), file('tolve.out')]),
    ]);
    const item = (entry, asFile = null) => ({ kind: 'file', webkitGetAsEntry: () => entry, getAsFile: () => asFile });
    const loose = { name: 'loose.in', size: 3 };
    const { loose: first, all } = droppedSources({
        items: [item(tree), item(file('loose.in'), loose), { kind: 'string' }, item(null, { name: 'plain.in', size: 2 })],
    });
    assert.deepEqual(first.map((source) => source.label), ['loose.in', 'plain.in']);
    const runs = await all;
    assert.deepEqual(runs.map((source) => source.label),
        ['loose.in', 'plain.in', 'rings', 'rings/round1/test01', 'rings/round1/test07', 'rings/round2/deep/er']);
    assert.deepEqual(runs[5].parts, ['rings', 'round2', 'deep', 'er']);
    assert.equal(runs[4].content.name, 'tolve.in');
    // Files alone are loose runs at once, with nothing to wait for.
    assert.deepEqual(droppedSources({ items: [item(file('a.in'), loose)] }).all, null);
});
