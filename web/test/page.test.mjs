// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core. Every run the page makes is compared with the native
// program run on the same files in a fresh directory.
//
//   TOLVE_PAGE      the folder make-page wrote (page/ and tolve-page.html);
//                   default build-wasm/web
//   TOLVE_NATIVE    the native program; default build/tolve
//   TOLVE_CHROMIUM  the browser; default the first chromium on PATH
//   TOLVE_PAGE_ARTIFACTS  where the screenshot goes; default TOLVE_PAGE/test-output
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';
import { launchChromium, pressRunOnceEnabled, serveFolder } from './browser.mjs';
import { batchCases } from './cases.mjs';
import { loadParts } from './page-parts.mjs';

const require = createRequire(import.meta.url);
const { errorMeaning } = loadParts(['error-meanings'], ['errorMeaning']);
const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const pageOutput = path.resolve(process.env.TOLVE_PAGE || path.join(repository, 'build-wasm', 'web'));
const native = path.resolve(process.env.TOLVE_NATIVE || path.join(repository, 'build', 'tolve'));
const artifacts = path.resolve(process.env.TOLVE_PAGE_ARTIFACTS || path.join(pageOutput, 'test-output'));
const singleFile = path.join(pageOutput, 'tolve-page.html');
const folder = path.join(pageOutput, 'page');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tolve-page-test-'));
let browser;
let served;
let origin;

before(async () => {
    fs.mkdirSync(artifacts, { recursive: true });
    served = await serveFolder(folder);
    origin = served.origin;
    browser = await launchChromium();
});

after(async () => {
    await browser?.close();
    served?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
});

// The native program on the same files, in a fresh directory.
function runNative(tolveIn, existingOut) {
    const directory = fs.mkdtempSync(path.join(scratch, 'native-'));
    if (tolveIn !== null) {
        fs.writeFileSync(path.join(directory, 'tolve.in'), tolveIn);
    }
    if (existingOut !== null && existingOut !== undefined) {
        fs.writeFileSync(path.join(directory, 'tolve.out'), existingOut);
    }
    const run = spawnSync(native, [], { cwd: directory, env: {} });
    const outPath = path.join(directory, 'tolve.out');
    const result = {
        out: fs.existsSync(outPath) ? fs.readFileSync(outPath) : null,
        message: run.stdout,
        status: run.status,
    };
    fs.rmSync(directory, { recursive: true });
    return result;
}

// A page opened fresh, watched for errors and for any request that is not
// the page's own; `fetched` lists every request but for blob: URLs.
async function openPage(url, { viewport, initScript } = {}) {
    const context = await browser.newContext({ acceptDownloads: true, viewport: viewport || { width: 1100, height: 900 } });
    const page = await context.newPage();
    if (initScript) {
        await page.addInitScript(initScript);
    }
    const problems = [];
    const fetched = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
        if (message.type() === 'error') {
            problems.push(`console: ${message.text()}`);
        }
    });
    page.on('request', (request) => {
        const target = request.url();
        const own = target.startsWith(`${origin}/`) || target === url || target.startsWith('blob:');
        if (!own) {
            problems.push(`request: ${target}`);
        }
        if (!target.startsWith('blob:')) {
            fetched.push(target);
        }
    });
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('run').disabled);
    return { page, problems, fetched, close: () => context.close() };
}

// Runs what is chosen and waits for the table to be complete.
async function runAndWait(page) {
    const before = await page.evaluate(() => performance.getEntriesByName('tolve-batch-done').length);
    await page.click('#run');
    await page.waitForFunction((count) => performance.getEntriesByName('tolve-batch-done').length > count, before);
    return readTable(page);
}

// The table as the user sees it, turned back into bytes: text as it is, the
// CR and LF marks and the hexadecimal marks as their bytes, the notes
// ("no file", "empty", "none") as themselves.
function readTable(page) {
    return page.evaluate(() => {
        const bytesOf = (cell) => {
            const note = cell.querySelector('.note');
            if (note) {
                return { note: note.textContent };
            }
            const bytes = [];
            for (const node of cell.childNodes) {
                if (node.nodeType === Node.TEXT_NODE) {
                    for (const c of node.textContent) {
                        bytes.push(c.charCodeAt(0));
                    }
                } else {
                    const label = node.textContent;
                    bytes.push(label === 'CR' ? 13 : label === 'LF' ? 10 : parseInt(label, 16));
                }
            }
            return { bytes };
        };
        return [...document.querySelectorAll('#results-table tbody tr')].map((row) => ({
            name: row.querySelector('.name').textContent,
            out: bytesOf(row.querySelector('.out')),
            message: bytesOf(row.querySelector('.message')),
            meaning: row.querySelector('.meaning').textContent,
            status: row.querySelector('.status').textContent,
            time: row.querySelector('.time').textContent,
            canSave: row.querySelector('.save button.save-out') !== null,
        }));
    });
}

