// The ring drawn from the module's own numbers, in a real browser: the
// module built for the page runs each ring's tolve.in (through the Node
// runner's WASI services) and its exports give N, the radii and the central
// radius, which must be the program's values as doubles; the native
// program runs the same file. The drawing made from them in Debian's
// chromium must show N + 1 circles, every ring circle touching the central
// one and its neighbours in the drawing's own units, markers exactly where
// a circle is too small to see, and its text alternative. After a run-time
// error the exports read what the program had stored by then.
//
//   TOLVE_PAGE      the folder make-page wrote, whose tolve-page.html holds
//                   the module; default build-wasm/web
//   TOLVE_WASM      another module to take instead of the page's
//   TOLVE_NATIVE    the native program; default build/tolve
//   TOLVE_CHROMIUM  the browser; default the first chromium on PATH
//   TOLVE_PAGE_ARTIFACTS  where the pictures go; default TOLVE_PAGE/test-output
//
//   TOLVE_PAGE=build-wasm/web TOLVE_NATIVE=build/tolve node --test web/test/ring-drawing.browser.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { launchChromium } from './browser.mjs';
import { checkGeometry, rings } from './rings.mjs';
import { ringDescription } from '../ring-drawing.js';

const require = createRequire(import.meta.url);
const { Wasi, ProcessExit } = require('../../node/lib/wasi.js');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const repository = path.resolve(web, '..');
const pageOutput = path.resolve(process.env.TOLVE_PAGE || path.join(repository, 'build-wasm', 'web'));
const native = path.resolve(process.env.TOLVE_NATIVE || path.join(repository, 'build', 'tolve'));
const artifacts = path.resolve(process.env.TOLVE_PAGE_ARTIFACTS || path.join(pageOutput, 'test-output'));

// A gap between circles N and 1 below half a unit (a quarter of a pixel on
// a frame of 500 pixels) cannot be seen.
const InvisibleGap = 0.5;
const FramePixels = 500;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tolve-ring-drawing-'));
let browser;
let page;
let wasmModule;