// What a row must show for the native program's result.
function assertRowShows(row, expected, label) {
    if (expected.out === null) {
        assert.deepEqual(row.out, { note: 'no file' }, `${label}: tolve.out`);
    } else if (expected.out.length === 0) {
        assert.deepEqual(row.out, { note: 'empty' }, `${label}: tolve.out`);
    } else {
        assert.deepEqual(row.out, { bytes: [...expected.out] }, `${label}: tolve.out`);
    }
    if (expected.message.length === 0) {
        assert.ok(row.message.note, `${label}: no message expected, got ${JSON.stringify(row.message)}`);
    } else {
        assert.deepEqual(row.message, { bytes: [...expected.message] }, `${label}: message`);
    }
    assert.equal(row.status, String(expected.status), `${label}: exit status`);
    // A run-time error is explained beside its message, by its number.
    assert.equal(row.meaning, expected.status === 0 ? '' : errorMeaning(expected.status), `${label}: what it means`);
    assert.match(row.time, /^\d+\.\d ms$/, `${label}: time`);
    assert.equal(row.canSave, expected.out !== null, `${label}: a Save button exactly when there is a tolve.out`);
}

async function moreOptions(page) {
    if (!(await page.$eval('#more-options-part', (details) => details.open))) {
        await page.click('#more-options');
    }
}

async function typeText(page, text, lineEnd) {
    await page.check('#source-text');
    await page.fill('#text', text);
    await moreOptions(page);
    await page.check(lineEnd === 'lf' ? '#line-end-lf' : '#line-end-crlf');
}

// The tolve.out put in the directory before the run, or none.
async function existingOut(page, text) {
    await moreOptions(page);
    if (text === null) {
        await page.uncheck('#existing-out');
    } else {
        await page.check('#existing-out');
        await page.fill('#existing-out-text', text);
    }
}

async function savedBytes(page, button) {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const target = path.join(scratch, `download-${Date.now()}-${Math.random().toString(36).slice(2)}`);
    await download.saveAs(target);
    return { name: download.suggestedFilename(), bytes: fs.readFileSync(target), path: target };
}

const Example = fs.readFileSync(path.join(repository, 'examples', 'tolve.in'));

describe('Run pressed the moment the page allows it', () => {
    // The page enables Run once the module is compiled, which may be before
    // its first worker has started: the example's run then goes on the
    // page's own thread. The page is fetched once, and nothing else (the
    // script and the module are inside it, and the worker is made from
    // the script's text).
    for (const [label, url, files] of [
        ['single file from disk', () => pathToFileURL(singleFile).href, () => [pathToFileURL(singleFile).href]],
        ['served folder', () => `${origin}/`, () => [`${origin}/`]],
    ]) {
        test(`runs the example in a fresh page, fetching only the page: ${label}`, async () => {
            const opened = await openPage(url(), { initScript: pressRunOnceEnabled });
            try {
                const { page } = opened;
                await page.waitForFunction(() => performance.getEntriesByName('tolve-batch-done').length > 0);
                const [row] = await readTable(page);
                assert.equal(row.name, 'typed text');
                assertRowShows(row, runNative(Example, null), label);
                assert.equal(await page.textContent('#status'), 'tolve.out: 1.00 — exit status 0');
                assert.deepEqual(opened.problems, []);
                assert.deepEqual([...opened.fetched].sort(), files().sort());
            } finally {
                await opened.close();
            }
        });
    }
});

describe('one run from the text box', () => {
    let opened;
    before(async () => {
        opened = await openPage(`${origin}/`);
    });
    after(() => opened.close());

    test('the example gives 1.00 CR LF and status 0, like the native program', async () => {
        const { page } = opened;
        await typeText(page, '6\n1 1 1 1 1 1\n', 'crlf');
        const [row] = await runAndWait(page);
        assert.equal(row.name, 'typed text');
        assertRowShows(row, runNative(Example, null), 'example');
        assert.deepEqual(row.out.bytes, [...Buffer.from('1.00\r\n')]);
        assert.equal(await page.textContent('#status'), 'tolve.out: 1.00 — exit status 0');
        // The result stands large, has the focus, and copies without its
        // line end.
        assert.equal(await page.textContent('#single-result'), '1.00');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'single-result');
        await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
        await page.click('#copy');
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '1.00');
        const saved = await savedBytes(page, '#results-table tbody .save button');
        assert.equal(saved.name, 'typed text_tolve.out');
        assert.deepEqual(saved.bytes, Buffer.from('1.00\r\n'));
    });

    test('run-time errors show the message and the status the native program gives', async () => {
        const { page } = opened;
        // The ring 1, 1, 0 (207), a malformed N (106), a ring too large (201).
        for (const text of ['3 1 1', '3.5', '101 ' + '1 '.repeat(101)]) {
            await typeText(page, text, 'lf');
            const [row] = await runAndWait(page);
            const expected = runNative(Buffer.from(text), null);
            assert.notEqual(expected.status, 0);
            assert.match(expected.message.toString('latin1'), /^Runtime error \d{3} at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/);
            assertRowShows(row, expected, text.slice(0, 20));
            const message = expected.message.toString('latin1').replace(/\r\n$/, '');
            const meaning = errorMeaning(expected.status);
            assert.equal(await page.textContent('#status'),
                `tolve.out: empty — exit status ${expected.status} (${meaning.slice(0, meaning.indexOf(':'))}): ${message}`);
            // The message and what it means stand in the result's place.
            assert.equal(await page.textContent('#single-result'), message);
            assert.ok((await page.textContent('#single-detail')).toLowerCase().startsWith(meaning.toLowerCase()), meaning);
        }
    });

    test('typed text goes in as UTF-8 with the chosen line end', async () => {
        const { page } = opened;
        // With no tolve.in the tolve.out put there first stays as it was, so
        // its bytes show how the page encodes what is typed.
        await page.check('#source-none');
        await existingOut(page, 'é 1\n2\n');
        for (const [lineEnd, bytes] of [['lf', 'é 1\n2\n'], ['crlf', 'é 1\r\n2\r\n']]) {
            // The line end is chosen while the text box is the source.
            await page.check('#source-text');
            await page.check(lineEnd === 'lf' ? '#line-end-lf' : '#line-end-crlf');
            await page.check('#source-none');
            const [row] = await runAndWait(page);
            assert.deepEqual(row.out.bytes, [...Buffer.from(bytes, 'utf8')], lineEnd);
        }
        // A character outside ASCII in tolve.in makes its token malformed.
        await existingOut(page, null);
        await typeText(page, '3 1 1 1é', 'lf');
        const [row] = await runAndWait(page);
        assertRowShows(row, runNative(Buffer.from('3 1 1 1é', 'utf8'), null), 'UTF-8 in tolve.in');
        await typeText(page, '6 1 1 1 1 1 1é', 'lf');
        const [last] = await runAndWait(page);
        assertRowShows(last, runNative(Buffer.from('6 1 1 1 1 1 1é', 'utf8'), null), 'UTF-8 at the end of the last radius');
    });

    test('no tolve.in: error 2, and a tolve.out that was there is untouched', async () => {
        const { page } = opened;
        await page.check('#source-text');
        await moreOptions(page);
        await page.check('#line-end-crlf');
        await page.check('#source-none');
        await existingOut(page, 'left from an earlier run\n');
        const existing = Buffer.from('left from an earlier run\r\n');
        const [kept] = await runAndWait(page);
        const expected = runNative(null, existing);
        assert.equal(expected.status, 2);
        assert.deepEqual(expected.out, existing);
        assertRowShows(kept, expected, 'no tolve.in, tolve.out there');
        assert.deepEqual((await savedBytes(page, '#results-table tbody .save button')).bytes, existing);

        await existingOut(page, null);
        const [none] = await runAndWait(page);
        assertRowShows(none, runNative(null, null), 'no tolve.in, no tolve.out');
    });

    test('an existing tolve.out is emptied when tolve.in is there, even when the run then fails', async () => {
        const { page } = opened;
        await existingOut(page, 'old\n');
        await typeText(page, 'abc', 'crlf');
        const [row] = await runAndWait(page);
        const expected = runNative(Buffer.from('abc'), Buffer.from('old\r\n'));
        assert.equal(expected.status, 106);
        assertRowShows(row, expected, 'existing tolve.out, malformed N');
        await existingOut(page, null);
    });
});