// The drawing's page: a frame of FramePixels square, and the module from
// the source tree, both served to the browser by the test itself.
const Origin = 'http://ring-drawing.test';
const Page = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Ring drawing</title>
<style>figure { width: ${FramePixels}px; height: ${FramePixels}px; margin: 0; }
svg { width: 100%; height: 100%; display: block; }</style></head>
<body><main><h1>Ring drawing</h1><figure id="frame"></figure></main></body></html>`;

// The module as the page holds it, in base64 at the page's end.
function pageModule() {
    const page = fs.readFileSync(path.join(pageOutput, 'tolve-page.html'), 'latin1');
    const found = /<script type="application\/octet-stream" id="tolve-module">([^<]*)<\/script>/.exec(page);
    assert.ok(found, 'tolve-page.html holds no module');
    return Buffer.from(found[1].replace(/\s+/g, ''), 'base64');
}

before(async () => {
    fs.mkdirSync(artifacts, { recursive: true });
    wasmModule = new WebAssembly.Module(process.env.TOLVE_WASM ? fs.readFileSync(process.env.TOLVE_WASM) : pageModule());
    browser = await launchChromium();
    const context = await browser.newContext({ viewport: { width: 800, height: 700 } });
    page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.route(`${Origin}/**`, (route) => {
        const name = new URL(route.request().url()).pathname;
        if (name === '/') {
            return route.fulfill({ contentType: 'text/html; charset=utf-8', body: Page });
        }
        if (name === '/ring-drawing.js') {
            return route.fulfill({ contentType: 'text/javascript', body: fs.readFileSync(path.join(web, 'ring-drawing.js')) });
        }
        return route.fulfill({ status: 404 });
    });
    await page.goto(`${Origin}/`);
    await page.evaluate(async () => {
        window.drawing = await import('/ring-drawing.js');
    });
    assert.deepEqual(problems, []);
});

after(async () => {
    await browser?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
});

// The module on tolve.in, in a fresh directory, and what its exports read
// once it has ended.
function runModule(text) {
    const directory = fs.mkdtempSync(path.join(scratch, 'module-'));
    fs.writeFileSync(path.join(directory, 'tolve.in'), text);
    const wasi = new Wasi({ args: ['tolve'], env: [], root: directory });
    // The module's standard output into a file beside the directory, as the
    // runner's would go to the process's.
    const printed = `${directory}.stdout`;
    const stdout = fs.openSync(printed, 'w');
    wasi.handles.set(1, { kind: 'stdio', hostFd: stdout, position: 0 });
    const instance = new WebAssembly.Instance(wasmModule, { wasi_snapshot_preview1: wasi.wasiImport });
    wasi.setMemory(instance.exports.memory);
    let status = 0;
    try {
        instance.exports._start();
    } catch (error) {
        if (!(error instanceof ProcessExit)) {
            throw error;
        }
        status = error.status;
    }
    const exports = instance.exports;
    const n = exports.tolve_ring_size();
    const radii = [];
    for (let i = 1; i <= n; ++i) {
        radii.push(exports.tolve_ring_radius(i));
    }
    const outside = [0, -1, n + 1, 102].map((i) => exports.tolve_ring_radius(i));
    const out = fs.readFileSync(path.join(directory, 'tolve.out'));
    fs.closeSync(stdout);
    const message = fs.readFileSync(printed);
    fs.rmSync(directory, { recursive: true });
    fs.rmSync(printed);
    return { status, out, message, n, radii, outside, centralRadius: exports.tolve_central_radius() };
}

function runNative(text) {
    const directory = fs.mkdtempSync(path.join(scratch, 'native-'));
    fs.writeFileSync(path.join(directory, 'tolve.in'), text);
    const run = spawnSync(native, [], { cwd: directory, env: {} });
    const result = { status: run.status, message: run.stdout, out: fs.readFileSync(path.join(directory, 'tolve.out')) };
    fs.rmSync(directory, { recursive: true });
    return result;
}

// Does the decimal text denote a double exactly? Its value against the
// double nearest it, as exact integers.
function denotesADouble(text) {
    const [, digits, fraction = '', exponent = '0'] = /^\+?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
    const decimal = BigInt(`${digits}${fraction}` || '0');
    const power = Number(exponent) - fraction.length;
    const bits = new DataView(new Float64Array([Number(text)]).buffer).getBigUint64(0, true);
    const field = Number(bits >> 52n);
    const significand = (bits & ((1n << 52n) - 1n)) | (field === 0 ? 0n : 1n << 52n);
    const binary = (field === 0 ? 1 : field) - 1075;
    let left = decimal;  // decimal * 10^power against significand * 2^binary
    let right = significand;
    if (power >= 0) {
        left *= 10n ** BigInt(power);
    } else {
        right *= 10n ** BigInt(-power);
    }
    if (binary >= 0) {
        right *= 2n ** BigInt(binary);
    } else {
        left *= 2n ** BigInt(-binary);
    }
    return left === right;
}

// The distance from a positive double to the next one up.
function ulp(x) {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, x);
    view.setBigUint64(0, view.getBigUint64(0) + 1n);
    return view.getFloat64(0) - x;
}

// The drawing in the frame, read back: its circles' attributes, the
// markers, where each lies on the screen, and its text alternative.
function drawInBrowser(ring) {
    return page.evaluate((data) => {
        const frame = document.getElementById('frame');
        const svg = window.drawing.ringSvg(document, data);
        frame.replaceChildren(svg);
        const box = (node) => {
            const r = node.getBoundingClientRect();
            return { left: r.left, top: r.top, width: r.width, height: r.height };
        };
        const circle = (node) => ({
            index: Number(node.getAttribute('data-index')),
            x: Number(node.getAttribute('cx')),
            y: Number(node.getAttribute('cy')),
            r: Number(node.getAttribute('r')),
            box: box(node),
        });
        const names = (svg.getAttribute('aria-labelledby') || '').split(' ');
        return {
            isSvg: svg instanceof SVGSVGElement,
            circleCount: svg.querySelectorAll('circle').length,
            central: circle(svg.querySelector('circle.central')),
            circles: [...svg.querySelectorAll('circle.ring-circle')].map(circle),
            markers: [...svg.querySelectorAll('.too-small')].map((node) => ({
                circle: node.getAttribute('data-circle'),
                box: box(node),
                stroke: getComputedStyle(node).stroke,
            })),
            viewBox: svg.getAttribute('viewBox').split(' ').map(Number),
            svgBox: box(svg),
            frameBox: box(frame),
            role: svg.getAttribute('role'),
            label: names.map((id) => document.getElementById(id)?.textContent).join(' '),
        };
    }, ring);
}

function format(value) {
    return String(Number(value.toPrecision(6)));
}

// What the exports read where the ring is not a ring, or the program
// ended with a run-time error: whatever it had stored by then, and the
// same tolve.out and exit status as the native program's.
test('the exports after an empty tolve.in and after run-time errors', () => {
    const ones = (count) => Array(count).fill('1').join(' ');
    const cases = [
        { name: 'empty: N is 0 and the run ends normally', text: '', status: 0, n: 0, radii: [] },
        { name: 'N negative: a range check error', text: '-3 1', status: 201, n: -3, radii: [] },
        { name: 'a radius missing reads as 0', text: '3 1 2', status: 207, n: 3, radii: [1, 2, 0] },
        { name: 'N above 101: the first 101 radii', text: `150 ${ones(150)}`, status: 201, n: 150,
          radii: Array(101).fill(1) },
    ];
    for (const c of cases) {
        const run = runModule(c.text);
        const reference = runNative(c.text);
        assert.equal(reference.status, c.status, c.name);
        assert.equal(run.status, c.status, c.name);
        assert.deepEqual(run.out, reference.out, c.name);
        assert.deepEqual(run.message, reference.message, c.name);
        assert.equal(run.n, c.n, c.name);
        assert.deepEqual(run.radii.slice(0, 101), c.radii, c.name);
        assert.ok(run.radii.slice(101).every(Number.isNaN), `${c.name}: nothing above 101`);
    }
});

describe('the ring drawn from the module after its run', () => {
    for (const ring of rings) {
        test(ring.name, async () => {
            const run = runModule(ring.text);
            const reference = runNative(ring.text);
            assert.equal(reference.status, 0);
            assert.equal(reference.message.length, 0);
            assert.equal(run.status, 0);
            assert.deepEqual(run.out, reference.out, 'the module writes what the native program writes');
            assert.equal(run.message.length, 0);

            // The exports: N, the radii as the text gives them, the central
            // radius whose two decimals are tolve.out.
            assert.equal(run.n, ring.radii.length);
            assert.equal(`${run.centralRadius.toFixed(2)}\r\n`, reference.out.toString('latin1'));
            ring.radii.forEach((text, i) => {
                const parsed = Number(text);
                if (denotesADouble(text)) {
                    assert.equal(run.radii[i], parsed, `radius ${i + 1}, ${text}, is a double`);
                } else {
                    // The program's reader rounds more than once: within a unit of the last place.
                    assert.ok(Math.abs(run.radii[i] - parsed) <= ulp(parsed), `radius ${i + 1}, ${text}: ${run.radii[i]}`);
                }
            });
            assert.ok(run.outside.every(Number.isNaN), 'no radius outside 1 to N');

            const drawing = await drawInBrowser({ centralRadius: run.centralRadius, radii: run.radii });
            assert.equal(drawing.isSvg, true);
            assert.equal(drawing.circleCount, run.n + 1);
            assert.equal(drawing.circles.length, run.n);
            const [x, y, width, height] = drawing.viewBox;
            const first = drawing.circles[0];
            const last = drawing.circles[run.n - 1];
            const drawnLayout = {
                drawable: true,
                scale: first.r / run.radii[0],
                frame: { x, y, width, height },
                central: drawing.central,
                circles: drawing.circles,
                closingGap: Math.hypot(last.x - first.x, last.y - first.y) - (last.r + first.r),
            };
            checkGeometry(drawnLayout, run.centralRadius, run.radii, InvisibleGap);

            // On the screen: inside the frame and filling it, each circle
            // its true size, a marker of fixed size on each one too small to see.
            const { frameBox, svgBox } = drawing;
            assert.ok(Math.abs(svgBox.width - FramePixels) < 1 && Math.abs(svgBox.height - FramePixels) < 1);
            const pixelsPerUnit = FramePixels / Math.max(width, height);
            const tooSmall = [drawing.central, ...drawing.circles].filter((c) => c.r < 2);
            const marked = drawing.markers.map((m) => m.circle).sort();
            assert.deepEqual(marked, tooSmall.map((c) => (c === drawing.central ? 'central' : String(c.index))).sort());
            for (const m of drawing.markers) {
                assert.ok(m.box.width >= 8 && m.box.height >= 8, `marker of ${m.circle} visible`);
                assert.notEqual(m.stroke, 'none');
            }
            let right = -Infinity;
            let bottom = -Infinity;
            for (const c of [drawing.central, ...drawing.circles]) {
                assert.ok(c.box.left >= frameBox.left - 0.5 && c.box.top >= frameBox.top - 0.5, 'inside the frame');
                right = Math.max(right, c.box.left + c.box.width);
                bottom = Math.max(bottom, c.box.top + c.box.height);
                if (c.r >= 2) {
                    assert.ok(Math.abs(c.box.width - 2 * c.r * pixelsPerUnit) <= 1.5, `circle ${c.index}'s size on screen`);
                }
            }
            assert.ok(right <= frameBox.left + frameBox.width + 0.5 && bottom <= frameBox.top + frameBox.height + 0.5);

            // The text alternative, and what it names.
            assert.equal(drawing.role, 'img');
            const description = ringDescription({ centralRadius: run.centralRadius, radii: run.radii });
            assert.ok(drawing.label.endsWith(description));
            const sorted = [...run.radii].sort((a, b) => a - b);
            assert.match(drawing.label, new RegExp(`^Ring of ${run.n} circles around a central circle `));
            for (const value of [sorted[0], sorted[run.n - 1], run.centralRadius]) {
                assert.ok(drawing.label.includes(format(value)), `${format(value)} named`);
            }
            assert.equal(/Too small to see/.test(drawing.label), tooSmall.length > 0);
        });
    }

    test('a ring that cannot be drawn shows why, within the frame', async () => {
        const shown = await page.evaluate(() => {
            const svg = window.drawing.ringSvg(document, { centralRadius: 1, radii: [1, -1, 1] });
            document.getElementById('frame').replaceChildren(svg);
            const box = svg.getBoundingClientRect();
            const lines = [...svg.querySelectorAll('text')].map((text) => {
                const r = text.getBoundingClientRect();
                return { text: text.textContent, inside: r.left >= box.left && r.right <= box.right && r.width > 0 };
            });
            return { circles: svg.querySelectorAll('circle').length, lines, desc: svg.querySelector('desc').textContent };
        });
        assert.equal(shown.circles, 0);
        assert.deepEqual(shown.lines, [
            { text: 'The ring cannot be drawn:', inside: true },
            { text: 'the radius of circle 2 is not a positive finite number.', inside: true },
        ]);
        assert.equal(shown.desc, 'The ring cannot be drawn: the radius of circle 2 is not a positive finite number.');
    });

    test('the drawings pass axe and are pictured', async () => {
        const shown = ['the example: six unit circles', 'a hundred circles from 1e-6 to 1e6, shuffled'];
        for (const name of shown) {
            const run = runModule(rings.find((ring) => ring.name === name).text);
            await drawInBrowser({ centralRadius: run.centralRadius, radii: run.radii });
            const file = path.join(artifacts, `ring-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
            await page.locator('#frame').screenshot({ path: file });
            await page.evaluate(axeSource);
            const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
            const grave = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
            assert.deepEqual(grave.map((v) => `${v.id}: ${v.help}`), []);
        }
    });
});