describe('many files at once', () => {
    let opened;
    let rows;
    const cases = batchCases();
    before(async () => {
        opened = await openPage(`${origin}/`);
        await opened.page.setInputFiles('#files', cases.map((c) => ({ name: c.name, mimeType: 'text/plain', buffer: c.bytes })));
        rows = await runAndWait(opened.page);
    });
    after(() => opened.close());

    test(`each of the ${cases.length} files gives the native program's tolve.out, message and status`, () => {
        assert.ok(cases.length >= 30);
        assert.equal(rows.length, cases.length);
        const statuses = new Set();
        cases.forEach((c, i) => {
            const expected = runNative(c.bytes, null);
            statuses.add(expected.status);
            assert.equal(rows[i].name, c.shown);
            assertRowShows(rows[i], expected, c.name);
        });
        // The cases reach the normal end and every error a ring can give.
        assert.deepEqual([...statuses].sort((a, b) => a - b), [0, 106, 200, 201, 205, 207]);
    });

    test('file names are shown as text, never as markup', async () => {
        const { page } = opened;
        assert.equal(await page.locator('#results-table tbody img, #results-table tbody script, #results-table tbody b').count(), 0);
        const names = await page.$$eval('#results-table tbody th.name', (cells) => cells.map((cell) => cell.textContent));
        assert.deepEqual(names, cases.map((c) => c.shown));
    });

    test('the zip holds every tolve.out and results.csv, stored, with correct CRC-32s', async () => {
        const { page } = opened;
        const zip = await savedBytes(page, '#save-all');
        assert.equal(zip.name, 'tolve-results.zip');
        // unzip checks every entry's CRC-32 against its data.
        const check = spawnSync('unzip', ['-tq', zip.path]);
        assert.equal(check.status, 0, check.stdout.toString() + check.stderr.toString());
        const listing = spawnSync('unzip', ['-Zv', zip.path]).stdout.toString();
        const methods = listing.match(/compression method:.*/g);
        assert.equal(methods.length, cases.length + 1);
        assert.deepEqual(new Set(methods.map((line) => line.replace(/\s+/g, ' '))), new Set(['compression method: none (stored)']));
        const into = fs.mkdtempSync(path.join(scratch, 'unzipped-'));
        const extract = spawnSync('unzip', ['-q', zip.path, '-d', into]);
        assert.equal(extract.status, 0, extract.stderr.toString());
        const folders = fs.readdirSync(into).sort();
        const expectedFolders = ['results.csv'];
        for (const c of cases) {
            const folderName = c.zipFolder;
            expectedFolders.push(folderName);
            const expected = runNative(c.bytes, null);
            const file = path.join(into, folderName, 'tolve.out');
            assert.deepEqual(fs.readFileSync(file), expected.out, `${c.name}: tolve.out in the zip`);
            assert.deepEqual(fs.readdirSync(path.join(into, folderName)), ['tolve.out']);
        }
        assert.deepEqual(folders, [...expectedFolders].sort());
    });

    test('each row saves its tolve.out named after its run, and quick saves of every row all arrive', async () => {
        const { page } = opened;
        const downloads = [];
        const onDownload = (download) => downloads.push(download);
        page.on('download', onDownload);
        try {
            const buttons = page.locator('#results-table tbody .save button.save-out');
            const saved = cases.filter((c) => runNative(c.bytes, null).out !== null);
            assert.equal(await buttons.count(), saved.length);
            assert.ok(saved.length > 20);
            for (let i = 0; i < saved.length; ++i) {
                await buttons.nth(i).click();
            }
            for (let waited = 0; downloads.length < saved.length && waited < 30000; waited += 100) {
                await page.waitForTimeout(100);
            }
            // Chromium refuses downloads beyond ten within about a second:
            // the page starts them one after another, and says so.
            assert.equal(downloads.length, saved.length, 'every quick Save gave its download');
            assert.equal(await page.textContent('#status'), `Saved ${saved.at(-1).zipFolder}_tolve.out.`);
            assert.match(await page.textContent('#save-hint'), /saved one after another,\s+they come a few a second/);
            const names = new Set();
            for (const [i, download] of downloads.entries()) {
                const c = saved[i];
                const name = download.suggestedFilename();
                assert.equal(name, `${c.zipFolder}_tolve.out`, c.name);
                names.add(name.toLowerCase());
                const target = path.join(scratch, `saved-${i}`);
                await download.saveAs(target);
                assert.deepEqual(fs.readFileSync(target), runNative(c.bytes, null).out, c.name);
            }
            assert.equal(names.size, saved.length, 'no two rows save under one name');
        } finally {
            page.off('download', onDownload);
        }
    });

    test('files dropped on the page run like files picked', async () => {
        const { page } = opened;
        await page.check('#source-text');
        const dropped = [cases[0], cases[12]];
        const transfer = await page.evaluateHandle((files) => {
            const data = new DataTransfer();
            for (const file of files) {
                data.items.add(new File([new Uint8Array(file.bytes)], file.name));
            }
            return data;
        }, dropped.map((c) => ({ name: c.name, bytes: [...c.bytes] })));
        await page.dispatchEvent('main', 'dragover', { dataTransfer: transfer });
        await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
        assert.equal(await page.isChecked('#source-files'), true);
        const runs = await runAndWait(page);
        assert.deepEqual(runs.map((row) => row.name), dropped.map((c) => c.shown));
        dropped.forEach((c, i) => assertRowShows(runs[i], runNative(c.bytes, null), `dropped ${c.name}`));
        // Picking files again takes the place of the dropped ones.
        await page.setInputFiles('#files', cases.map((c) => ({ name: c.name, mimeType: 'text/plain', buffer: c.bytes })));
        assert.equal((await runAndWait(page)).length, cases.length);
    });

    test('the table, as a picture', async () => {
        const { page } = opened;
        const picture = path.join(artifacts, 'batch-table.png');
        await page.locator('#results').screenshot({ path: picture });
        assert.ok(fs.statSync(picture).size > 1000);
    });
});

describe('large and slow runs', () => {
    // A gigabyte of zero bytes (blanks to the reader) before the example's
    // numbers, as a sparse file that takes no room on the disk.
    const big = path.join(scratch, 'gigabyte.in');
    before(() => {
        const handle = fs.openSync(big, 'w');
        fs.writeSync(handle, Example, 0, Example.length, 1 << 30);
        fs.closeSync(handle);
    });

    test('a gigabyte of blanks before N is read in blocks and gives 1.00', async (t) => {
        const opened = await openPage(`${origin}/`);
        try {
            await opened.page.setInputFiles('#files', big);
            const [row] = await runAndWait(opened.page);
            assertRowShows(row, { out: Buffer.from('1.00\r\n'), message: Buffer.alloc(0), status: 0 }, 'gigabyte');
            t.diagnostic(`a gigabyte of blanks: ${row.time}`);
            assert.deepEqual(opened.problems, []);
        } finally {
            await opened.close();
        }
    });

    // Served cross-origin isolated, the break reaches the program, whose
    // termination sequence closes the files; from disk the page ends the
    // worker and keeps the directory as the program had left it.
    for (const [label, url, isolated] of [
        ['served: the program takes the break', () => `${origin}/`, true],
        ['single file from disk: the worker is ended', () => pathToFileURL(singleFile).href, false],
    ]) {
        test(`Stop ends a slow run as a user break, ${label}: 255, no message, tolve.out there and empty`, async () => {
            const opened = await openPage(url());
            try {
                const { page } = opened;
                assert.equal(await page.evaluate(() => self.crossOriginIsolated), isolated);
                let workersEnded = 0;
                const watch = (worker) => worker.on('close', () => { workersEnded += 1; });
                page.workers().forEach(watch);
                page.on('worker', watch);
                await existingOut(page, 'old\n');
                await page.setInputFiles('#files', big);
                const done = await page.evaluate(() => performance.getEntriesByName('tolve-batch-done').length);
                await page.click('#run');
                await page.waitForFunction(() => document.querySelector('#results-table tbody .status')?.textContent === 'running');
                // The page answers while the program reads.
                await page.fill('#existing-out-text', 'typed while it runs');
                assert.equal(await page.inputValue('#existing-out-text'), 'typed while it runs');
                await page.waitForTimeout(300);
                await page.click('#stop');
                await page.waitForFunction((count) => performance.getEntriesByName('tolve-batch-done').length > count, done);
                const [row] = await readTable(page);
                assert.deepEqual(row.out, { note: 'empty' });
                assert.deepEqual(row.message, { note: 'none (stopped)' });
                assert.equal(row.status, '255');
                assert.equal(row.canSave, true);
                assert.equal(await page.textContent('#status'), 'tolve.out: empty — exit status 255 (user break). Stopped by the user.');
                // The program ended itself, or its worker was ended (the
                // browser tells of a worker's end a little later).
                for (let waited = 0; isolated ? waited < 600 : workersEnded === 0 && waited < 10000; waited += 50) {
                    await page.waitForTimeout(50);
                }
                assert.equal(workersEnded, isolated ? 0 : 1);
                // The page runs again after a Stop.
                await typeText(page, '3 1 1 1', 'lf');
                await existingOut(page, null);
                const [again] = await runAndWait(page);
                assertRowShows(again, runNative(Buffer.from('3 1 1 1'), null), 'after a Stop');
                assert.deepEqual(opened.problems, []);
            } finally {
                await opened.close();
            }
        });
    }
});

describe('Stop in a batch', () => {
    test('the running programs end with 255 and the files not yet started are not run', async () => {
        // More slow files than the page has workers (at most four), then a
        // quick one, which is still waiting when Stop comes.
        const files = [];
        for (let i = 1; i <= 5; ++i) {
            files.push(path.join(scratch, `slow-${i}.in`));
            const handle = fs.openSync(files.at(-1), 'w');
            fs.writeSync(handle, Example, 0, Example.length, 1 << 30);
            fs.closeSync(handle);
        }
        files.push(path.join(scratch, 'quick.in'));
        fs.writeFileSync(files.at(-1), Example);
        const opened = await openPage(pathToFileURL(singleFile).href);
        try {
            const { page } = opened;
            await page.setInputFiles('#files', files);
            const done = await page.evaluate(() => performance.getEntriesByName('tolve-batch-done').length);
            await page.click('#run');
            await page.waitForFunction(() => document.querySelector('#results-table tbody .status')?.textContent === 'running');
            await page.waitForTimeout(300);
            await page.click('#stop');
            await page.waitForFunction((count) => performance.getEntriesByName('tolve-batch-done').length > count, done);
            const rows = await readTable(page);
            assert.deepEqual(rows.map((row) => row.name), files.map((file) => path.basename(file)));
            const running = rows.filter((row) => row.status === '255');
            assert.ok(running.length >= 1 && running.length <= 4, `${running.length} ran`);
            // The first had long made its tolve.out; a program stopped
            // before it got so far leaves none, as a break then would.
            assert.deepEqual(running[0].out, { note: 'empty' });
            for (const row of running) {
                assert.ok(['empty', 'no file'].includes(row.out.note), `${row.name}: ${JSON.stringify(row.out)}`);
                assert.deepEqual(row.message, { note: 'none (stopped)' }, row.name);
            }
            const waiting = rows.slice(running.length);
            assert.deepEqual(waiting.map((row) => row.status), Array(waiting.length).fill('not run'));
            assert.ok(waiting.some((row) => row.name === 'quick.in'));
            assert.match(await page.textContent('#status'), new RegExp(`^Finished ${running.length} of 6 runs: ${running.length} with exit status 255\\. Stopped by the user\\.$`));
        } finally {
            await opened.close();
        }
    });
});

describe('the single file from disk', () => {
    test('opens from file:// and runs the example, fetching nothing', async () => {
        const opened = await openPage(pathToFileURL(singleFile).href);
        try {
            const { page } = opened;
            await typeText(page, '6\n1 1 1 1 1 1\n', 'crlf');
            const [row] = await runAndWait(page);
            assertRowShows(row, runNative(Example, null), 'single file');
            await page.setInputFiles('#files', [
                { name: 'a.in', mimeType: 'text/plain', buffer: Example },
                { name: 'b.in', mimeType: 'text/plain', buffer: Buffer.from('3 1 1') },
            ]);
            const rows = await runAndWait(page);
            assertRowShows(rows[0], runNative(Example, null), 'a.in');
            assertRowShows(rows[1], runNative(Buffer.from('3 1 1'), null), 'b.in');
            assert.deepEqual(opened.problems, []);
        } finally {
            await opened.close();
        }
    });

    test('the folder to serve holds the single file as its index.html, and nothing else', () => {
        assert.deepEqual(fs.readdirSync(folder), ['index.html']);
        assert.ok(fs.readFileSync(path.join(folder, 'index.html')).equals(fs.readFileSync(singleFile)));
    });
});

describe('accessibility', () => {
    const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

    async function seriousViolations(page) {
        await page.evaluate(axeSource);
        const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
        return results.violations
            .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
            .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
    }

    for (const [label, viewport] of [['wide', { width: 1100, height: 900 }], ['phone', { width: 360, height: 740 }]]) {
        test(`axe finds no serious or critical violation (${label}), before and after runs`, async () => {
            const opened = await openPage(`${origin}/`, { viewport });
            try {
                const { page } = opened;
                assert.deepEqual(await seriousViolations(page), []);
                await page.setInputFiles('#files', batchCases().slice(0, 5).map((c) => ({ name: c.name, mimeType: 'text/plain', buffer: c.bytes })));
                await runAndWait(page);
                assert.deepEqual(await seriousViolations(page), [], 'after a batch');
                // Nothing is wider than the screen but the table's own scrolling box.
                const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
                assert.ok(overflow <= 0, `the page is ${overflow} px wider than the screen`);
                await page.check('#source-text');
                await runAndWait(page);
                assert.deepEqual(await seriousViolations(page), [], 'after a run');
                // With the ring drawn, in the result and in a batch's dialog.
                if (await page.locator('#single-drawing svg').count() > 0) {
                    assert.deepEqual(await seriousViolations(page), [], 'with a drawing');
                    await page.check('#source-files');
                    await runAndWait(page);
                    await page.click('#results-table tbody .ring-open');
                    assert.equal(await page.isVisible('#ring-dialog svg'), true);
                    assert.deepEqual(await seriousViolations(page), [], 'with a drawing in the dialog');
                    await page.keyboard.press('Escape');
                    assert.equal(await page.isVisible('#ring-dialog'), false);
                }
            } finally {
                await opened.close();
            }
        });
    }

    test('the keyboard reaches every control in order and runs the program; the status is announced', async () => {
        const opened = await openPage(`${origin}/`);
        try {
            const { page } = opened;
            assert.equal(await page.getAttribute('#status', 'role'), 'status');
            assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');
            await page.focus('#source-text');
            const order = [];
            for (let i = 0; i < 3; ++i) {
                await page.keyboard.press('Tab');
                order.push(await page.evaluate(() => document.activeElement.id));
            }
            // The text box, the closed "More options", Run (Stop is off
            // while nothing runs).
            assert.deepEqual(order, ['text', 'more-options', 'run']);
            // The page says which arithmetic it runs.
            assert.match(await page.textContent('header'), /software arithmetic[^.]*same bytes as the x87 unit/);
            assert.equal(await page.isVisible('#existing-out'), false);
            await page.keyboard.press('Enter');
            await page.waitForFunction(() => performance.getEntriesByName('tolve-batch-done').length > 0);
            assert.equal(await page.textContent('#status'), 'tolve.out: 1.00 — exit status 0');
            // Run was turned off while it had the focus: the focus went on,
            // to Stop and then to the result, never to the page's body.
            assert.equal(await page.evaluate(() => document.activeElement.id), 'single-result');
            // Ctrl+Enter runs from within the text box.
            await page.focus('#text');
            await page.keyboard.press('Control+End');
            await page.keyboard.type(' 7');
            const done = await page.evaluate(() => performance.getEntriesByName('tolve-batch-done').length);
            await page.keyboard.press('Control+Enter');
            await page.waitForFunction((count) => performance.getEntriesByName('tolve-batch-done').length > count, done);
            assert.equal(await page.inputValue('#text'), '6\n1 1 1 1 1 1\n 7', 'Ctrl+Enter adds no line');
            assert.equal(await page.textContent('#single-result'), '1.00');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'single-result');
            // The arrow keys move between the choices of tolve.in; the line
            // end of typed text shows only while the text box is the source.
            await page.focus('#more-options');
            await page.keyboard.press('Enter');
            assert.equal(await page.isVisible('#line-end-crlf'), true);
            assert.equal(await page.isVisible('#existing-out'), true);
            await page.focus('#source-text');
            await page.keyboard.press('ArrowRight');
            assert.equal(await page.evaluate(() => document.activeElement.id), 'source-files');
            assert.equal(await page.isVisible('#files'), true);
            assert.equal(await page.isVisible('#folder'), true);
            assert.equal(await page.isVisible('#line-end-crlf'), false);
            assert.equal(await page.isVisible('#existing-out'), true);
        } finally {
            await opened.close();
        }
    });
});

// A sparse file: a gigabyte of zero bytes (blanks) before the example,
// which takes a run some seconds.
function slowFile(name) {
    const file = path.join(scratch, name);
    const handle = fs.openSync(file, 'w');
    fs.writeSync(handle, Example, 0, Example.length, 1 << 30);
    fs.closeSync(handle);
    return file;
}

describe('a batch on every worker at once', () => {
    test('slow files start on all four workers together, no more, and Escape stops them', async () => {
        // Sixteen processors: the pool takes its limit, four, at once.
        const opened = await openPage(`${origin}/`, {
            initScript: () => Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => 16 }),
        });
        try {
            const { page } = opened;
            const files = Array.from({ length: 9 }, (_, i) => slowFile(`in-flight-${i}.in`));
            await page.setInputFiles('#files', files);
            const done = await page.evaluate(() => performance.getEntriesByName('tolve-batch-done').length);
            await page.click('#run');
            const running = () => page.$$eval('#results-table tbody .status', (cells) => cells.filter((cell) => cell.textContent === 'running').length);
            // Rows change once a frame: the first frame shows the runs started.
            await page.waitForFunction(() => [...document.querySelectorAll('#results-table tbody .status')]
                .filter((cell) => cell.textContent === 'running').length >= 4, null, { timeout: 5000 });
            const counts = [];
            for (let i = 0; i < 10; ++i) {
                counts.push(await running());
                await page.waitForTimeout(50);
            }
            assert.deepEqual(counts, Array(10).fill(4), 'runs in flight, every 50 ms');
            await page.keyboard.press('Escape');
            await page.waitForFunction((count) => performance.getEntriesByName('tolve-batch-done').length > count, done);
            const rows = await readTable(page);
            assert.deepEqual(rows.map((row) => row.status), [...Array(4).fill('255'), ...Array(5).fill('not run')]);
            assert.match(await page.textContent('#status'), /^Finished 4 of 9 runs: 4 with exit status 255\. Stopped by the user\.$/);
            assert.notEqual(await page.evaluate(() => document.activeElement.tagName), 'BODY');
        } finally {
            await opened.close();
        }
    });
});

// A tree as a user keeps runs: one tolve.in in each run's folder.
function makeTree(root, rings) {
    const runs = [];
    const add = (folder, bytes) => {
        fs.mkdirSync(path.join(root, folder), { recursive: true });
        fs.writeFileSync(path.join(root, folder, 'tolve.in'), bytes);
        runs.push(folder);
    };
    let next = 0;
    const ring = () => rings[next++ % rings.length].bytes;
    add('.', ring());  // at the top: the run takes the folder's name
    for (let i = 1; i <= 20; ++i) {
        add(`round1/test${String(i).padStart(2, '0')}`, ring());
    }
    for (let i = 1; i <= 15; ++i) {
        add(`round2/a/test${String(i).padStart(2, '0')}`, ring());  // the same leaf names as round1's
    }
    add('round2/b/deep/er/still', ring());
    add('round2/b', ring());
    add('Case', ring());
    add('case', ring());  // one folder with Case on Windows and macOS
    add('odd: name', ring());
    add('odd_ name', ring());
    for (let i = 1; i <= 8; ++i) {
        add(`round3/${'long'.repeat(8)}-${i}`, ring());
    }
    // No runs: a folder without tolve.in, other files beside a tolve.in,
    // and what an earlier run left.
    fs.mkdirSync(path.join(root, 'notes'), { recursive: true });
    fs.writeFileSync(path.join(root, 'notes', 'readme.txt'), 'not a ring');
    fs.writeFileSync(path.join(root, 'round1', 'test01', 'tolve.out'), 'stale\r\n');
    fs.writeFileSync(path.join(root, 'round1', 'test02', 'TOLVE.IN.bak'), '3 1 1 1');
    return runs;
}

const ReadResults = `
import csv, io, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = [i.filename for i in z.infolist()]
    rows = list(csv.reader(io.StringIO(z.read("results.csv").decode("utf-8"), newline=""), strict=True))
    print(json.dumps({"names": names, "rows": rows}))
`;

function readResults(zipPath) {
    const run = spawnSync('python3', ['-c', ReadResults, zipPath], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return JSON.parse(run.stdout);
}

const asText = (bytes) => [...bytes].map((byte) => (byte === 13 ? '<CR>' : byte === 10 ? '<LF>'
    : byte >= 32 && byte < 127 ? String.fromCharCode(byte) : `<${byte.toString(16).toUpperCase().padStart(2, '0')}>`)).join('');

describe('folders in, folders out', () => {
    test('a tree of runs and loose files: the zip mirrors the tree, and results.csv is what the native program gave there', async () => {
        const cases = batchCases();
        const tree = path.join(scratch, 'tree');
        const folders = makeTree(tree, cases);
        const loose = cases.slice(0, 5);
        // The native program in a copy of the same tree, in each run's folder.
        const nativeTree = path.join(scratch, 'native-tree');
        fs.cpSync(tree, nativeTree, { recursive: true });
        const inTree = new Map();
        for (const folder of folders) {
            const directory = path.join(nativeTree, folder);
            fs.rmSync(path.join(directory, 'tolve.out'), { force: true });
            const run = spawnSync(native, [], { cwd: directory, env: {} });
            const out = path.join(directory, 'tolve.out');
            inTree.set(folder, { out: fs.existsSync(out) ? fs.readFileSync(out) : null, message: run.stdout, status: run.status });
        }
        assert.ok(folders.length + loose.length >= 50);

        const opened = await openPage(`${origin}/`);
        try {
            const { page } = opened;
            await page.setInputFiles('#files', loose.map((c) => ({ name: c.name, mimeType: 'text/plain', buffer: c.bytes })));
            await page.setInputFiles('#folder', tree);
            const rows = await runAndWait(page);
            // The loose files first, then the runs of the tree by path.
            // Two runs never share a name, without regard to case.
            const shown = ['tree', ...folders.slice(1)].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
            assert.deepEqual(rows.map((row) => row.name), [...loose.map((c) => c.shown), ...shown.map((name) => (name === 'case' ? 'case (2)' : name))]);
            const zip = await savedBytes(page, '#save-all');
            const csv = await savedBytes(page, '#save-csv');
            assert.equal(csv.name, 'results.csv');
            const { names, rows: records } = readResults(zip.path);
            // The CSV saved on its own is the zip's.
            assert.deepEqual(csv.bytes, spawnSync('unzip', ['-p', zip.path, 'results.csv']).stdout);
            assert.deepEqual(records[0], ['path', 'exit status', 'error number', 'meaning', 'message', 'tolve.out', 'tolve.out in hex']);
            assert.equal(records.length, 1 + rows.length);
            // Each run's folder in the zip: its path, made safe and unique
            // without regard to case.
            const zipPath = (name) => ({ 'odd: name': 'odd_ name', case: 'case (2)', 'odd_ name': 'odd_ name (2)' }[name] || name);
            const expectedNames = ['results.csv'];
            const expected = [
                ...loose.map((c) => [c.zipFolder, runNative(c.bytes, null)]),
                ...shown.map((name) => [zipPath(name), inTree.get(name === 'tree' ? '.' : name)]),
            ];
            expected.forEach(([folder, result], i) => {
                const record = records[i + 1];
                const label = `${folder}: results.csv`;
                assert.equal(record[0], folder, label);
                assert.equal(record[1], String(result.status), label);
                assert.equal(record[2], result.status === 0 ? '' : String(result.status), label);
                assert.equal(record[3], result.status === 0 ? '' : errorMeaning(result.status), label);
                assert.equal(record[4], asText(result.message), label);
                assert.equal(record[5], result.out === null ? 'no file' : result.out.length === 0 ? 'empty' : asText(result.out), label);
                assert.equal(record[6], result.out === null ? '' : [...result.out].map((byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join(' '), label);
                if (result.out !== null) {
                    expectedNames.push(`${folder}/tolve.out`);
                }
            });
            assert.deepEqual([...names].sort(), expectedNames.sort());
            // Unpacked over a copy of the tree, every tolve.out is the one the
            // native program wrote there.
            const over = path.join(scratch, 'unpacked-tree');
            fs.cpSync(tree, over, { recursive: true });
            const unpack = spawnSync('unzip', ['-oq', zip.path, '-d', over]);
            assert.equal(unpack.status, 0, unpack.stderr.toString());
            for (const folder of folders.filter((name) => !['case', 'odd: name', 'odd_ name'].includes(name))) {
                const result = inTree.get(folder);
                const inZip = path.join(over, folder === '.' ? 'tree' : folder, 'tolve.out');
                if (result.out !== null) {
                    assert.deepEqual(fs.readFileSync(inZip), result.out, folder);
                }
            }
            assert.deepEqual(opened.problems, []);
        } finally {
            await opened.close();
        }
    });

    test('2,000 files: every row is what the native program gives', async () => {
        const cases = batchCases();
        const directory = path.join(scratch, 'two-thousand');
        fs.mkdirSync(directory);
        const files = [];
        for (let i = 0; i < 2000; ++i) {
            const c = cases[i % cases.length];
            // Every tenth ring of its own: N from 3 to 100 random radii.
            const bytes = i % 10 === 9
                ? Buffer.from(`${3 + (i % 98)} ${Array.from({ length: 3 + (i % 98) }, (_, j) => ((i * 7919 + j * 104729) % 9973) / 97 + 0.01).join(' ')}`)
                : c.bytes;
            files.push({ file: path.join(directory, `ring-${String(i).padStart(4, '0')}.in`), bytes });
            fs.writeFileSync(files.at(-1).file, bytes);
        }
        const opened = await openPage(`${origin}/`);
        try {
            const { page } = opened;
            await page.setInputFiles('#files', files.map((entry) => entry.file));
            const rows = await runAndWait(page);
            assert.equal(rows.length, files.length);
            files.forEach((entry, i) => {
                assert.equal(rows[i].name, path.basename(entry.file));
                assertRowShows(rows[i], runNative(entry.bytes, null), rows[i].name);
            });
            assert.match(await page.textContent('#summary'), /^2000 runs: /);
            // Showing failures only hides exactly the rows that ended with 0.
            await page.check('#failures-only');
            const visible = await page.$$eval('#results-table tbody tr', (all) => all.filter((row) => row.offsetParent !== null).length);
            assert.equal(visible, rows.filter((row) => row.status !== '0').length);
            assert.deepEqual(opened.problems, []);
        } finally {
            await opened.close();
        }
    });
});

describe('pictures', () => {
    for (const [label, viewport] of [['1280', { width: 1280, height: 900 }], ['390', { width: 390, height: 844 }]]) {
        test(`a single run and a batch's top, ${viewport.width} x ${viewport.height}`, async () => {
            const opened = await openPage(`${origin}/`, { viewport });
            try {
                const { page } = opened;
                await runAndWait(page);
                await page.screenshot({ path: path.join(artifacts, `single-run-${label}.png`) });
                await page.setInputFiles('#files', batchCases().map((c) => ({ name: c.name, mimeType: 'text/plain', buffer: c.bytes })));
                await runAndWait(page);
                await page.screenshot({ path: path.join(artifacts, `batch-top-${label}.png`) });
                // What is seen first: the result after a run, the summary
                // after a batch, within the window.
                const inView = await page.evaluate(() => {
                    const box = document.getElementById('summary').getBoundingClientRect();
                    return box.top >= 0 && box.bottom <= window.innerHeight;
                });
                assert.equal(inView, true);
            } finally {
                await opened.close();
            }
        });
    }
});
